#include "work/TransferSteps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "NetFTPParse.h"
#include "ftp/FtpEngine.h"
#include "work/Prompts.h"
#include "work/RunStop.h"
#include "work/PathRules.h"
#include "work/TransferQueue.h"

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

bool SizeSaysMissing(int64_t sizeAnswer)
{
    return sizeAnswer < 0 && sizeAnswer != NetSizeUnknown;
}

int64_t KnownSize(int64_t sizeAnswer)
{
    return sizeAnswer < 0 ? -1 : sizeAnswer;
}

QString BytesText(int64_t size)
{
    if (size < 0)
        return UnknownSizeText;
    return QString::number(size) + QStringLiteral(" bytes");
}

QString NameTakenText(const QString& name)
{
    return QStringLiteral("%1 exists already: enter another name.").arg(name);
}

QString NameNotUsableText(const QString& name)
{
    return QStringLiteral("%1 is no name a file can have here: enter another name.").arg(QueueNameForLog(name));
}

void RequireRegularOrMissing(const std::string& path)
{
    struct stat sb {};
    // stat() of a pipe or a device does not open it, so it never blocks.
    if (::stat(path.c_str(), &sb) != 0 || S_ISREG(sb.st_mode))
        return;
    const char* kind = S_ISFIFO(sb.st_mode)                         ? "a named pipe"
                       : S_ISCHR(sb.st_mode) || S_ISBLK(sb.st_mode) ? "a device"
                       : S_ISSOCK(sb.st_mode)                       ? "a socket"
                       : S_ISDIR(sb.st_mode)                        ? "a folder"
                                                                    : "no regular file";
    throw ELocalNotAFile("Not transferred: " + path + " is " + kind + ", not a regular file.");
}

TTransferSteps::TTransferSteps(TClientState& st, ITransferEngine& engine, IPrompts& prompts, TRunStop& stop)
    : FState(st), FEngine(engine), FPrompts(prompts), FStop(stop)
{
}

int32_t TTransferSteps::AnswerFor(const QString& name, int64_t existing, int64_t incoming, bool resumeAllowed)
{
    const int32_t standing = ExistsAnswerToUse(FState.ExistsAnswer, resumeAllowed);
    return standing != eaNone ? standing : Ask(name, existing, incoming, resumeAllowed);
}

int32_t TTransferSteps::Ask(const QString& name, int64_t existing, int64_t incoming, bool resumeAllowed)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    // Asked although an answer for all files stands (it could not apply here): that answer
    // holds for the files after this one, unless another answer for all replaces it.
    const int32_t standing = FState.ExistsAnswer;
    const int32_t code = FPrompts.AskExists({name, BytesText(existing), BytesText(incoming), resumeAllowed});
    if (!alive)
        return eaSkip;
    FState.ExistsAnswer = standing >= eaOverwriteAll && code < eaOverwriteAll ? standing : code;
    return code;
}

QString TTransferSteps::AskNewName(const QString& name, const std::function<bool(const QString&)>& exists)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    for (;;) {
        const QString typed = FPrompts.AskNewName(name);
        if (!alive || typed.isEmpty())
            return QString();
        // A typed name must stay in the entry's folder, and must not replace another target: the
        // user is told why before the box comes back.
        const bool usable = IsQueueableRemoteName(typed);
        if (usable && !exists(typed))
            return typed;
        if (!alive)
            return QString();
        FPrompts.ShowMessage(usable ? NameTakenText(typed) : NameNotUsableText(typed));
        if (!alive)
            return QString();
    }
}

void TTransferSteps::Download(const std::string& remote, const std::string& local, bool overwrite, bool resume,
                              int64_t size)
{
    // The engine's open follows links: through a dangling one it would make a file wherever the
    // link points, outside the folder the user chose.
    if (LocalNameStateOf(local).Link) {
        if (resume || !overwrite)
            throw std::runtime_error("Not resumed: " + local + " is a symbolic link.");
        if (::unlink(local.c_str()) != 0)
            throw std::runtime_error("Not transferred: the symbolic link " + local + " could not be replaced.");
    }
    RequireRegularOrMissing(local);
    const TAliveToken::TWatch alive = FAlive.Watch();
    struct stat before {};
    const bool existed = ::lstat(local.c_str(), &before) == 0;
    try {
        FEngine.DownloadToFile(remote, local, overwrite, resume, size);
    } catch (...) {
        // The engine makes a new file before the server has taken RETR: a refusal must not leave
        // an empty file that the next run would take for one already there.
        if (alive && !existed && LocalFileSize(local, -1) == 0)
            ::unlink(local.c_str());
        // A pipe put there after the check above: the engine refused it without waiting, and it
        // is a local fault, not the connection's.
        if (alive)
            RequireRegularOrMissing(local);
        throw;
    }
    if (!alive || FStop.Latched())
        return;
    if (FEngine.LastTransferAborted())
        throw std::runtime_error("The server aborted the transfer of " + local + ".");
    const int64_t got = LocalFileSize(local, -1);
    if (got < 0)
        throw std::runtime_error("The local file " + local + " is gone: it was removed or moved while it was written.");
    if (size >= 0 && got != size)
        throw std::runtime_error("The transfer of " + local + " ended at " + std::to_string(got) + " of " +
                                 std::to_string(size) + " bytes.");
}

void TTransferSteps::Upload(const std::string& local, const std::string& remote, bool append)
{
    RequireRegularOrMissing(local);
    const TAliveToken::TWatch alive = FAlive.Watch();
    try {
        FEngine.UploadFromFile(local, remote, append);
    } catch (...) {
        if (alive) {
            FStop.NoteUploadStopped();
            RequireRegularOrMissing(local);
        }
        throw;
    }
    if (!alive)
        return;
    FStop.NoteUploadStopped();
    if (FStop.Latched())
        return;
    if (FEngine.LastTransferAborted())
        throw std::runtime_error("The server aborted the transfer of " + local + ".");
}
