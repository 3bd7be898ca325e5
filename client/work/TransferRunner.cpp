#include "work/TransferRunner.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "ftp/FtpEngine.h"
#include "work/ConnectionControl.h"
#include "work/EventSounds.h"
#include "work/LocalPane.h"
#include "work/Progress.h"
#include "work/Prompts.h"
#include "work/RemotePane.h"
#include "work/ResumeUpload.h"
#include "work/RunStop.h"
#include "work/StatusLog.h"
#include "work/TransferQueue.h"

namespace {

const QString Aborted = QStringLiteral("Aborted");
const QString ProcessDownload = QStringLiteral("Download");
const QString ProcessUpload = QStringLiteral("Upload");

QString BytesText(int64_t size)
{
    return QString::number(size) + QStringLiteral(" bytes");
}

// A local path as the file system takes it.
std::string LocalBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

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

int32_t ExistsAnswerToUse(int32_t standing, bool resumeAllowed)
{
    if (standing < eaOverwriteAll || standing > eaSkipAll)
        return eaNone;
    if (standing == eaResumeAll && !resumeAllowed)
        return eaNone;
    return standing;
}

bool ResumeAllowed(int64_t existingSize, int64_t incomingSize, bool serverCanResume)
{
    return serverCanResume && existingSize >= 0 && existingSize < incomingSize;
}

TTransferRunner::TTransferRunner(TClientState& st, IFtpEngine& engine, TTransferQueue& queue,
                                 TRemotePane& remotePane, TLocalPane& localPane, TProgress& progress,
                                 TResumeUpload& resume, TRunStop& stop, TRemoteSequence& sequence,
                                 TConnectionControl& connection, IPrompts& prompts, IEventSounds& sounds,
                                 ITransferRunnerView& view, TStatusLog& log)
    : FState(st),
      FEngine(engine),
      FQueue(queue),
      FRemotePane(remotePane),
      FLocalPane(localPane),
      FProgress(progress),
      FResume(resume),
      FStop(stop),
      FSequence(sequence),
      FConnection(connection),
      FPrompts(prompts),
      FSounds(sounds),
      FView(view),
      FLog(log)
{
}

// ---- the starters --------------------------------------------------------------------------

void TTransferRunner::ToolButton7Click()
{
    if (FState.QueueRunActive) {
        // Behind the running batch, each at the same place: they land in reverse list order, and
        // this run does not take them.
        FQueue.AddSelectedRemoteToQueue(FState.BatchCount, TQueuePlacement::SamePosition);
        return;
    }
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

void TTransferRunner::ToolButton6Click()
{
    if (FState.QueueRunActive) {
        FQueue.AddSelectedLocalToQueue(FState.BatchCount, TQueuePlacement::SamePosition);
        return;
    }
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

void TTransferRunner::ToolButton8Click()
{
    if (FView.QueueRowCount() == 0 || FState.QueueRunActive)
        return;
    const TAliveToken::TWatch alive = FAlive.Watch();
    FView.ShowStopEnabled(true);
    TransferQueue(0);
    if (alive)
        FView.ShowStopEnabled(false);
}

int TTransferRunner::EntryInFlight() const
{
    return FState.QueueIndexOfId(FStop.EntryInHand);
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
    // A refresh, a name prompt's command or a delete waiting for the server would have its
    // commands mixed with the run's.
    std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    const TAliveToken::TWatch alive = FAlive.Watch();
    FState.StopRequested = false;
    FStop.Clear();
    FStop.EntryInHand = 0;
    int position = 0;
    FState.QueueRunActive = true;
    FView.ShowRunInProgress(true);
    int remaining = count == 0 ? FState.QueueCount : count;
    if (remaining > 0)
        FSounds.PlayEventSound(FState.FTPStatus.PlayTransferBegin, FState.FTPStatus.SoundTransferBegin);

    bool failed = false;
    const uint64_t userDisconnects = FConnection.UserDisconnects();
    if (remaining > 0) {
        try {
            while (!(FStop.Latched() || FClosing) && position < FState.QueueCount) {
                const TQueueInfo& at = FState.QueueItems[position];
                if (at.Status == Aborted) {
                    ++position;
                } else {
                    // The entry in hand is a copy: the queue may change under the run.
                    const TQueueInfo entry = at;
                    FStop.EntryInHand = entry.Id;
                    FState.DownloadResumed = false;
                    const TEntryEnd end = TransferEntry(*lease, entry);
                    if (!alive)
                        return;
                    if (FStop.Latched() || FClosing)
                        break;
                    if (end == TEntryEnd::Kept) {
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
        } catch (const std::exception& e) {
            if (!alive)
                return;
            failed = true;
            FLog.AppendErrorLine(QStringLiteral("The transfer failed: ") + QString::fromUtf8(e.what()).trimmed());
            // The user's own DisConnect, or the window going, is no failure to reconnect after.
            if (!FClosing && FConnection.UserDisconnects() == userDisconnects)
                FConnection.ReConnect();
            if (!alive)
                return;
        }
    }

    // A Stop or a failure is never followed by the success sound.
    if (!FStop.Latched() && !failed && !FClosing)
        FSounds.PlayEventSound(FState.FTPStatus.PlayTransferSuccess, FState.FTPStatus.SoundTransferSuccess);
    FLocalPane.RefreshLocalList();
    FView.ShowRunInProgress(false);
    FProgress.ResetStatusBar();
    FView.ShowStopEnabled(false);
    FState.ExistsAnswer = eaNone;
    FStop.EntryInHand = 0;
    FStop.Clear();
    FState.QueueRunActive = false;
}

void TTransferRunner::ShowRow(const TQueueInfo& entry, const QString& shownStatus)
{
    const int index = FState.QueueIndexOfId(entry.Id);
    if (index < 0)
        return;
    if (IQueueView* rows = FView.QueueRows())
        rows->ReplaceRow(index, QueueRowColumns(entry, TFolderTest::BySize, shownStatus));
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
    // Whole folders wait in the queue for now.
    if (entry.IsFolder)
        return TEntryEnd::Kept;

    const TAliveToken::TWatch alive = FAlive.Watch();
    ShowRow(entry, download ? QStringLiteral("Downloading") : QStringLiteral("Uploading"));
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

int32_t TTransferRunner::Ask(const QString& name, int64_t existing, int64_t incoming, bool resumeAllowed)
{
    // Asked although an answer for all files stands (it could not apply here): that answer
    // holds for the files after this one, unless another answer for all replaces it.
    const int32_t standing = FState.ExistsAnswer;
    const int32_t code = FPrompts.AskExists({name, BytesText(existing), BytesText(incoming), resumeAllowed});
    FState.ExistsAnswer = standing >= eaOverwriteAll && code < eaOverwriteAll ? standing : code;
    return code;
}

QString TTransferRunner::AskNewName(const QString& name, const std::function<bool(const QString&)>& exists)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    for (;;) {
        const QString typed = FPrompts.AskNewName(name);
        if (!alive || typed.isEmpty())
            return QString();
        // A typed name must stay in the entry's folder, and must not replace another target.
        if (IsQueueableRemoteName(typed) && !exists(typed))
            return typed;
        if (!alive)
            return QString();
    }
}

void TTransferRunner::Download(const std::string& remote, const QString& local, bool overwrite, bool resume,
                               int64_t size)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    const bool existed = QFileInfo::exists(local);
    try {
        FEngine.DownloadToFile(remote, LocalBytes(local), overwrite, resume);
    } catch (...) {
        // The engine makes a new file before the server has taken RETR: a refusal must not leave
        // an empty file that the next run would take for one already there.
        if (alive && !existed && QFileInfo(local).size() == 0)
            QFile::remove(local);
        throw;
    }
    if (!alive || FStop.Latched() || FClosing)
        return;
    if (FEngine.LastTransferAborted())
        throw std::runtime_error("The server aborted the transfer of " + local.toStdString() + ".");
    const int64_t got = GetLocalFileSize(local);
    if (size >= 0 && got != size)
        throw std::runtime_error("The transfer of " + local.toStdString() + " ended at " + std::to_string(got) +
                                 " of " + std::to_string(size) + " bytes.");
}

void TTransferRunner::Upload(const QString& local, const std::string& remote, bool append)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    FEngine.UploadFromFile(LocalBytes(local), remote, append);
    if (!alive || FStop.Latched() || FClosing)
        return;
    if (FEngine.LastTransferAborted())
        throw std::runtime_error("The server aborted the transfer of " + local.toStdString() + ".");
}

void TTransferRunner::DownloadFile(const TRemoteSequence::TLease& /*lease*/, const TQueueInfo& e)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    const std::string remote = ServerName(e, e.FileName);
    FView.SetStatusPanel(1, e.FileName);
    FState.TransferSize = e.Size;
    const QString local = e.LocalPath + e.FileName;
    FState.TransferActive = true;
    FView.SetStatusPanel(0, QStringLiteral("Downloading"));

    if (!QFileInfo::exists(local)) {
        Download(remote, local, true, false, e.Size);
    } else {
        const int64_t localSize = GetLocalFileSize(local);
        const bool canResume = FEngine.CheckResumeSupport();
        if (!alive || FStop.Latched() || FClosing)
            return;
        const bool allowed = ResumeAllowed(localSize, FState.TransferSize, canResume);
        int32_t answer = ExistsAnswerToUse(FState.ExistsAnswer, allowed);
        if (answer == eaNone)
            answer = Ask(e.FileName, localSize, FState.TransferSize, allowed);
        if (!alive || FStop.Latched() || FClosing)
            return;
        switch (answer) {
        case eaResume:
        case eaResumeAll:
            if (allowed) {
                FState.DownloadResumeOffset = localSize;
                FState.DownloadResumed = true;
                Download(remote, local, false, true, e.Size);
                break;
            }
            [[fallthrough]];
        case eaOverwrite:
        case eaOverwriteAll:
            Download(remote, local, true, false, e.Size);
            break;
        case eaRename:
        case eaRenameAll: {
            const QString name =
                AskNewName(e.FileName, [&](const QString& n) { return QFileInfo::exists(e.LocalPath + n); });
            if (!alive)
                return;
            if (!name.isEmpty())
                Download(remote, e.LocalPath + name, true, false, e.Size);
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
    FState.TransferSize = GetLocalFileSize(local);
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
    if (!shown && remoteSize < 0) {
        FEngine.AllocateSpace(std::max<int64_t>(0, FState.TransferSize));
        if (halted())
            return;
        Upload(local, remote, true);
        if (halted())
            return;
        FRemotePane.RefreshRemoteDir(lease, QString());
    } else {
        if (shown) {
            remoteSize = FEngine.QueryFileSize(remote);
            if (halted())
                return;
        }
        // Sent before the question, whatever the answer: never a negative count.
        FEngine.AllocateSpace(std::max<int64_t>(0, FState.TransferSize - remoteSize));
        if (halted())
            return;
        const bool canResume = FEngine.CheckResumeSupport();
        if (halted())
            return;
        const bool allowed = ResumeAllowed(remoteSize, FState.TransferSize, canResume);
        int32_t answer = ExistsAnswerToUse(FState.ExistsAnswer, allowed);
        if (answer == eaNone)
            answer = Ask(e.FileName, remoteSize, FState.TransferSize, allowed);
        if (halted())
            return;
        switch (answer) {
        case eaOverwrite:
        case eaOverwriteAll:
            Upload(local, remote, false);
            break;
        case eaResume:
        case eaResumeAll:
            FResume.ResumeUpload(local, remote, FState.TransferSize, remoteSize);
            break;
        case eaRename:
        case eaRenameAll: {
            const QString name = AskNewName(e.FileName, [&](const QString& n) {
                return listed(n) || FEngine.QueryFileSize(ServerName(e, n)) >= 0;
            });
            if (halted())
                return;
            if (!name.isEmpty())
                Upload(local, ServerName(e, name), false);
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
