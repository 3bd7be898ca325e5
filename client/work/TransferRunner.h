// The transfer runner: works through the queue from its head, downloading and uploading each
// entry through the one FTP component, asking what to do with a target that exists, removing
// each finished entry, and ending when its share is done, at a Stop, or at the first failure,
// which it answers with a reconnect.
//
// The run holds the remote command sequence from its first step to its last, so no refresh, name
// prompt or delete weaves its commands into it; Stop, the queue commands, Download and Upload
// (which then only add behind the batch) stay live while it waits inside the engine. It holds its
// entry by identity and re-reads the stop latch after every engine call.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "model/ClientState.h"
#include "work/Reentry.h"
#include "work/TransferSteps.h"

class IEventSounds;
class IFtpEngine;
class IPrompts;
class IQueueView;
class TConnectionControl;
class TFolderTransfers;
class TLocalPane;
class TProgress;
class TRemotePane;
class TResumeUpload;
class TRunStop;
class TLiveQueue;
class TStatusLog;
class TTransferQueue;

class ITransferRunnerView {
public:
    virtual ~ITransferRunnerView() = default;
    virtual void ShowRunInProgress(bool running) = 0;
    virtual void ShowStopEnabled(bool enabled) = 0;
    virtual void SetStatusPanel(int index, const QString& text) = 0;
    virtual int QueueRowCount() = 0;
    virtual bool LocalHasSelection() = 0;
    virtual bool RemoteHasSelection() = 0;
    // The run failed: the window says so until the user's next command, the line just logged
    // kept in view.
    virtual void ShowRunFailed() = 0;
};

// Status panel 0 after a run that failed, where it would say "Ready".
inline const QString RunFailedPanelText = QStringLiteral("Transfer failed");

// Why Transfer queue, Download or Upload ran nothing: a reconnect was under way, or there is no
// connection at all.
QString QueueWaitsForConnectionText();
QString QueueNeedsConnectionText();
// The log's line for a run that the user's Stop ended, whatever the server answered to ABOR.
QString RunStoppedText();

class TTransferRunner {
public:
    TTransferRunner(TClientState& st, TLiveQueue& live, IFtpEngine& engine, TTransferQueue& queue, TRemotePane& remotePane,
                    TLocalPane& localPane, TProgress& progress, TResumeUpload& resume, TTransferSteps& steps,
                    TFolderTransfers& folders, TRunStop& stop, TRemoteSequence& sequence,
                    TConnectionControl& connection, IPrompts& prompts, IEventSounds& sounds,
                    ITransferRunnerView& view, TStatusLog& log);
    TTransferRunner(const TTransferRunner&) = delete;
    TTransferRunner& operator=(const TTransferRunner&) = delete;

    void Download();   // the remote selection now
    void Upload();     // the local selection now
    void RunQueue();   // "Transfer queue": the whole queue

    // Runs count entries from the head of the queue (0: the whole queue).
    void TransferQueue(int count);

    // The queue index of the entry in hand, -1 when there is none.
    int EntryInFlight() const;

    // The window is closing: the run ends at its next step, and no reconnect follows it.
    void WindowClosing();

private:
    // Incomplete: kept in the queue, a folder tree not fully transferred; the run then ends
    // without the success sound.
    enum class TEntryEnd { Done, Kept, Incomplete };
    TEntryEnd TransferEntry(const TRemoteSequence::TLease& lease, const TQueueInfo& entry);
    void DownloadFile(const TRemoteSequence::TLease& lease, const TQueueInfo& entry);
    void UploadFile(const TRemoteSequence::TLease& lease, const TQueueInfo& entry);
    TEntryEnd TransferFolder(const TRemoteSequence::TLease& lease, const TQueueInfo& entry);
    // Without a connection (and none being made) a run is refused, with the reason in the log.
    bool RefusedWithoutConnection();
    // The latch of a Stop, or the window going: the run ends at this step.
    void ThrowIfStopped() const;
    // The entry's remote directory, and a name in it, as bytes for a command: the listed bytes
    // the entry keeps while its texts are the ones they read as, else UTF-8.
    static std::string ServerDir(const TQueueInfo& e);
    static std::string ServerName(const TQueueInfo& e, const QString& name);

    TClientState& FState;
    TLiveQueue& FLive;
    IFtpEngine& FEngine;
    TTransferQueue& FQueue;
    TRemotePane& FRemotePane;
    TLocalPane& FLocalPane;
    TProgress& FProgress;
    TResumeUpload& FResume;
    TTransferSteps& FSteps;
    TFolderTransfers& FFolders;
    TRunStop& FStop;
    TRemoteSequence& FSequence;
    TConnectionControl& FConnection;
    IPrompts& FPrompts;
    IEventSounds& FSounds;
    ITransferRunnerView& FView;
    TStatusLog& FLog;
    bool FClosing = false;
    TAliveToken FAlive;
};
