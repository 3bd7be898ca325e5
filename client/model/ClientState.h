// The client's working state: the site table, the stored queues, the remote listing, the
// settings and the counters and flags the main window and its dialogs share. The live transfer
// queue is TLiveQueue's (work/LiveQueue.h); the record and its text rules are here.
//
// Everything here runs on the user-interface thread, but not only from one call chain: while
// the engine waits it pumps events, so Stop, the queue commands and the connection timer run in
// the middle of a transfer and touch the same fields. QueueRunActive, TransferActive and
// StopRequested exist for exactly that; re-read them after anything that may pump events.
//
// The tables are fixed arrays and their capacities are hard limits: every writer checks them.
// Nothing here knows about widgets; the queue view and the site list are reached through the
// two small row interfaces below, which the windows implement (and tests implement with a
// recorder).
#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "model/FieldBytes.h"

// ---- capacities ------------------------------------------------------------------------------

inline constexpr int MaxSites = 201;            // FTPSites, QueueStores (0 to 200)
inline constexpr int MaxStoreItems = 1001;      // TQueueStore::Items (0 to 1000)
inline constexpr int MaxQueueItems = 501;       // the live queue (0 to 500)
inline constexpr int MaxRemoteEntries = 4001;   // RemoteEntries (0 to 4000)
inline constexpr int MaxIconExtensions = 400;   // IconExtensions (slots 1 to 400; 0 unused)
inline constexpr int MaxTrayTipLength = 63;     // the tray tip field holds 64 with its zero

// ---- code values -----------------------------------------------------------------------------

// TFTPInfo::LoginType is a one-character string holding one of these character codes.
inline constexpr char16_t ltNormal = 1;
inline constexpr char16_t ltAnonymous = 2;
inline constexpr char16_t ltDouble = 3;

// ExistsAnswer: 0 = no standing answer (ask). An "all" code is its single code plus 4.
inline constexpr int32_t eaNone = 0;
inline constexpr int32_t eaOverwrite = 11;
inline constexpr int32_t eaResume = 12;
inline constexpr int32_t eaRename = 13;
inline constexpr int32_t eaSkip = 14;
inline constexpr int32_t eaOverwriteAll = 15;
inline constexpr int32_t eaResumeAll = 16;
inline constexpr int32_t eaRenameAll = 17;
inline constexpr int32_t eaSkipAll = 18;

// EnterDirMode: what OK of the name prompt does.
inline constexpr int32_t edLocalMakeDir = 1;
inline constexpr int32_t edLocalRename = 2;
inline constexpr int32_t edRemoteMakeDir = 6;
inline constexpr int32_t edRemoteRename = 7;
inline constexpr int32_t edRemoteChangeDir = 8;

// ActivePane: the target of the pane commands.
inline constexpr int32_t apLocal = 1;
inline constexpr int32_t apRemote = 2;

// ChunkedUploadState: where a resumed upload in pieces stands.
inline constexpr int32_t cuNone = 0;
inline constexpr int32_t cuFirstPiece = 1;
inline constexpr int32_t cuLaterPieces = 2;

// ---- records ---------------------------------------------------------------------------------

// One FTP site. Label ties the site to its stored queue and to the current-site entry of the
// settings file; labels are compared exactly and need not be unique.
struct TFTPInfo {
    QString Label;
    QString Host;
    QString UserName;
    QString Password;          // the usable password; never written to a data file
    int32_t Port = 0;          // 21 for a new site (NewSiteRecord)
    QString HomeDirectory;     // "/" for a new site
    QString LoginType;         // one character: ltNormal, ltAnonymous or ltDouble
    QString TransferMode;      // "ftASCII", "ftBinary" or "ftAvto"
    int32_t Retries = 0;       // 0 or less: try without end
    int32_t Delay = 0;         // seconds between two tries

    // Not stored anywhere: the identity that lets the live queue follow its owner through
    // renames, sorts and deletes of the site list. Copies of the record carry it along, which
    // is what moving a site must do; a record made anew has 0 (no identity yet).
    uint64_t SiteId = 0;

    // The bytes its text fields had in the site file (TSiteField), where they matter: fields
    // that are no UTF-8, and the password field. Null for a site made in this session.
    TStoredFieldsPtr Stored;
};

// The bytes a site's field goes to the server (and to the site file) as.
inline std::string SiteServerBytes(const TFTPInfo& site, const QString& text, TSiteField field)
{
    return FieldServerBytes(text, site.Stored, field);
}

// Where a queue entry stands. Other: a status text of the queue file that is neither; it is shown
// and written back as the file had it (its bytes are in TQueueInfo::Stored), and a run takes the
// entry as it takes a ready one.
enum class TQueueStatus { Ready, Aborted, Other };

// One transfer-queue entry.
struct TQueueInfo {
    QString FileName;          // without path
    QString LocalPath;         // local folder, always ends with "/"
    int64_t Size = 0;          // bytes; -1 for a folder
    QString Process;           // "Download" or "Upload"
    QString RemotePath;        // remote directory, always ends with "/"
    TQueueStatus Status = TQueueStatus::Ready;   // the running texts live only in the row
    bool IsFolder = false;     // then Size is -1

    // Not stored anywhere: the identity of a live entry, so the runner and Stop find the entry
    // they hold and not the first one of the same name (two "index.html" from two folders are
    // common). Given by an add or a load into the live queue; 0 in a store and in a record
    // read from the queue file.
    uint64_t Id = 0;
    // The bytes its text fields had in the queue file (TQueueField) when one is no UTF-8 or the
    // status is Other; the remote names and paths go to the server as FieldServerBytes of them.
    // Null otherwise.
    TStoredFieldsPtr Stored;
};

// The stored queue of one site.
struct TQueueStore {
    QString Name;              // label of the site the store belongs to
    int32_t Count = 0;         // entries in use
    std::array<TQueueInfo, MaxStoreItems> Items;
};

// The program settings.
struct TFTPStatus {
    int32_t RecvBufSize = 0;   // 1 to 32768
    int32_t SendBufSize = 0;   // 1 to 32768
    QString SoundConnected;
    QString SoundDisconnected;
    QString SoundTransferBegin;
    QString SoundTransferSuccess;
    QString SoundTransferInterrupted;
    // A sound plays only when its flag byte is exactly 1 and its path is not empty, so the
    // flags are bytes, not bools: a stored 2 must survive and must not play.
    uint8_t PlayConnected = 0;
    uint8_t PlayDisconnected = 0;
    uint8_t PlayTransferBegin = 0;
    uint8_t PlayTransferSuccess = 0;
    uint8_t PlayTransferInterrupted = 0;
    uint8_t MinimizeToTray = 0; // nonzero: minimize hides the window to the tray
};

// One entry of the remote pane.
struct THostDirInfo {
    QString Name;
    int64_t Size = 0;          // -1 for a directory
    QString Date;              // modification date as shown
    bool IsDir = false;
    // A symbolic link (shown as a file): its listed size is the link's, not what RETR sends.
    bool IsLink = false;
};

// What the one tray icon shows between uses; whoever changes the tip writes it here (cut by
// SetTrayTip) and, where the icon is shown, updates the icon.
struct TTrayIconData {
    QString Tip;
};

// ---- the views the state writes to -----------------------------------------------------------

// The rows of QueueListView: it mirrors the live queue row for row (TLiveQueue keeps them in
// step).
class IQueueView {
public:
    virtual ~IQueueView() = default;
    virtual void ClearRows() = 0;
    virtual void InsertRow(int index, const QStringList& columns) = 0;
    virtual void DeleteRow(int index) = 0;
    // The row shows new texts; its selection and the view's scroll position stay as they are
    // (whoever wants the row unselected says so).
    virtual void ReplaceRow(int index, const QStringList& columns) = 0;
};

// The rows of the site list (FTPList of ConnectForm): row i shows FTPSites[i].Label.
class ISiteListView {
public:
    virtual ~ISiteListView() = default;
    virtual void ClearRows() = 0;
    virtual void AppendRow(const QString& label) = 0;
};

// ---- the module state ------------------------------------------------------------------------

// Large (the stores hold 201 x 1001 entries): create it on the heap, or use AppState().
struct TClientState {
    TClientState();

    // tables
    std::array<TFTPInfo, MaxSites> FTPSites;
    std::array<TQueueStore, MaxSites> QueueStores;
    std::array<THostDirInfo, MaxRemoteEntries> RemoteEntries;
    std::array<QString, MaxIconExtensions + 1> IconExtensions;  // slot 0 unused

    // scalars
    QString DataFolder;                 // always ends with "/"
    TFTPStatus FTPStatus;
    int32_t LastSiteIndex = -1;         // number of sites minus 1
    int32_t SelectedSite = 0;           // the current site; 0 when there are none
    int32_t RemoteLastIndex = -1;       // number of entries in RemoteEntries minus 1
    int32_t IconExtCount = 1;           // next free slot of IconExtensions
    int32_t ExistsAnswer = eaNone;
    int32_t ConnectTry = 0;
    bool ConnectSoundPending = false;
    bool ReconnectMode = false;
    QString SiteHomeDir;
    QString CurrentRemoteDir;           // ends with "/"
    int32_t ActivePane = 0;             // apLocal after the first activation
    bool TransferActive = false;
    bool QueueRunActive = false;
    bool StopRequested = false;
    int32_t BatchCount = 0;
    bool DownloadResumed = false;
    // 64-bit: a resume or a piece base beyond 2 GiB must not wrap.
    int64_t DownloadResumeOffset = 0;
    int64_t TransferSize = 0;
    double TransferStart = 0;           // days since 1899-12-30 (DateTimeNow)
    double TransferSpeed = 0;           // smoothed, KB/s
    int64_t UploadedBase = 0;
    int32_t ChunkedUploadState = cuNone;
    bool InTray = false;
    bool FirstActivation = true;
    TTrayIconData TrayIconData;
    // the name prompt's two variables
    int32_t EnterDirMode = 0;
    QString EnterDirOldName;

    // The live queue's owner: the site whose store TLiveQueue::LoadFromStore last made the live
    // queue, followed by its SiteId so it survives renames, sorts and deletes. 0: no load yet,
    // the owner is then the current site.
    uint64_t QueueOwnerId = 0;
    // How many of the owner's stored entries the live queue began as. A store holds up to 1001
    // entries but the live queue 501: the ones after these were never loaded, and a save keeps
    // them behind the live queue instead of dropping them. -1: the live queue came from no store.
    int32_t QueueLoadedFromStore = -1;
    uint64_t NextSiteId = 1;

    // The owner's index in FTPSites, or -1 when there is none (no sites, or the owner was
    // deleted).
    int OwnerSiteIndex() const;
    // Gives site i a fresh identity (for a site made anew, or before it becomes the owner).
    void AssignSiteId(int i);
};

// The one instance of the running program (created on first use, lives to the end).
TClientState& AppState();

// A site record with the values of a new site (port 21, home "/", normal login, binary, a fresh
// identity from the state).
TFTPInfo NewSiteRecord(TClientState& st);

// ---- text rules of the queue view ------------------------------------------------------------

// How a row decides that an entry is a folder: by IsFolder, or by Size == -1. They differ only
// for a file whose size query failed. TLiveQueue chooses which a row uses.
enum class TFolderTest { ByFlag, BySize };

// The status as rows show it and the queue file holds it: "Ready", "Aborted", or an Other's text
// as read.
QString QueueStatusText(const TQueueInfo& e);
// The status a text read from the queue file stands for.
TQueueStatus QueueStatusOfText(const QString& text);
// What the row of an entry under way shows in place of its status.
QString QueueRunningText(const TQueueInfo& e);

// What a size that is not known reads as (a link's target, a file that could not be read).
inline const QString UnknownSizeText = QStringLiteral("unknown");
// "File Folder", the number alone up to 1024, else (Size div 1024) + " KB"; a file's unknown size
// (below 0) UnknownSizeText.
QString QueueSizeText(const TQueueInfo& e, TFolderTest test);
// The six columns: name, local path, size text, process, remote path, status.
QStringList QueueRowColumns(const TQueueInfo& e, TFolderTest test);
// The same with another status text shown (the running "Downloading"/"Uploading").
QStringList QueueRowColumns(const TQueueInfo& e, TFolderTest test, const QString& shownStatus);

// Status panel 7.
QString QueueSummaryText(int64_t queueTotalSize, int32_t queueCount);
// total + size as the byte total keeps it: stopping at the ends of the 64-bit range instead of
// overflowing.
int64_t QueueTotalPlus(int64_t total, int64_t size);

// Cuts a tray tip to its first 63 characters (never splitting a surrogate pair).
QString CutTrayTip(const QString& tip);

// The current time as a day count since 1899-12-30, the unit of TransferStart.
double DateTimeNow();
