/*
 * Creates, wires and tears down everything behind the main window: the FTP engine (injected or a
 * default TFtpSide), the views over the designed components, the dialogs, the prompts and
 * credential store, and the controllers, each given references to the parts it uses. Shared state
 * (State, RunStop, RemoteSequence) is passed by reference to the controllers that share it. After
 * every part exists, ConnectCommands ties each tool button and menu item to a controller call, and
 * the engine's events are routed through this object, which forwards each IFtpEvents call and each
 * window or prompt request to the one concern that serves it. The destructor undoes this in
 * reverse: commands first, then engine events, dialogs, controllers, and the engine last.
 */
#include "MainWindowParts.h"

#include <QEvent>
#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWindow>

#include <QWidget>

#include "MainFormComponents.h"
#include "MainWindowViews.h"
#include "dialogs/AllExists.h"
#include "dialogs/DialogPrompts.h"
#include "dialogs/Rename.h"
#include "ftp/FtpSide.h"
#include "work/ConnectionControl.h"
#include "work/DataFileControl.h"
#include "work/EventSounds.h"
#include "work/LocalPane.h"
#include "work/PaneCommands.h"
#include "work/RemoteDelete.h"
#include "work/Progress.h"
#include "work/RemoteListing.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"
#include "dialogs/DialogWindow.h"
#include "work/ResumeUpload.h"
#include "work/FolderTransfers.h"
#include "work/TransferSteps.h"
#include "work/LiveQueue.h"
#include "work/TransferQueue.h"
#include "work/TransferRunner.h"

namespace {

// Makes a dialog's window a transient of the main window each time it is shown, so the window
// manager keeps it above the main window, and (with `centre`) opens it centred over the main
// window: a dialog hidden, not freed, would otherwise come back wherever it was last, and window
// managers place a new one as they please. The Show event comes before the window is mapped.
class TKeepAbove final : public QObject {
public:
    // The filter is parented to the dialog it watches, so it is freed together with that dialog.
    TKeepAbove(QWidget& mainWindow, QObject* parent, bool centre)
        : QObject(parent), FMain(&mainWindow), FCentre(centre)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // FMain turns null if the main window is destroyed, and the filter then does nothing.
        if (event->type() == QEvent::Show && FMain) {
            auto* dialog = static_cast<QWidget*>(watched);
            // The transient parent can only be set once the dialog has a native window.
            if (QWindow* window = dialog->windowHandle())
                window->setTransientParent(FMain->windowHandle());
            if (FCentre)
                CentreOver(*dialog, *FMain);
        }
        // Returning false lets the Show event still reach the dialog.
        return false;
    }

private:
    QPointer<QWidget> FMain;
    bool FCentre;
};

}  // namespace

TMainWindowParts::TMainWindowParts(QWidget& window, TMainFormComponents& components, IWindowCommands& windowCommands,
                                   TMainFormOptions options)
    : State(AppState()), FForm(window)
{
    // The sounds play through the Player member, which Settings is also given.
    Sounds = std::make_unique<TEventSounds>(Player);
    Player.setObjectName(QStringLiteral("MediaPlayer1"));

    // A test or other caller may supply the engine. Side is set only when the default engine is
    // built here.
    if (options.Engine) {
        Engine = std::move(options.Engine);
    } else {
        auto side = std::make_unique<TFtpSide>();
        Side = side.get();
        Engine = std::move(side);
    }

    Views = std::make_unique<TMainWindowViews>(components);
    // The live queue sits on the shared state and the views, and several controllers below take
    // it.
    Live = std::make_unique<TLiveQueue>(State, *Views);

    // The other windows, each once. They are no children of the main window: it disables itself
    // while most of them are up, which would disable its children with it. A window manager
    // keeps them above it all the same (TKeepAbove).
    EnterDir = new TEnterDirForm(State, this);
    // EnterDir, Connect, GotoDirectory, About and Settings receive this object to call back into.
    // AllExists and Rename are built without it.
    Connect = new TConnectForm(State, this);
    AllExists = new TAllExistsForm(State);
    Rename = new TRenameBox;
    GotoDirectory = new TGotoDirectoryForm(this);
    About = new TAboutForm(this);
    Settings = new TSettingsForm(this, &Player);
    // Each filter is the dialog's child and is freed with it.
    for (QWidget* dialog : std::initializer_list<QWidget*>{EnterDir, Connect, AllExists, Rename, GotoDirectory, About,
                                                           Settings})
        // The About box centres itself on the screen.
        dialog->installEventFilter(new TKeepAbove(window, dialog, dialog != About));
    // Copies into the pointers the rest of the program uses to reach the dialogs. The destructor
    // clears each one only while it still points at this object's dialog.
    EnterDirForm = EnterDir;
    ConnectForm = Connect;
    AllExistsForm = AllExists;
    RenameBox = Rename;
    GotoDirectoryForm = GotoDirectory;
    AboutForm = About;
    SettingsForm = Settings;

    // The default prompts show the AllExists and Rename dialogs, so those must already exist here.
    Prompts = options.Prompts ? std::move(options.Prompts)
                              : std::make_unique<TDialogPrompts>(&window, AllExists, Rename);
    Credentials = options.Credentials ? std::move(options.Credentials)
                                      : std::make_unique<TKeychainCredentialStore>();

    // The controllers are built in dependency order: each one receives references only to parts
    // constructed before it. For example, RemoteDelete needs RemotePane and StatusLog, and Runner
    // needs almost all of the others.
    StatusLog = std::make_unique<TStatusLog>(State, *Views);
    RemotePane = std::make_unique<TRemotePane>(State, *Engine, *Views, *Prompts, *this, RemoteSequence, *StatusLog);
    LocalPane = std::make_unique<TLocalPane>(State, *Views, *this, *this, *Prompts, *Engine, *StatusLog);
    RemoteDelete = std::make_unique<TRemoteDelete>(*Engine, *Engine, *RemotePane, *Prompts, *StatusLog, RemoteSequence);
    Connection = std::make_unique<TConnectionControl>(State, *Live, *Engine, *Views, *StatusLog, *RemotePane, *Sounds,
                                                      *Prompts);
    PaneCommands = std::make_unique<TPaneCommands>(State, *Engine, *LocalPane, *RemotePane, *RemoteDelete);
    // RemoteDelete shares RunStop with the transfer controllers. While it works, it switches the
    // stop control on and off through the views.
    RemoteDelete->UseStop(RunStop, [this](bool on) { Views->ShowStopEnabled(on); });
    Progress = std::make_unique<TProgress>(State, *Live, *Views, *Sounds, *Connection, *Engine, *Engine, RunStop);
    // The data files controller takes its site rows from the Connect dialog, which must therefore
    // exist first.
    DataFiles = std::make_unique<TDataFileControl>(State, *Live, *Credentials, *Engine, *Views, *Prompts, *StatusLog,
                                                   Connect->SiteRows());
    Queue = std::make_unique<TTransferQueue>(State, *Live, *Views, *LocalPane, *RemotePane, *StatusLog);
    Resume = std::make_unique<TResumeUpload>(State, *Engine, *Progress, RunStop);
    Steps = std::make_unique<TTransferSteps>(State, *Engine, *Prompts, RunStop);
    Folders = std::make_unique<TFolderTransfers>(State, *Engine, *Steps, *Progress, *Resume, RunStop, *StatusLog,
                                                 *Views);
    Runner = std::make_unique<TTransferRunner>(State, *Live, *Engine, *Queue, *RemotePane, *LocalPane, *Progress, *Resume,
                                               *Steps, *Folders, RunStop, RemoteSequence, *Connection, *Prompts,
                                               *Sounds, *Views, *StatusLog);

    // Commands are connected only after every controller they call exists.
    ConnectCommands(components, windowCommands);

    // Every event of the component from here on reaches its concern through this object.
    Engine->SetEvents(this);
}

void TMainWindowParts::ConnectCommands(TMainFormComponents& c, IWindowCommands& window)
{
    // A plain QObject serves as the context of every command connection, so destroying it drops
    // all of them at once.
    FCommands = std::make_unique<QObject>();
    QObject* context = FCommands.get();
    // Guarded: no exception travels through Qt's event dispatch.
    auto on = [this, context](auto* control, auto signal, auto command) {
        // The command is copied into the slot, because the slot outlives this call.
        QObject::connect(control, signal, context, [this, command] { RunGuarded(*Prompts, command); });
    };
    auto button = [&](QToolButton* b, auto command) { on(b, &QToolButton::clicked, command); };
    auto item = [&](QAction* a, auto command) { on(a, &QAction::triggered, command); };
    // The window commands are captured as a pointer copy, since the slots run long after this
    // function returns.
    IWindowCommands* w = &window;

    // The tool bar.
    button(c.ToolButton1, [w] { w->ShowSiteListDialog(); });
    button(c.ToolButton2, [this] { Connection->Connect(); });
    button(c.ToolButton3, [this] { Connection->UserDisConnect(); });
    button(c.ToolButton4, [this] { Connection->ReConnect(); });
    button(c.ToolButton6, [this] { Runner->Upload(); });
    button(c.ToolButton7, [this] { Runner->Download(); });
    button(c.ToolButton15, [this] { Queue->AddActivePaneSelection(); });
    // The tool button removes with TQueueTotal::Keep, while both menu versions of the command use
    // TQueueTotal::Update.
    button(c.ToolButton16, [this] { Queue->RemoveSelected(TQueueTotal::Keep); });
    button(c.ToolButton8, [this] { Runner->RunQueue(); });
    button(c.ToolButton10, [this] { Progress->Stop(); });
    button(c.ToolButton11, [this] { PaneCommands->Refresh(); });
    button(c.ToolButton13, [this] { PaneCommands->Rename(); });
    button(c.ToolButton18, [this] { PaneCommands->Delete(); });
    button(c.ToolButton20, [w] { w->HideToTray(); });

    // The main menu. The Queue menu's "&Add to queue" (Addtoqueue4) has no command.
    item(c.Sitelist1, [w] { w->ShowSiteListDialog(); });
    item(c.ReConnect1, [this] { Connection->ReConnect(); });
    item(c.DisConnect1, [this] { Connection->UserDisConnect(); });
    // N11 is the File menu's exit item.
    item(c.N11, [w] { w->Exit(); });
    item(c.Main1, [w] { w->ShowSettings(); });
    item(c.Download2, [this] { Runner->Download(); });
    item(c.Upload2, [this] { Runner->Upload(); });
    item(c.ransferqueue1, [this] { Runner->RunQueue(); });
    item(c.Addtoqueue3, [this] { Queue->AddActivePaneSelection(); });
    item(c.Stop1, [this] { Progress->Stop(); });
    item(c.Refresh3, [this] { PaneCommands->Refresh(); });
    item(c.Rename3, [this] { PaneCommands->Rename(); });
    item(c.Makedirectory2, [this] { PaneCommands->MakeDirectory(); });
    item(c.Delete3, [this] { PaneCommands->Delete(); });
    item(c.Removefromqueue3, [this] { Queue->RemoveSelected(TQueueTotal::Update); });
    item(c.Removeallfromqueue2, [this] { Queue->RemoveAll(); });
    item(c.Resetselectedststus1, [this] { Queue->ResetSelectedStatus(); });
    item(c.Resetallststuses2, [this] { Queue->ResetAllStatuses(); });
    item(c.Movetotop2, [this] { Queue->MoveToTop(); });
    item(c.Moveoneup2, [this] { Queue->MoveUp(); });
    item(c.Moveonedown2, [this] { Queue->MoveDown(); });
    // Connecttohomesite1 opens the home web page; it does not make an FTP connection.
    item(c.Connecttohomesite1, [w] { w->OpenHomePage(); });
    item(c.About1, [w] { w->ShowAbout(); });

    // The remote pane's pop-up.
    item(c.Download1, [this] { Runner->Download(); });
    item(c.AddtoQueue1, [this] { Queue->AddRemoteSelection(); });
    item(c.MakeDir1, [this] { RemotePane->MakeDirectory(); });
    item(c.Rename1, [this] { RemotePane->RenameSelected(); });
    // The remote pop-up's Delete goes straight to RemoteDelete, while the local pop-up's Delete
    // goes through PaneCommands.
    item(c.Delete1, [this] { RemoteDelete->DeleteSelected(); });
    item(c.ChangeDirUp1, [this] { RemotePane->GoUp(); });
    item(c.GotoDirectory1, [this] { RemotePane->GoToDirectory(); });
    item(c.Homedirectory1, [this] { RemotePane->GoHome(); });
    item(c.Refresh1, [this] { RemotePane->RefreshPane(); });

    // The local pane's pop-up.
    item(c.Upload1, [this] { Runner->Upload(); });
    item(c.AddtoQueue2, [this] { Queue->AddLocalSelection(); });
    item(c.MakeDirectory1, [this] { LocalPane->MakeDirectory(); });
    item(c.Rename2, [this] { LocalPane->RenameSelected(); });
    // This uses the same PaneCommands->Delete as the tool bar and main menu, not a LocalPane
    // method.
    item(c.Delete2, [this] { PaneCommands->Delete(); });
    item(c.ChangeDirectoryUp1, [this] { LocalPane->GoUp(); });
    item(c.GotoDirectory2, [this] { LocalPane->GoToDirectory(); });
    item(c.Refresh2, [this] { LocalPane->RefreshLocalList(); });

    // The queue's pop-up.
    item(c.TransferQueue1, [this] { Runner->RunQueue(); });
    item(c.RemovefromQueue1, [this] { Queue->RemoveSelected(TQueueTotal::Update); });
    item(c.RemoveallFromQueue1, [this] { Queue->RemoveAll(); });
    item(c.ResetStetsu1, [this] { Queue->ResetSelectedStatus(); });
    item(c.Resetallststuses1, [this] { Queue->ResetAllStatuses(); });
    item(c.Movetotop1, [this] { Queue->MoveToTop(); });
    item(c.Moveoneup1, [this] { Queue->MoveUp(); });
    item(c.Moveonedown1, [this] { Queue->MoveDown(); });
}

TMainWindowParts::~TMainWindowParts()
{
    // Dropping the context disconnects every button and menu item, so no click can reach a
    // controller while it is being destroyed.
    FCommands.reset();
    // No event may reach a controller that is going.
    Engine->SetEvents(nullptr);
    // The dialogs first, in reverse order: they call back into this object.
    auto free = [](auto*& dialog, auto*& global) {
        // A global pointer that now names some other dialog is left alone.
        if (global == dialog)
            global = nullptr;
        // Deleting the dialog also frees its TKeepAbove filter.
        delete dialog;
        dialog = nullptr;
    };
    free(Settings, SettingsForm);
    free(About, AboutForm);
    free(GotoDirectory, GotoDirectoryForm);
    free(Rename, RenameBox);
    free(AllExists, AllExistsForm);
    free(Connect, ConnectForm);
    free(EnterDir, EnterDirForm);
    // The controllers before the engine they call; the engine last.
    Runner.reset();
    Folders.reset();
    Steps.reset();
    Resume.reset();
    Queue.reset();
    DataFiles.reset();
    Progress.reset();
    PaneCommands.reset();
    Connection.reset();
    RemoteDelete.reset();
    LocalPane.reset();
    RemotePane.reset();
    StatusLog.reset();
    Live.reset();
    Engine.reset();
}

// ---- IFtpEvents ----------------------------------------------------------------------------

void TMainWindowParts::FtpStatus(int /*status*/, const std::string& text)
{
    // The engine's text is converted for display, and the numeric status is not used.
    StatusLog->NetFTP1Status(StatusLog::DisplayText(text));
}

void TMainWindowParts::FtpSent(const std::string& block)
{
    StatusLog->NetLogEvent1Sent(block);
}

void TMainWindowParts::FtpReceived(const std::string& block)
{
    StatusLog->NetLogEvent1Received(block);
}

void TMainWindowParts::FtpDisconnected()
{
    // A dropped connection is handled by the connection controller.
    Connection->Disconnected();
}

void TMainWindowParts::FtpWorkBegin(TWorkMode mode, int64_t max)
{
    // All three work events (begin, progress, end) go to the progress controller with their
    // transfer mode.
    Progress->NetFTP1WorkBegin(mode, max);
}

void TMainWindowParts::FtpWork(TWorkMode mode, int64_t count)
{
    Progress->NetFTP1Work(mode, count);
}

void TMainWindowParts::FtpWorkEnd(TWorkMode mode)
{
    Progress->NetFTP1WorkEnd(mode);
}

// ---- hosts ---------------------------------------------------------------------------------

void TMainWindowParts::StartConnectAttempts()
{
    // The connection controller connects to the site chosen in the Connect dialog.
    Connection->ConnectChosenSite();
}

TLiveQueue& TMainWindowParts::LiveQueue()
{
    return *Live;
}

void TMainWindowParts::SetMainWindowEnabled(bool enabled)
{
    FForm.setEnabled(enabled);
}

void TMainWindowParts::ShowMessage(const QString& text)
{
    Prompts->ShowMessage(text);
}

void TMainWindowParts::ShowErrorReport(const QString& text)
{
    Prompts->ShowErrorReport(text);
}

// The pane decides which folder to report.
QString TMainWindowParts::QueryCurrentDirectory()
{
    // The pane's folder, where the server is taken first when it is elsewhere: the command's
    // paths are built from what the user sees.
    return RemotePane->FolderForCommand();
}

void TMainWindowParts::MakeDirectory(const QString& path)
{
    // Paths from the user are first mapped to server paths by the remote pane, so the engine only
    // sees server paths.
    Engine->MakeDirectory(RemotePane->ServerPath(path));
}

void TMainWindowParts::RenameEntry(const QString& oldPath, const QString& newPath)
{
    // The old name is mapped by RenameSourcePath and the new one by ServerPath, so the two sides
    // of a rename may be mapped differently.
    Engine->RenameEntry(RemotePane->RenameSourcePath(oldPath), RemotePane->ServerPath(newPath));
}

void TMainWindowParts::ChangeDirectory(const QString& path)
{
    Engine->ChangeDirectory(RemotePane->ServerPath(path));
}

std::optional<TRemoteSequence::TLease> TMainWindowParts::BeginRemoteSequence()
{
    // Whatever TryBegin returns is passed on. An empty optional leaves the caller with no lease to
    // refresh with.
    return RemoteSequence.TryBegin();
}

void TMainWindowParts::RefreshRemoteDir(const TRemoteSequence::TLease& lease)
{
    // An empty directory is passed along with the lease, whereas the window's RefreshRemoteDir
    // names one.
    RemotePane->RefreshRemoteDir(lease, QString());
}

QString TMainWindowParts::LocalFolder()
{
    return LocalPane->LocalFolder();
}

void TMainWindowParts::RefreshLocalList()
{
    LocalPane->RefreshLocalList();
}

void TMainWindowParts::EnableAndShowMainWindow()
{
    FForm.setEnabled(true);
    // The window is enabled before it is shown, raised and focused, so it comes back usable.
    FForm.show();
    FForm.raise();
    FForm.activateWindow();
}

void TMainWindowParts::SetLocalFolder(const QString& folder)
{
    LocalPane->SetLocalFolder(folder);
}

int32_t TMainWindowParts::EngineRecvBufferSize()
{
    return Engine->RecvBufferSize();
}

int32_t TMainWindowParts::EngineSendBufferSize()
{
    return Engine->SendBufferSize();
}

void TMainWindowParts::SetEngineBufferSizes(int32_t recvSize, int32_t sendSize)
{
    // Both buffer sizes are set in one engine call.
    Engine->SetBufferSizes(recvSize, sendSize);
}

// ---- INamePrompt ---------------------------------------------------------------------------

void TMainWindowParts::PrepareNamePrompt(const QString& caption)
{
    // PrepareNamePrompt must come before ShowNamePrompt. It disables the main window, and
    // CancelNamePrompt re-enables it.
    FForm.setEnabled(false);
    EnterDir->setWindowTitle(caption);
}

void TMainWindowParts::ShowNamePrompt(const QString& text)
{
    // The prompt's edit box is prefilled with the given text.
    EnterDir->Edit1->setText(text);
    EnterDir->show();
}

void TMainWindowParts::CancelNamePrompt()
{
    FForm.setEnabled(true);
}

// ---- ILocalGotoPrompt ----------------------------------------------------------------------

void TMainWindowParts::ShowLocalGotoPrompt(const QString& path)
{
    // Unlike the name prompt, the goto prompt leaves the main window enabled. It is raised and
    // focused so it is not hidden behind the main window.
    GotoDirectory->Edit1->setText(path);
    GotoDirectory->show();
    GotoDirectory->raise();
    GotoDirectory->activateWindow();
}
