/*
 * Routes each pane command by ActivePane to the local or the remote pane object. A remote command
 * runs only when the engine reports a connection and no transfer is active; with any other pane
 * value nothing runs.
 */
#include "work/PaneCommands.h"

#include "ftp/FtpEngine.h"
#include <exception>

#include "work/LocalPane.h"
#include "work/RemoteDelete.h"
#include "work/RemotePane.h"

bool TPaneCommands::RemoteCommandAllowed()
{
    return FEngine.Connected() && !FState.TransferActive;
}

void TPaneCommands::Refresh()
{
    if (FState.ActivePane == apLocal)
        FLocal.RefreshAndFocus();
    else if (FState.ActivePane == apRemote && RemoteCommandAllowed())
        FRemote.RefreshAndSelectFirst();
}

void TPaneCommands::Rename()
{
    if (FState.ActivePane == apLocal)
        FLocal.RenameSelected();
    else if (FState.ActivePane == apRemote && RemoteCommandAllowed())
        FRemote.RenameSelected();
}

void TPaneCommands::MakeDirectory()
{
    if (FState.ActivePane == apLocal)
        FLocal.MakeDirectory();
    else if (FState.ActivePane == apRemote && RemoteCommandAllowed())
        FRemote.MakeDirectory();
}

void TPaneCommands::Delete()
{
    // Only exceptions derived from std::exception are swallowed here; anything else still
    // propagates to the caller.
    try {
        if (FState.ActivePane == apLocal)
            FLocal.SendSelectionToRecycleBin();
        else if (FState.ActivePane == apRemote && RemoteCommandAllowed())
            FRemoteDelete.DeleteAndRefresh();
    } catch (const std::exception&) {
    }
}
