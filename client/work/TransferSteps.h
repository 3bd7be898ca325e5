// The steps of one file that the transfer runner and the folder walks share: the question for a
// target that exists (with the answer for all files that stands for the whole run), the prompt
// for a new name, and a download or an upload together with what its return means (a Stop, the
// server's own abort, a file that came short).
//
// Each step pumps the window's events: Stop, the queue commands and the close may run inside
// it. A step never touches its owner once the window went, and leaves the run's stop latch for
// the caller to read.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "model/ClientState.h"
#include "work/Reentry.h"

class IPrompts;
class ITransferEngine;
class TRunStop;

// What becomes of an existing target: the answer to the question, or the answer for all files
// that stands. Resume is offered, and a standing "Resume all" applied, only where it can work.
int32_t ExistsAnswerToUse(int32_t standing, bool resumeAllowed);

// Resume can work when the target holds less than the incoming file (and not a size the server
// failed to give) and the server takes a restart.
bool ResumeAllowed(int64_t existingSize, int64_t incomingSize, bool serverCanResume);

// What a SIZE answer says of the remote file: -1, no 213, means none is there; a 213 always means
// one is, also when its number cannot be read (NetSizeUnknown): appending onto that would
// lengthen a file the user never saw.
bool SizeSaysMissing(int64_t sizeAnswer);
// The size a SIZE answer gives to the question and to ALLO: none (-1) where it is not known.
int64_t KnownSize(int64_t sizeAnswer);

// "<n> bytes", as the question shows a size; UnknownSizeText for one not known (below 0).
QString BytesText(int64_t size);

// Why the new-name prompt comes back: the name is taken, or is no name a file can have there.
QString NameTakenText(const QString& name);
QString NameNotUsableText(const QString& name);

// A local file of a transfer that is there but is no regular file: a named pipe, a device or a
// socket (the engine's open() of a pipe waits for a writer for good, a device's read may never
// end), or a folder. The run ends on it without a reconnect: the server is not at fault.
class ELocalNotAFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises ELocalNotAFile when path (links followed) is there and is no regular file. Checked
// again right before each transfer: the check when the entry was queued is long past, and the
// file may have been replaced since.
void RequireRegularOrMissing(const std::string& path);

class TTransferSteps {
public:
    TTransferSteps(TClientState& st, ITransferEngine& engine, IPrompts& prompts, TRunStop& stop);
    TTransferSteps(const TTransferSteps&) = delete;
    TTransferSteps& operator=(const TTransferSteps&) = delete;

    // The answer for all files that stands, where it can apply here; otherwise the user's.
    int32_t AnswerFor(const QString& name, int64_t existing, int64_t incoming, bool resumeAllowed);
    // The question itself.
    int32_t Ask(const QString& name, int64_t existing, int64_t incoming, bool resumeAllowed);
    // A new name for a target that exists; empty when the user cancelled. Asked again while the
    // name given is no usable name or names a target that exists too.
    QString AskNewName(const QString& name, const std::function<bool(const QString&)>& exists);

    // Raises a refusal (a new local file it made stays only when it holds something), the
    // server's own abort, a file that came short of size or would have grown past it (-1: no
    // size known), and a local file that went away while it was written. Returns quietly after
    // a Stop. A symbolic link at local is removed first when overwriting, so the new file
    // is made in its place; it is never written through, and a resume onto one is refused.
    void Download(const std::string& remote, const std::string& local, bool overwrite, bool resume, int64_t size);
    // Raises a refusal, a Stop (as the engine does) and the server's own abort.
    void Upload(const std::string& local, const std::string& remote, bool append);

private:
    TClientState& FState;
    ITransferEngine& FEngine;
    IPrompts& FPrompts;
    TRunStop& FStop;
    TAliveToken FAlive;
};
