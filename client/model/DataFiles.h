// The three data files in the data folder: the site list "FTPList.dat", the settings
// "FtpStstus.dat" (spelled so: that is the file's name in its Windows layout) and the stored
// queues "FTPQueueStore.dat", in the files' Windows layout and encoding as this program reads and
// writes them. Headerless files of fixed-size little-endian records; the record count is the file
// length divided by the record size, and a trailing fragment is ignored.
//
// Text fields are a length byte and a fixed number of bytes. New and edited text is written as
// UTF-8; where it is entered it is kept within its field (the limits below), and the codec's cut
// on a character boundary is only the last guard. Bytes that are not valid UTF-8 (Windows-1252
// text fields) read as Windows-1252 and, while their text is left as it is, go back to the file
// byte for byte (FieldBytes.h).
//
// Site passwords are kept in the user's credential store as one item per data folder that lists
// the passwords of the site file in record order, each with the label, host and user as the site
// file stores them, so that a password only ever goes back to the site it was saved with. A
// password field found filled (older files) is taken as the password; it is emptied only by a
// save whose passwords the store has taken.
//
// A file that exists but could not be read at the load is never written over behind the user's
// back: the save keeps it as it is unless asked to replace it.
#pragma once

#include "model/ClientState.h"
#include "platform/CredentialStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

inline constexpr const char* SiteFileName = "FTPList.dat";
inline constexpr const char* StatusFileName = "FtpStstus.dat";
inline constexpr const char* QueueFileName = "FTPQueueStore.dat";

inline constexpr int SiteRecordSize = 720;
inline constexpr int StatusRecordSize = 1024;
inline constexpr int QueueRecordSize = 672;

// Buffer sizes outside 1 to 32768 are replaced by these on reading.
inline constexpr int32_t DefaultRecvBufSize = 4096;
inline constexpr int32_t DefaultSendBufSize = 2048;

// The sizes of the records' text fields, in bytes.
inline constexpr int SiteTextMax = 100;        // every text field of a site record
inline constexpr int LocalFolderMax = 150;     // the settings record's local folder
inline constexpr int SoundPathMax = 150;       // each of its five sound paths
inline constexpr int QueueNameMax = 100;       // a queue entry's file name
inline constexpr int QueuePathMax = 200;       // its local and its remote path

// ---- field limits (no I/O) -------------------------------------------------------------------

// A text that does not fit its field whole is never written cut: a cut path or name would name
// another file, folder or site after the next start. These tell where a text does not fit.

// "<What> \"<shown>\" is <bytes> bytes long; the <file> keeps at most <max>." The caller makes
// shown safe to show.
QString FieldTooLongText(const QString& what, const QString& shown, qsizetype bytes, int max, const QString& file);

// The first text field of a queue entry that does not fit the queue file whole (its name, its
// local path, its remote path), as its bytes are written (FieldBytes).
struct TQueueFieldOverflow {
    TQueueField Field;
    qsizetype Bytes;
    int Max;
};
std::optional<TQueueFieldOverflow> QueueFieldOverflow(const TQueueInfo& entry);

// ---- field codecs (no I/O) -------------------------------------------------------------------

// The UTF-8 bytes of text, at most maxBytes, never ending inside a character.
QByteArray EncodeFieldText(const QString& text, int maxBytes);
// Bytes cut to a field of maxBytes: UTF-8 on a character boundary, other bytes where they end.
QByteArray CutFieldBytes(const QByteArray& bytes, int maxBytes);

// A text field of maximum `max` at `offset` (length byte + max bytes). A length byte above max
// reads as max bytes.
QByteArray GetFieldBytes(const char* rec, int offset, int max);
QString GetTextField(const char* rec, int offset, int max);
void PutFieldBytes(char* rec, int offset, int max, const QByteArray& bytes);
int32_t GetInt32(const char* rec, int offset);
void PutInt32(char* rec, int offset, int32_t v);
int64_t GetInt64(const char* rec, int offset);
void PutInt64(char* rec, int offset, int64_t v);

// ---- record codecs (no I/O) ------------------------------------------------------------------

// passwordField: the bytes of the password field, empty once the store holds the password.
QByteArray EncodeSiteRecord(const TFTPInfo& site, const QByteArray& passwordField = {});
// The password field lands in Password (older files) and, with the bytes that need keeping, in
// Stored.
TFTPInfo DecodeSiteRecord(const char* rec);
// A site's text field as the site file stores it (cut to its 100 bytes).
QByteArray SiteFileBytes(const TFTPInfo& site, TSiteField field);

// The text fields of the settings record.
enum TStatusField { stfSiteLabel, stfLocalFolder, stfSound1, stfFieldCount = stfSound1 + 5 };

struct TStatusFileRec {
    QString SiteLabel;         // label of the current site
    QString LocalFolder;       // the local pane's folder
    TFTPStatus Status;         // as stored: buffer sizes not yet checked
    TStoredFieldsPtr Stored;   // TStatusField
};
QByteArray EncodeStatusRecord(const TStatusFileRec& r);
TStatusFileRec DecodeStatusRecord(const char* rec);

struct TQueueFileRec {
    QString Label;             // the site the entry belongs to
    TQueueInfo Entry;
};
// label: the bytes of the site's label as the site file stores them.
QByteArray EncodeQueueRecord(const QByteArray& label, const TQueueInfo& entry);
TQueueFileRec DecodeQueueRecord(const char* rec);

// ---- the password item -----------------------------------------------------------------------

// One entry: label, host and user as the site file stores them, and the password's bytes.
struct TStoredPassword {
    QByteArray Label;
    QByteArray Host;
    QByteArray UserName;
    QByteArray Password;
};
// The item's value: every site 0 to LastSiteIndex in order.
QByteArray EncodeSitePasswords(const TClientState& st);
// An unreadable value gives no entries.
std::vector<TStoredPassword> DecodeSitePasswords(const QByteArray& value);
// Fills the empty passwords of sites 0 to LastSiteIndex from the entries: entry i for site i
// when label, host and user agree, else the first unused entry that agrees on all three.
// Returns how many passwords were filled.
int ApplySitePasswords(TClientState& st, const std::vector<TStoredPassword>& entries);
// The item's key in the store: one item per data folder.
QString SitePasswordsKey(const QString& dataFolder);

// ---- files -----------------------------------------------------------------------------------

// Writes data to a new file next to path, flushes it to disk and renames it over path. On any
// failure the old file stays byte-identical, no temporary file is left, and error says why.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error);
// Whether name is the name of a temporary file that WriteFileAtomically makes for one of the
// three data files.
bool IsDataTemporaryFileName(const QString& name);
// Removes the temporary files a save that was killed left in the folder; returns how many.
int RemoveLeftoverTemporaryFiles(const QString& dataFolder);

// ---- the load and the save -------------------------------------------------------------------

// The live queue as the load and the save reach it (TLiveQueue, work/LiveQueue.h).
class ILiveQueueStore {
public:
    virtual ~ILiveQueueStore() = default;
    // Makes the stored queue of the site labelled `label` the live queue (the last matching
    // store wins) with its rows; returns whether a store matched. The total restarts at 0 even
    // when none matches.
    virtual bool LoadFromStore(const QString& label) = 0;
    // Stores the live queue in its owner's store (while that carries the owner's label),
    // followed by the stored entries the load left out, as many as fit. Nothing with no sites or
    // no owner. A second site with the same label keeps its own store.
    virtual void SaveToStore() = 0;
    // A total below 0 becomes 0; the text of status panel 7.
    virtual QString SettledSummaryText() = 0;
};

struct TDataFilesResult {
    bool Ok = true;
    QString Error;             // what failed, for the user (when !Ok)
    // The credential store could not be reached (CredentialError: its own words, for the log);
    // passwords are then kept for this session only, and old password fields stay in the file.
    bool CredentialsUnavailable = false;
    QString CredentialError;
    // Load only: the stored local folder to open the local pane on (an absolute path of an
    // existing folder), empty to leave the pane where it is.
    QString LocalFolder;
    // Load only: the settings file was read, so FTPStatus holds its (checked) buffer sizes, to be
    // set on the FTP component; without it the component keeps its own.
    bool SettingsLoaded = false;
    // Load only: the text of status panel 7.
    QString QueueSummary;
};

class TDataFiles {
public:
    TDataFiles(TClientState& st, ICredentialStore& store, ILiveQueueStore& liveQueue);

    // Reads the three files that exist from dataFolder, then makes the current site's stored
    // queue the live queue. On failure the reading stops where it failed; it may be run again.
    // Leftover temporary files of a killed save are removed first. probeCredentials: ask the
    // store even when no password is needed from it, to learn whether it can be reached.
    TDataFilesResult Load(const QString& dataFolder, ISiteListView* siteList, bool probeCredentials = false);

    // The files that exist in the data folder but were not read by the last load (it failed on
    // them, or stopped before them), in the order of the three.
    QStringList UnreadFiles() const;

    // Stores the live queue into its owner's store, writes the three files into dataFolder and the
    // passwords into the credential store. A file that was not read is left as it is unless
    // replaceUnread. Stops at the first file that cannot be written: files before it have their
    // new content, it and the ones after their old content.
    // localFolder: the folder selected in the local pane ("" when none).
    TDataFilesResult Save(const QString& dataFolder, const QString& localFolder, bool replaceUnread = false);

private:
    // Whether the passwords are in the store (or there are none), so the site file's password
    // fields may be emptied.
    bool SavePasswords(const QString& dataFolder, TDataFilesResult& r);

    TClientState& m_st;
    ICredentialStore& m_store;
    ILiveQueueStore& m_liveQueue;
    // The item could not be read at load: a save must not replace it with what little is known.
    bool m_itemUnread = false;
    // Per file (site, settings, queue): it exists but the last load did not read it.
    std::array<bool, 3> m_unread = {false, false, false};
    // The settings record's text bytes as read, for the fields the save takes over unchanged.
    TStoredFieldsPtr m_statusStored;
};
