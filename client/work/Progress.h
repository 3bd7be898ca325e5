// The transfer display of the status bar and the user's Stop.
#pragma once

#include <QString>

#include <cstdint>

#include "NetTCP.h"
#include "model/ClientState.h"

class IEventSounds;
class TConnectionControl;

class IProgressView {
public:
    virtual ~IProgressView() = default;
    virtual void SetStatusPanel(int index, const QString& text) = 0;
    virtual void SetProgressPosition(int percent) = 0;
};

class TProgress {
public:
    TProgress(TClientState& st, IProgressView& view, IEventSounds& sounds, TConnectionControl& connection)
        : FState(st), FView(view), FSounds(sounds), FConnection(connection)
    {
    }

    // Stop: with a transfer under way a stop request for the running transfer; otherwise the
    // end of the connection retries. The display is reset at once in both cases.
    void ToolButton10Click();
    // Clears the transfer display and TransferActive.
    void ResetStatusBar();

    void NetFTP1WorkBegin(TWorkMode mode, int64_t workCountMax);
    void NetFTP1Work(TWorkMode mode, int64_t workCount);
    void NetFTP1WorkEnd(TWorkMode mode);

private:
    TClientState& FState;
    IProgressView& FView;
    IEventSounds& FSounds;
    TConnectionControl& FConnection;
};
