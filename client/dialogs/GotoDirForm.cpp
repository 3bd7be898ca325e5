/*
 * Checks the typed local path: an existing directory goes to the host and the dialog closes with
 * accept, while anything else shows the no-such-directory message and leaves the dialog open.
 */
#include "dialogs/GotoDirForm.h"

#include "dialogs/PromptLayout.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGotoDirectoryForm* GotoDirectoryForm = nullptr;

QString NoSuchDirectoryText(const QString& path)
{
    // For "/tmp/x" this gives "Directory /tmp/x does not exists", with the path put in unquoted.
    return QStringLiteral("Directory ") + path + QStringLiteral(" does not exists");
}

TGotoDirectoryForm::TGotoDirectoryForm(IGotoDirectoryHost* host, QWidget* parent) : QDialog(parent), FHost(host)
{
    setObjectName(QStringLiteral("GotoDirectoryForm"));
    setWindowTitle(QStringLiteral("Goto directory"));
    const TPromptWidgets w = BuildPromptBody(this, QStringLiteral("Goto directory:"));
    Edit1 = w.Edit1;
    Button1 = w.Button1;
    Button2 = w.Button2;
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TGotoDirectoryForm::Button1Click()
{
    const QString path = Edit1->text();
    // A file of that name is no directory; an empty text is none either.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        // Without a host the dialog still accepts, with no folder set.
        if (FHost)
            FHost->SetLocalFolder(path);
        accept();
        return;
    }
    if (FHost)
        FHost->ShowMessage(NoSuchDirectoryText(path));
}

void TGotoDirectoryForm::Button2Click()
{
    reject();
}
