// The name prompt: a name or path for making a directory, renaming an entry or changing the
// remote directory, in the local or the remote pane. Its OK carries out the action.
//
// Shown without waiting: the opener disables the main window first, and closing the prompt in
// any way enables the main window again and brings it to the front. EnterDirMode and
// EnterDirOldName (in the client state) are set by the opener.
//
// The prompt catches nothing of its own: a failure of the server query, MKD, RNFR, RNTO or CWD
// goes to the default error report with the server's reply, and the prompt stays open.
#pragma once

#include <QDialog>
#include <QString>

#include "model/ClientState.h"
#include "work/PathRules.h"
#include "work/Reentry.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class IEnterDirHost {
public:
    virtual ~IEnterDirHost() = default;
    // The engine (each raises on failure). Names are full remote paths or typed paths.
    virtual QString QueryCurrentDirectory() = 0;
    virtual void MakeDirectory(const QString& path) = 0;
    virtual void RenameEntry(const QString& oldPath, const QString& newPath) = 0;
    virtual void ChangeDirectory(const QString& path) = 0;
    // The remote modes run as one command sequence: nothing when another one waits for the
    // server (the OK then does nothing).
    virtual std::optional<TRemoteSequence::TLease> BeginRemoteSequence() = 0;
    // RefreshRemoteDir with no directory, inside the sequence: lists the server's current
    // directory.
    virtual void RefreshRemoteDir(const TRemoteSequence::TLease& lease) = 0;
    // The local pane: its folder's path, and a new reading of its list.
    virtual QString LocalFolder() = 0;
    virtual void RefreshLocalList() = 0;
    virtual void EnableAndShowMainWindow() = 0;
    virtual void ShowMessage(const QString& text) = 0;
    virtual void ShowErrorReport(const QString& text) = 0;
};

// The text that must not be empty, and its message.
inline constexpr const char* EnterDirectoryNameText = "Enter directory name";

class TEnterDirForm : public QDialog {
    Q_OBJECT
public:
    TEnterDirForm(TClientState& st, IEnterDirHost* host, QWidget* parent = nullptr);
    void SetHost(IEnterDirHost* host) { FHost = host; }

    void Button1Click();   // &OK: the mode's action
    void Button2Click();   // &Cancle
    void FormClose();
    void FormActivate();

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The mode's steps; they raise what the engine raises.
    void RunOk();
    bool NameMissing();

    TClientState& FState;
    IEnterDirHost* FHost;
    bool FClosing = false;
    bool FBusy = false;   // an OK is waiting for the server
};

extern TEnterDirForm* EnterDirForm;
