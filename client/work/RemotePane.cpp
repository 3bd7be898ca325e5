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

std::string TRemotePane::ServerName(const QString& shown) const
{
    for (const auto& [name, raw] : FRawNames)
        if (name == shown)
            return raw;
    return shown.toStdString();
}

void TRemotePane::RefreshRemoteDir(const QString& directory)
{
    const std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    Refresh(directory);
}

void TRemotePane::RefreshRemoteDir(const TRemoteSequence::TLease& /*lease*/, const QString& directory)
{
    Refresh(directory);
}

bool TRemotePane::RemoteListHasRows()
{
    return FView.RemoteRowCount() > 0;
}

void TRemotePane::FocusFirstRemoteRow()
{
    FView.FocusFirstRemoteRow();
}

void TRemotePane::Refresh(const QString& directory)
{
    const TAliveToken::TWatch alive = FAlive.Watch();
    FView.SetRemoteSortKeys({});
    // Emptied first, so a listing that fails below leaves nothing of an older one to show.
    FEngine.ClearParsedListing();
    FView.ShowListingBusy(true);
    FView.SetStatusPanel0(QStringLiteral("Opening directory"));
    FView.ClearRemoteRows();

    if (!directory.isEmpty()) {
        FEngine.ChangeDirectory(ServerName(directory));
        if (!alive)
            return;
    }

    QString path;
    try {
        path = RemoteNameText(FEngine.QueryCurrentDirectory());
    } catch (const std::exception&) {
        if (!alive)
            return;
        FPrompts.ShowMessage(QStringLiteral("Error in transfer!"));
        path.clear();
    }
    if (!alive)
        return;

    std::vector<std::string> lines;
    bool listed = false;
    QString listError;
    try {
        FEngine.ListDirectory(lines);
        listed = true;
    } catch (const std::exception& e) {
        // Told below: an empty pane must not pass for an empty folder.
        listError = StatusLog::FailureReason(e);
    }
    if (!alive)
        return;
    QStringList raw;
    raw.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        raw.append(RemoteNameText(line));
    FView.SetRawListing(raw);

    // Read at once and only here: it lives until the engine's next call.
    const TNetFTPListItems* listing = nullptr;
    if (listed) {
        try {
            listing = FEngine.ParsedListing();
        } catch (const std::exception&) {
            listing = nullptr;
        }
    }
    FRawNames.clear();
    if (listing)
        for (int i = 0; i < listing->Count(); ++i) {
            const std::string& name = listing->ItemAt(i).ItemName;
            FRawNames.emplace_back(RemoteNameText(name), name);
        }

    QStringList keys;
    const std::vector<TRemoteRow> rows = BuildRemoteEntries(FState, listing, *FImages, ShellFileTypeIcon, &keys);
    FView.SetRemoteSortKeys(keys);
    FView.AddRemoteRows(rows, *FImages);

    path = RemoteDirWithSlash(path);
    if (listed) {
        FView.SetStatusPanel0(QStringLiteral("Ready"));
    } else {
        FView.SetStatusPanel0(ListingFailedPanelText);
        FLog.AppendErrorLine(ListingFailedText(path, listError));
    }
    if (keys.size() > static_cast<qsizetype>(rows.size()))
        FLog.AppendStatusLine(EntriesNotShownText(path, keys.size(), static_cast<qsizetype>(rows.size())));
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
    const std::vector<int> selected = FView.SelectedRemoteRows();
    if (selected.empty())
        return;
    const int r = selected.front();
    if (r < 0 || r > FState.RemoteLastIndex || r >= MaxRemoteEntries || !FState.RemoteEntries[r].IsDir)
        return;
    RefreshRemoteDir(FView.RemoteRowCaption(r));
}

void TRemotePane::RemoteDirUpButtonClick()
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
        Refresh(QString());
    } catch (const std::exception&) {
    }
}

void TRemotePane::Refresh1Click()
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

void TRemotePane::Homedirectory1Click()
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

void TRemotePane::MakeDir1Click()
{
    FState.EnterDirMode = edRemoteMakeDir;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Make Directory"));
    FNamePrompt.ShowNamePrompt(QString());
}

void TRemotePane::Rename1Click()
{
    const std::vector<int> selected = FView.SelectedRemoteRows();
    if (selected.empty())
        return;
    // The first selected row in list order.
    const QString name = FView.RemoteRowCaption(selected.front());
    FState.EnterDirMode = edRemoteRename;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Rename Directory"));
    FState.EnterDirOldName = name;
    FNamePrompt.ShowNamePrompt(name);
}

void TRemotePane::GotoDirectory1Click()
{
    // PWD is a command of its own: not while another sequence waits for the server.
    const std::optional<TRemoteSequence::TLease> lease = FSequence.TryBegin();
    if (!lease)
        return;
    FState.EnterDirMode = edRemoteChangeDir;
    FNamePrompt.PrepareNamePrompt(QStringLiteral("Change Directory"));
    const TAliveToken::TWatch alive = FAlive.Watch();
    QString path;
    try {
        path = RemoteNameText(FEngine.QueryCurrentDirectory());
    } catch (...) {
        if (alive)
            FNamePrompt.CancelNamePrompt();
        throw;
    }
    if (!alive)
        return;
    FNamePrompt.ShowNamePrompt(RemoteDirWithSlash(path));
}
