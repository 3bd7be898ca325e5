// The program's one FTP component as the controllers see it. TFtpSide (FtpSide.h) implements
// these on the real engine; the tests implement them on a scripted one.
//
// Names and paths are the server's bytes. Every call blocks until the server has answered and
// pumps the window's events meanwhile, so any handler of the window may run inside it (Stop,
// DisConnect, the close): a caller re-checks its own state after every call. A failure raises
// the engine's exception (an ENetException whose text is the server's reply).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NetListingLines.h"
#include "NetTCP.h"

class TNetFTPListItems;
struct TFTPInfo;

// What connection control, the panes, the name prompt and the delete use.
class IRemoteEngine {
public:
    virtual ~IRemoteEngine() = default;

    // May find a peer that has gone, and then reports the disconnection first.
    virtual bool Connected() = 0;
    // Host, user name, password and port of the site; nothing else of it reaches the engine.
    virtual void SetSite(const TFTPInfo& site) = 0;
    // Connect with automatic login and the platform's connect limit.
    virtual void ConnectToServer() = 0;
    // Closes without any FTP command; reports the disconnection when the connection was up.
    virtual void Disconnect() = 0;

    virtual void ChangeDirectory(const std::string& path) = 0;
    virtual void ChangeToParentDirectory() = 0;
    // The path between the first two quotes of the reply ("" when there are fewer).
    virtual std::string QueryCurrentDirectory() = 0;
    virtual void MakeDirectory(const std::string& path) = 0;
    virtual void RenameEntry(const std::string& oldPath, const std::string& newPath) = 0;
    // LIST with details of the current directory; the raw lines replace those of `lines`
    // only when the listing succeeds.
    virtual void ListDirectory(std::vector<std::string>& lines) = 0;
    // "LIST -a": the walks over a tree must see the dotfiles most servers leave out of a plain
    // LIST. The same contract as ListDirectory; a server that does not know the option refuses
    // it or answers an error text in place of the listing (see ListForWalk, work/TreeWalk.h).
    virtual void ListDirectoryWithHidden(std::vector<std::string>& lines) = 0;
    // LIST with details of the current directory, its raw lines as the engine keeps them: shared,
    // not copied (a listing of a million lines is held once). The default copies them.
    virtual std::shared_ptr<const TNetListingLines> ListDirectoryLines()
    {
        std::vector<std::string> lines;
        ListDirectory(lines);
        return TNetListingLines::FromLines(lines);
    }
    // True when the user's Stop cut the last ListDirectoryLines short: what came is a part of the
    // folder only, though the server may still have closed it with a success reply.
    virtual bool LastListingStopped() { return false; }
    // The parsed form of the last listing, built on first read; valid until the next call.
    virtual const TNetFTPListItems* ParsedListing() = 0;
    virtual void ClearParsedListing() = 0;
};

// What the runner, the folder transfers, the resumed upload and the delete use besides.
class ITransferEngine {
public:
    virtual ~ITransferEngine() = default;

    // overwrite: create or empty the local file; resume: REST with its length, then append.
    // knownSize: the remote file's size when it is known (0 or more), past which the download is
    // stopped and fails (ENetDownloadTooLong) with the bytes up to it kept; -1 when unknown.
    virtual void DownloadToFile(const std::string& remote, const std::string& local, bool overwrite, bool resume,
                                int64_t knownSize) = 0;
    // STOR, or APPE with append.
    virtual void UploadFromFile(const std::string& local, const std::string& remote, bool append) = 0;
    // The size from a 213 reply, -1 for any other reply (no such file), NetSizeUnknown for a 213
    // whose number cannot be read (the file is there, its size is not known).
    virtual int64_t QueryFileSize(const std::string& name) = 0;
    virtual void AllocateSpace(int64_t bytes) = 0;
    // The restart probe, made once per component and cached.
    virtual bool CheckResumeSupport() = 0;
    virtual void DeleteRemoteFile(const std::string& path) = 0;
    virtual void RemoveRemoteDirectory(const std::string& path) = 0;
    // NLST of the current directory.
    virtual void ListNames(std::vector<std::string>& names) = 0;
    // ABOR without waiting, and the data connection closed; meant for a work event.
    virtual void AbortTransfer() = 0;
    // The last download or upload ended as aborted (426/450, or after ABOR) although the call
    // returned: by the user's Stop, or by the server.
    virtual bool LastTransferAborted() = 0;
};

// Where the component's events go. Each comes synchronously from inside an engine call.
class IFtpEvents {
public:
    virtual ~IFtpEvents() = default;
    virtual void FtpStatus(int status, const std::string& text) = 0;
    // Every block written to and read from the command connection.
    virtual void FtpSent(const std::string& block) = 0;
    virtual void FtpReceived(const std::string& block) = 0;
    // A connection that was up has closed, for whatever reason.
    virtual void FtpDisconnected() = 0;
    // One begin, any number of work events and one end per data connection.
    virtual void FtpWorkBegin(TWorkMode mode, int64_t max) = 0;
    virtual void FtpWork(TWorkMode mode, int64_t count) = 0;
    virtual void FtpWorkEnd(TWorkMode mode) = 0;
};

class IFtpEngine : public IRemoteEngine, public ITransferEngine {
public:
    // The one receiver of the events; set once by the window's composition root.
    virtual void SetEvents(IFtpEvents* events) = 0;
    virtual int32_t RecvBufferSize() const = 0;
    virtual int32_t SendBufferSize() const = 0;
    virtual void SetBufferSizes(int32_t recvSize, int32_t sendSize) = 0;
};
