// The remote pane's Delete: one DELE for a file or link; for a directory, a walk over the whole
// tree below it, level by level with CWD, LIST and PWD, deleting each file as it is found and
// noting each directory, then RMD of the noted directories from the last found back to the
// selected one, CWD back to the folder the pane shows, and a refresh of the pane. Each directory
// is read with "LIST -a" (ListForWalk): a dotfile a plain LIST hides would make its RMD fail.
// Whatever ends the walk, the server is taken back to the pane's folder. One question
// comes first; any failure ends the delete with "Can not delete file or directory!".
//
// The listing's lines and the server's PWD answers are outside input, and the walk sends
// deletes on their word. So it enters only directories whose PWD answer lies below the selected
// directory (a symbolic link that a server answers with its target's path is never walked),
// skips names that could reach elsewhere ("/", control bytes), keeps to a depth of 64 and to
// 100,000 directories, and never enters a directory twice. What it skips it logs, and the tree
// then counts as not fully deleted.
//
// The whole delete is one remote command sequence: nothing else talks to the server until it
// ends, so its PWD answers are about its own directories. Every command pumps the window's
// events; it stops at the next command when the connection went, and touches nothing when the
// window went.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>

#include "work/Reentry.h"
#include "work/TreeWalk.h"

class IPrompts;
class IRemoteEngine;
class ITransferEngine;
class TRemotePane;
class TRunStop;
class TStatusLog;

class TRemoteDelete {
public:
    TRemoteDelete(IRemoteEngine& remote, ITransferEngine& transfer, TRemotePane& pane, IPrompts& prompts,
                  TStatusLog& log, TRemoteSequence& sequence);

    // The Stop of the window: a tree delete holds the stop latch while it walks, with Stop
    // enabled (showStop), and ends at the next command once it is latched.
    void UseStop(TRunStop& stop, std::function<void(bool)> showStop);

    // HostPopupMenu "&Delete": the first selected row. Raises what the first PWD raises.
    void DeleteSelected();
    // The Delete command of the active pane on the remote side: the delete, then one more
    // refresh; every failure passed over.
    void DeleteAndRefresh();

private:
    // With the sequence held. Raises only what the first PWD raises.
    void Run(const TRemoteSequence::TLease& lease);
    void LogProblem(const QString& text);
    // After a walk that failed: CWD base, or the pane read again from where the server is.
    void GoBack(const TRemoteSequence::TLease& lease, const std::string& base);

    IRemoteEngine& FRemote;
    ITransferEngine& FTransfer;
    TRemotePane& FPane;
    IPrompts& FPrompts;
    TStatusLog& FLog;
    TRemoteSequence& FSequence;
    TRunStop* FStop = nullptr;
    std::function<void(bool)> FShowStop;
    TAliveToken FAlive;
};
