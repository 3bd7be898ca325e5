// The commands that act in whichever pane the user worked in last (ActivePane): Refresh,
// Rename, Make directory and Delete. A remote one runs only while connected and no transfer
// runs.
#pragma once

#include "model/ClientState.h"

class IRemoteEngine;
class TLocalPane;
class TRemoteDelete;
class TRemotePane;

class TPaneCommands {
public:
    TPaneCommands(TClientState& st, IRemoteEngine& engine, TLocalPane& local, TRemotePane& remote,
                  TRemoteDelete& remoteDelete)
        : FState(st), FEngine(engine), FLocal(local), FRemote(remote), FRemoteDelete(remoteDelete)
    {
    }

    // The active pane's commands (ToolButton11 and Refresh3, ToolButton13 and Rename3,
    // Makedirectory2, ToolButton18 with Delete3 and Delete2).
    void Refresh();
    void Rename();
    void MakeDirectory();
    // Local items to the trash, or the remote delete and a refresh. Every
    // failure is passed over (the remote delete shows its own message).
    void Delete();

private:
    bool RemoteCommandAllowed();

    TClientState& FState;
    IRemoteEngine& FEngine;
    TLocalPane& FLocal;
    TRemotePane& FRemote;
    TRemoteDelete& FRemoteDelete;
};
