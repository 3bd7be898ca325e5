#include "ScriptedFtpEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "NetException.h"
#include "NetFTPList.h"
#include "model/ClientState.h"

namespace clienttest {

// Builds a line in the Unix format the list parser reads, with fixed owner and date; ('d', 4096,
// "pub") gives "drw-r--r--    1 ftp      ftp      4096 Dec 15 12:00 pub".
std::string UnixLine(char type, int64_t size, const std::string& name)
{
    return std::string(1, type) + "rw-r--r--    1 ftp      ftp      " + std::to_string(size) + " Dec 15 12:00 " + name;
}

TScriptedFtpEngine::TScriptedFtpEngine() = default;
TScriptedFtpEngine::~TScriptedFtpEngine() = default;

std::string TScriptedFtpEngine::LastCommand(const std::string& prefix) const
{
    // Searches newest first, so the latest command starting with the prefix wins; empty when none
    // matches.
    for (auto it = Commands.rbegin(); it != Commands.rend(); ++it)
        if (it->starts_with(prefix))
            return *it;
    return {};
}

int TScriptedFtpEngine::CountOf(const std::string& command) const
{
    // Counts exact matches of the whole command text, argument included.
    return static_cast<int>(std::count(Commands.begin(), Commands.end(), command));
}

void TScriptedFtpEngine::Log(const std::string& command)
{
    Commands.push_back(command);
    // The hook runs before the failure check, so it sees a command even when that command is set
    // to fail.
    if (DuringCommand)
        DuringCommand(command);
    // FailCommands names whole commands such as "DELE /a", while the reply carries only the verb,
    // e.g. "550 DELE failed.".
    if (FailCommands.count(command)) {
        const std::string verb = command.substr(0, command.find(' '));
        throw std::runtime_error("550 " + verb + " failed.");
    }
}

void TScriptedFtpEngine::Fail(const std::string& verb) const
{
    // FailOn names one verb; callers log first, so a failed command still shows in Commands.
    if (FailOn == verb)
        throw std::runtime_error("550 " + verb + " failed.");
}

void TScriptedFtpEngine::RemoveListed(const std::string& target, const std::string& verb)
{
    // With ListingOf no listings are kept here, so there is nothing to remove.
    if (ListingOf)
        return;
    const auto slash = target.rfind('/');
    // An entry right under the root has its slash at 0 and so the parent "/"; "/pub/a" gives
    // parent "/pub" and name "a".
    const std::string parent = slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    auto dir = Dirs.find(parent);
    if (dir == Dirs.end())
        throw std::runtime_error("550 " + verb + " failed: no such directory.");
    std::vector<std::string>& lines = dir->second;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        TNetFTPListItems one;
        // Each line is parsed on its own, so a line the parser does not take as exactly one entry
        // is never matched.
        one.LoadFromLines({*it});
        if (one.Count() == 1 && one.ItemAt(0).ItemName == name) {
            lines.erase(it);
            return;
        }
    }
    throw std::runtime_error("550 " + verb + " failed: no such entry.");
}

std::string TScriptedFtpEngine::Resolve(const std::string& path) const
{
    // Relative paths join onto Cwd without doubling the root's slash: "a" in "/" gives "/a", in
    // "/pub" gives "/pub/a".
    std::string joined = path.starts_with("/") ? path : (Cwd == "/" ? "/" : Cwd + "/") + path;
    // "/pub//a" is /pub/a, as a server takes it.
    std::string target;
    for (const char c : joined)
        if (c != '/' || target.empty() || target.back() != '/')
            target += c;
    // Trailing slashes go, so "/pub/" and "/pub" are the same key in Dirs, while "/" itself stays.
    while (target.size() > 1 && target.ends_with("/"))
        target.pop_back();
    return target;
}

void TScriptedFtpEngine::SetSite(const TFTPInfo& site)
{
    Host = SiteServerBytes(site, site.Host, sfHost);
    User = SiteServerBytes(site, site.UserName, sfUserName);
    Password = SiteServerBytes(site, site.Password, sfPassword);
    Port = site.Port;
}

void TScriptedFtpEngine::ConnectToServer()
{
    ++ConnectAttempts;
    Log("connect " + Host);
    if (DuringConnect) {
        // The hook is moved out and cleared before it runs, so it fires once even if it connects
        // again itself.
        auto hook = std::move(DuringConnect);
        DuringConnect = nullptr;
        hook();
    }
    if (HangConnect) {
        HangConnect = false;
        FHanging = true;
        FHangCancelled = false;
        QElapsedTimer waited;
        waited.start();
        // Events keep being processed while hanging, so a Disconnect from the window can set
        // FHangCancelled; after 20 seconds the wait gives up as a timeout.
        while (!FHangCancelled && !waited.hasExpired(20000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        FHanging = false;
        if (FHangCancelled)
            ++CancelledConnects;
        throw ENetConnectException(FHangCancelled ? "Connect cancelled." : "Connect timed out.");
    }
    // Each queued outcome serves one attempt, e.g. {false, true} fails the first connect and lets
    // the second through; once the queue is empty ConnectByDefault decides.
    bool ok = ConnectByDefault;
    if (!Outcomes.empty()) {
        ok = Outcomes.front();
        Outcomes.pop_front();
    }
    if (!ok)
        throw std::runtime_error("Connection refused.");
    Up = true;
    // Each successful connect starts in "/", as after a fresh login.
    Cwd = "/";
}

void TScriptedFtpEngine::Disconnect()
{
    // A hanging connect is cancelled even though it is not Up yet; the counter and the event below
    // only count a connection that was up.
    if (FHanging)
        FHangCancelled = true;
    if (!Up)
        return;
    ++Disconnects;
    Up = false;
    if (FEvents)
        FEvents->FtpDisconnected();
}

void TScriptedFtpEngine::ChangeDirectory(const std::string& path)
{
    Log("CWD " + path);
    Fail("CWD");
    const std::string target = Resolve(path);
    // With ListingOf any directory can be entered, as its listing is made on demand.
    if (ListingOf) {
        Cwd = target;
        return;
    }
    if (!Dirs.count(target))
        throw std::runtime_error("550 Failed to change directory.");
    Cwd = target;
}

void TScriptedFtpEngine::ChangeToParentDirectory()
{
    Log("CDUP");
    Fail("CDUP");
    // From "/pub" this gives "/"; from "/" rfind also returns 0, so it stays at "/".
    const auto slash = Cwd.rfind('/');
    Cwd = slash == 0 ? "/" : Cwd.substr(0, slash);
}

std::string TScriptedFtpEngine::QueryCurrentDirectory()
{
    Log("PWD");
    Fail("PWD");
    // PwdEmpty makes the answer empty; PwdFor lets a test report another path than Cwd for a
    // directory, and Cwd is returned otherwise.
    if (PwdEmpty)
        return std::string();
    const auto answer = PwdFor.find(Cwd);
    return answer != PwdFor.end() ? answer->second : Cwd;
}

void TScriptedFtpEngine::MakeDirectory(const std::string& path)
{
    Log("MKD " + path);
    Fail("MKD");
    const std::string target = Resolve(path);
    // An existing directory fails as a server would; with ListingOf that check is skipped.
    if (!ListingOf && Dirs.count(target))
        throw std::runtime_error("550 Create directory operation failed.");
    const auto slash = target.rfind('/');
    const std::string parent = slash == 0 ? "/" : target.substr(0, slash);
    // Dirs[parent] creates the parent's listing if it was unknown, then the new entry goes at its
    // end.
    Dirs[parent].push_back(UnixLine('d', 4096, target.substr(slash + 1)));
    // An empty listing for the new folder, so it can be entered and listed.
    Dirs[target];
}

void TScriptedFtpEngine::RenameEntry(const std::string& oldPath, const std::string& newPath)
{
    Log("RNFR " + oldPath);
    Fail("RNFR");
    // Only the pair is logged; Dirs and Files do not change, and FailOn can fail only the RNFR
    // half.
    Log("RNTO " + newPath);
}

void TScriptedFtpEngine::ListDirectory(std::vector<std::string>& lines)
{
    List("LIST", lines, false);
}

void TScriptedFtpEngine::ListDirectoryWithHidden(std::vector<std::string>& lines)
{
    List("LIST -a", lines, true);
}

void TScriptedFtpEngine::List(const std::string& command, std::vector<std::string>& lines, bool hidden)
{
    Log(command);
    Fail("LIST");
    if (hidden && ListAll == TListAll::Refused)
        throw ENetProtocolReplyError(500, "500 Unknown option -a.\r\n");
    if (DuringList) {
        auto hook = std::move(DuringList);
        // Moved out and cleared first, so the hook runs for one listing only.
        DuringList = nullptr;
        hook();
        // The connection went while the listing waited, as the engine's wait finds it.
        if (!Up)
            throw ENetNotConnected("Not connected.");
    }
    if (hidden && ListAll == TListAll::ErrorText)
        FLines = {"ls: cannot access '-a': No such file or directory"};
    else
        FLines = Listed(Cwd, hidden);
    // As vsftpd, pure-ftpd and proftpd answer "LIST -a": the directory and its parent first.
    if (hidden && ListAll == TListAll::Shows)
        FLines.insert(FLines.begin(), {UnixLine('d', 4096, "."), UnixLine('d', 4096, "..")});
    // Dropping the cached parse makes ParsedListing parse the new lines.
    FParsed.reset();
    lines = FLines;
}

const TNetFTPListItems* TScriptedFtpEngine::ParsedListing()
{
    // Parsed on the first call after a listing and reused until List or ClearParsedListing drops
    // it.
    if (!FParsed) {
        FParsed = std::make_shared<TNetFTPListItems>();
        FParsed->LoadFromLines(FLines);
    }
    return FParsed.get();
}

void TScriptedFtpEngine::ClearParsedListing()
{
    FParsed.reset();
    FLines.clear();
}

// The data of one transfer in blocks, as the engine moves it: work begin, one work event per
// block, work end; ABOR from a work event (a Stop) or the script's server abort cuts it short.
int64_t TScriptedFtpEngine::MoveBlocks(TWorkMode mode, int64_t total, int64_t alreadyThere)
{
    FAbortRequested = false;
    if (FEvents)
        FEvents->FtpWorkBegin(mode, mode == wkWrite ? total : 0);
    int64_t done = 0;
    while (done < total) {
        // A one-shot byte count checked before each block: with total 2000, BlockSize 400 and
        // ServerAbortAfter 1000, blocks end at 400, 800 and 1200, then the check stops it with
        // 1200 moved.
        if (ServerAbortAfter >= 0 && done >= ServerAbortAfter) {
            ServerAbortAfter = -1;
            TransferAborted = true;
            break;
        }
        // The last block is cut to what is left, so done never passes total.
        done = std::min<int64_t>(total, done + BlockSize);
        if (FEvents)
            FEvents->FtpWork(mode, done);
        // The hook gets the file position, counting the bytes already there before a resume.
        if (DuringTransfer)
            DuringTransfer(alreadyThere + done);
        // AbortTransfer from a work event or the hook sets this; the loop stops after the block
        // just counted.
        if (FAbortRequested) {
            TransferAborted = true;
            break;
        }
    }
    // Raised on every path, aborted or not, so begin and end always pair.
    if (FEvents)
        FEvents->FtpWorkEnd(mode);
    return done;
}

void TScriptedFtpEngine::DownloadToFile(const std::string& remote, const std::string& local, bool overwrite, bool resume,
                                        int64_t /*knownSize*/)
{
    TransferAborted = false;
    int64_t offset = 0;
    if (resume) {
        std::ifstream existing(local, std::ios::binary | std::ios::ate);
        // The resume offset is the local file's current size, read with ios::ate; a missing file
        // gives 0.
        offset = existing ? static_cast<int64_t>(existing.tellg()) : 0;
        Log("REST " + std::to_string(offset));
    }
    Log("RETR " + remote);
    Fail("RETR");
    const auto file = Files.find(remote);
    if (file == Files.end())
        throw std::runtime_error("550 Failed to open file.");
    // An offset past the end leaves nothing to send instead of making substr throw.
    const std::string content = file->second.substr(std::min<size_t>(file->second.size(), static_cast<size_t>(offset)));
    // The local file is made or emptied only once the server has taken RETR.
    std::ofstream out(local, std::ios::binary | (resume && !overwrite ? std::ios::app : std::ios::trunc));
    if (!out)
        throw std::runtime_error("Cannot create file " + local + ": " + std::strerror(errno));
    const int64_t moved = MoveBlocks(wkRead, static_cast<int64_t>(content.size()), offset);
    // Only the bytes moved before an abort are written, so a stopped download leaves a partial
    // file.
    out.write(content.data(), moved);
}

void TScriptedFtpEngine::UploadFromFile(const std::string& local, const std::string& remote, bool append)
{
    Log((append ? "APPE " : "STOR ") + remote);
    Fail(append ? "APPE" : "STOR");
    TransferAborted = false;
    std::ifstream in(local, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open file " + local + ": " + std::strerror(errno));
    // The whole local file is read before any block moves.
    TUpload upload{remote, append, std::string(std::istreambuf_iterator<char>(in), {})};
    if (DuringUpload)
        DuringUpload();
    const int64_t moved = MoveBlocks(wkWrite, static_cast<int64_t>(upload.Bytes.size()), 0);
    // A cut transfer keeps only the bytes that moved.
    upload.Bytes.resize(static_cast<size_t>(moved));
    std::string& stored = Files[remote];
    // Append adds to the earlier contents of the same key; otherwise they are replaced.
    stored = append ? stored + upload.Bytes : upload.Bytes;
    const std::string target = Resolve(remote);
    const auto slash = target.rfind('/');
    // With ListingOf there are no stored listings to update.
    const auto dir = ListingOf ? Dirs.end() : Dirs.find(slash == 0 ? "/" : target.substr(0, slash));
    if (dir != Dirs.end()) {
        const std::string name = target.substr(slash + 1);
        TNetFTPListItems listed;
        listed.LoadFromLines(dir->second);
        bool there = false;
        for (int i = 0; i < listed.Count(); ++i)
            there = there || listed.ItemAt(i).ItemName == name;
        // A new name gets a file line with the stored size; an existing line keeps its old size.
        if (!there)
            dir->second.push_back(UnixLine('-', static_cast<int64_t>(stored.size()), name));
    }
    // Recorded even when aborted, holding just the bytes that moved.
    Uploads.push_back(std::move(upload));
    // An upload stopped by ABOR raises, as the engine's does.
    if (FAbortRequested)
        throw std::runtime_error("Connection Closed Gracefully.");
}

int64_t TScriptedFtpEngine::QueryFileSize(const std::string& name)
{
    Log("SIZE " + name);
    const auto answer = SizeAnswers.find(name);
    // SizeAnswers overrides the answer for a name; otherwise a file not in Files gives -1.
    if (answer != SizeAnswers.end())
        return answer->second;
    const auto file = Files.find(name);
    return file == Files.end() ? -1 : static_cast<int64_t>(file->second.size());
}

void TScriptedFtpEngine::AllocateSpace(int64_t bytes)
{
    Log("ALLO " + std::to_string(bytes));
    Fail("ALLO");
}

bool TScriptedFtpEngine::CheckResumeSupport()
{
    // The probe goes out once, as the engine's does.
    if (!FResumeProbed) {
        // The two REST commands are logged only on the first call; later calls answer from
        // NoResume alone.
        FResumeProbed = true;
        Log("REST 1");
        Log("REST 0");
    }
    return !NoResume;
}

void TScriptedFtpEngine::DeleteRemoteFile(const std::string& path)
{
    Log("DELE " + path);
    Fail("DELE");
    RemoveListed(Resolve(path), "DELE");
}

void TScriptedFtpEngine::RemoveRemoteDirectory(const std::string& path)
{
    Log("RMD " + path);
    Fail("RMD");
    const std::string target = Resolve(path);
    // With ListingOf the removal is only logged.
    if (ListingOf)
        return;
    const auto dir = Dirs.find(target);
    if (dir != Dirs.end()) {
        // Block counts, "." and ".." are no entries.
        TNetFTPListItems listed;
        listed.LoadFromLines(dir->second);
        // Any other entry makes the directory non-empty; an unknown directory passes here and then
        // needs its entry in the parent's listing.
        for (int i = 0; i < listed.Count(); ++i)
            if (listed.ItemAt(i).ItemName != "." && listed.ItemAt(i).ItemName != "..")
                throw std::runtime_error("550 Directory not empty.");
    }
    RemoveListed(target, "RMD");
    // Its own listing goes too, so it can no longer be entered.
    Dirs.erase(target);
}

std::vector<std::string> TScriptedFtpEngine::Listed(const std::string& dir, bool hidden)
{
    // Dirs[dir] makes an empty listing for an unknown directory, so listing it gives no lines
    // rather than an error.
    std::vector<std::string> lines = ListingOf ? ListingOf(dir) : Dirs[dir];
    // Dot entries are dropped only when HideDotfiles is set and hidden is false, as for plain
    // LIST.
    if (HideDotfiles && !hidden)
        std::erase_if(lines, [](const std::string& line) {
            TNetFTPListItems one;
            one.LoadFromLines({line});
            return one.Count() == 1 && one.ItemAt(0).ItemName.starts_with(".");
        });
    return lines;
}

void TScriptedFtpEngine::ListNames(std::vector<std::string>& names)
{
    Log("NLST");
    Fail("NLST");
    names.clear();
    TNetFTPListItems listed;
    // Names come from the parsed listing, so a line the parser does not take as an entry gives no
    // name.
    listed.LoadFromLines(Listed(Cwd));
    for (int i = 0; i < listed.Count(); ++i)
        names.push_back(listed.ItemAt(i).ItemName);
}

void TScriptedFtpEngine::AbortTransfer()
{
    Log("ABOR");
    // Only a flag: MoveBlocks checks it after each block, and UploadFromFile throws when it is
    // set.
    FAbortRequested = true;
}

}  // namespace clienttest
