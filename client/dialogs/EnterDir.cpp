/*
 * Carries out the name prompt's OK for the mode the opener set. The local modes make or rename a
 * folder through QDir and then reread the pane. The remote modes run one command sequence through
 * the host and refresh the listing inside it. Button1Click blocks a second OK while one runs and
 * sends any exception to the host's error report, leaving the prompt open. Every way of closing
 * passes through done, which calls FormClose once, and each activation puts the focus in the edit.
 */
#include "dialogs/EnterDir.h"
#include "dialogs/DialogWindow.h"

#include "dialogs/PromptLayout.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

TEnterDirForm* EnterDirForm = nullptr;

TEnterDirForm::TEnterDirForm(TClientState& st, IEnterDirHost* host, QWidget* parent)
    : QDialog(parent, NoButtonsDialogFlags), FState(st), FHost(host)
{
    setObjectName(QStringLiteral("EnterDirForm"));
    const TPromptWidgets w = BuildPromptBody(this, QStringLiteral("Enter name :"));
    Label1 = w.Caption;
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = w.Edit1;
    Button1 = w.Button1;
    Button2 = w.Button2;
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

bool TEnterDirForm::NameMissing()
{
    // Only a field with no character at all is empty: blanks are a name.
    if (!Edit1->text().isEmpty())
        return false;
    // With no host an empty name still blocks the action, only without a message.
    if (FHost)
        FHost->ShowMessage(QString::fromLatin1(EnterDirectoryNameText));
    Edit1->setFocus();
    return true;
}

void TEnterDirForm::RunOk()
{
    if (!FHost)
        return;
    const QString name = Edit1->text();
    switch (FState.EnterDirMode) {
    case edLocalMakeDir: {
        const QString folder = LocalDirWithSeparator(FHost->LocalFolder());
        if (NameMissing())
            return;
        // The outcome is not looked at: the refreshed list shows what happened.
        QDir().mkdir(folder + name);
        // The prompt closes first, which enables the main window through FormClose, and then the
        // local list is read again.
        close();
        FHost->RefreshLocalList();
        return;
    }
    case edLocalRename: {
        const QString folder = LocalDirWithSeparator(FHost->LocalFolder());
        if (NameMissing())
            return;
        QDir().rename(folder + FState.EnterDirOldName, folder + name);
        close();
        FHost->RefreshLocalList();
        return;
    }
    case edRemoteMakeDir: {
        // No lease means another sequence is waiting for the server, so the prompt stays open
        // without a message.
        const std::optional<TRemoteSequence::TLease> lease = FHost->BeginRemoteSequence();
        if (!lease)
            return;
        // The server is asked before the name is tested.
        const QString path = RemoteDirWithSlash(FHost->QueryCurrentDirectory());
        if (NameMissing())
            return;
        FHost->MakeDirectory(path + name);
        // Refresh before closing: a failure leaves the prompt open.
        FHost->RefreshRemoteDir(*lease);
        close();
        return;
    }
    case edRemoteRename: {
        const std::optional<TRemoteSequence::TLease> lease = FHost->BeginRemoteSequence();
        if (!lease)
            return;
        const QString path = RemoteDirWithSlash(FHost->QueryCurrentDirectory());
        if (NameMissing())
            return;
        FHost->RenameEntry(path + FState.EnterDirOldName, path + name);
        FHost->RefreshRemoteDir(*lease);
        close();
        return;
    }
    case edRemoteChangeDir: {
        // Here the name is tested first, so an empty name takes no sequence and sends no command.
        if (NameMissing())
            return;
        const std::optional<TRemoteSequence::TLease> lease = FHost->BeginRemoteSequence();
        if (!lease)
            return;
        // Exactly as typed: absolute, or relative to the server's current directory.
        FHost->ChangeDirectory(name);
        FHost->RefreshRemoteDir(*lease);
        close();
        return;
    }
    // Any other mode does nothing, and the prompt stays open.
    default:
        return;
    }
}

void TEnterDirForm::Button1Click()
{
    // The engine pumps events while it waits, and the prompt stays usable: a second OK then
    // would send a command into the middle of the first one's reply.
    if (FBusy)
        return;
    FBusy = true;
    try {
        RunOk();
    } catch (const std::exception& e) {
        // FBusy is cleared on the failing path as well, so the same prompt accepts a new OK after
        // the report.
        FBusy = false;
        if (FHost)
            FHost->ShowErrorReport(QString::fromUtf8(e.what()));
        return;
    }
    FBusy = false;
}

void TEnterDirForm::Button2Click()
{
    close();
}

void TEnterDirForm::FormClose()
{
    if (FHost)
        FHost->EnableAndShowMainWindow();
}

void TEnterDirForm::FormActivate()
{
    Edit1->setFocus();
}

void TEnterDirForm::done(int result)
{
    // FClosing makes a done reached again from inside FormClose skip a second FormClose. A prompt
    // that is already hidden only passes the call on to QDialog.
    if (!FClosing && isVisible()) {
        FClosing = true;
        QDialog::done(result);
        FormClose();
        FClosing = false;
        return;
    }
    QDialog::done(result);
}

void TEnterDirForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // On a show made by the program, activation waits one turn of the event loop and is dropped if
    // the prompt was hidden in the meantime.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                FormActivate();
        });
}

bool TEnterDirForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}
