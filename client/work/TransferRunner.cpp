#include "work/TransferRunner.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "NetFTPParse.h"
#include "ftp/FtpEngine.h"
#include "work/ConnectionControl.h"
#include "work/EventSounds.h"
#include "work/FolderTransfers.h"
#include "work/LiveQueue.h"
#include "work/LocalPane.h"
#include "work/PathRules.h"
#include "work/Progress.h"
#include "work/Prompts.h"
#include "work/RemotePane.h"
#include "work/ResumeUpload.h"
#include "work/RunStop.h"
#include "work/StatusLog.h"
#include "work/TransferQueue.h"

namespace {

const QString ProcessDownload = QStringLiteral("Download");
const QString ProcessUpload = QStringLiteral("Upload");

// The ASCII letters made capitals: the listing test of an upload ignores their case.
QString UpperAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

}  // namespace

TTransferRunner::TTransferRunner(TClientState& st, TLiveQueue& live, IFtpEngine& engine, TTransferQueue& queue,
                                 TRemotePane& remotePane, TLocalPane& localPane, TProgress& progress,
                                 TResumeUpload& resume, TTransferSteps& steps, TFolderTransfers& folders,
                                 TRunStop& stop, TRemoteSequence& sequence, TConnectionControl& connection,
                                 IPrompts& prompts, IEventSounds& sounds, ITransferRunnerView& view, TStatusLog& log)
    : FState(st),
      FLive(live),
      FEngine(engine),
      FQueue(queue),
      FRemotePane(remotePane),
      FLocalPane(localPane),
      FProgress(progress),
      FResume(resume),
      FSteps(steps),
      FFolders(folders),
      FStop(stop),
      FSequence(sequence),
      FConnection(connection),
      FPrompts(prompts),
      FSounds(sounds),
      FView(view),
      FLog(log)
{
}

QString RunStoppedText()
{
    return QStringLiteral("Stopped");
}

QString QueueWaitsForConnectionText()
{
    return QStringLiteral("The queue does not run while the connection is being made again: start it once connected.");
}

QString QueueNeedsConnectionText()
{
    return QStringLiteral("The queue does not run without a connection: connect first.");
}

// ---- the starters --------------------------------------------------------------------------

void TTransferRunner::Download()
{
    if (FState.QueueRunActive) {
        // Behind the running batch, each at the same place: they land in reverse list order, and
        // this run does not take them.
        FQueue.AddSelectedRemoteToQueue(FState.BatchCount, TQueuePlacement::SamePosition);
        return;
    }
    // A listing, a delete or a name prompt's command holds the server: the run could not start,
    // and rows added for it would never run.
    if (FSequence.Running() || RefusedWithoutConnection())
        return;
    const bool selection = FView.RemoteHasSelection();
    FView.ShowStopEnabled(true);
    const int added = FQueue.AddSelectedRemoteToQueue(0, TQueuePlacement::Consecutive);
    if (selection && added == 0) {
        // Nothing of the selection went in (a full queue, told already): not the whole queue.
        FView.ShowStopEnabled(false);
        return;
    }
    FState.BatchCount = added;
    TransferQueue(added);
}

void TTransferRunner::Upload()
{
    if (FState.QueueRunActive) {
        FQueue.AddSelectedLocalToQueue(FState.BatchCount, TQueuePlacement::SamePosition);
        return;
    }
    if (FSequence.Running() || RefusedWithoutConnection())
        return;
    const bool selection = FView.LocalHasSelection();
    FView.ShowStopEnabled(true);
    const int added = FQueue.AddSelectedLocalToQueue(0, TQueuePlacement::Consecutive);
    if (selection && added == 0) {
        FView.ShowStopEnabled(false);
        return;
    }
    FState.BatchCount = added;
    TransferQueue(added);
}

void TTransferRunner::RunQueue()
{
    if (FView.QueueRowCount() == 0 || FState.QueueRunActive || FSequence.Running())
        return;
    if (FConnection.RunActive()) {
        // Stop stays as the connection run set it: it ends those tries.
        FLog.AppendErrorLine(QueueWaitsForConnectionText());
        return;
    }
    if (RefusedWithoutConnection())
        return;
    const TAliveToken::TWatch alive = FAlive.Watch();
    FView.ShowStopEnabled(true);
    TransferQueue(0);
    if (alive)
        FView.ShowStopEnabled(false);
}

bool TTransferRunner::RefusedWithoutConnection()
{
    // Every entry would fail on the closed connection, and each failure would reconnect.
    if (FEngine.Connected() || FConnection.RunActive())
        return false;
    FLog.AppendErrorLine(QueueNeedsConnectionText());
    return true;
}

int TTransferRunner::EntryInFlight() const
{
    return FLive.IndexOf(FStop.EntryInHand);
}

void TTransferRunner::WindowClosing()
{
    FClosing = true;
    if (FState.QueueRunActive)
        FStop.Latch();
}

// ---- the run -------------------------------------------------------------------------------

void TTransferRunner::TransferQueue(int count)
{
    if (FConnection.RunActive()) {
        // The connection is being made again (after a run that failed, or by the user): every
        // entry would fail on the closed connection and start yet another reconnect.
        FLog.AppendErrorLine(QueueWaitsForConnectionText());
        return;
    }
    // A refresh, a name prompt's command or a delete waiting for the server would have its
    // commands mixed with the run's.
    std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    const TAliveToken::TWatch alive = FAlive.Watch();
    FState.StopRequested = false;
    FStop.Begin();
    FStop.EntryInHand = 0;
    int position = 0;
    FState.QueueRunActive = true;
    FView.ShowRunInProgress(true);
    int remaining = count == 0 ? FLive.Count() : count;
    if (remaining > 0)
        FSounds.PlayEventSound(FState.FTPStatus.PlayTransferBegin, FState.FTPStatus.SoundTransferBegin);

    bool failed = false;
    bool incomplete = false;
    const uint64_t userDisconnects = FConnection.UserDisconnects();
    // The user's own DisConnect, or the window going, is no failure to reconnect after.
    auto reconnect = [&] {
        if (!FClosing && FConnection.UserDisconnects() == userDisconnects)
            FConnection.ReConnect();
    };
    if (remaining > 0) {
        try {
            while (!(FStop.Latched() || FClosing) && position < FLive.Count()) {
                const TQueueInfo& at = FLive.At(position);
                if (at.Status == TQueueStatus::Aborted) {
                    ++position;
                } else {
                    // The entry in hand is a copy: the queue may change under the run.
                    const TQueueInfo entry = at;
                    FStop.EntryInHand = entry.Id;
                    FState.DownloadResumed = false;
                    const TEntryEnd end = TransferEntry(*lease, entry);
                    if (!alive)
                        return;
                    if (FStop.Latched() || FClosing || end != TEntryEnd::Done)
                        FLive.RestoreRow(entry.Id);
                    if (FStop.Latched() || FClosing)
                        break;
                    if (end != TEntryEnd::Done) {
                        incomplete = incomplete || end == TEntryEnd::Incomplete;
                        ++position;
                    } else {
                        FQueue.RemoveFinishedEntry(entry.Id);
                        --remaining;
                        --FState.BatchCount;
                    }
                    FStop.EntryInHand = 0;
                }
                if (remaining <= 0 || remaining == position)
                    break;
            }
        } catch (const ELocalNotAFile& e) {
            // A local fault: the connection is in step, and nothing was sent for the file.
            if (!alive)
                return;
            failed = true;
            // The entry stays as it was: its row must not go on saying it is under way.
            FLive.RestoreRow(FStop.EntryInHand);
            FLog.AppendErrorLine(QString::fromUtf8(e.what()));
            FView.ShowRunFailed();
        } catch (const std::exception& e) {
            if (!alive)
                return;
            failed = true;
            FLive.RestoreRow(FStop.EntryInHand);
            // After the user's Stop, what the server made of its ABOR (no answer, an odd one, the
            // connection cut by the stop's fallback) is no failure of the transfer: it was stopped.
            if (!FStop.Latched()) {
                FLog.AppendErrorLine(QStringLiteral("The transfer failed: ") + QString::fromUtf8(e.what()).trimmed());
                FView.ShowRunFailed();
            }
            reconnect();
            if (!alive)
                return;
        }
    }
    if (!failed && FStop.Latched() && FStop.ConnectionCut()) {
        // The stop's fallback cut a connection the server held (a stalled listing, a silent
        // data connection) and the walk ended quietly on it: the user stopped the run, not the
        // session.
        reconnect();
        if (!alive)
            return;
    }

    if (FStop.Latched() && !FClosing)
        FLog.AppendStatusLine(RunStoppedText());

    // A Stop, a failure or a tree not fully transferred is never followed by the success sound.
    if (!FStop.Latched() && !failed && !incomplete && !FClosing)
        FSounds.PlayEventSound(FState.FTPStatus.PlayTransferSuccess, FState.FTPStatus.SoundTransferSuccess);
    FLocalPane.RefreshLocalList();
    FView.ShowRunInProgress(false);
    FProgress.ResetStatusBar();
    FView.ShowStopEnabled(false);
    FState.ExistsAnswer = eaNone;
    FStop.EntryInHand = 0;
    const bool uploadStopped = FStop.UploadStopped();
    FStop.End();
    FState.QueueRunActive = false;
    if (uploadStopped && !FClosing) {
        // A stopped upload left a part of its file (or of its tree) on the server: the pane
        // shows it, as after a finished one. Only now: the latch aborted every listing the
        // run would have made. A reconnect under way lists the folder itself.
        lease.reset();
        if (FEngine.Connected() && !FConnection.RunActive()) {
            try {
                FRemotePane.RefreshRemoteDir(QString());
            } catch (const std::exception&) {
            }
        }
    }
}

TTransferRunner::TEntryEnd TTransferRunner::TransferEntry(const TRemoteSequence::TLease& lease, const TQueueInfo& entry)
{
    const bool download = entry.Process == ProcessDownload;
    if (!download && entry.Process != ProcessUpload)
        return TEntryEnd::Done;
    // A name that came from a listing or a data file becomes a local or a remote name: one that
    // could reach another folder is never used.
    if (!IsQueueableRemoteName(entry.FileName)) {
        FLog.AppendErrorLine(QStringLiteral("Not transferred, no usable file name: \"%1\"").arg(QueueNameForLog(entry.FileName)));
        return TEntryEnd::Kept;
    }
    if (entry.IsFolder)
        return TransferFolder(lease, entry);

    const TAliveToken::TWatch alive = FAlive.Watch();
    FLive.ShowRunning(entry.Id);
    if (FState.CurrentRemoteDir != entry.RemotePath) {
        try {
            FRemotePane.RefreshRemoteDir(lease, entry.RemotePath, ServerDir(entry));
        } catch (const std::exception&) {
            // The transfer names the file by its full path anyway.
        }
        if (!alive || FStop.Latched() || FClosing)
            return TEntryEnd::Kept;
    }
    if (download)
        DownloadFile(lease, entry);
    else
        UploadFile(lease, entry);
    return TEntryEnd::Done;
}

// ---- one file ------------------------------------------------------------------------------

std::string TTransferRunner::ServerDir(const TQueueInfo& e)
{
    return FieldServerBytes(e.RemotePath, e.Stored, qfRemotePath);
}

std::string TTransferRunner::ServerName(const TQueueInfo& e, const QString& name)
{
    return ServerDir(e) + FieldServerBytes(name, e.Stored, qfFileName);
}

void TTransferRunner::DownloadFile(const TRemoteSequence::TLease& /*lease*/, const TQueueInfo& e)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    // The name's own state: a symbolic link, also a dangling one, is a target that exists. It
    // gets the question with its own size, is never resumed onto, and an Overwrite replaces the
    // link itself (TTransferSteps::Download).
    const TLocalNameState there = LocalNameStateOf(LocalBytes(e.LocalPath + e.FileName));
    if (!there.Link)
        RequireRegularOrMissing(LocalBytes(e.LocalPath + e.FileName));
    const std::string remote = ServerName(e, e.FileName);
    FView.SetStatusPanel(1, e.FileName);
    FState.TransferSize = e.Size;
    const QString local = e.LocalPath + e.FileName;
    FState.TransferActive = true;
    FView.SetStatusPanel(0, QStringLiteral("Downloading"));

    if (!there.Exists) {
        FSteps.Download(remote, LocalBytes(local), true, false, e.Size);
    } else {
        const int64_t localSize = there.Link ? there.Size : LocalFileSize(AbsoluteLocalBytes(local), 0);
        const bool canResume = FEngine.CheckResumeSupport();
        if (!alive || FStop.Latched() || FClosing)
            return;
        const bool allowed = !there.Link && ResumeAllowed(localSize, FState.TransferSize, canResume);
        const int32_t answer = FSteps.AnswerFor(e.FileName, localSize, FState.TransferSize, allowed);
        if (!alive || FStop.Latched() || FClosing)
            return;
        switch (answer) {
        case eaResume:
        case eaResumeAll:
            if (allowed) {
                FState.DownloadResumeOffset = localSize;
                FState.DownloadResumed = true;
                FSteps.Download(remote, LocalBytes(local), false, true, e.Size);
                break;
            }
            [[fallthrough]];
        case eaOverwrite:
        case eaOverwriteAll:
            FSteps.Download(remote, LocalBytes(local), true, false, e.Size);
            break;
        case eaRename:
        case eaRenameAll: {
            // A dangling link under the new name is a name taken too.
            const QString name = FSteps.AskNewName(
                e.FileName, [&](const QString& n) { return LocalNameStateOf(LocalBytes(e.LocalPath + n)).Exists; });
            if (!alive)
                return;
            if (!name.isEmpty())
                FSteps.Download(remote, LocalBytes(e.LocalPath + name), true, false, e.Size);
            break;
        }
        default:
            break;
        }
    }
    if (alive)
        FLocalPane.RefreshLocalList();
}

void TTransferRunner::UploadFile(const TRemoteSequence::TLease& lease, const TQueueInfo& e)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    auto halted = [&] { return !alive || FStop.Latched() || FClosing; };
    const std::string remote = ServerName(e, e.FileName);
    const QString local = e.LocalPath + e.FileName;
    // Before any command: a source that became a pipe would hold the engine's open() for good.
    RequireRegularOrMissing(LocalBytes(local));
    FState.TransferSize = LocalFileSize(AbsoluteLocalBytes(local), 0);
    FRemotePane.RefreshRemoteDir(lease, e.RemotePath, ServerDir(e));
    if (halted())
        return;
    FState.TransferActive = true;
    FView.SetStatusPanel(0, QStringLiteral("Uploading"));
    FView.SetStatusPanel(1, e.FileName);

    auto listed = [&](const QString& name) {
        const QString upper = UpperAscii(name);
        for (int i = 0; i <= FState.RemoteLastIndex && i < MaxRemoteEntries; ++i)
            if (UpperAscii(FState.RemoteEntries[i].Name) == upper)
                return true;
        return false;
    };
    const bool shown = listed(e.FileName);
    int64_t remoteSize = -1;
    if (!shown) {
        // LIST hides dotfiles on most servers: APPE onto such a hidden file would append to it.
        remoteSize = FEngine.QueryFileSize(remote);
        if (halted())
            return;
    }
    if (!shown && SizeSaysMissing(remoteSize)) {
        FEngine.AllocateSpace(std::max<int64_t>(0, FState.TransferSize));
        if (halted())
            return;
        FSteps.Upload(LocalBytes(local), remote, true);
        if (halted())
            return;
        FRemotePane.RefreshRemoteDir(lease, QString());
    } else {
        if (shown) {
            remoteSize = FEngine.QueryFileSize(remote);
            if (halted())
                return;
        }
        // A 213 without a readable number: the file is there, its size unknown, no resume.
        if (remoteSize == NetSizeUnknown)
            remoteSize = KnownSize(remoteSize);
        // Sent before the question, whatever the answer: never a negative count.
        FEngine.AllocateSpace(std::max<int64_t>(0, FState.TransferSize - remoteSize));
        if (halted())
            return;
        const bool canResume = FEngine.CheckResumeSupport();
        if (halted())
            return;
        const bool allowed = ResumeAllowed(remoteSize, FState.TransferSize, canResume);
        const int32_t answer = FSteps.AnswerFor(e.FileName, remoteSize, FState.TransferSize, allowed);
        if (halted())
            return;
        switch (answer) {
        case eaOverwrite:
        case eaOverwriteAll:
            FSteps.Upload(LocalBytes(local), remote, false);
            break;
        case eaResume:
        case eaResumeAll:
            FResume.ResumeUpload(local, remote, FState.TransferSize, remoteSize);
            break;
        case eaRename:
        case eaRenameAll: {
            const QString name = FSteps.AskNewName(e.FileName, [&](const QString& n) {
                return listed(n) || !SizeSaysMissing(FEngine.QueryFileSize(ServerName(e, n)));
            });
            if (halted())
                return;
            if (!name.isEmpty())
                FSteps.Upload(LocalBytes(local), ServerName(e, name), false);
            break;
        }
        default:
            break;
        }
        if (halted())
            return;
        FRemotePane.RefreshRemoteDir(lease, QString());
    }
    if (halted())
        return;
    FRemotePane.RefreshRemoteDir(lease, QString());
}

// ---- a folder tree -------------------------------------------------------------------------

TTransferRunner::TEntryEnd TTransferRunner::TransferFolder(const TRemoteSequence::TLease& lease, const TQueueInfo& e)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    const bool download = e.Process == ProcessDownload;
    const QString state = download ? QStringLiteral("Downloading") : QStringLiteral("Uploading");
    FLive.ShowRunning(e.Id);
    FView.SetStatusPanel(0, state);
    if (!download)
        FState.TransferSize = e.Size;
    // Not guarded: a folder that cannot be reached ends the run.
    FRemotePane.RefreshRemoteDir(lease, e.RemotePath, ServerDir(e));
    if (!alive)
        return TEntryEnd::Kept;
    TFolderEnd end = TFolderEnd::Stopped;
    if (!FStop.Latched() && !FClosing) {
        if (download) {
            end = FFolders.DownloadDirectory(ServerDir(e), FieldServerBytes(e.FileName, e.Stored, qfFileName),
                                             LocalBytes(e.LocalPath), LocalBytes(e.FileName));
        } else {
            FState.TransferActive = true;
            FView.SetStatusPanel(0, state);
            FView.SetStatusPanel(1, e.FileName);
            end = FFolders.UploadDirectory(LocalBytes(e.LocalPath), LocalBytes(e.FileName), ServerDir(e));
        }
    }
    if (!alive)
        return TEntryEnd::Kept;
    if (FFolders.LostWay() && FEngine.Connected() && alive) {
        // The walk could not take the server back to the pane's folder: the pane shows where
        // the server is instead, so the next command acts on what the user sees.
        try {
            FRemotePane.RefreshRemoteDir(lease, QString());
        } catch (const std::exception&) {
        }
        if (!alive)
            return TEntryEnd::Kept;
    }
    if (end == TFolderEnd::Stopped || FStop.Latched() || FClosing) {
        // A tree stopped between two files, where no transfer was under way for Stop to mark.
        FLive.MarkAborted(e.Id);
        return TEntryEnd::Kept;
    }
    if (download)
        FLocalPane.RefreshLocalList();
    else
        FRemotePane.RefreshRemoteDir(lease, QString());
    if (!alive)
        return TEntryEnd::Kept;
    return end == TFolderEnd::Complete ? TEntryEnd::Done : TEntryEnd::Incomplete;
}
