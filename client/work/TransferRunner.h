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

class IEventSounds;
class IFtpEngine;
class IPrompts;
class IQueueView;
class TConnectionControl;
class TLocalPane;
class TProgress;
class TRemotePane;
class TResumeUpload;
class TRunStop;
class TStatusLog;
class TTransferQueue;

class ITransferRunnerView {
public:
    virtual ~ITransferRunnerView() = default;
    virtual void ShowRunInProgress(bool running) = 0;
    virtual void ShowStopEnabled(bool enabled) = 0;
    virtual void SetStatusPanel(int index, const QString& text) = 0;
    virtual IQueueView* QueueRows() = 0;
    virtual int QueueRowCount() = 0;
    virtual bool LocalHasSelection() = 0;
    virtual bool RemoteHasSelection() = 0;
};

// What becomes of an existing target: the answer to the question, or the answer for all files
// that stands. Resume is offered, and a standing "Resume all" applied, only where it can work.
int32_t ExistsAnswerToUse(int32_t standing, bool resumeAllowed);

// Resume can work when the target holds less than the incoming file (and not a size the server
// failed to give) and the server takes a restart.
bool ResumeAllowed(int64_t existingSize, int64_t incomingSize, bool serverCanResume);

class TTransferRunner {
public:
    TTransferRunner(TClientState& st, IFtpEngine& engine, TTransferQueue& queue, TRemotePane& remotePane,
                    TLocalPane& localPane, TProgress& progress, TResumeUpload& resume, TRunStop& stop,
                    TRemoteSequence& sequence, TConnectionControl& connection, IPrompts& prompts,
                    IEventSounds& sounds, ITransferRunnerView& view, TStatusLog& log);
    TTransferRunner(const TTransferRunner&) = delete;
    TTransferRunner& operator=(const TTransferRunner&) = delete;

    void ToolButton7Click();   // Download: the remote selection now
    void ToolButton6Click();   // Upload: the local selection now
    void ToolButton8Click();   // Transfer queue: the whole queue

    // Runs count entries from the head of the queue (0: the whole queue).
    void TransferQueue(int count);

    // The queue index of the entry in hand, -1 when there is none.
    int EntryInFlight() const;

    // The window is closing: the run ends at its next step, and no reconnect follows it.
    void WindowClosing();

private:
    enum class TEntryEnd { Done, Kept };
    TEntryEnd TransferEntry(const TRemoteSequence::TLease& lease, const TQueueInfo& entry);
    void DownloadFile(const TRemoteSequence::TLease& lease, const TQueueInfo& entry);
    void UploadFile(const TRemoteSequence::TLease& lease, const TQueueInfo& entry);
    void Download(const std::string& remote, const QString& local, bool overwrite, bool resume, int64_t size);
    void Upload(const QString& local, const std::string& remote, bool append);
    int32_t Ask(const QString& name, int64_t existing, int64_t incoming, bool resumeAllowed);
    // A new name for a target that exists; empty when the user cancelled. Asked again while the
    // name given is no usable name or names a target that exists too.
    QString AskNewName(const QString& name, const std::function<bool(const QString&)>& exists);
    // The latch of a Stop, or the window going: the run ends at this step.
    void ThrowIfStopped() const;
    void ShowRow(const TQueueInfo& entry, const QString& shownStatus);
    // The entry's remote directory, and a name in it, as bytes for a command: the listed bytes
    // the entry keeps while its texts are the ones they read as, else UTF-8.
    static std::string ServerDir(const TQueueInfo& e);
    static std::string ServerName(const TQueueInfo& e, const QString& name);

    TClientState& FState;
    IFtpEngine& FEngine;
    TTransferQueue& FQueue;
    TRemotePane& FRemotePane;
    TLocalPane& FLocalPane;
    TProgress& FProgress;
    TResumeUpload& FResume;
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
