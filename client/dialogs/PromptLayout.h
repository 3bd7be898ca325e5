#pragma once

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QString;

// The body the name prompt and the go-to prompt share: a caption over one edit field, then
// "&OK" (the default button) and "&Cancle" side by side.
struct TPromptWidgets {
    QLabel* Caption;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
};

TPromptWidgets BuildPromptBody(QDialog* dialog, const QString& caption);
