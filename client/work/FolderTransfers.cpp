/*
 * Copies whole folder trees between the local disk and an FTP server, in either direction. Each
 * direction is a walk class over a shared base: TWalk::Run runs the walk, turns the walk's own
 * exceptions into a TFolderEnd and always tries to return the server to the home directory.
 * After() is called after every engine command and every question; it throws once the window is
 * gone or the stop latch is set. The download queues remote directories by CWD, listing and a PWD
 * check, then fetches files through TTransferSteps. The upload queues local folders by canonical
 * path and decides MKD and each file's fate from NLST and SIZE.
 */
#include "work/FolderTransfers.h"

#include <QFile>
#include <QString>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "ftp/FtpEngine.h"
#include "model/ClientState.h"
#include "work/Progress.h"
#include "work/PathRules.h"
#include "work/RawListLine.h"
#include "work/RemoteListing.h"
#include "work/ResumeUpload.h"
#include "work/RunStop.h"
#include "work/StatusLog.h"
#include "work/TransferQueue.h"
#include "work/TransferSteps.h"
#include "work/TreeWalk.h"

// ---- rules without I/O -----------------------------------------------------------------------

bool IsTransferableName(std::string_view name)
{
    // The length bound is checked first, then the backslash; the remaining checks are
    // IsWalkableName's.
    return name.size() <= MaxWalkNameBytes && name.find('\\') == std::string_view::npos && IsWalkableName(name);
}

std::string JoinPath(std::string_view dir, std::string_view name)
{
    return WithSlash(std::string(dir)).append(name);
}

// Parts are views into path, so they live only as long as this call. Example: "a/./b/../c" keeps
// a, drops ".", pushes b, then ".." pops it and c is pushed, giving "a/c".
std::string CleanLocalPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // "<=" lets the part after the last "/" be read even when it is empty; start = end + 1 then
    // passes size and ends the loop. An empty path gives one empty part.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        // ".." removes the last real part. With none before it, a relative path keeps it ("../x"
        // stays "../x") and an absolute one drops it, since nothing lies above "/" ("/../x"
        // becomes "/x").
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!path.starts_with('/'))
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // An absolute path with no parts left, such as "/..", comes out as "/".
    std::string clean = path.starts_with('/') ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            clean += '/';
        clean += parts[i];
    }
    // A relative path that cancels out, such as "a/..", becomes ".".
    return clean.empty() ? "." : clean;
}

bool LiesUnder(std::string_view path, std::string_view root)
{
    const std::string p = CleanLocalPath(path);
    const std::string r = CleanLocalPath(root);
    if (p == r)
        return true;
    // The added "/" keeps "/tmp/ab" from counting as under "/tmp/a"; a root of "/" already ends
    // with one. Example: "/tmp/a/./b" cleans to "/tmp/a/b", which starts with "/tmp/a/".
    return p.starts_with(r == "/" ? r : r + "/");
}

// ---- the walks -------------------------------------------------------------------------------

namespace {

// Shown in status panel 0 while a file of that direction runs.
const QString Downloading = QStringLiteral("Downloading");
const QString Uploading = QStringLiteral("Uploading");

// The window went while a command or a question waited: nothing may be touched any more.
struct EFolderGone {};
// The run's stop latch was set: the walk ends at once.
struct EFolderStopped {};
// A bound of the walk was reached: it ends there.
struct EFolderBound {
    // Logged after "stopped, " as the walk's last problem line.
    QString Reason;
};

// A name or path of either side as one log line shows it.
QString Shown(const std::string& bytes)
{
    return QueueNameForLog(RemoteNameText(bytes));
}

// ---- the local side, by the paths' bytes ----

// Makes the folder when it is missing; true when a folder (no link) stands there afterwards.
bool MakeLocalFolder(const std::string& path)
{
    // EEXIST is accepted, and the lstat-style check that follows then turns down a file or a link
    // standing at the path.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return false;
    return StatLocalPath(path, false).Kind == TLocalItemKind::Folder;
}

std::string CanonicalPath(const std::string& path)
{
    struct TFree {
        void operator()(char* p) const { std::free(p); }
    };
    // realpath with a null buffer returns a malloc'd string, released by free here; an empty
    // result means the path could not be resolved, and the upload then skips the folder.
    const std::unique_ptr<char, TFree> resolved(::realpath(path.c_str(), nullptr));
    return resolved ? std::string(resolved.get()) : std::string();
}

// The names in a folder, "." and ".." left out, in byte order; none when it cannot be read.
std::optional<std::vector<std::string>> FolderNames(const std::string& path)
{
    struct TCloseDir {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::unique_ptr<DIR, TCloseDir> dir(::opendir(path.c_str()));
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        // errno is cleared before every readdir so that a null return with errno set reads as a
        // failure, not as the end of the folder.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr)
            break;
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // This bound is per folder and is checked before the name is added, so the first name past
        // MaxWalkEntries raises; CountEntry bounds the whole tree separately.
        if (names.size() >= MaxWalkEntries)
            throw EFolderBound{QStringLiteral("the folder %1 holds more than %2 entries").arg(Shown(path)).arg(MaxWalkEntries)};
        names.emplace_back(name);
    }
    if (errno != 0)
        return std::nullopt;
    // Sorting makes the upload's order the same on every run, whatever order readdir gave.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- what both walks share ----

class TWalk {
protected:
    // P holds references only; the walk must not outlive the parts it was given.
    TWalk(const TFolderTransfers::TParts& parts, TAliveToken::TWatch alive, const char* verb)
        : P(parts), FAlive(std::move(alive)), FVerb(QString::fromLatin1(verb))
    {
    }

    // After every command and every question: the window may have gone, or a Stop come.
    void After() const
    {
        // Liveness is tested before the latch because P.Stop belongs to the window and must not be
        // read once it is gone.
        if (!FAlive)
            throw EFolderGone{};
        if (P.Stop.Latched())
            throw EFolderStopped{};
    }
    // Every problem is counted, even past the limit, so Run can report how many were not shown.
    void Problem(const QString& text)
    {
        // A hostile listing may name a million bad entries: the log shows the first of them.
        if (++FProblems <= MaxProblemLines)
            P.Log.AppendLogLine(FVerb + QStringLiteral(": ") + text, clLogError);
    }
    // Passed over: the tree is not fully transferred.
    void Skip(const QString& text)
    {
        // Unlike Problem alone, a Skip makes Run return Incomplete.
        FComplete = false;
        Problem(text);
    }
    void CountEntry()
    {
        // Counted over the whole tree: the 1,000,001st entry raises, which Run turns into a Skip.
        if (++FEntries > MaxWalkEntries)
            throw EFolderBound{QStringLiteral("the tree holds more than %1 entries").arg(MaxWalkEntries)};
    }
    // Called with the directory count before the push, so the queue never grows past
    // MaxWalkDirectories.
    void CheckDepthAndCount(int depth, std::size_t directories) const
    {
        if (depth > MaxWalkDepth)
            throw EFolderBound{QStringLiteral("the tree is deeper than %1 levels").arg(MaxWalkDepth)};
        if (directories >= MaxWalkDirectories)
            throw EFolderBound{QStringLiteral("the tree holds more than %1 directories").arg(MaxWalkDirectories)};
    }
    // Callers set TransferActive back to false after the file; a size of -1 stands for unknown.
    void StartFile(const QString& state, const std::string& name, int64_t size)
    {
        P.State.TransferActive = true;
        P.View.SetStatusPanel(0, state);
        P.View.SetStatusPanel(1, RemoteNameText(name));
        P.State.TransferSize = size;
    }

    // Runs the walk, then takes the server back to home, the folder the remote pane shows,
    // whatever ended the walk: its end, a bound, a Stop, a failure (raised on afterwards). A
    // server left in the walk's last folder would have the next Delete or Make Directory act
    // there on a namesake of what the user sees.
    template <typename Walk>
    TFolderEnd Run(const std::string& home, Walk walk)
    {
        // Set for a Stop so the way back still runs before Stopped is returned.
        bool stopped = false;
        try {
            // The inner try turns a bound into a logged Skip, so such a walk ends as Incomplete
            // after going back home.
            try {
                walk();
            } catch (const EFolderBound& bound) {
                Skip(QStringLiteral("stopped, ") + bound.Reason);
            }
        } catch (const EFolderGone&) {
            // A gone window returns at once without GoBack, since no part may be touched any more.
            return TFolderEnd::Stopped;
        } catch (const EFolderStopped&) {
            stopped = true;
        } catch (...) {
            // Any other failure still takes the server home before it is raised on.
            GoBack(home);
            throw;
        }
        GoBack(home);
        // Liveness and the latch are read again because GoBack sent a command, and a command pumps
        // the window's events.
        if (!FAlive || stopped || P.Stop.Latched())
            return TFolderEnd::Stopped;
        // One summary line stands for every problem past the first 100, the way-back failure
        // included.
        if (FProblems > MaxProblemLines)
            P.Log.AppendLogLine(FVerb + QStringLiteral(": %1 more entries passed over").arg(FProblems - MaxProblemLines),
                                clLogError);
        return FComplete ? TFolderEnd::Complete : TFolderEnd::Incomplete;
    }

    const TFolderTransfers::TParts& P;
    TAliveToken::TWatch FAlive;

public:
    // The way back failed: the server is somewhere else than the pane shows.
    bool LostWay() const { return FLostWay; }

private:
    // Never raises: it runs on the way out of a failure too.
    void GoBack(const std::string& home)
    {
        // Checked again after Connected(), which may pump events; a server that is not connected
        // needs no way back and does not set LostWay.
        if (!FAlive)
            return;
        try {
            const bool connected = P.Engine.Connected();
            if (!FAlive || !connected)
                return;
            P.Engine.ChangeDirectory(home);
        } catch (const std::exception& e) {
            if (!FAlive)
                return;
            // The pane now shows a directory the server is not in; RunWalk passes this on to
            // TFolderTransfers::LostWay.
            FLostWay = true;
            Problem(QStringLiteral("could not go back to %1: %2").arg(Shown(home), QString::fromUtf8(e.what()).trimmed()));
        }
    }

    bool FLostWay = false;
    static constexpr int MaxProblemLines = 100;
    QString FVerb;
    bool FComplete = true;
    int FProblems = 0;
    std::size_t FEntries = 0;
};

// ---- the download ----

class TDownloadWalk final : public TWalk {
public:
    TDownloadWalk(const TFolderTransfers::TParts& parts, TAliveToken::TWatch alive)
        : TWalk(parts, std::move(alive), "Download")
    {
    }

    TFolderEnd Download(const std::string& remoteParent, const std::string& remoteName, const std::string& localParent,
                        const std::string& localName)
    {
        // FLocalRoot is the bound every local path is tested against with LiesUnder.
        FLocalRoot = JoinPath(localParent, localName);
        // The user's own folder may be reached through a link; below it, nothing is.
        if (::mkdir(FLocalRoot.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error("Cannot create the folder " + FLocalRoot + ": " + std::strerror(errno));
        // Unlike the lstat-style check in MakeLocalFolder, this call uses StatLocalPath's default
        // form, so a root reached through a link can pass while a file in its place raises.
        if (StatLocalPath(FLocalRoot).Kind != TLocalItemKind::Folder)
            throw std::runtime_error("Cannot create the folder " + FLocalRoot + ": a file of that name is there.");
        // Home is remoteParent, where the walk begins and Run brings the server back; the walk's
        // root is remoteParent + remoteName.
        return Run(remoteParent, [&] { Walk(remoteParent, JoinPath(remoteParent, remoteName)); });
    }

private:
    struct TDir {
        std::string Remote;
        std::string Local;
        int Depth = 0;
    };

    void Walk(const std::string& remoteParent, const std::string& root)
    {
        // A failure here is raised through Run before anything is listed.
        P.Engine.ChangeDirectory(remoteParent);
        After();
        // The root's local folder was made by Download already, which is why only later folders
        // are made at the i > 0 step.
        std::vector<TDir> dirs{{root, FLocalRoot, 0}};
        // Holds PWD answers, so two listed paths that land in the same server directory, as a loop
        // of links would, are entered once.
        std::set<std::string> visited;
        std::string rootAnswer;
        // The list grows at its end while it is walked: breadth first.
        for (std::size_t i = 0; i < dirs.size(); ++i) {
            // A copy, since push_back below may move the vector's storage.
            const TDir dir = dirs[i];
            P.Engine.ChangeDirectory(dir.Remote);
            After();
            std::vector<std::string> lines;
            QString listFailure;
            try {
                // The predicate lets the listing end early once the window is gone or a Stop is
                // latched; a failure is held until the directory passes the PWD checks.
                ListForWalk(P.Engine, lines, [&] { return !FAlive || P.Stop.Latched(); });
            } catch (const std::exception& e) {
                if (!FAlive)
                    throw EFolderGone{};
                listFailure = QString::fromUtf8(e.what()).trimmed();
            }
            After();
            // With a trailing slash both the visited set and DepthBelow compare answers in one
            // form.
            const std::string answer = WithSlash(P.Engine.QueryCurrentDirectory());
            After();
            // The root's own answer becomes the reference; a later answer that DepthBelow places
            // outside it (negative) is not entered.
            if (i == 0) {
                rootAnswer = answer;
            } else if (DepthBelow(answer, rootAnswer) < 0) {
                Skip(QStringLiteral("not entered %1, the server answered %2").arg(Shown(dir.Remote), Shown(answer)));
                continue;
            }
            // Marked visited before the list failure is looked at, so a directory that failed to
            // list is not tried again under another path.
            if (!visited.insert(answer).second) {
                Skip(QStringLiteral("not entered %1 again, the server answered %2").arg(Shown(dir.Remote), Shown(answer)));
                continue;
            }
            if (!listFailure.isEmpty()) {
                Skip(QStringLiteral("could not list %1: %2").arg(Shown(dir.Remote), listFailure));
                continue;
            }
            // MakeLocalFolder fails when a link stands there, so nothing is written through it.
            if (i > 0 && !MakeLocalFolder(dir.Local)) {
                Skip(QStringLiteral("could not make the folder %1").arg(Shown(dir.Local)));
                continue;
            }
            for (const std::string& line : lines) {
                const TRawListLine entry = ParseRawListLine(line);
                // Lines that parse to no entry are neither counted nor logged.
                if (!entry.Entry)
                    continue;
                CountEntry();
                if (!IsTransferableName(entry.Name)) {
                    Skip(QStringLiteral("skipped the entry \"%1\" in %2").arg(Shown(entry.Name), Shown(dir.Remote)));
                    continue;
                }
                // Both paths come from the parent and the listed name, never from the PWD answer.
                TDir found{JoinPath(dir.Remote, entry.Name), JoinPath(dir.Local, entry.Name), dir.Depth + 1};
                // LiesUnder cleans the local path, so a name that escaped the root would be caught
                // here, not only an over-long path.
                if (found.Remote.size() > MaxWalkPathBytes || found.Local.size() > MaxWalkPathBytes ||
                    !LiesUnder(found.Local, FLocalRoot)) {
                    Skip(QStringLiteral("skipped %1, its path is too long").arg(Shown(found.Remote)));
                    continue;
                }
                if (entry.IsDirectory) {
                    // The depth bound is tested here against dir.Depth + 1; deeper directories
                    // raise before being queued.
                    CheckDepthAndCount(found.Depth, dirs.size());
                    dirs.push_back(std::move(found));
                } else {
                    // Files are fetched as their lines come, before any queued subdirectory is
                    // entered.
                    File(found, dir.Local, entry, line);
                }
            }
        }
    }

    void File(const TDir& file, const std::string& localDir, const TRawListLine& entry, std::string_view line)
    {
        // A link's listed size is that of the link; what comes is what it points to.
        const bool link = line.front() == 'l';
        // A link's size is unknown (-1), as the comment above says; other lines give their listed
        // size.
        const int64_t size = link ? -1 : ReadRawListSize(line, entry.DosLayout);
        StartFile(Downloading, entry.Name, size);
        // The lstat-style form reports a link itself, so a link at the target is refused instead
        // of followed.
        const TLocalItemInfo there = StatLocalPath(file.Local, false);
        if (there.Kind == TLocalItemKind::Missing) {
            // A missing target is written fresh: overwrite on, resume off.
            Fetch(file, file.Local, true, false, size, link);
        } else if (there.Kind == TLocalItemKind::Link) {
            Skip(QStringLiteral("not written through the link %1").arg(Shown(file.Local)));
        } else {
            // A pipe or a device there would hold the download's open() for good: no question
            // about it, the run ends.
            RequireRegularOrMissing(file.Local);
            Existing(file, localDir, entry.Name, size, link);
        }
        P.State.TransferActive = false;
    }

    void Existing(const TDir& file, const std::string& localDir, const std::string& name, int64_t size, bool link)
    {
        // A local size that cannot be read comes back as -1.
        const int64_t localSize = LocalFileSize(file.Local, -1);
        const bool canResume = P.Engine.CheckResumeSupport();
        After();
        const bool allowed = ResumeAllowed(localSize, size, canResume);
        const QString shown = RemoteNameText(name);
        // The question shows the remote name with the local and remote sizes; whether resume may
        // be offered is passed with them.
        const int32_t answer = P.Steps.AnswerFor(shown, localSize, size, allowed);
        After();
        switch (answer) {
        case eaResume:
        case eaResumeAll:
            if (allowed) {
                Fetch(file, file.Local, false, true, size, link);
                break;
            }
            // Example: a local file larger than the remote one makes resume not allowed, so a
            // Resume answer overwrites the file instead.
            [[fallthrough]];
        case eaOverwrite:
        case eaOverwriteAll:
            Fetch(file, file.Local, true, false, size, link);
            break;
        case eaRename:
        case eaRenameAll: {
            const QString renamed = P.Steps.AskNewName(shown, [&](const QString& n) {
                // A new name counts as taken when anything, a link included, stands in the same
                // local folder.
                return StatLocalPath(JoinPath(localDir, LocalBytes(n)), false).Kind != TLocalItemKind::Missing;
            });
            After();
            // An empty name ends the question with nothing fetched.
            if (!renamed.isEmpty())
                Fetch(file, JoinPath(localDir, LocalBytes(renamed)), true, false, size, link);
            break;
        }
        // Any other answer fetches nothing.
        default:
            break;
        }
    }

    void Fetch(const TDir& file, const std::string& local, bool overwrite, bool resume, int64_t size, bool link)
    {
        // For a plain file every failure is raised on to Run.
        if (!link) {
            P.Steps.Download(file.Remote, local, overwrite, resume, size);
            After();
            return;
        }
        try {
            P.Steps.Download(file.Remote, local, overwrite, resume, size);
        } catch (const std::exception& e) {
            if (!FAlive)
                throw EFolderGone{};
            // RETR of a link to a directory is refused: the link is no file of the tree. A lost
            // connection is no refusal.
            const bool connected = P.Engine.Connected();
            if (!FAlive)
                throw EFolderGone{};
            if (!connected)
                throw;
            // Problem, not Skip: a link the server will not send is no file of the tree, so the
            // walk can still end Complete.
            Problem(QStringLiteral("passed over the link %1: %2").arg(Shown(file.Remote), QString::fromUtf8(e.what()).trimmed()));
        }
        After();
    }

    std::string FLocalRoot;
};

// ---- the upload ----

class TUploadWalk final : public TWalk {
public:
    TUploadWalk(const TFolderTransfers::TParts& parts, TAliveToken::TWatch alive)
        : TWalk(parts, std::move(alive), "Upload")
    {
    }

    // Home is remoteParent; the remote root is remoteParent + name.
    TFolderEnd Upload(const std::string& localParent, const std::string& name, const std::string& remoteParent)
    {
        return Run(remoteParent, [&] { Walk(localParent, name, remoteParent); });
    }

private:
    struct TFolder {
        std::string Local;
        std::string Remote;
        std::string Parent;   // the remote directory Remote is made in
        std::string Name;
        int Depth = 0;
    };

    void Walk(const std::string& localParent, const std::string& name, const std::string& remoteParent)
    {
        // The root's Parent is remoteParent, where the NLST deciding whether to make it is sent.
        std::vector<TFolder> folders{{JoinPath(localParent, name), JoinPath(remoteParent, name), remoteParent, name, 0}};
        std::set<std::string> visited;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            // A copy, as in the download, because the queue grows below.
            const TFolder folder = folders[i];
            // Canonical paths make two routes to the same folder count as one in the visited set.
            const std::string canonical = CanonicalPath(folder.Local);
            if (canonical.empty()) {
                Skip(QStringLiteral("could not read the folder %1").arg(Shown(folder.Local)));
                continue;
            }
            if (!visited.insert(canonical).second) {
                Skip(QStringLiteral("not entered %1 again, it is %2").arg(Shown(folder.Local), Shown(canonical)));
                continue;
            }
            // FolderNames may raise EFolderBound for an oversized folder; Run logs it and ends the
            // walk.
            const std::optional<std::vector<std::string>> names = FolderNames(folder.Local);
            if (!names) {
                Skip(QStringLiteral("could not read the folder %1").arg(Shown(folder.Local)));
                continue;
            }
            // NLST of the parent decides whether MKD is sent; MakeRemoteDirectory still copes with
            // a directory NLST left out.
            ListNames(folder.Parent);
            if (FNames.count(folder.Name) == 0)
                MakeRemoteDirectory(folder.Remote);
            for (const std::string& item : *names) {
                CountEntry();
                if (!IsTransferableName(item)) {
                    Skip(QStringLiteral("skipped the entry \"%1\" in %2").arg(Shown(item), Shown(folder.Local)));
                    continue;
                }
                TFolder found{JoinPath(folder.Local, item), JoinPath(folder.Remote, item), folder.Remote, item,
                              folder.Depth + 1};
                if (found.Remote.size() > MaxWalkPathBytes || found.Local.size() > MaxWalkPathBytes) {
                    Skip(QStringLiteral("skipped %1, its path is too long").arg(Shown(found.Local)));
                    continue;
                }
                // The lstat-style call sees the link; the default call then tells what it leads
                // to, and a link to a file is uploaded as a file of its target's size.
                TLocalItemInfo kind = StatLocalPath(found.Local, false);
                if (kind.Kind == TLocalItemKind::Link) {
                    kind = StatLocalPath(found.Local);
                    // A link to a folder could lead anywhere, the walk's own root included.
                    if (kind.Kind == TLocalItemKind::Folder) {
                        Problem(QStringLiteral("did not follow the link %1").arg(Shown(found.Local)));
                        continue;
                    }
                }
                // The depth and count bounds are checked before the folder is queued, as in the
                // download.
                if (kind.Kind == TLocalItemKind::Folder) {
                    CheckDepthAndCount(found.Depth, folders.size());
                    folders.push_back(std::move(found));
                } else if (kind.Kind == TLocalItemKind::File) {
                    File(found, kind.Size);
                } else if (kind.Kind != TLocalItemKind::Missing) {
                    // A FIFO or a device would block the read for good.
                    Problem(QStringLiteral("passed over %1, neither a file nor a folder").arg(Shown(found.Local)));
                }
            }
        }
    }

    // The names of dir, listed once while the walk stays there.
    void ListNames(const std::string& dir)
    {
        // A cached listing saves one NLST per file while every file of a folder shares the same
        // parent.
        if (FListed && *FListed == dir)
            return;
        P.Engine.ChangeDirectory(dir);
        After();
        std::vector<std::string> names;
        try {
            // NLST of the directory just entered by the CWD above.
            P.Engine.ListNames(names);
        } catch (const std::exception&) {
            if (!FAlive)
                throw EFolderGone{};
            // Some servers refuse NLST of an empty directory ("450 No files found"). Nothing is
            // lost: MKD, and SIZE before each file, find what is there all the same.
            names.clear();
        }
        After();
        // Replaces the cached names; later uploads into dir are not added to it.
        FNames = std::set<std::string>(names.begin(), names.end());
        FListed = dir;
    }

    void MakeRemoteDirectory(const std::string& dir)
    {
        try {
            P.Engine.MakeDirectory(dir);
        } catch (const std::exception&) {
            if (!FAlive)
                throw EFolderGone{};
            // Kept so that, when CWD fails too, the error raised is MKD's refusal and not CWD's.
            const std::exception_ptr refused = std::current_exception();
            After();
            // NLST leaves out hidden directories, and MKD of one that is there is refused:
            // the directory is usable when CWD takes it.
            try {
                // A successful CWD leaves the server inside dir; later commands use full paths or
                // their own CWD.
                P.Engine.ChangeDirectory(dir);
            } catch (const std::exception&) {
                if (!FAlive)
                    throw EFolderGone{};
                std::rethrow_exception(refused);
            }
        }
        After();
    }

    void File(const TFolder& file, int64_t size)
    {
        StartFile(Uploading, file.Name, size);
        ListNames(file.Parent);
        // NLST leaves out dotfiles on most servers: APPE onto such a hidden file would append to
        // it. SIZE tells.
        const int64_t remoteSize = P.Engine.QueryFileSize(file.Remote);
        After();
        // Uploaded without a question only when NLST lacks the name and SIZE also reports it
        // missing.
        if (FNames.count(file.Name) == 0 && SizeSaysMissing(remoteSize))
            P.Steps.Upload(file.Local, file.Remote, true);
        else
            Existing(file, size, KnownSize(remoteSize));
        After();
        // The status bar is cleared after each file, whichever way its question went.
        P.Progress.ResetStatusBar();
        P.State.TransferActive = false;
    }

    void Existing(const TFolder& file, int64_t size, int64_t remoteSize)
    {
        const bool canResume = P.Engine.CheckResumeSupport();
        After();
        const bool allowed = ResumeAllowed(remoteSize, size, canResume);
        // Unlike the download's question, this one shows the local path decoded with the system's
        // file name encoding.
        const int32_t answer = P.Steps.AnswerFor(QFile::decodeName(QByteArray::fromStdString(file.Local)), remoteSize,
                                                 size, allowed);
        After();
        switch (answer) {
        case eaOverwrite:
        case eaOverwriteAll:
            P.Steps.Upload(file.Local, file.Remote, false);
            break;
        case eaResume:
        case eaResumeAll:
            P.Resume.ResumeUpload(QFile::decodeName(QByteArray::fromStdString(file.Local)), file.Remote, size,
                                  remoteSize);
            break;
        case eaRename:
        case eaRenameAll: {
            // A candidate name counts as taken when NLST listed it or SIZE finds a file; every
            // candidate tried costs one SIZE command.
            const QString renamed = P.Steps.AskNewName(RemoteNameText(file.Name), [&](const QString& n) {
                const std::string bytes = n.toStdString();
                return FNames.count(bytes) > 0 || !SizeSaysMissing(P.Engine.QueryFileSize(JoinPath(file.Parent, bytes)));
            });
            After();
            // The renamed file goes into the same remote parent; an empty name sends nothing.
            if (!renamed.isEmpty())
                P.Steps.Upload(file.Local, JoinPath(file.Parent, renamed.toStdString()), false);
            break;
        }
        default:
            break;
        }
    }

    // Empty until the first listing, so the first ListNames always sends CWD and NLST.
    std::optional<std::string> FListed;
    std::set<std::string> FNames;
};

}  // namespace

TFolderTransfers::TFolderTransfers(TClientState& st, IFtpEngine& engine, TTransferSteps& steps, TProgress& progress,
                                   TResumeUpload& resume, TRunStop& stop, TStatusLog& log, IFolderTransfersView& view)
    : FParts{st, engine, steps, progress, resume, stop, log, view}
{
}

// Either walk, with whether it lost its way kept for the pane even when it raises.
template <typename Walk, typename Go>
TFolderEnd TFolderTransfers::RunWalk(Go&& go)
{
    // The watch is taken before the walk is built; clearing FLostWay first keeps an earlier walk's
    // value from standing.
    const TAliveToken::TWatch alive = FAlive.Watch();
    FLostWay = false;
    Walk walk(FParts, alive);
    try {
        const TFolderEnd end = go(walk);
        // This object is written only while the watch says the window is there, on both the normal
        // and the raising way out.
        if (alive)
            FLostWay = walk.LostWay();
        return end;
    } catch (...) {
        if (alive)
            FLostWay = walk.LostWay();
        throw;
    }
}

TFolderEnd TFolderTransfers::DownloadDirectory(const std::string& remoteParent, const std::string& remoteName,
                                               const std::string& localParent, const std::string& localName)
{
    // The lambda runs inside RunWalk, which keeps the walk's LostWay whether it returns or raises.
    return RunWalk<TDownloadWalk>(
        [&](TDownloadWalk& walk) { return walk.Download(remoteParent, remoteName, localParent, localName); });
}

TFolderEnd TFolderTransfers::UploadDirectory(const std::string& localParent, const std::string& name,
                                             const std::string& remoteParent)
{
    // Same as the download: RunWalk builds the upload walk and keeps whether it lost its way.
    return RunWalk<TUploadWalk>([&](TUploadWalk& walk) { return walk.Upload(localParent, name, remoteParent); });
}
