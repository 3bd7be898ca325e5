#include "work/ResumeUpload.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <QRegularExpression>

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NetStream.h"

#include "ftp/FtpEngine.h"
#include "model/FolderEntries.h"
#include "work/Progress.h"
#include "work/Reentry.h"
#include "work/RunStop.h"
#include "work/TransferSteps.h"

namespace {

std::runtime_error FileError(const QString& what, const QFileDevice& file)
{
    return std::runtime_error((what + QStringLiteral(": ") + file.errorString()).toStdString());
}

bool ProcessAlive(pid_t pid)
{
    // EPERM: there, but someone else's.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

int64_t PieceFileOwner(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^QuendFtp-piece-([1-9][0-9]{0,9})-[A-Za-z0-9]{6,}$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong pid = m.captured(1).toLongLong(&ok);
    return ok && pid > 0 && pid <= 0x7fffffff ? pid : 0;
}

int RemoveLeftoverPieceFiles(const QString& folder)
{
    const auto killedRuns = [](const QString& name) {
        const int64_t owner = PieceFileOwner(name);
        return owner != 0 && owner != ::getpid() && !ProcessAlive(static_cast<pid_t>(owner));
    };
    return RemoveFolderEntries(folder, killedRuns, [](int dfd, const char* name) {
        // Only a regular file of this user's, not followed through a link, and only when no
        // process holds its lock: a program in another pid namespace sharing the folder keeps its
        // piece. O_NONBLOCK: whatever stands there, the start must not wait on it.
        const int fd = ::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat sb {};
        const bool ours = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_uid == ::getuid();
        const bool removed = ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dfd, name, 0) == 0;
        ::close(fd);
        return removed;
    });
}

void TResumeUpload::ResumeUpload(const QString& localFile, const std::string& remoteFile, int64_t localSize,
                                 int64_t remoteSize)
{
    FState.UploadedBase = remoteSize;
    FProgress.StartClock();
    FState.StopRequested = FStop.Latched();
    FState.TransferSpeed = 0;
    FState.ChunkedUploadState = cuFirstPiece;
    // Whatever ends the pieces, the log and the display are normal again afterwards.
    struct TPiecesEnd {
        TClientState& st;
        ~TPiecesEnd() { st.ChunkedUploadState = cuNone; }
    } piecesEnd{FState};

    // Opened without blocking: a named pipe put where the file was would hold open() for good.
    const std::string localPath = QFile::encodeName(localFile).toStdString();
    RequireRegularOrMissing(localPath);
    int fd = -1;
    try {
        fd = OpenRegularFileForReading(localPath);
    } catch (const std::exception&) {
        RequireRegularOrMissing(localPath);  // replaced by a pipe meanwhile: a local fault
        throw;
    }
    QFile local;
    if (!local.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FileError(QStringLiteral("Cannot open file %1").arg(localFile), local);
    }
    // Made exclusively, readable by this user only, removed when it goes out of scope. The pid in
    // the name and the lock tell the next start whether a piece left behind is a killed run's.
    QTemporaryFile piece(QDir::tempPath() + QStringLiteral("/QuendFtp-piece-%1-XXXXXX").arg(::getpid()));
    if (!piece.open())
        throw FileError(QStringLiteral("Cannot create a temporary file"), piece);
    ::flock(piece.handle(), LOCK_EX | LOCK_NB);

    // The piece's bytes so far. The temporary file is written over in place from piece to piece
    // (pages the kernel already holds cost far less than new ones) and cut to the piece's
    // length only where a longer one stood before it.
    qint64 pieceBytes = 0;
    auto append = [&] {
        if (!piece.flush() || (piece.size() > pieceBytes && !piece.resize(pieceBytes)))
            throw FileError(QStringLiteral("Cannot write the temporary file"), piece);
        if (FStop.Latched())
            throw std::runtime_error("Transfer aborted.");
        try {
            FEngine.UploadFromFile(piece.fileName().toStdString(), remoteFile, true);
        } catch (...) {
            FStop.NoteUploadStopped();
            throw;
        }
        FStop.NoteUploadStopped();
        // A piece the server cut short is no piece sent: the rest would land at a wrong offset.
        if (FEngine.LastTransferAborted() || FStop.Latched())
            throw std::runtime_error("Transfer aborted.");
    };

    if (remoteSize < localSize) {
        if (remoteSize < 0 || !local.seek(remoteSize))
            throw std::runtime_error(
                QStringLiteral("Cannot seek %1 to %2").arg(localFile).arg(remoteSize).toStdString());
        QByteArray block(ResumeBlockSize, Qt::Uninitialized);
        int blocks = 0;
        for (;;) {
            const qint64 n = local.read(block.data(), ResumeBlockSize);
            if (n < 0)
                throw FileError(QStringLiteral("Cannot read %1").arg(localFile), local);
            if (n > 0 && piece.write(block.constData(), n) != n)
                throw FileError(QStringLiteral("Cannot write the temporary file"), piece);
            pieceBytes += n;
            if (++blocks == ResumeBlocksPerPiece) {
                append();
                FState.ChunkedUploadState = cuLaterPieces;
                FState.UploadedBase += pieceBytes;
                blocks = 0;
                pieceBytes = 0;
                if (!piece.seek(0))
                    throw FileError(QStringLiteral("Cannot empty the temporary file"), piece);
            } else if (n == 0) {
                append();
            }
            if (n == 0)
                break;
        }
    }
    FState.ChunkedUploadState = cuNone;
    FProgress.ResetStatusBar();
}
