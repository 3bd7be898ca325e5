// The resumed upload in pieces: what the server does not have yet of a local file, sent from the
// server's size on in pieces of at most 4 MiB, each copied into a temporary file and appended
// with APPE, shown as one transfer with one clock.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "model/ClientState.h"

class ITransferEngine;
class TProgress;
class TRunStop;

inline constexpr int ResumeBlockSize = 16384;

// The piece files live in the temporary folder as "QuendFtp-piece-<pid>-XXXXXX", locked (flock)
// by the process that made them. The pid of a name of that pattern, or 0 for any other name.
int64_t PieceFileOwner(const QString& name);
// Removes the piece files a killed run left in folder: those whose process is gone and whose
// lock nobody holds; never one of a running program. Returns how many went.
int RemoveLeftoverPieceFiles(const QString& folder);
inline constexpr int ResumeBlocksPerPiece = 256;   // 4 MiB a piece

class TResumeUpload {
public:
    TResumeUpload(TClientState& st, ITransferEngine& engine, TProgress& progress, TRunStop& stop)
        : FState(st), FEngine(engine), FProgress(progress), FStop(stop)
    {
    }

    // Raises the failure of any step (the local file, the temporary file, an APPE, a Stop, a
    // piece the server aborted); the temporary file is gone and the log and display are back to
    // normal on every way out.
    void ResumeUpload(const QString& localFile, const std::string& remoteFile, int64_t localSize, int64_t remoteSize);

private:
    TClientState& FState;
    ITransferEngine& FEngine;
    TProgress& FProgress;
    TRunStop& FStop;
};
