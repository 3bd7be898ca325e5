// The commands that act in whichever pane the user worked in last (ActivePane): Refresh,
// Rename and Make directory. A remote one runs only while connected and no transfer runs.
#pragma once

#include "model/ClientState.h"

class IRemoteEngine;
class TLocalPane;
class TRemotePane;

class TPaneCommands {
public:
    TPaneCommands(TClientState& st, IRemoteEngine& engine, TLocalPane& local, TRemotePane& remote)
        : FState(st), FEngine(engine), FLocal(local), FRemote(remote)
    {
    }

    void Refresh();         // ToolButton11Click
    void Rename();          // ToolButton13Click
    void MakeDirectory();   // Makedirectory2Click

private:
    bool RemoteCommandAllowed();

    TClientState& FState;
    IRemoteEngine& FEngine;
    TLocalPane& FLocal;
    TRemotePane& FRemote;
};
