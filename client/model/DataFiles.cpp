/*
 * Reads and writes the client's three fixed-record data files (sites, settings, stored queues) and
 * the site-password item kept in a credential store. Low-level codecs place length-prefixed text
 * fields and little-endian integers at fixed offsets in byte records, and they keep a record's
 * original bytes (TStoredFields) when the decoded text alone would not give them back.
 * TDataFiles::Load reads the sites, then the settings, then the queues, and then fills the live
 * queue from the current site's store. Save puts the passwords into the store before it writes the
 * site file, and it leaves alone any file that existed but was not read, unless replaceUnread is
 * set. Each file is written to a temporary file that is then renamed over its target.
 */
#include "model/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/FolderEntries.h"

// ---- field limits ----------------------------------------------------------------------------

QString FieldTooLongText(const QString& what, const QString& shown, qsizetype bytes, int max, const QString& file)
{
    // The markers are filled in the order of the calls: arg(what, shown) fills %1 and %2, then
    // bytes fills %3, file fills %4 and max fills %5, because QString::arg replaces the
    // lowest-numbered marker left.
    return QStringLiteral("%1 \"%2\" is %3 bytes long; the %4 keeps at most %5.")
        .arg(what, shown)
        .arg(bytes)
        .arg(file)
        .arg(max);
}

// ---- field codecs ----------------------------------------------------------------------------

namespace {

QString errnoText(int err)
{
    // Turns an errno value into the system's message text for that error.
    return QString::fromStdString(std::system_category().message(err));
}

QString fileInFolder(const QString& dataFolder, const char* name)
{
    // A slash is added only when one is missing; an empty folder gives the bare file name, which
    // resolves against the working directory.
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(name);
}

// A record's stored bytes, kept only when the text alone would not give them back.
TStoredFieldsPtr keepIfNeeded(std::vector<QByteArray> bytes, bool keepAnyway)
{
    // A single field that is no UTF-8 is enough to keep the whole vector, every field included.
    bool keep = keepAnyway;
    for (const QByteArray& b : bytes)
        keep = keep || !IsUtf8Text(b);
    if (!keep)
        return nullptr;
    auto stored = std::make_shared<TStoredFields>();
    stored->Bytes = std::move(bytes);
    return stored;
}

}  // namespace

QByteArray EncodeFieldText(const QString& text, int maxBytes)
{
    // Encodes the text as UTF-8 and cuts it to maxBytes without splitting a character.
    return CutFieldBytes(text.toUtf8(), maxBytes);
}

QByteArray CutFieldBytes(const QByteArray& bytes, int maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    int cut = maxBytes;
    // Only valid UTF-8 is backed off to a character boundary; other bytes are cut at exactly
    // maxBytes. For example, "aé" is 61 C3 A9: cut to 2, bytes[2] is A9, which continues é, so cut
    // drops to 1 and only "a" is kept.
    if (IsUtf8Text(bytes)) {
        // bytes[cut] is the first byte left out; when it continues a character, that character
        // goes too.
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
    }
    return bytes.left(cut);
}

QByteArray GetFieldBytes(const char* rec, int offset, int max)
{
    // The first byte of the field holds the length, capped at max, so a length byte that claims
    // more than the field holds never reads past it. The record must have offset + 1 + max bytes.
    const int len = std::min<int>(static_cast<unsigned char>(rec[offset]), max);
    return QByteArray(rec + offset + 1, len);
}

QString GetTextField(const char* rec, int offset, int max)
{
    return DecodeFieldText(GetFieldBytes(rec, offset, max));
}

void PutFieldBytes(char* rec, int offset, int max, const QByteArray& bytes)
{
    // The field is one length byte followed by max bytes, zero-filled beyond the text so that
    // earlier contents do not linger. The length byte holds sizes up to 255, so max is expected to
    // stay at or below that.
    const QByteArray b = CutFieldBytes(bytes, max);
    rec[offset] = static_cast<char>(b.size());
    std::memset(rec + offset + 1, 0, max);
    std::memcpy(rec + offset + 1, b.constData(), b.size());
}

int32_t GetInt32(const char* rec, int offset)
{
    uint32_t v = 0;
    // Little-endian: the loop starts at the highest byte and shifts each byte in, so the bytes 01
    // 00 00 00 give 1.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(rec[offset + i]);
    return static_cast<int32_t>(v);
}

void PutInt32(char* rec, int offset, int32_t v)
{
    // Writes the lowest byte first, matching GetInt32; -1 becomes FF FF FF FF.
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i, u >>= 8)
        rec[offset + i] = static_cast<char>(u & 0xFF);
}

int64_t GetInt64(const char* rec, int offset)
{
    uint64_t v = 0;
    // This is the same little-endian reading as GetInt32, over eight bytes, with the top byte
    // carrying the sign after the cast.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(rec[offset + i]);
    return static_cast<int64_t>(v);
}

void PutInt64(char* rec, int offset, int64_t v)
{
    auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i, u >>= 8)
        rec[offset + i] = static_cast<char>(u & 0xFF);
}

// ---- record codecs ---------------------------------------------------------------------------

namespace {

struct TSiteLayout {
    TSiteField Field;
    int Offset;
};
// The text fields of a site record besides the password field (303).
constexpr TSiteLayout kSiteText[] = {{sfLabel, 0},           {sfHost, 101},      {sfUserName, 202},
                                     {sfHomeDirectory, 408}, {sfLoginType, 509}, {sfTransferMode, 610}};

// Maps a field to its QString member. The two password cases and sfFieldCount fall through to
// Password, so both password fields read the decoded password text.
QString TFTPInfo::*siteText(TSiteField f)
{
    switch (f) {
    case sfLabel: return &TFTPInfo::Label;
    case sfHost: return &TFTPInfo::Host;
    case sfUserName: return &TFTPInfo::UserName;
    case sfHomeDirectory: return &TFTPInfo::HomeDirectory;
    case sfLoginType: return &TFTPInfo::LoginType;
    case sfTransferMode: return &TFTPInfo::TransferMode;
    case sfPassword:
    case sfPasswordField:
    case sfFieldCount: break;
    }
    return &TFTPInfo::Password;
}

// The offsets of the five sound paths, paired by index with kStatusSound and with stfSound1 + i.
constexpr int kStatusSoundAt[5] = {260, 411, 562, 713, 864};
QString TFTPStatus::* const kStatusSound[5] = {&TFTPStatus::SoundConnected, &TFTPStatus::SoundDisconnected,
                                               &TFTPStatus::SoundTransferBegin, &TFTPStatus::SoundTransferSuccess,
                                               &TFTPStatus::SoundTransferInterrupted};

}  // namespace

QByteArray SiteFileBytes(const TFTPInfo& site, TSiteField field)
{
    // These are the bytes the field goes to the site file as, cut to SiteTextMax just as
    // EncodeSiteRecord cuts them, which is why the password item stores and compares these.
    return CutFieldBytes(FieldBytes(site.*siteText(field), site.Stored, field), SiteTextMax);
}

QByteArray EncodeSiteRecord(const TFTPInfo& site, const QByteArray& passwordField)
{
    // The record starts zero-filled, so any byte the layout does not write stays zero.
    QByteArray rec(SiteRecordSize, '\0');
    char* p = rec.data();
    for (const TSiteLayout& f : kSiteText)
        PutFieldBytes(p, f.Offset, SiteTextMax, FieldBytes(site.*siteText(f.Field), site.Stored, f.Field));
    // The password field takes the bytes the caller passes, not site.Password: Save passes an
    // empty field once the store holds the passwords.
    PutFieldBytes(p, 303, SiteTextMax, passwordField);
    PutInt32(p, 404, site.Port);
    PutInt32(p, 712, site.Retries);
    PutInt32(p, 716, site.Delay);
    return rec;
}

TFTPInfo DecodeSiteRecord(const char* p)
{
    TFTPInfo site;
    // The vector is indexed by TSiteField, so sfPassword and sfPasswordField each get a slot of
    // their own.
    std::vector<QByteArray> bytes(sfFieldCount);
    for (const TSiteLayout& f : kSiteText) {
        bytes[f.Field] = GetFieldBytes(p, f.Offset, SiteTextMax);
        site.*siteText(f.Field) = DecodeFieldText(bytes[f.Field]);
    }
    bytes[sfPasswordField] = GetFieldBytes(p, 303, SiteTextMax);
    // Both password slots start as the field's bytes: sfPassword is what goes to the server, and
    // sfPasswordField is what Save writes back to the file while the store lacks the password.
    bytes[sfPassword] = bytes[sfPasswordField];
    site.Password = DecodeFieldText(bytes[sfPasswordField]);
    site.Port = GetInt32(p, 404);
    site.Retries = GetInt32(p, 712);
    site.Delay = GetInt32(p, 716);
    // A filled password field is kept as it was until the store has the password.
    site.Stored = keepIfNeeded(std::move(bytes), !site.Password.isEmpty());
    return site;
}

QByteArray EncodeStatusRecord(const TStatusFileRec& r)
{
    QByteArray rec(StatusRecordSize, '\0');
    char* p = rec.data();
    const TFTPStatus& s = r.Status;
    PutFieldBytes(p, 0, SiteTextMax, FieldBytes(r.SiteLabel, r.Stored, stfSiteLabel));
    PutFieldBytes(p, 101, LocalFolderMax, FieldBytes(r.LocalFolder, r.Stored, stfLocalFolder));
    PutInt32(p, 252, s.RecvBufSize);
    PutInt32(p, 256, s.SendBufSize);
    for (int i = 0; i < 5; ++i)
        PutFieldBytes(p, kStatusSoundAt[i], SoundPathMax, FieldBytes(s.*kStatusSound[i], r.Stored, stfSound1 + i));
    p[1015] = static_cast<char>(s.PlayConnected);
    p[1016] = static_cast<char>(s.PlayDisconnected);
    p[1017] = static_cast<char>(s.PlayTransferBegin);
    p[1018] = static_cast<char>(s.PlayTransferSuccess);
    p[1019] = static_cast<char>(s.PlayTransferInterrupted);
    p[1020] = static_cast<char>(s.MinimizeToTray);
    return rec;
}

TStatusFileRec DecodeStatusRecord(const char* p)
{
    TStatusFileRec r;
    TFTPStatus& s = r.Status;
    std::vector<QByteArray> bytes(stfFieldCount);
    bytes[stfSiteLabel] = GetFieldBytes(p, 0, SiteTextMax);
    bytes[stfLocalFolder] = GetFieldBytes(p, 101, LocalFolderMax);
    r.SiteLabel = DecodeFieldText(bytes[stfSiteLabel]);
    r.LocalFolder = DecodeFieldText(bytes[stfLocalFolder]);
    s.RecvBufSize = GetInt32(p, 252);
    s.SendBufSize = GetInt32(p, 256);
    for (int i = 0; i < 5; ++i) {
        bytes[stfSound1 + i] = GetFieldBytes(p, kStatusSoundAt[i], SoundPathMax);
        s.*kStatusSound[i] = DecodeFieldText(bytes[stfSound1 + i]);
    }
    s.PlayConnected = static_cast<uint8_t>(p[1015]);
    s.PlayDisconnected = static_cast<uint8_t>(p[1016]);
    s.PlayTransferBegin = static_cast<uint8_t>(p[1017]);
    s.PlayTransferSuccess = static_cast<uint8_t>(p[1018]);
    s.PlayTransferInterrupted = static_cast<uint8_t>(p[1019]);
    s.MinimizeToTray = static_cast<uint8_t>(p[1020]);
    // Nothing forces the bytes to be kept here: a settings record keeps them only when one of its
    // fields is no UTF-8.
    r.Stored = keepIfNeeded(std::move(bytes), false);
    return r;
}

namespace {

// Ties each queue text field to its member, offset and width, so the overflow check, the encoder
// and the decoder all share one layout.
struct TQueueLayout {
    TQueueField Field;
    QString TQueueInfo::*Text;
    int Offset;
    int Max;
};
const TQueueLayout kQueueText[] = {{qfFileName, &TQueueInfo::FileName, 108, QueueNameMax},
                                   {qfLocalPath, &TQueueInfo::LocalPath, 209, QueuePathMax},
                                   {qfProcess, &TQueueInfo::Process, 424, 20},
                                   {qfRemotePath, &TQueueInfo::RemotePath, 445, QueuePathMax}};
// The status is handled apart from kQueueText because its text comes from QueueStatusText, not
// from a member.
constexpr int kQueueStatusAt = 646;
constexpr int kQueueStatusMax = 20;

}  // namespace

std::optional<TQueueFieldOverflow> QueueFieldOverflow(const TQueueInfo& e)
{
    // The queue record's own layout: the process ("Download", "Upload") always fits.
    for (const TQueueLayout& f : kQueueText) {
        // Measures the bytes the record would receive, stored bytes included, before any cut; the
        // first field that is too long is reported, in the order of kQueueText.
        const qsizetype bytes = FieldBytes(e.*f.Text, e.Stored, f.Field).size();
        if (bytes > f.Max)
            return TQueueFieldOverflow{f.Field, bytes, f.Max};
    }
    return std::nullopt;
}

QByteArray EncodeQueueRecord(const QByteArray& label, const TQueueInfo& e)
{
    QByteArray rec(QueueRecordSize, '\0');
    char* p = rec.data();
    // The label bytes come from the caller (Save passes SiteFileBytes of the owning site), so the
    // queue record carries the label exactly as the site file has it.
    PutFieldBytes(p, 0, SiteTextMax, label);
    for (const TQueueLayout& f : kQueueText)
        PutFieldBytes(p, f.Offset, f.Max, FieldBytes(e.*f.Text, e.Stored, f.Field));
    // The status text is given to FieldBytes together with the entry's stored bytes, which is how
    // an Other status goes back out as the file had it.
    PutFieldBytes(p, kQueueStatusAt, kQueueStatusMax, FieldBytes(QueueStatusText(e), e.Stored, qfStatus));
    PutInt64(p, 416, e.Size);
    // A single flag byte; any nonzero value reads back as a folder.
    p[667] = e.IsFolder ? 1 : 0;
    return rec;
}

TQueueFileRec DecodeQueueRecord(const char* p)
{
    TQueueFileRec r;
    // The label is decoded only so that Load can find the store; its bytes are not kept.
    r.Label = GetTextField(p, 0, SiteTextMax);
    std::vector<QByteArray> bytes(qfFieldCount);
    for (const TQueueLayout& f : kQueueText) {
        bytes[f.Field] = GetFieldBytes(p, f.Offset, f.Max);
        r.Entry.*f.Text = DecodeFieldText(bytes[f.Field]);
    }
    bytes[qfStatus] = GetFieldBytes(p, kQueueStatusAt, kQueueStatusMax);
    // Only the exact texts "Ready" and "Aborted" map to those states; any other status text
    // becomes Other.
    r.Entry.Status = QueueStatusOfText(DecodeFieldText(bytes[qfStatus]));
    r.Entry.Size = GetInt64(p, 416);
    r.Entry.IsFolder = p[667] != 0;
    // A status that is neither keeps its bytes: they are its text.
    r.Entry.Stored = keepIfNeeded(std::move(bytes), r.Entry.Status == TQueueStatus::Other);
    return r;
}

// ---- the password item -----------------------------------------------------------------------

namespace {

QString toBase64(const QByteArray& b)
{
    // Base64 carries bytes that are no UTF-8 intact inside the JSON strings.
    return QString::fromLatin1(b.toBase64());
}

QByteArray fromBase64(const QJsonValue& v)
{
    // A missing or non-string value gives empty bytes.
    return QByteArray::fromBase64(v.toString().toLatin1());
}

// The bytes a site's password goes to the server as.
QByteArray passwordBytes(const TFTPInfo& s)
{
    return FieldBytes(s.Password, s.Stored, sfPassword);
}

}  // namespace

QByteArray EncodeSitePasswords(const TClientState& st)
{
    // One object per site, in table order; ApplySitePasswords first tries the entry at a site's
    // own index.
    QJsonArray sites;
    for (int i = 0; i <= st.LastSiteIndex && i < MaxSites; ++i) {
        const TFTPInfo& s = st.FTPSites[i];
        sites.append(QJsonObject{{"label", toBase64(SiteFileBytes(s, sfLabel))},
                                 {"host", toBase64(SiteFileBytes(s, sfHost))},
                                 {"user", toBase64(SiteFileBytes(s, sfUserName))},
                                 {"password", toBase64(passwordBytes(s))}});
    }
    // Version 2 marks base64 fields; DecodeSitePasswords reads any lower version, or a missing
    // one, as plain strings.
    return QJsonDocument(QJsonObject{{"version", 2}, {"sites", sites}}).toJson(QJsonDocument::Compact);
}

std::vector<TStoredPassword> DecodeSitePasswords(const QByteArray& value)
{
    std::vector<TStoredPassword> out;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(value, &err);
    // A value that is not a JSON object yields no entries, so nothing gets filled.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return out;
    const QJsonObject top = doc.object();
    // A missing version reads as 0 and takes the first form.
    const int version = top.value(QStringLiteral("version")).toInt();
    for (const QJsonValue v : top.value(QStringLiteral("sites")).toArray()) {
        const QJsonObject o = v.toObject();
        TStoredPassword e;
        if (version >= 2) {
            e.Label = fromBase64(o.value(QStringLiteral("label")));
            e.Host = fromBase64(o.value(QStringLiteral("host")));
            e.UserName = fromBase64(o.value(QStringLiteral("user")));
            e.Password = fromBase64(o.value(QStringLiteral("password")));
        } else {
            // The first form kept the texts whole; the site file holds them cut.
            e.Label = EncodeFieldText(o.value(QStringLiteral("label")).toString(), SiteTextMax);
            e.Host = EncodeFieldText(o.value(QStringLiteral("host")).toString(), SiteTextMax);
            e.UserName = EncodeFieldText(o.value(QStringLiteral("user")).toString(), SiteTextMax);
            // The first form's password is taken whole as UTF-8 and is not cut.
            e.Password = o.value(QStringLiteral("password")).toString().toUtf8();
        }
        out.push_back(std::move(e));
    }
    return out;
}

int ApplySitePasswords(TClientState& st, const std::vector<TStoredPassword>& entries)
{
    // Sites beyond the table are ignored; with no sites nothing is filled.
    const int last = std::min(st.LastSiteIndex, MaxSites - 1);
    if (last < 0)
        return 0;
    struct TKey {
        QByteArray Label, Host, UserName;
    };
    // Keys are computed once, as the site file's cut bytes, so they compare equal to what
    // EncodeSitePasswords wrote for the same site.
    std::vector<TKey> keys(static_cast<size_t>(last + 1));
    for (int i = 0; i <= last; ++i) {
        const TFTPInfo& s = st.FTPSites[i];
        keys[i] = {SiteFileBytes(s, sfLabel), SiteFileBytes(s, sfHost), SiteFileBytes(s, sfUserName)};
    }
    // An entry matches a site only when the label, host and user-name bytes all agree.
    const auto agrees = [&](int i, const TStoredPassword& e) {
        return keys[i].Label == e.Label && keys[i].Host == e.Host && keys[i].UserName == e.UserName;
    };
    // An empty password fills nothing and does not count. Bytes that are no UTF-8 are kept in the
    // sfPassword slot, so the server receives them unchanged.
    const auto fill = [&](int i, const QByteArray& password) {
        if (password.isEmpty())
            return false;
        TFTPInfo& s = st.FTPSites[i];
        s.Password = DecodeFieldText(password);
        if (!IsUtf8Text(password)) {
            // A new TStoredFields is built, copying the old one if there is one, rather than
            // changing an object that other copies of the record may point to.
            auto stored = std::make_shared<TStoredFields>(s.Stored ? *s.Stored : TStoredFields{});
            // The resize makes room for sfPassword when the old vector was shorter or absent.
            stored->Bytes.resize(sfFieldCount);
            stored->Bytes[sfPassword] = password;
            s.Stored = std::move(stored);
        }
        return true;
    };
    // First pass: each site without a password tries the entry at its own index. Second pass: each
    // site still open takes the first unused entry that matches, so two sites with the same label,
    // host and user get one entry each.
    std::vector<bool> used(entries.size(), false);
    std::vector<bool> open(static_cast<size_t>(last + 1), false);
    int filled = 0;
    for (int i = 0; i <= last; ++i) {
        // A site that already has a password is never overwritten.
        open[i] = st.FTPSites[i].Password.isEmpty();
        if (open[i] && i < static_cast<int>(entries.size()) && agrees(i, entries[i])) {
            // An agreeing entry at the same index is used up even when its password is empty, so
            // the second pass will not hand it to another site.
            used[i] = true;
            open[i] = false;
            filled += fill(i, entries[i].Password) ? 1 : 0;
        }
    }
    for (int i = 0; i <= last; ++i) {
        if (!open[i])
            continue;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (used[k] || !agrees(i, entries[k]))
                continue;
            used[k] = true;
            filled += fill(i, entries[k].Password) ? 1 : 0;
            break;
        }
    }
    return filled;
}

QString SitePasswordsKey(const QString& dataFolder)
{
    // The key carries the data folder's identity, so each data folder has its own item.
    return QStringLiteral("site passwords:") + DataFolderIdentity(dataFolder);
}

// ---- file writing ----------------------------------------------------------------------------

namespace {

// A temporary file next to its target: removed on every way out unless it was renamed.
class TTempFile {
public:
    ~TTempFile()
    {
        // Closes a descriptor that is still open and unlinks the file unless RenameTo succeeded.
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty() && !m_renamed)
            ::unlink(m_path.constData());
    }
    bool Create(const QByteArray& target, int* err)
    {
        // Up to 100 random names are tried; only EEXIST tries again, and any other error stops at
        // once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray suffix = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
            const int slash = target.lastIndexOf('/');
            // The hidden name sits beside the target, so /d/FTPList.dat gives /d/.FTPList.dat.tmp-
            // followed by hex, in the same folder so the rename stays on one file system.
            const QByteArray path = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".tmp-" + suffix;
            // 0666 through the umask, as any new file of the user's.
            m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_path = path;
                return true;
            }
            if (errno != EEXIST) {
                *err = errno;
                return false;
            }
        }
        *err = EEXIST;
        return false;
    }
    int Fd() const { return m_fd; }
    bool Close(int* err)
    {
        // The descriptor is forgotten before close, so the destructor never closes it a second
        // time, even when close fails.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            *err = errno;
            return false;
        }
        return true;
    }
    bool RenameTo(const QByteArray& target, int* err)
    {
        // rename replaces the target in one step, so a reader sees either the old file or the new
        // one.
        if (::rename(m_path.constData(), target.constData()) != 0) {
            *err = errno;
            return false;
        }
        // Only a successful rename spares the file from the destructor's unlink.
        m_renamed = true;
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_path;
    bool m_renamed = false;
};

bool writeAll(int fd, const char* p, qsizetype n, int* err)
{
    // Loops over short writes and retries on EINTR; any other error stops the loop and reports
    // errno.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, static_cast<size_t>(n));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    // A data file that is a link (into a synced folder, say) is saved into the file it names:
    // renamed over, the link itself would become a plain file and the linked one stop changing.
    const QFileInfo info(path);
    // A dangling link has no canonical path, so the link's own name becomes the target.
    const QString linked = info.isSymLink() ? info.canonicalFilePath() : QString();
    const QByteArray target = QFile::encodeName(linked.isEmpty() ? path : linked);
    int err = 0;
    // Each failure builds its message from the step's name and that step's errno; the temporary
    // file is removed by tmp's destructor on the way out.
    const auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("Could not save \"%1\" (%2): %3.").arg(path, QLatin1String(what), errnoText(err));
        return false;
    };
    TTempFile tmp;
    if (!tmp.Create(target, &err))
        return fail("create");
    // A file replaced keeps the permissions the user gave it.
    struct stat old {};
    // Only a regular target lends its mode; a new file keeps 0666 filtered through the umask.
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(tmp.Fd(), old.st_mode & 07777);
    if (!writeAll(tmp.Fd(), data.constData(), data.size(), &err))
        return fail("write");
    // The data is flushed before the rename, so the renamed file holds its contents after a crash.
    if (::fsync(tmp.Fd()) != 0) {
        err = errno;
        return fail("flush");
    }
    if (!tmp.Close(&err))
        return fail("close");
    if (!tmp.RenameTo(target, &err))
        return fail("replace");
    // Make the rename itself durable; the new file is complete either way.
    const int slash = target.lastIndexOf('/');
    // The target's folder is "/" for a file at the root and "." for a bare name.
    const QByteArray dir = slash > 0 ? target.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened skips the folder sync, and the save still counts as done.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool IsDataTemporaryFileName(const QString& name)
{
    // The pattern of TTempFile::Create: "." + the data file's name + ".tmp-" + a hex number.
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(FTPList\\.dat|FtpStstus\\.dat|FTPQueueStore\\.dat)\\.tmp-[0-9a-f]{1,16}$"));
    return pattern.match(name).hasMatch();
}

int RemoveLeftoverTemporaryFiles(const QString& dataFolder)
{
    // RemoveFolderEntries gets the name test and a remover that works relative to the folder's
    // descriptor, and the count of entries removed is returned.
    return RemoveFolderEntries(dataFolder, IsDataTemporaryFileName, [](int dfd, const char* name) {
        // Never a folder of that name; a link goes, not what it points to.
        struct stat sb {};
        // AT_SYMLINK_NOFOLLOW examines a link itself, so a link that points to a folder is still
        // removed.
        if (::fstatat(dfd, name, &sb, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(sb.st_mode))
            return false;
        return ::unlinkat(dfd, name, 0) == 0;
    });
}

// ---- the load and the save -------------------------------------------------------------------

namespace {

// One data file open for reading. Only a regular file is read: a FIFO or a device in its place
// would block the start or never end, so it is refused before it is opened for reading, and the
// open itself cannot block.
class TDataFileReader {
public:
    // Missing means no entry at all, or a path component that is no folder; Refused covers every
    // other failure and sets the error.
    enum TOpen { Opened, Missing, Refused };

    TDataFileReader() = default;
    TDataFileReader(const TDataFileReader&) = delete;
    TDataFileReader& operator=(const TDataFileReader&) = delete;
    ~TDataFileReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    TOpen Open(const QString& path, QString* error)
    {
        m_path = path;
        const QByteArray name = QFile::encodeName(path);
        struct stat sb {};
        // lstat separates a missing name from a dangling link: a link whose target is gone passes
        // lstat but fails stat, so it is Refused, not Missing.
        if (::lstat(name.constData(), &sb) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Missing : refuse(errno, error);
        if (::stat(name.constData(), &sb) != 0)
            return refuse(errno, error);
        if (!S_ISREG(sb.st_mode))
            return notRegular(error);
        // O_NOCTTY keeps a terminal, should one take the name's place, from becoming the
        // controlling terminal.
        m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return refuse(errno, error);
        // The name may have been given to something else between the two looks.
        if (::fstat(m_fd, &sb) != 0)
            return refuse(errno, error);
        if (!S_ISREG(sb.st_mode))
            return notRegular(error);
        return Opened;
    }

    // Appends up to n bytes to out; fewer only at the end of the file.
    bool Read(qint64 n, QByteArray& out, QString* error)
    {
        // out grows by n first and is trimmed back to the bytes that actually came, so it never
        // ends in unread filler.
        const qsizetype start = out.size();
        out.resize(start + n);
        qint64 got = 0;
        while (got < n) {
            const ssize_t r = ::read(m_fd, out.data() + start + got, static_cast<size_t>(n - got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                const int err = errno;
                // On an error the bytes already read stay in out.
                out.resize(start + got);
                refuse(err, error);
                return false;
            }
            // Zero means the end of the file: a short file gives fewer bytes and the read still
            // succeeds.
            if (r == 0)
                break;
            got += r;
        }
        out.resize(start + got);
        return true;
    }

private:
    TOpen refuse(int err, QString* error) const
    {
        *error = QStringLiteral("Could not read \"%1\": %2.").arg(m_path, errnoText(err));
        return Refused;
    }
    TOpen notRegular(QString* error) const
    {
        *error = QStringLiteral("Could not read \"%1\": it is not a regular file.").arg(m_path);
        return Refused;
    }

    QString m_path;
    int m_fd = -1;
};

// Indexed like m_unread: 0 is the site file, 1 the settings, 2 the queues.
const char* const kFileNames[3] = {SiteFileName, StatusFileName, QueueFileName};

bool fileEntryExists(const QString& path)
{
    struct stat sb {};
    // lstat counts a dangling link as present.
    return ::lstat(QFile::encodeName(path).constData(), &sb) == 0;
}

}  // namespace

TDataFiles::TDataFiles(TClientState& st, ICredentialStore& store, ILiveQueueStore& liveQueue)
    : m_st(st), m_store(store), m_liveQueue(liveQueue)
{
}

QStringList TDataFiles::UnreadFiles() const
{
    QStringList names;
    for (int i = 0; i < 3; ++i)
        if (m_unread[i])
            names << QLatin1String(kFileNames[i]);
    return names;
}

TDataFilesResult TDataFiles::Load(const QString& dataFolder, ISiteListView* siteList, bool probeCredentials)
{
    TDataFilesResult r;
    const auto failed = [&r](const QString& e) {
        r.Ok = false;
        r.Error = e;
        return r;
    };
    TClientState& st = m_st;

    // Temporary files left by an interrupted save are removed first, before any data file is
    // looked at.
    RemoveLeftoverTemporaryFiles(dataFolder);
    // Every file that is there counts as not read until it has been.
    for (int i = 0; i < 3; ++i)
        m_unread[i] = fileEntryExists(fileInFolder(dataFolder, kFileNames[i]));

    const auto unavailable = [&r](const QString& why) {
        r.CredentialsUnavailable = true;
        r.CredentialError = why;
    };
    // Records whether the credential store was already read, so the probe does not ask a second
    // time.
    bool asked = false;

    // 1. The site list.
    {
        TDataFileReader file;
        QString error;
        const TDataFileReader::TOpen open = file.Open(fileInFolder(dataFolder, SiteFileName), &error);
        if (open == TDataFileReader::Refused)
            return failed(error);
        if (open == TDataFileReader::Opened) {
            QByteArray bytes;
            // At most MaxSites records are read; bytes beyond them are never read.
            if (!file.Read(qint64(MaxSites) * SiteRecordSize, bytes, &error))
                return failed(error);
            if (siteList)
                siteList->ClearRows();
            // A trailing partial record is ignored, so 2.5 records' worth of bytes gives 2 sites.
            const int n = std::min<int>(bytes.size() / SiteRecordSize, MaxSites);
            bool needItem = false;
            for (int i = 0; i < n; ++i) {
                TFTPInfo site = DecodeSiteRecord(bytes.constData() + qsizetype(i) * SiteRecordSize);
                // Each loaded site receives a fresh identity from the state's counter.
                site.SiteId = st.NextSiteId++;
                // The store is asked only when the password field of at least one site was empty.
                needItem = needItem || site.Password.isEmpty();
                st.FTPSites[i] = site;
                if (siteList)
                    siteList->AppendRow(site.Label);
                // Each store starts empty and named after its site; step 3 fills it from the queue
                // file.
                st.QueueStores[i].Name = site.Label;
                st.QueueStores[i].Count = 0;
            }
            st.LastSiteIndex = n - 1;
            if (n > 0 && needItem) {
                asked = true;
                QByteArray value;
                QString why;
                // NotFound counts as read, since there is nothing to take over. Unavailable leaves
                // m_itemUnread set, so SavePasswords reads the item again before it writes over
                // it.
                switch (m_store.Read(SitePasswordsKey(dataFolder), value, &why)) {
                case TCredentialStatus::Ok:
                    m_itemUnread = false;
                    ApplySitePasswords(st, DecodeSitePasswords(value));
                    break;
                case TCredentialStatus::NotFound:
                    m_itemUnread = false;
                    break;
                case TCredentialStatus::Unavailable:
                    m_itemUnread = true;
                    unavailable(why);
                    break;
                }
            }
            // Cleared even when the store was unavailable, because the site file itself has been
            // read.
            m_unread[0] = false;
        }
    }
    // The probe only reports a store that cannot be reached; the value it reads is not applied.
    if (probeCredentials && !asked) {
        QByteArray value;
        QString why;
        if (m_store.Read(SitePasswordsKey(dataFolder), value, &why) == TCredentialStatus::Unavailable)
            unavailable(why);
    }

    // 2. The settings.
    {
        const QString statusPath = fileInFolder(dataFolder, StatusFileName);
        TDataFileReader file;
        QString error;
        const TDataFileReader::TOpen open = file.Open(statusPath, &error);
        if (open == TDataFileReader::Refused)
            return failed(error);
        if (open == TDataFileReader::Opened) {
            QByteArray bytes;
            if (!file.Read(StatusRecordSize, bytes, &error))
                return failed(error);
            // A settings file shorter than its record fails the whole load rather than have a
            // partial record decoded.
            if (bytes.size() < StatusRecordSize)
                return failed(
                    QStringLiteral("Could not read \"%1\": the file is shorter than its record (%2 of %3 bytes).")
                        .arg(statusPath)
                        .arg(bytes.size())
                        .arg(StatusRecordSize));
            const TStatusFileRec rec = DecodeStatusRecord(bytes.constData());
            // Kept so that a save writes unchanged texts back with the bytes they were read with.
            m_statusStored = rec.Stored;
            // The local folder is taken only when it is an absolute path to an existing folder;
            // otherwise r.LocalFolder stays empty.
            if (!rec.LocalFolder.isEmpty() && QDir::isAbsolutePath(rec.LocalFolder) && QFileInfo(rec.LocalFolder).isDir())
                r.LocalFolder = rec.LocalFolder;
            // There is no break: the last site carrying that label becomes current, which is the
            // same site whose store receives the queue records.
            for (int i = 0; i <= st.LastSiteIndex && i < MaxSites; ++i)
                if (st.FTPSites[i].Label == rec.SiteLabel)
                    st.SelectedSite = i;
            TFTPStatus s = rec.Status;
            // Out-of-range buffer sizes, 0 included, fall back to the defaults.
            if (s.RecvBufSize < 1 || s.RecvBufSize > 32768)
                s.RecvBufSize = DefaultRecvBufSize;
            if (s.SendBufSize < 1 || s.SendBufSize > 32768)
                s.SendBufSize = DefaultSendBufSize;
            st.FTPStatus = s;
            r.SettingsLoaded = true;
            m_unread[1] = false;
        }
    }

    // 3. The stored queues: each record goes to one store, that of the last site carrying its
    // label (the one the live queue is loaded from). Given to every such store, a label that two
    // sites share would come back doubled at every start. No save writes more records than
    // every store can hold, so nothing past that is read.
    {
        const QString queuePath = fileInFolder(dataFolder, QueueFileName);
        TDataFileReader file;
        QString error;
        const TDataFileReader::TOpen open = file.Open(queuePath, &error);
        if (open == TDataFileReader::Refused)
            return failed(error);
        if (open == TDataFileReader::Opened) {
            QHash<QString, int> storeByName;
            // Later sites overwrite earlier ones in the hash, so a shared label maps to its last
            // site.
            for (int d = 0; d <= st.LastSiteIndex && d < MaxSites; ++d)
                storeByName[st.QueueStores[d].Name] = d;
            // Reads 1024 records at a time, so the memory held stays at one chunk plus a fragment.
            constexpr qint64 kChunk = qint64(QueueRecordSize) * 1024;
            // The most records all the stores can hold together: 201 × 1001.
            qint64 recordsLeft = qint64(MaxSites) * MaxStoreItems;
            QByteArray pending;
            while (recordsLeft > 0) {
                const qsizetype before = pending.size();
                if (!file.Read(std::min(kChunk, recordsLeft * QueueRecordSize), pending, &error))
                    return failed(error);
                // A read that adds no bytes means the end of the file.
                if (pending.size() == before)
                    break;  // what is left in pending is a trailing fragment
                qsizetype pos = 0;
                for (; pending.size() - pos >= QueueRecordSize && recordsLeft > 0; pos += QueueRecordSize) {
                    --recordsLeft;
                    const TQueueFileRec rec = DecodeQueueRecord(pending.constData() + pos);
                    const auto it = storeByName.constFind(rec.Label);
                    // A record whose label no site has is dropped.
                    if (it == storeByName.constEnd())
                        continue;
                    TQueueStore& store = st.QueueStores[*it];
                    // Records beyond a full store are dropped.
                    if (store.Count < MaxStoreItems)
                        store.Items[store.Count++] = rec.Entry;
                }
                // A partial record at the end of the chunk is carried over into the next read.
                pending.remove(0, pos);
            }
            m_unread[2] = false;
        }
    }

    // 4. The live queue starts as the current site's stored queue.
    if (st.LastSiteIndex >= 0) {
        // An index out of range, for example with no settings file read, falls back to site 0.
        if (st.SelectedSite < 0 || st.SelectedSite > st.LastSiteIndex)
            st.SelectedSite = 0;
        m_liveQueue.LoadFromStore(st.FTPSites[st.SelectedSite].Label);
    }
    // The summary is filled even when there are no sites.
    r.QueueSummary = m_liveQueue.SettledSummaryText();
    return r;
}

bool TDataFiles::SavePasswords(const QString& dataFolder, TDataFilesResult& r)
{
    TClientState& st = m_st;
    const QString key = SitePasswordsKey(dataFolder);
    QString why;
    if (m_itemUnread) {
        // The item could not be read when the files were loaded, so the sites lack the passwords
        // it holds; take them over now rather than overwrite them with empty ones.
        QByteArray value;
        const TCredentialStatus s = m_store.Read(key, value, &why);
        // The store still cannot be reached, so nothing is written: the item keeps what it holds,
        // and Save writes the password fields back from the site file.
        if (s == TCredentialStatus::Unavailable) {
            r.CredentialsUnavailable = true;
            r.CredentialError = why;
            return false;
        }
        if (s == TCredentialStatus::Ok)
            ApplySitePasswords(st, DecodeSitePasswords(value));
        // From here on the sites hold whatever the item could give, so the write below cannot lose
        // a password that was only stored there.
        m_itemUnread = false;
    }
    bool any = false;
    for (int i = 0; i <= st.LastSiteIndex && i < MaxSites; ++i)
        any = any || !st.FTPSites[i].Password.isEmpty();
    if (!any) {
        // Nothing to protect; an unreachable store is not worth a word here.
        m_store.Remove(key, &why);
        return true;
    }
    // The whole item is rewritten with every site's label, host, user name and password.
    if (m_store.Write(key, EncodeSitePasswords(st), &why) != TCredentialStatus::Ok) {
        r.CredentialsUnavailable = true;
        r.CredentialError = why;
        return false;
    }
    return true;
}

TDataFilesResult TDataFiles::Save(const QString& dataFolder, const QString& localFolder, bool replaceUnread)
{
    TDataFilesResult r;
    TClientState& st = m_st;
    const int last = std::min(st.LastSiteIndex, MaxSites - 1);
    const auto write = [&](int file, const QByteArray& data) {
        // A file that existed but could not be read is left as it is unless replaceUnread is set.
        if (m_unread[file] && !replaceUnread)
            return true;  // kept as it is
        // The failure's message goes into r.Error and r.Ok goes false.
        if (!WriteFileAtomically(fileInFolder(dataFolder, kFileNames[file]), data, &r.Error)) {
            r.Ok = false;
            return false;
        }
        m_unread[file] = false;
        return true;
    };

    // 1. The passwords into the store, then the site list: a password field is emptied only
    // once the store holds the password. The item belongs to the site file: while that is kept
    // as it is, so is the item.
    if (!m_unread[0] || replaceUnread) {
        // When the store took the passwords, each site's password field is written empty;
        // otherwise the field bytes read from the file go back unchanged, never the in-memory
        // password.
        const bool stored = SavePasswords(dataFolder, r);
        QByteArray sites;
        sites.reserve(qsizetype(last + 1) * SiteRecordSize);
        for (int i = 0; i <= last; ++i) {
            const TFTPInfo& s = st.FTPSites[i];
            sites += EncodeSiteRecord(s, stored ? QByteArray() : StoredFieldBytes(s.Stored, sfPasswordField));
        }
        // A failure to write the site file stops the save, so the settings and queues are not
        // written.
        if (!write(0, sites))
            return r;
    }

    // 2. The settings: the current site's label as the site file has it, the rest as they were
    // read while their text is the same.
    TStatusFileRec status;
    // Starts from the bytes that were read, so unchanged sound paths and the folder keep their
    // original bytes; the label slot is cleared and then refilled from the current site.
    std::vector<QByteArray> statusBytes = m_statusStored ? m_statusStored->Bytes : std::vector<QByteArray>();
    statusBytes.resize(stfFieldCount);
    statusBytes[stfSiteLabel].clear();
    // With no valid current site the label is written empty.
    if (last >= 0 && st.SelectedSite >= 0 && st.SelectedSite <= last) {
        const TFTPInfo& current = st.FTPSites[st.SelectedSite];
        status.SiteLabel = current.Label;
        statusBytes[stfSiteLabel] = SiteFileBytes(current, sfLabel);
    }
    // Cut, the folder would be another one, or none, at the next start: one that does not fit
    // whole is not kept, and the start opens the home folder (the pane said so when it went
    // there).
    const bool folderFits = FieldBytes(localFolder, m_statusStored, stfLocalFolder).size() <= LocalFolderMax;
    status.LocalFolder = folderFits ? localFolder : QString();
    status.Status = st.FTPStatus;
    status.Stored = std::make_shared<TStoredFields>(TStoredFields{std::move(statusBytes)});
    if (!write(1, EncodeStatusRecord(status)))
        return r;

    // 3. and 4. The live queue into its owner's store, then every store that still belongs to
    // its site, each once. Two sites that share a label write a store each; the next start
    // reads both into the last one's store, so their entries meet, never double.
    m_liveQueue.SaveToStore();
    if (m_unread[2] && !replaceUnread)
        return r;
    // The entries are counted so the buffer is reserved in one allocation; each count is clamped
    // to the store's range first.
    qsizetype entries = 0;
    for (int d = 0; d <= last; ++d)
        entries += std::clamp(st.QueueStores[d].Count, 0, MaxStoreItems);
    QByteArray queue;
    queue.reserve(entries * QueueRecordSize);  // up to 135 MB with every store full
    for (int d = 0; d <= last; ++d) {
        const TQueueStore& store = st.QueueStores[d];
        // A store whose name no longer matches its site's label is skipped, because its entries
        // belong to no site.
        if (store.Name != st.FTPSites[d].Label)
            continue;
        // The label goes out as the site file has it, cut the same way, so the next Load finds the
        // store under the same decoded label.
        const QByteArray label = SiteFileBytes(st.FTPSites[d], sfLabel);
        const int count = std::clamp(store.Count, 0, MaxStoreItems);
        for (int i = 0; i < count; ++i)
            queue += EncodeQueueRecord(label, store.Items[i]);
    }
    // The outcome of this last write shows only in r.
    write(2, queue);
    return r;
}
