#include "work/RemoteDelete.h"

#include <QColor>

#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "ftp/FtpEngine.h"
#include "work/PathRules.h"
#include "work/Prompts.h"
#include "work/RawListLine.h"
#include "work/RemoteListing.h"
#include "work/RemotePane.h"
#include "work/RunStop.h"
#include "work/StatusLog.h"

namespace {

const QColor clDeleteProblem(255, 0, 0);

QString CannotDeleteText()
{
    return QStringLiteral("Can not delete file or directory!");
}

// The walk ends here: the reason goes to the log, then the message.
class EDeleteStopped : public std::runtime_error {
public:
    explicit EDeleteStopped(const QString& reason) : std::runtime_error("delete stopped"), Reason(reason) {}
    QString Reason;
};

// The window went while a command waited: nothing of the delete may be touched any more.
struct EDeleteGone {};

// A name or path from the server as one log line: control bytes would break the line.
QString Shown(const std::string& bytes)
{
    QString text = RemoteNameText(bytes);
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = QLatin1Char('?');
    return text;
}

}  // namespace

TRemoteDelete::TRemoteDelete(IRemoteEngine& remote, ITransferEngine& transfer, TRemotePane& pane, IPrompts& prompts,
                             TStatusLog& log, TRemoteSequence& sequence)
    : FRemote(remote), FTransfer(transfer), FPane(pane), FPrompts(prompts), FLog(log), FSequence(sequence)
{
}

void TRemoteDelete::UseStop(TRunStop& stop, std::function<void(bool)> showStop)
{
    FStop = &stop;
    FShowStop = std::move(showStop);
}

void TRemoteDelete::LogProblem(const QString& text)
{
    FLog.AppendLogLine(text, clDeleteProblem);
}

void TRemoteDelete::DeleteSelected()
{
    const std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    Run(*lease);
}

void TRemoteDelete::DeleteAndRefresh()
{
    const std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    const TAliveToken::TWatch alive = FAlive.Watch();
    try {
        Run(*lease);
        if (!alive)
            return;
        const bool connected = FRemote.Connected();
        if (!alive || !connected)
            return;
        FPane.RefreshRemoteDir(*lease, QString());
    } catch (const std::exception&) {
        // Passed over: the delete showed its own message.
    }
}

void TRemoteDelete::Run(const TRemoteSequence::TLease& lease)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    const std::optional<TRemoteRowRef> row = FPane.FirstSelectedRow();
    if (!row)
        return;
    if (!IsWalkableName(row->RawName)) {
        LogProblem(QStringLiteral("Delete: the name \"") + Shown(row->RawName) +
                   QStringLiteral("\" cannot be sent to the server"));
        FPrompts.ShowMessage(CannotDeleteText());
        return;
    }

    // The row is one of the folder the pane shows: every path is built from that folder, never
    // from where the server happens to be (a walk that ended elsewhere would have the namesake
    // there deleted). Not caught: its failure reaches the error report before anything is asked.
    const std::string answer = WithSlash(FRemote.QueryCurrentDirectory());
    if (!alive)
        return;
    const std::string base = FPane.FolderKnown() ? FPane.CurrentDirBytes() : answer;
    if (!FPrompts.Confirm(QStringLiteral("Are you sure want to delete: ") + row->Name) || !alive)
        return;

    // A tree's walk waits in listings a server may stall: Stop ends it like a queue run (the
    // latch, the listing cut at once, the connection after the fallback).
    struct TStopScope {
        TRunStop* Stop;
        const std::function<void(bool)>& Show;
        const TAliveToken::TWatch& Alive;
        TStopScope(TRunStop* stop, const std::function<void(bool)>& show, const TAliveToken::TWatch& alive)
            : Stop(stop), Show(show), Alive(alive)
        {
            if (!Stop)
                return;
            Stop->Begin();
            if (Show)
                Show(true);
        }
        ~TStopScope()
        {
            if (!Stop || !Alive)
                return;
            Stop->End();
            if (Show)
                Show(false);
        }
    };
    std::optional<TStopScope> stopScope;
    if (row->IsDir)
        stopScope.emplace(FStop, FShowStop, alive);
    auto stopped = [&] { return FStop && FStop->Latched(); };

    // Before every command: the window may have gone, or the connection, or a Stop come, while
    // the last one waited.
    auto next = [&] {
        if (!alive)
            throw EDeleteGone{};
        if (stopped())
            throw EDeleteStopped(QStringLiteral("Delete: stopped"));
        const bool connected = FRemote.Connected();
        if (!alive)
            throw EDeleteGone{};
        if (!connected)
            throw EDeleteStopped(QStringLiteral("Delete: stopped, the connection is closed"));
    };

    bool complete = true;
    bool failed = false;
    bool walked = false;
    try {
        if (answer != base) {
            FLog.AppendLogLine(QStringLiteral("Delete: the server answered ") + Shown(answer) +
                                   QStringLiteral(", the pane shows ") + Shown(base) +
                                   QStringLiteral(": back to ") + Shown(base) + QStringLiteral(" first"),
                               clDeleteProblem);
            next();
            walked = true;
            FRemote.ChangeDirectory(base);
        }
        if (row->IsDir) {
            struct TFound {
                std::string Path;
                bool Entered = false;
            };
            const std::string root = WithSlash(base + row->RawName);
            // Only the selected directory's path is built from base; every path below it from
            // the server's own answers, so CWD and RMD name them as the server reports them.
            std::vector<TFound> found{{base + row->RawName}};
            std::set<std::string> visited;
            next();
            walked = true;
            FRemote.ChangeDirectory(base);
            // The list grows at its end while it is walked: breadth first.
            for (std::size_t i = 0; i < found.size(); ++i) {
                next();
                FRemote.ChangeDirectory(found[i].Path);
                std::vector<std::string> lines;
                next();
                try {
                    ListForWalk(FRemote, lines, [&] { return !alive || stopped(); });
                } catch (const std::exception& e) {
                    // Counts as empty: what it holds stays, and its RMD tells.
                    if (!alive)
                        throw EDeleteGone{};
                    LogProblem(QStringLiteral("Delete: could not list ") + Shown(found[i].Path) + QStringLiteral(": ") +
                               QString::fromUtf8(e.what()).trimmed());
                    lines.clear();
                }
                next();
                const std::string cur = WithSlash(FRemote.QueryCurrentDirectory());
                const int depth = DepthBelow(cur, root);
                if (depth < 0) {
                    LogProblem(QStringLiteral("Delete: not entered ") + Shown(found[i].Path) +
                               QStringLiteral(", the server answered ") + Shown(cur));
                    complete = false;
                    continue;
                }
                if (!visited.insert(cur).second) {
                    LogProblem(QStringLiteral("Delete: not entered ") + Shown(found[i].Path) +
                               QStringLiteral(" again, the server answered ") + Shown(cur));
                    complete = false;
                    continue;
                }
                found[i].Entered = true;
                for (const std::string& line : lines) {
                    const TRawListLine entry = ParseRawListLine(line);
                    if (!entry.Entry)
                        continue;
                    if (!IsWalkableName(entry.Name)) {
                        LogProblem(QStringLiteral("Delete: skipped the entry \"") + Shown(entry.Name) +
                                   QStringLiteral("\" in ") + Shown(cur));
                        complete = false;
                        continue;
                    }
                    if (entry.IsDirectory) {
                        if (depth + 1 > MaxWalkDepth)
                            throw EDeleteStopped(QStringLiteral("Delete: stopped, the tree is deeper than %1 levels")
                                                     .arg(MaxWalkDepth));
                        if (found.size() >= MaxWalkDirectories)
                            throw EDeleteStopped(QStringLiteral("Delete: stopped, the tree holds more than %1 directories")
                                                     .arg(MaxWalkDirectories));
                        found.push_back({cur + entry.Name});
                    } else {
                        next();
                        FTransfer.DeleteRemoteFile(cur + entry.Name);
                    }
                }
            }
            // The last found first: each directory is empty when its turn comes.
            for (auto it = found.rbegin(); it != found.rend(); ++it) {
                if (!it->Entered)
                    continue;
                next();
                FTransfer.RemoveRemoteDirectory(it->Path);
            }
            next();
            walked = false;
            FRemote.ChangeDirectory(base);
        } else {
            next();
            FTransfer.DeleteRemoteFile(base + row->RawName);
        }
        next();
        FPane.RefreshRemoteDir(lease, QString());
    } catch (const EDeleteGone&) {
        return;
    } catch (const EDeleteStopped& ended) {
        if (!alive)
            return;
        LogProblem(ended.Reason);
        failed = true;
    } catch (const std::exception&) {
        // What was deleted stays deleted; the rest stays.
        if (!alive)
            return;
        if (stopped())
            LogProblem(QStringLiteral("Delete: stopped"));   // the fallback cut the connection
        failed = true;
    }
    if (failed && walked)
        GoBack(lease, base);
    // The user's own Stop needs no message box to tell it.
    if (alive && (failed || !complete) && !stopped())
        FPrompts.ShowMessage(CannotDeleteText());
}

void TRemoteDelete::GoBack(const TRemoteSequence::TLease& lease, const std::string& base)
{
    // The walk ended wherever it had gone, perhaps in a directory it removed: the server goes
    // back to the folder the pane shows. Where it cannot, the pane is read again from where the
    // server is, so that what the user sees is where the next command acts.
    const TAliveToken::TWatch alive = FAlive.Watch();
    const bool connected = FRemote.Connected();
    if (!alive || !connected)
        return;
    try {
        FRemote.ChangeDirectory(base);
        return;
    } catch (const std::exception& e) {
        if (!alive)
            return;
        LogProblem(QStringLiteral("Delete: could not go back to ") + Shown(base) + QStringLiteral(": ") +
                   QString::fromUtf8(e.what()).trimmed());
    }
    const bool still = FRemote.Connected();
    if (!alive || !still)
        return;
    try {
        FPane.RefreshRemoteDir(lease, QString());
    } catch (const std::exception&) {
    }
}
