// The local folder to open in the local pane ("Goto directory"). Shown without waiting; the
// main window stays usable meanwhile.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class IGotoDirectoryHost {
public:
    virtual ~IGotoDirectoryHost() = default;
    // The local pane's combo box goes to the folder (the local list follows it).
    virtual void SetLocalFolder(const QString& folder) = 0;
    virtual void ShowMessage(const QString& text) = 0;
};

// "Directory <path> does not exists".
QString NoSuchDirectoryText(const QString& path);

class TGotoDirectoryForm : public QDialog {
    Q_OBJECT
public:
    explicit TGotoDirectoryForm(IGotoDirectoryHost* host, QWidget* parent = nullptr);
    void SetHost(IGotoDirectoryHost* host) { FHost = host; }

    void Button1Click();   // &OK
    void Button2Click();   // &Cancle

    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    IGotoDirectoryHost* FHost;
};

extern TGotoDirectoryForm* GotoDirectoryForm;
