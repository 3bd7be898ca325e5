// The composition root of the main window: builds the FTP side, the views, the dialogs and every
// controller once, in a fixed order, while the window is constructed; hands each engine event to
// its concern; and is the host the dialogs talk to. Nothing here is looked up later: whoever
// needs a part is given it when it is made.
#pragma once

#include <memory>
#include <optional>

#include "dialogs/About.h"
#include "dialogs/Connect.h"
#include "dialogs/EnterDir.h"
#include "dialogs/GotoDirForm.h"
#include "work/Prompts.h"
#include "dialogs/Settings.h"
#include "ftp/FtpEngine.h"
#include "platform/CredentialStore.h"
#include "platform/SoundPlayer.h"
#include "work/LocalPane.h"
#include "work/NamePrompt.h"
#include "work/Reentry.h"
#include "work/RunStop.h"

class TAllExistsForm;
class TConnectionControl;
class TDataFileControl;
class TFtpSide;
class QObject;
class TLiveQueue;
class TLocalPane;
class TRemoteDelete;
class QWidget;
struct TMainFormComponents;
class TMainWindowViews;
class TPaneCommands;
class TProgress;
class TRemotePane;
class TRenameBox;
class TStatusLog;
class TTransferQueue;
class TResumeUpload;
class TTransferSteps;
class TFolderTransfers;
class TTransferRunner;
class TEventSounds;
struct TClientState;

// The window's own commands (its dialogs, the tray, the close), wired with all the others.
class IWindowCommands {
public:
    virtual ~IWindowCommands() = default;
    virtual void Exit() = 0;
    virtual void ShowSiteListDialog() = 0;
    virtual void ShowSettings() = 0;
    virtual void ShowAbout() = 0;
    virtual void OpenHomePage() = 0;
    virtual void HideToTray() = 0;
};

// What a window is built with; each part left empty is the real one.
struct TMainFormOptions {
    std::unique_ptr<IFtpEngine> Engine;             // the program's own FTP component
    std::unique_ptr<IPrompts> Prompts;              // the program's boxes and dialogs
    std::unique_ptr<ICredentialStore> Credentials;  // the desktop's keyring
};

class TMainWindowParts final : public IFtpEvents,
                               public IConnectHost,
                               public IEnterDirHost,
                               public IGotoDirectoryHost,
                               public ISettingsHost,
                               public IAboutHost,
                               public INamePrompt,
                               public ILocalGotoPrompt {
public:
    // window: the main window (enabled and disabled around the modeless dialogs); components:
    // its components, for the views and the commands; windowCommands: what the window serves
    // itself.
    TMainWindowParts(QWidget& window, TMainFormComponents& components, IWindowCommands& windowCommands,
                     TMainFormOptions options);
    ~TMainWindowParts() override;
    TMainWindowParts(const TMainWindowParts&) = delete;
    TMainWindowParts& operator=(const TMainWindowParts&) = delete;

    // In the order they are made.
    TClientState& State;
    TSoundPlayer Player;
    std::unique_ptr<TEventSounds> Sounds;
    std::unique_ptr<IFtpEngine> Engine;
    TFtpSide* Side = nullptr;   // the real component's side, when the window runs on it
    TRemoteSequence RemoteSequence;
    TRunStop RunStop;
    std::unique_ptr<TMainWindowViews> Views;
    // The one live queue: its entries, rows and summary.
    std::unique_ptr<TLiveQueue> Live;
    // The seven other windows, in the program's order: EnterDirForm, ConnectForm,
    // AllExistsForm, RenameBox, GotoDirectoryForm, AboutForm, SettingsForm (main window first).
    TEnterDirForm* EnterDir = nullptr;
    TConnectForm* Connect = nullptr;
    TAllExistsForm* AllExists = nullptr;
    TRenameBox* Rename = nullptr;
    TGotoDirectoryForm* GotoDirectory = nullptr;
    TAboutForm* About = nullptr;
    TSettingsForm* Settings = nullptr;
    std::unique_ptr<IPrompts> Prompts;
    std::unique_ptr<ICredentialStore> Credentials;
    std::unique_ptr<TStatusLog> StatusLog;
    std::unique_ptr<TRemotePane> RemotePane;
    std::unique_ptr<TLocalPane> LocalPane;
    std::unique_ptr<TRemoteDelete> RemoteDelete;
    std::unique_ptr<TConnectionControl> Connection;
    std::unique_ptr<TPaneCommands> PaneCommands;
    std::unique_ptr<TProgress> Progress;
    std::unique_ptr<TDataFileControl> DataFiles;
    std::unique_ptr<TTransferQueue> Queue;
    std::unique_ptr<TResumeUpload> Resume;
    std::unique_ptr<TTransferSteps> Steps;
    std::unique_ptr<TFolderTransfers> Folders;
    std::unique_ptr<TTransferRunner> Runner;

    // ---- IFtpEvents: each event to its concern ----
    void FtpStatus(int status, const std::string& text) override;
    void FtpSent(const std::string& block) override;
    void FtpReceived(const std::string& block) override;
    void FtpDisconnected() override;
    void FtpWorkBegin(TWorkMode mode, int64_t max) override;
    void FtpWork(TWorkMode mode, int64_t count) override;
    void FtpWorkEnd(TWorkMode mode) override;

    // ---- the hosts of the dialogs ----
    void StartConnectAttempts() override;
    TLiveQueue& LiveQueue() override;
    void SetMainWindowEnabled(bool enabled) override;
    void ShowMessage(const QString& text) override;
    void ShowErrorReport(const QString& text) override;
    QString QueryCurrentDirectory() override;
    void MakeDirectory(const QString& path) override;
    void RenameEntry(const QString& oldPath, const QString& newPath) override;
    void ChangeDirectory(const QString& path) override;
    std::optional<TRemoteSequence::TLease> BeginRemoteSequence() override;
    void RefreshRemoteDir(const TRemoteSequence::TLease& lease) override;
    QString LocalFolder() override;
    void RefreshLocalList() override;
    void EnableAndShowMainWindow() override;
    void SetLocalFolder(const QString& folder) override;
    int32_t EngineRecvBufferSize() override;
    int32_t EngineSendBufferSize() override;
    void SetEngineBufferSizes(int32_t recvSize, int32_t sendSize) override;

    // ---- INamePrompt ----
    void PrepareNamePrompt(const QString& caption) override;
    void ShowNamePrompt(const QString& text) override;
    void CancelNamePrompt() override;

    // ---- ILocalGotoPrompt ----
    void ShowLocalGotoPrompt(const QString& path) override;

private:
    // Every tool button and menu item to the method that serves it, each connected at compile
    // time: a command without its method does not build.
    void ConnectCommands(TMainFormComponents& c, IWindowCommands& window);

    QWidget& FForm;
    // The context of the command connections: it goes first, so no command reaches a part that
    // is going.
    std::unique_ptr<QObject> FCommands;
};
