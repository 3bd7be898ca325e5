// The three data files in the data folder: the site list "FTPList.dat", the settings
// "FtpStstus.dat" (spelled so: the Windows original reads and writes that name) and the stored
// queues "FTPQueueStore.dat". Headerless files of fixed-size little-endian records; the record
// count is the file length divided by the record size, and a trailing fragment is ignored.
//
// Text fields are a length byte and a fixed number of bytes. Text is written as UTF-8, cut to
// the field on a character boundary; bytes that are not valid UTF-8 (files of the Windows
// original) read as Windows-1252.
//
// Site passwords are never written to these files. They live in the user's credential store as
// one item per data folder that lists the passwords of the site file in record order, written
// right after the site file, with each entry's label, host and user, so that a password only
// ever goes back to the site it was saved with. A password field found filled (older files) is
// taken as the password and moves into the store at the next save.
#pragma once

#include "model/ClientState.h"
#include "platform/CredentialStore.h"

#include <QByteArray>
#include <QString>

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

// ---- field codecs (no I/O) -------------------------------------------------------------------

// Valid UTF-8 decodes as UTF-8 (a leading byte-order mark is kept as text), anything else as
// Windows-1252.
QString DecodeFieldText(const QByteArray& bytes);
// The UTF-8 bytes of text, at most maxBytes, never ending inside a character.
QByteArray EncodeFieldText(const QString& text, int maxBytes);

// A text field of maximum `max` at `offset` (length byte + max bytes). A length byte above max
// reads as max bytes.
QString GetTextField(const char* rec, int offset, int max);
void PutTextField(char* rec, int offset, int max, const QString& text);
int32_t GetInt32(const char* rec, int offset);
void PutInt32(char* rec, int offset, int32_t v);
int64_t GetInt64(const char* rec, int offset);
void PutInt64(char* rec, int offset, int64_t v);

// ---- record codecs (no I/O) ------------------------------------------------------------------

// The password field is written empty; on reading it lands in Password (older files).
QByteArray EncodeSiteRecord(const TFTPInfo& site);
TFTPInfo DecodeSiteRecord(const char* rec);

struct TStatusFileRec {
    QString SiteLabel;         // label of the current site
    QString LocalFolder;       // the local pane's folder
    TFTPStatus Status;         // as stored: buffer sizes not yet checked
};
QByteArray EncodeStatusRecord(const TStatusFileRec& r);
TStatusFileRec DecodeStatusRecord(const char* rec);

struct TQueueFileRec {
    QString Label;             // the site the entry belongs to
    TQueueInfo Entry;
};
QByteArray EncodeQueueRecord(const QString& label, const TQueueInfo& entry);
TQueueFileRec DecodeQueueRecord(const char* rec);

// ---- the password item -----------------------------------------------------------------------

struct TStoredPassword {
    QString Label;
    QString Host;
    QString UserName;
    QString Password;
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

// ---- file writing ----------------------------------------------------------------------------

// Writes data to a new file next to path, flushes it to disk and renames it over path. On any
// failure the old file stays byte-identical, no temporary file is left, and error says why.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error);

// ---- the load and the save -------------------------------------------------------------------

struct TDataFilesResult {
    bool Ok = true;
    QString Error;             // what failed, for the user (when !Ok)
    // Set once per session at most: the credential store could not be reached. Show it to the
    // user; passwords are then kept for this session only.
    QString CredentialNotice;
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
    TDataFiles(TClientState& st, ICredentialStore& store);

    // Reads the three files that exist from dataFolder, then makes the current site's stored
    // queue the live queue. On failure the reading stops where it failed; it may be run again.
    TDataFilesResult Load(const QString& dataFolder, ISiteListView* siteList, IQueueView* queueView);

    // Stores the live queue into its owner's store, writes the three files into dataFolder and the
    // passwords into the credential store. Stops at the first file that cannot be written: files
    // before it have their new content, it and the ones after their old content.
    // localFolder: the folder selected in the local pane ("" when none).
    TDataFilesResult Save(const QString& dataFolder, const QString& localFolder);

private:
    bool SavePasswords(const QString& dataFolder, TDataFilesResult& r);
    void NoticeUnreachable(TDataFilesResult& r, const QString& why);

    TClientState& m_st;
    ICredentialStore& m_store;
    bool m_noticeGiven = false;
    // The item could not be read at load: a save must not replace it with what little is known.
    bool m_itemUnread = false;
};
