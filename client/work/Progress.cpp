#include "work/Progress.h"

#include "work/ConnectionControl.h"
#include "work/EventSounds.h"

void TProgress::ToolButton10Click()
{
    if (FState.TransferActive) {
        FSounds.PlayEventSound(FState.FTPStatus.PlayTransferInterrupted, FState.FTPStatus.SoundTransferInterrupted);
        FState.StopRequested = true;
        ResetStatusBar();
        return;
    }
    // The reset first: a connection run that Stop ends shows "Disconnected", not "Ready".
    ResetStatusBar();
    FConnection.StopRetries();
}

void TProgress::ResetStatusBar()
{
    FState.TransferActive = false;
    FView.SetStatusPanel(0, QStringLiteral("Ready"));
    for (int panel = 1; panel <= 6; ++panel)
        FView.SetStatusPanel(panel, QString());
    if (FState.QueueTotalSize == 0)
        FView.SetStatusPanel(7, QString());
    FView.SetProgressPosition(0);
}

// The transfer display is built with the transfer runner.
void TProgress::NetFTP1WorkBegin(TWorkMode, int64_t) {}
void TProgress::NetFTP1Work(TWorkMode, int64_t) {}
void TProgress::NetFTP1WorkEnd(TWorkMode) {}
