#include "work/RemotePane.h"

#include <QIcon>

#include <exception>

#include "NetFTPList.h"
#include "work/Prompts.h"
#include "platform/ShellIcons.h"
#include "work/PathRules.h"
#include "work/StatusLog.h"

TRemotePane::TRemotePane(TClientState& st, IRemoteEngine& engine, IRemotePaneView& view, IPrompts& prompts,
                         INamePrompt& namePrompt, TRemoteSequence& sequence, IStatusLines& log)
    : FState(st),
      FEngine(engine),
      FView(view),
      FPrompts(prompts),
      FNamePrompt(namePrompt),
      FSequence(sequence),
      FLog(log),
      FImages(std::make_unique<TIconImageList>())
{
}

TRemotePane::~TRemotePane() = default;

std::string TRemotePane::RowRawName(int row) const
{
    if (row < 0 || row >= static_cast<int>(FRowNames.size()))
        return {};
    return FRowNames[static_cast<size_t>(row)];
}

std::optional<TRemoteRowRef> TRemotePane::FirstSelectedRow()
{
    const std::vector<int> selected = FView.SelectedRemoteRows();
    if (selected.empty())
        return std::nullopt;
    const int r = selected.front();
    if (r < 0 || r > FState.RemoteLastIndex || r >= MaxRemoteEntries || r >= static_cast<int>(FRowNames.size()))
        return std::nullopt;
    TRemoteRowRef ref;
    ref.Row = r;
    ref.Name = FView.RemoteRowCaption(r);
    ref.RawName = FRowNames[static_cast<size_t>(r)];
    ref.IsDir = FState.RemoteEntries[static_cast<size_t>(r)].IsDir;
    return ref;
}

void TRemotePane::KeepCurrentDirectory(const std::string& answer)
{
    FPwdBytes = answer;
    FPwdText = RemoteNameText(answer);
}

QString TRemotePane::QueryCurrentDirectoryText()
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    const std::string answer = FEngine.QueryCurrentDirectory();
    if (alive)
        KeepCurrentDirectory(answer);
    return RemoteNameText(answer);
}

QString TRemotePane::FolderForCommand()
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    const std::string answer = WithSlash(FEngine.QueryCurrentDirectory());
    if (!alive)
        return QString();
    if (!FolderKnown())
        return RemoteDirWithSlash(RemoteNameText(answer));
    const std::string pane = CurrentDirBytes();
    if (answer != pane) {
        FLog.AppendErrorLine(QStringLiteral("The server answered %1, the pane shows %2: back to %2 first")
                                 .arg(RemoteNameText(answer), RemoteNameText(pane)));
        FEngine.ChangeDirectory(pane);
        if (!alive)
            return QString();
    }
    return RemoteDirWithSlash(FPwdText);
}

std::string TRemotePane::CurrentDirBytes() const
{
    return WithSlash(FPwdBytes);
}

std::string TRemotePane::ServerPath(const QString& shown) const
{
    // The answer and its text meet at each "/": no byte but "/" shows as "/", in either reading.
    std::vector<qsizetype> textEnds;
    for (qsizetype i = 0; i < FPwdText.size(); ++i)
        if (FPwdText.at(i) == QLatin1Char('/'))
            textEnds.push_back(i);
    textEnds.push_back(FPwdText.size());
    std::vector<std::size_t> byteEnds;
    for (std::size_t i = 0; i < FPwdBytes.size(); ++i)
        if (FPwdBytes[i] == '/')
            byteEnds.push_back(i);
    byteEnds.push_back(FPwdBytes.size());
    if (textEnds.size() != byteEnds.size())
        return shown.toStdString();
    // The longest part of the answer, the directory itself or one above it, that the path
    // begins with.
    for (std::size_t k = textEnds.size(); k-- > 0;) {
        const qsizetype end = textEnds[k];
        if (end == 0 || !shown.startsWith(QStringView(FPwdText).left(end)))
            continue;
        if (shown.size() > end && shown.at(end) != QLatin1Char('/'))
            continue;
        return FPwdBytes.substr(0, byteEnds[k]) + shown.mid(end).toStdString();
    }
    return shown.toStdString();
}

std::string TRemotePane::RenameSourcePath(const QString& shown) const
{
    const QString dirText = RemoteDirWithSlash(FPwdText);
    if (!FRenameOldRaw.empty() && shown == dirText + FRenameOldName)
        return WithSlash(FPwdBytes) + FRenameOldRaw;
    return ServerPath(shown);
}

void TRemotePane::RefreshRemoteDir(const TRemoteSequence::TLease& /*lease*/, const QString& shown,
                                   const std::string& bytes)
{
    Refresh(!bytes.empty() ? bytes : shown.isEmpty() ? std::string() : ServerPath(shown));
}

void TRemotePane::OpenDirectory(const QString& shown, const std::string& bytes)
{
    const std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    RefreshRemoteDir(*lease, shown, bytes);
}

bool TRemotePane::RemoteListHasRows()
{
    return FView.RemoteRowCount() > 0;
}

void TRemotePane::FocusFirstRemoteRow()
{
    FView.FocusFirstRemoteRow();
}

void TRemotePane::Refresh(const std::string& directory)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    // The last listing's keys and lines go before the next one comes in, not after.
    FView.SetRemoteSortKeys({});
    FView.SetRawListing({});
    // Emptied first, so a listing that fails below leaves nothing of an older one to show.
    FEngine.ClearParsedListing();
    FView.ShowListingBusy(true);
    FView.SetStatusPanel0(QStringLiteral("Opening directory"));
    FView.ClearRemoteRows();

    if (!directory.empty()) {
        try {
            FEngine.ChangeDirectory(directory);
        } catch (const std::exception&) {
            // Refused (no right to it, gone since it was listed): the server is still where it
            // was. The pane lists that folder again, not an empty list under "Opening
            // directory" that would pass for an empty folder; then the refusal is reported.
            const std::exception_ptr refusal = std::current_exception();
            if (alive && FEngine.Connected()) {
                try {
                    Refresh(std::string());
                } catch (const std::exception&) {
                    // The refusal is what the user asked about.
                }
            }
            std::rethrow_exception(refusal);
        }
        if (!alive)
            return;
    }

    QString path;
    try {
        const std::string answer = FEngine.QueryCurrentDirectory();
        if (!alive)
            return;
        KeepCurrentDirectory(answer);
        path = FPwdText;
    } catch (const std::exception&) {
        if (!alive)
            return;
        KeepCurrentDirectory(std::string());
        FPrompts.ShowMessage(QStringLiteral("Error in transfer!"));
        path.clear();
    }
    if (!alive)
        return;

    std::shared_ptr<const TNetListingLines> lines;
    bool listed = false;
    QString listError;
    try {
        lines = FEngine.ListDirectoryLines();
        listed = true;
        if (FEngine.LastListingStopped()) {
            // A part of the folder under "Ready" would pass for all of it.
            listed = false;
            lines.reset();
            listError = ListingStoppedText;
        }
    } catch (const std::exception& e) {
        // Told below: an empty pane must not pass for an empty folder.
        listError = StatusLog::FailureReason(e);
    }
    if (!alive)
        return;
    if (!listed && !FEngine.Connected()) {
        // The connection went while the listing waited (DisConnect, a server that died): the
        // pane stays as the disconnect left it, empty, and says why.
        FView.SetRawListing(std::make_shared<const TNetListingLines>());
        FRowNames.clear();
        FState.RemoteLastIndex = -1;
        FView.SetStatusPanel0(QStringLiteral("Disconnected"));
        FLog.AppendErrorLine(ListingFailedText(RemoteDirWithSlash(path), listError));
        FView.ShowListingBusy(false);
        return;
    }
    FView.SetRawListing(lines ? lines : std::make_shared<const TNetListingLines>());

    // Read at once and only here: it lives until the engine's next call.
    const TNetFTPListItems* listing = nullptr;
    if (listed) {
        try {
            listing = FEngine.ParsedListing();
        } catch (const std::exception&) {
            listing = nullptr;
        }
    }
    auto keys = std::make_shared<TRemoteSortKeys>();
    const std::vector<TRemoteRow> rows = BuildRemoteEntries(FState, listing, *FImages, ShellFileTypeIcon, keys.get());
    FRowNames.clear();
    FRowNames.reserve(rows.size());
    for (const TRemoteRow& row : rows)
        FRowNames.push_back(row.RawName);
    FView.SetRemoteSortKeys(keys);
    FView.AddRemoteRows(rows, *FImages);

    path = RemoteDirWithSlash(path);
    if (listed) {
        FView.SetStatusPanel0(QStringLiteral("Ready"));
    } else {
        FView.SetStatusPanel0(ListingFailedPanelText);
        FLog.AppendErrorLine(ListingFailedText(path, listError));
    }
    if (keys->size() > static_cast<qsizetype>(rows.size()))
        FLog.AppendStatusLine(EntriesNotShownText(path, keys->size(), static_cast<qsizetype>(rows.size())));
    FState.CurrentRemoteDir = path;
    FView.ShowRemotePath(path);
    FView.ShowListingBusy(false);
}

QString ListingFailedText(const QString& path, const QString& reason)
{
    return QStringLiteral("The listing of %1 failed: %2").arg(path, reason);
}

QString EntriesNotShownText(const QString& path, qsizetype entries, qsizetype shown)
{
    return QStringLiteral("%1 holds %2 entries: the last %3 in the sorted order are not shown (the pane holds %4).")
        .arg(path)
        .arg(entries)
        .arg(entries - shown)
        .arg(shown);
}

void TRemotePane::RemoteDirListDblClick()
{
    if (FState.TransferActive)
        return;
    const std::optional<TRemoteRowRef> row = FirstSelectedRow();
    if (!row || !row->IsDir || row->RawName.empty())
        return;
    const std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    // The listed bytes: a name with leading or inner runs of blanks, or one that is no UTF-8,
    // names its own directory.
    Refresh(row->RawName);
}

void TRemotePane::GoUp()
{
    const std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    const TAliveToken::TWatch alive = FAlive.Watch();
    try {
        FEngine.ChangeToParentDirectory();
    } catch (const std::exception&) {
        // The pane stays as it is.
        return;
    }
    if (!alive)
        return;
    try {
        Refresh(std::string());
    } catch (const std::exception&) {
    }
}

void TRemotePane::RefreshPane()
{
    RefreshRemoteDir(QString());
}

void TRemotePane::RefreshAndSelectFirst()
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    RefreshRemoteDir(QString());
    // The refresh pumps events: the rows may be gone by now.
    if (alive && FView.RemoteRowCount() > 0)
        FView.SelectFirstRemoteRow();
}

void TRemotePane::GoHome()
{
    RefreshRemoteDir(FState.SiteHomeDir);
}

void TRemotePane::RemoteDirComboClick(const QString& chosen)
{
    RefreshRemoteDir(chosen);
}

void TRemotePane::RemoteDirListClick()
{
    if (FState.ActivePane != apLocal)
        return;
    FState.ActivePane = apRemote;
    FView.ShowActivePane(apRemote, true);
}

void TRemotePane::RemoteDirListKeyUp(int key)
{
    if (key != Qt::Key_Tab)
        return;
    FState.ActivePane = apRemote;
    FView.ShowActivePane(apRemote, false);
}

void TRemotePane::RemoteDirListMouseDown(bool leftButton)
{
    FView.EnableRemoteDrag(leftButton && FView.HasCurrentRemoteRow() && FEngine.Connected());
}

void TRemotePane::MakeDirectory()
{
    FState.EnterDirMode = edRemoteMakeDir;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Make Directory"));
    FNamePrompt.ShowNamePrompt(QString());
}

void TRemotePane::RenameSelected()
{
    // The first selected row in list order.
    const std::optional<TRemoteRowRef> row = FirstSelectedRow();
    if (!row)
        return;
    const QString name = row->Name;
    FRenameOldName = name;
    FRenameOldRaw = row->RawName;
    FState.EnterDirMode = edRemoteRename;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Rename Directory"));
    FState.EnterDirOldName = name;
    FNamePrompt.ShowNamePrompt(name);
}

void TRemotePane::GoToDirectory()
{
    // PWD is a command of its own: not while another sequence waits for the server.
    const std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    FState.EnterDirMode = edRemoteChangeDir;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Change Directory"));
    const TAliveToken::TWatch alive = FAlive.Watch();
    QString folder;
    try {
        folder = FolderForCommand();
    } catch (...) {
        if (alive)
            FNamePrompt.CancelNamePrompt();
        throw;
    }
    if (!alive)
        return;
    FNamePrompt.ShowNamePrompt(folder);
}
