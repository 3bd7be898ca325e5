// Whole folder trees through the queue. DownloadDirectory walks a remote tree breadth first with
// CWD, LIST and PWD and writes it below a local folder; UploadDirectory walks a local folder
// breadth first, makes the directories the server lacks and sends every file, testing what is
// there already with NLST and SIZE. Every file meets the question for a target that exists as a
// single file does, and an answer for all files stands for the whole run.
//
// The listing's lines, the server's PWD answers and the local folder's names are outside input,
// and the walks write files and send commands on their word. So:
// - local paths are made only of names that pass IsTransferableName, and each one, cleaned, must
//   lie under the local root; no local symbolic link is ever made or written through;
// - the download reads each directory with "LIST -a" (ListForWalk): a plain LIST hides the
//   dotfiles on most servers, and the tree would come down short;
// - paths on both sides are built from the roots and the names, never from a PWD answer: PWD
//   only checks that a directory lies below the root (CWD into a link makes vsftpd, pure-ftpd
//   and proftpd answer the link's target), and one outside is not entered;
// - a link line is fetched as a file (the server sends what it points to) and never walked; one
//   the server refuses to send (a link to a directory: 550 everywhere) is passed over;
// - the upload takes only regular files and folders, and follows no local link to a folder;
// - bounds: a visited set, 64 levels, 100,000 directories, 1,000,000 entries, names of 255
//   bytes, paths of 4096 bytes; the run's stop latch is read after every command.
// What a walk passes over goes to the log, and the tree then counts as not fully transferred.
//
// Both walks run inside the runner's remote command sequence. Every command pumps the window's
// events; a walk touches nothing once the window went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "work/Reentry.h"
#include "work/TreeWalk.h"

class IFtpEngine;
class QString;
class TProgress;
class TResumeUpload;
class TRunStop;
class TStatusLog;
class TTransferSteps;
struct TClientState;

inline constexpr std::size_t MaxWalkEntries = 1000000;
inline constexpr std::size_t MaxWalkNameBytes = 255;
inline constexpr std::size_t MaxWalkPathBytes = 4096;

// ---- rules without I/O -----------------------------------------------------------------------

// A name that may become a part of a local path and of a remote one: not empty, not "." or "..",
// without "/", "\" and bytes below 32, and at most 255 bytes.
bool IsTransferableName(std::string_view name);

// "dir/name", with one "/" between them.
std::string JoinPath(std::string_view dir, std::string_view name);

// A path with its "." parts and doubled "/" gone and each ".." taking the part before it.
std::string CleanLocalPath(std::string_view path);

// Whether path, cleaned, is root (cleaned) or lies below it.
bool LiesUnder(std::string_view path, std::string_view root);

// ---- the walks -------------------------------------------------------------------------------

class IFolderTransfersView {
public:
    virtual ~IFolderTransfersView() = default;
    virtual void SetStatusPanel(int index, const QString& text) = 0;
};

// How a walk ended. Stopped: the run's stop latch, or the window went; the walk sent nothing
// after the command it was in.
enum class TFolderEnd { Complete, Incomplete, Stopped };

class TFolderTransfers {
public:
    TFolderTransfers(TClientState& st, IFtpEngine& engine, TTransferSteps& steps, TProgress& progress,
                     TResumeUpload& resume, TRunStop& stop, TStatusLog& log, IFolderTransfersView& view);
    TFolderTransfers(const TFolderTransfers&) = delete;
    TFolderTransfers& operator=(const TFolderTransfers&) = delete;

    // The remote directory remoteParent + remoteName into the local folder localParent +
    // localName (parents end with "/"; all of them bytes). Raises what the engine raises (but a
    // LIST's failure, or a refused link, is passed over) and a local folder that cannot be made.
    TFolderEnd DownloadDirectory(const std::string& remoteParent, const std::string& remoteName,
                                 const std::string& localParent, const std::string& localName);
    // The local folder localParent + name into the remote directory remoteParent + name.
    // Raises what the engine raises, a Stop during a file included.
    TFolderEnd UploadDirectory(const std::string& localParent, const std::string& name,
                               const std::string& remoteParent);
    // Both walks end with the server back in remoteParent, the folder the pane shows, on every
    // way out. True when the last walk could not go back: the pane must be read again from
    // where the server is.
    bool LostWay() const { return FLostWay; }

    // What the walks work with; they hold it only while the window is there.
    struct TParts {
        TClientState& State;
        IFtpEngine& Engine;
        TTransferSteps& Steps;
        TProgress& Progress;
        TResumeUpload& Resume;
        TRunStop& Stop;
        TStatusLog& Log;
        IFolderTransfersView& View;
    };

private:
    template <typename Walk, typename Go>
    TFolderEnd RunWalk(Go&& go);

    TParts FParts;
    bool FLostWay = false;
    TAliveToken FAlive;
};
