// A scripted FTP engine for the client's tests: a small in-memory server behind the engine
// interfaces. Directories hold Unix listing lines; every command is logged in Commands as it
// would go on the wire ("CWD /pub", "PWD", "LIST" ...). Hooks run inside a call, where the real
// engine would pump the window's events.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ftp/FtpEngine.h"

class TNetFTPListItems;

namespace clienttest {

// A Unix listing line of kind type ('-', 'd', 'l') with that size and name.
std::string UnixLine(char type, int64_t size, const std::string& name);

class TScriptedFtpEngine final : public IFtpEngine {
public:
    TScriptedFtpEngine();
    ~TScriptedFtpEngine() override;

    // ---- the script ----
    bool Up = false;
    // One outcome per connect attempt (true connects); when none is left, ConnectByDefault.
    std::deque<bool> Outcomes;
    bool ConnectByDefault = true;
    int ConnectAttempts = 0;
    int Disconnects = 0;
    std::string Host;
    int32_t Port = 0;
    // The user name and password as SetSite gave them (the bytes they would go as).
    std::string User;
    std::string Password;
    std::string Cwd = "/";
    std::map<std::string, std::vector<std::string>> Dirs;
    // The verb ("CWD", "PWD", "LIST", "CDUP", "MKD" ...) that fails with "550 <verb> failed.".
    std::string FailOn;
    // PWD answers a reply without a path.
    bool PwdEmpty = false;
    // What PWD answers in a directory, where it is not the directory itself.
    std::map<std::string, std::string> PwdFor;
    // LIST and NLST leave out names that begin with "." (as vsftpd does by default); "LIST -a"
    // shows them.
    bool HideDotfiles = false;
    // How "LIST -a" is answered: as vsftpd, pure-ftpd and proftpd do ("." and ".." first, the
    // dotfiles shown), as pyftpdlib does (the dotfiles, no "." or ".."), refused with a 500, or
    // with an error text sent as the listing (a server that takes "-a" for a name).
    enum class TListAll { Shows, ShowsWithoutDots, Refused, ErrorText };
    TListAll ListAll = TListAll::Shows;
    // SIZE answers: the size of a file that is there (-1 for none) unless a path has its own
    // answer here (NetSizeUnknown: a 213 whose number cannot be read).
    std::map<std::string, int64_t> SizeAnswers;
    // Whole commands ("RMD /pub/a") that fail with "550 <verb> failed.".
    std::set<std::string> FailCommands;
    // When set, a server whose tree is made up as it is walked: every CWD succeeds and LIST
    // answers these lines for the directory.
    std::function<std::vector<std::string>(const std::string& dir)> ListingOf;
    // Runs inside every command, after it is logged (where the real engine pumps events).
    std::function<void(const std::string& command)> DuringCommand;
    // The next connect waits, pumping the window's events, until Disconnect cancels it (as the
    // real engine's wait for a server that never answers).
    bool HangConnect = false;
    int CancelledConnects = 0;
    // Run once, inside the next connect or listing.
    std::function<void()> DuringConnect;
    std::function<void()> DuringList;
    std::vector<std::string> Commands;
    // Every upload with the bytes it sent; a hook runs inside each (the engine pumps there).
    struct TUpload {
        std::string Remote;
        bool Append = false;
        std::string Bytes;
    };
    std::vector<TUpload> Uploads;
    std::function<void()> DuringUpload;
    // Files on the server, by full path: downloads read them (in blocks, with work events),
    // uploads write them (and list a new one in its directory), SIZE answers from them. MKD of a
    // directory that is there fails; NLST answers the names of the listing.
    std::map<std::string, std::string> Files;
    int BlockSize = 4096;
    // Runs after each block a transfer moves (the engine pumps there); ABOR ends the transfer.
    std::function<void(int64_t done)> DuringTransfer;
    // The server takes no restart (REST refused).
    bool NoResume = false;
    // The server ends the next transfer with 426 of its own accord, after this many bytes.
    int64_t ServerAbortAfter = -1;

    // The last logged command that begins with prefix ("" when none).
    std::string LastCommand(const std::string& prefix) const;
    int CountOf(const std::string& command) const;

    // ---- IFtpEngine ----
    void SetEvents(IFtpEvents* events) override { FEvents = events; }
    int32_t RecvBufferSize() const override { return FRecv; }
    int32_t SendBufferSize() const override { return FSend; }
    void SetBufferSizes(int32_t recvSize, int32_t sendSize) override
    {
        FRecv = recvSize;
        FSend = sendSize;
    }

    bool Connected() override { return Up; }
    void SetSite(const TFTPInfo& site) override;
    void ConnectToServer() override;
    void Disconnect() override;
    void ChangeDirectory(const std::string& path) override;
    void ChangeToParentDirectory() override;
    std::string QueryCurrentDirectory() override;
    void MakeDirectory(const std::string& path) override;
    void RenameEntry(const std::string& oldPath, const std::string& newPath) override;
    void ListDirectory(std::vector<std::string>& lines) override;
    void ListDirectoryWithHidden(std::vector<std::string>& lines) override;
    const TNetFTPListItems* ParsedListing() override;
    void ClearParsedListing() override;

    void DownloadToFile(const std::string& remote, const std::string& local, bool overwrite, bool resume,
                        int64_t knownSize) override;
    void UploadFromFile(const std::string& local, const std::string& remote, bool append) override;
    int64_t QueryFileSize(const std::string& name) override;
    void AllocateSpace(int64_t bytes) override;
    bool CheckResumeSupport() override;
    void DeleteRemoteFile(const std::string& path) override;
    void RemoveRemoteDirectory(const std::string& path) override;
    void ListNames(std::vector<std::string>& names) override;
    void AbortTransfer() override;
    bool LastTransferAborted() override { return TransferAborted; }
    // The last download or upload ended aborted (set by a script or by ABOR).
    bool TransferAborted = false;

private:
    void Log(const std::string& command);
    void Fail(const std::string& verb) const;
    std::string Resolve(const std::string& path) const;
    // DELE and RMD take the entry's line out of its directory's listing.
    void RemoveListed(const std::string& target, const std::string& verb);
    // The lines of a directory as LIST shows them.
    std::vector<std::string> Listed(const std::string& dir, bool hidden = false);
    void List(const std::string& command, std::vector<std::string>& lines, bool hidden);

    int64_t MoveBlocks(TWorkMode mode, int64_t total, int64_t alreadyThere);

    IFtpEvents* FEvents = nullptr;
    bool FAbortRequested = false;
    bool FResumeProbed = false;
    bool FHanging = false;
    bool FHangCancelled = false;
    int32_t FRecv = 4096;
    int32_t FSend = 2048;
    std::vector<std::string> FLines;
    std::shared_ptr<TNetFTPListItems> FParsed;
};

// An event receiver made of functions (the tests that drive one controller alone).
struct TFtpEventSink final : IFtpEvents {
    std::function<void()> OnDisconnected;
    std::vector<std::string> Statuses;
    void FtpStatus(int, const std::string& text) override { Statuses.push_back(text); }
    void FtpSent(const std::string&) override {}
    void FtpReceived(const std::string&) override {}
    void FtpDisconnected() override
    {
        if (OnDisconnected)
            OnDisconnected();
    }
    void FtpWorkBegin(TWorkMode, int64_t) override {}
    void FtpWork(TWorkMode, int64_t) override {}
    void FtpWorkEnd(TWorkMode) override {}
};

}  // namespace clienttest
