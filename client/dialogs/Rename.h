// The new name for a transfer whose target exists. Shown modally by the transfer runner, which
// fills the field with the file's name. Afterwards Edit1 holds a new name (not empty, and not
// the offered name in any letter case of a to z), or is empty: the user cancelled.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

// The name that RenameBox showed when it opened.
extern QString RenameOldName;

// Letters a to z made A to Z; every other character as it is. No I/O.
QString UpperCaseAscii(const QString& text);
// Whether OK may close with this name: not empty and not the old name in a to z letter case.
bool RenameAccepts(const QString& newName, const QString& oldName);

class TRenameBox : public QDialog {
    Q_OBJECT
public:
    explicit TRenameBox(QWidget* parent = nullptr);

    void FormShow();
    void Button1Click();   // &OK
    void Button2Click();   // &Cancel

    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    // OK met the offered name (in some letter case): the name of the target that exists. Told
    // to the user through it, so the box does not stay open without a word.
    std::function<void(const QString& offered)> OnOfferedNameKept;

public slots:
    // There is no cancel button: Esc does nothing, so the ways out are OK with a usable name,
    // Cancel, which empties the field, and the title bar's close button, which is Cancel.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

extern TRenameBox* RenameBox;
