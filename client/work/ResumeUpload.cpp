#include "work/ResumeUpload.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <stdexcept>

#include "ftp/FtpEngine.h"
#include "work/Progress.h"
#include "work/Reentry.h"
#include "work/RunStop.h"
#include "work/TransferSteps.h"

namespace {

std::runtime_error FileError(const QString& what, const QFileDevice& file)
{
    return std::runtime_error((what + QStringLiteral(": ") + file.errorString()).toStdString());
}

}  // namespace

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

    // QFile's open() of a named pipe waits for a writer for good.
    RequireRegularOrMissing(QFile::encodeName(localFile).toStdString());
    QFile local(localFile);
    if (!local.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file %1").arg(localFile), local);
    // Made exclusively, readable by this user only, removed when it goes out of scope.
    QTemporaryFile piece(QDir::tempPath() + QStringLiteral("/QuendFtp-piece-XXXXXX"));
    if (!piece.open())
        throw FileError(QStringLiteral("Cannot create a temporary file"), piece);

    // The piece's bytes so far. The temporary file is written over in place from piece to piece
    // (pages the kernel already holds cost far less than new ones) and cut to the piece's
    // length only where a longer one stood before it.
    qint64 pieceBytes = 0;
    auto append = [&] {
        if (!piece.flush() || (piece.size() > pieceBytes && !piece.resize(pieceBytes)))
            throw FileError(QStringLiteral("Cannot write the temporary file"), piece);
        if (FStop.Latched())
            throw std::runtime_error("Transfer aborted.");
        FEngine.UploadFromFile(piece.fileName().toStdString(), remoteFile, true);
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
