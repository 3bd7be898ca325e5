#include "model/DataFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- field codecs ----------------------------------------------------------------------------

namespace {

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; its five unassigned bytes map to the
// C1 controls of the same value, as Windows itself does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decodeCp1252(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        s.append(QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b)));
    }
    return s;
}

QString errnoText(int err)
{
    return QString::fromStdString(std::system_category().message(err));
}

QString fileInFolder(const QString& dataFolder, const char* name)
{
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(name);
}

}  // namespace

QString DecodeFieldText(const QByteArray& bytes)
{
    // Stateless: the field is the whole text, so a sequence cut off at its end is an error (the
    // field is legacy bytes), not the start of a character that never comes.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return decodeCp1252(bytes);
}

QByteArray EncodeFieldText(const QString& text, int maxBytes)
{
    QByteArray u = text.toUtf8();
    if (u.size() <= maxBytes)
        return u;
    int cut = maxBytes;
    // u[cut] is the first byte left out; when it continues a character, that character goes too.
    while (cut > 0 && (static_cast<unsigned char>(u[cut]) & 0xC0) == 0x80)
        --cut;
    u.truncate(cut);
    return u;
}

QString GetTextField(const char* rec, int offset, int max)
{
    const int len = std::min<int>(static_cast<unsigned char>(rec[offset]), max);
    return DecodeFieldText(QByteArray(rec + offset + 1, len));
}

void PutTextField(char* rec, int offset, int max, const QString& text)
{
    const QByteArray b = EncodeFieldText(text, max);
    rec[offset] = static_cast<char>(b.size());
    std::memset(rec + offset + 1, 0, max);
    std::memcpy(rec + offset + 1, b.constData(), b.size());
}

int32_t GetInt32(const char* rec, int offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(rec[offset + i]);
    return static_cast<int32_t>(v);
}

void PutInt32(char* rec, int offset, int32_t v)
{
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i, u >>= 8)
        rec[offset + i] = static_cast<char>(u & 0xFF);
}

int64_t GetInt64(const char* rec, int offset)
{
    uint64_t v = 0;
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

QByteArray EncodeSiteRecord(const TFTPInfo& site)
{
    QByteArray rec(SiteRecordSize, '\0');
    char* p = rec.data();
    PutTextField(p, 0, 100, site.Label);
    PutTextField(p, 101, 100, site.Host);
    PutTextField(p, 202, 100, site.UserName);
    PutTextField(p, 303, 100, QString());  // the password lives in the credential store
    PutInt32(p, 404, site.Port);
    PutTextField(p, 408, 100, site.HomeDirectory);
    PutTextField(p, 509, 100, site.LoginType);
    PutTextField(p, 610, 100, site.TransferMode);
    PutInt32(p, 712, site.Retries);
    PutInt32(p, 716, site.Delay);
    return rec;
}

TFTPInfo DecodeSiteRecord(const char* p)
{
    TFTPInfo site;
    site.Label = GetTextField(p, 0, 100);
    site.Host = GetTextField(p, 101, 100);
    site.UserName = GetTextField(p, 202, 100);
    site.Password = GetTextField(p, 303, 100);
    site.Port = GetInt32(p, 404);
    site.HomeDirectory = GetTextField(p, 408, 100);
    site.LoginType = GetTextField(p, 509, 100);
    site.TransferMode = GetTextField(p, 610, 100);
    site.Retries = GetInt32(p, 712);
    site.Delay = GetInt32(p, 716);
    return site;
}

QByteArray EncodeStatusRecord(const TStatusFileRec& r)
{
    QByteArray rec(StatusRecordSize, '\0');
    char* p = rec.data();
    const TFTPStatus& s = r.Status;
    PutTextField(p, 0, 100, r.SiteLabel);
    PutTextField(p, 101, 150, r.LocalFolder);
    PutInt32(p, 252, s.RecvBufSize);
    PutInt32(p, 256, s.SendBufSize);
    PutTextField(p, 260, 150, s.SoundConnected);
    PutTextField(p, 411, 150, s.SoundDisconnected);
    PutTextField(p, 562, 150, s.SoundTransferBegin);
    PutTextField(p, 713, 150, s.SoundTransferSuccess);
    PutTextField(p, 864, 150, s.SoundTransferInterrupted);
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
    r.SiteLabel = GetTextField(p, 0, 100);
    r.LocalFolder = GetTextField(p, 101, 150);
    s.RecvBufSize = GetInt32(p, 252);
    s.SendBufSize = GetInt32(p, 256);
    s.SoundConnected = GetTextField(p, 260, 150);
    s.SoundDisconnected = GetTextField(p, 411, 150);
    s.SoundTransferBegin = GetTextField(p, 562, 150);
    s.SoundTransferSuccess = GetTextField(p, 713, 150);
    s.SoundTransferInterrupted = GetTextField(p, 864, 150);
    s.PlayConnected = static_cast<uint8_t>(p[1015]);
    s.PlayDisconnected = static_cast<uint8_t>(p[1016]);
    s.PlayTransferBegin = static_cast<uint8_t>(p[1017]);
    s.PlayTransferSuccess = static_cast<uint8_t>(p[1018]);
    s.PlayTransferInterrupted = static_cast<uint8_t>(p[1019]);
    s.MinimizeToTray = static_cast<uint8_t>(p[1020]);
    return r;
}

QByteArray EncodeQueueRecord(const QString& label, const TQueueInfo& e)
{
    QByteArray rec(QueueRecordSize, '\0');
    char* p = rec.data();
    PutTextField(p, 0, 100, label);
    PutTextField(p, 108, 100, e.FileName);
    PutTextField(p, 209, 200, e.LocalPath);
    PutInt64(p, 416, e.Size);
    PutTextField(p, 424, 20, e.Process);
    PutTextField(p, 445, 200, e.RemotePath);
    PutTextField(p, 646, 20, e.Status);
    p[667] = e.IsFolder ? 1 : 0;
    return rec;
}

TQueueFileRec DecodeQueueRecord(const char* p)
{
    TQueueFileRec r;
    r.Label = GetTextField(p, 0, 100);
    r.Entry.FileName = GetTextField(p, 108, 100);
    r.Entry.LocalPath = GetTextField(p, 209, 200);
    r.Entry.Size = GetInt64(p, 416);
    r.Entry.Process = GetTextField(p, 424, 20);
    r.Entry.RemotePath = GetTextField(p, 445, 200);
    r.Entry.Status = GetTextField(p, 646, 20);
    r.Entry.IsFolder = p[667] != 0;
    return r;
}

// ---- the password item -----------------------------------------------------------------------

QByteArray EncodeSitePasswords(const TClientState& st)
{
    QJsonArray sites;
    for (int i = 0; i <= st.LastSiteIndex && i < MaxSites; ++i) {
        const TFTPInfo& s = st.FTPSites[i];
        sites.append(QJsonObject{{"label", s.Label}, {"host", s.Host}, {"user", s.UserName}, {"password", s.Password}});
    }
    return QJsonDocument(QJsonObject{{"version", 1}, {"sites", sites}}).toJson(QJsonDocument::Compact);
}

std::vector<TStoredPassword> DecodeSitePasswords(const QByteArray& value)
{
    std::vector<TStoredPassword> out;
    const QJsonDocument doc = QJsonDocument::fromJson(value);
    if (!doc.isObject())
        return out;
    const QJsonArray sites = doc.object().value("sites").toArray();
    for (const QJsonValue& v : sites) {
        const QJsonObject o = v.toObject();
        out.push_back({o.value("label").toString(), o.value("host").toString(), o.value("user").toString(),
                       o.value("password").toString()});
    }
    return out;
}

int ApplySitePasswords(TClientState& st, const std::vector<TStoredPassword>& entries)
{
    // Entries stand in the order of the site file they were saved with; when that file was not
    // the one read (a save that failed half-way), position alone could hand a password to another
    // host, so label, host and user must agree as well.
    const auto agrees = [](const TFTPInfo& s, const TStoredPassword& e) {
        return s.Label == e.Label && s.Host == e.Host && s.UserName == e.UserName;
    };
    std::vector<bool> used(entries.size(), false);
    int filled = 0;
    const int last = std::min(st.LastSiteIndex, MaxSites - 1);
    std::vector<bool> open(static_cast<size_t>(std::max(last + 1, 0)), false);
    for (int i = 0; i <= last; ++i) {
        const TFTPInfo& s = st.FTPSites[i];
        open[i] = s.Password.isEmpty();
        if (i < static_cast<int>(entries.size()) && agrees(s, entries[i]) && open[i]) {
            used[i] = true;
            open[i] = false;
            if (!entries[i].Password.isEmpty()) {
                st.FTPSites[i].Password = entries[i].Password;
                ++filled;
            }
        }
    }
    for (int i = 0; i <= last; ++i) {
        if (!open[i])
            continue;
        for (size_t k = 0; k < entries.size(); ++k) {
            if (used[k] || !agrees(st.FTPSites[i], entries[k]))
                continue;
            used[k] = true;
            if (!entries[k].Password.isEmpty()) {
                st.FTPSites[i].Password = entries[k].Password;
                ++filled;
            }
            break;
        }
    }
    return filled;
}

QString SitePasswordsKey(const QString& dataFolder)
{
    const QFileInfo fi(dataFolder);
    QString folder = fi.canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(fi.absoluteFilePath());
    return QStringLiteral("site passwords:") + folder;
}

// ---- file writing ----------------------------------------------------------------------------

namespace {

// A temporary file next to its target: removed on every way out unless it was renamed.
class TTempFile {
public:
    ~TTempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty() && !m_renamed)
            ::unlink(m_path.constData());
    }
    bool Create(const QByteArray& target, int* err)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray suffix = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
            const int slash = target.lastIndexOf('/');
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
        if (::rename(m_path.constData(), target.constData()) != 0) {
            *err = errno;
            return false;
        }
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
    const QByteArray target = QFile::encodeName(path);
    int err = 0;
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
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(tmp.Fd(), old.st_mode & 07777);
    if (!writeAll(tmp.Fd(), data.constData(), data.size(), &err))
        return fail("write");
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
    const QByteArray dir = slash > 0 ? target.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// ---- the load and the save -------------------------------------------------------------------

namespace {

// Reads at most maxBytes of an existing file. false with the reason when it cannot be opened or
// read.
bool readFile(const QString& path, qint64 maxBytes, QByteArray& out, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Could not read \"%1\": %2.").arg(path, f.errorString());
        return false;
    }
    out.clear();
    while (out.size() < maxBytes) {
        const QByteArray chunk = f.read(std::min<qint64>(maxBytes - out.size(), 1 << 20));
        if (chunk.isEmpty()) {
            if (f.error() != QFileDevice::NoError) {
                *error = QStringLiteral("Could not read \"%1\": %2.").arg(path, f.errorString());
                return false;
            }
            break;
        }
        out += chunk;
    }
    return true;
}

const QString kUnreachable = QStringLiteral(
    "The credential store (Secret Service) cannot be reached, so site passwords can neither be "
    "read from it nor saved in it. Passwords you enter are kept only until the program closes; "
    "they are never written to the data files.");

}  // namespace

TDataFiles::TDataFiles(TClientState& st, ICredentialStore& store) : m_st(st), m_store(store)
{
}

void TDataFiles::NoticeUnreachable(TDataFilesResult& r, const QString& why)
{
    if (m_noticeGiven)
        return;
    m_noticeGiven = true;
    r.CredentialNotice = why.isEmpty() ? kUnreachable : kUnreachable + QStringLiteral("\n\n") + why;
}

TDataFilesResult TDataFiles::Load(const QString& dataFolder, ISiteListView* siteList, IQueueView* queueView)
{
    TDataFilesResult r;
    const auto failed = [&r](const QString& e) {
        r.Ok = false;
        r.Error = e;
        return r;
    };
    TClientState& st = m_st;

    // 1. The site list.
    const QString sitePath = fileInFolder(dataFolder, SiteFileName);
    if (QFileInfo::exists(sitePath)) {
        QByteArray bytes;
        if (!readFile(sitePath, qint64(MaxSites) * SiteRecordSize, bytes, &r.Error))
            return failed(r.Error);
        if (siteList)
            siteList->ClearRows();
        const int n = std::min<int>(bytes.size() / SiteRecordSize, MaxSites);
        bool needItem = false;
        for (int i = 0; i < n; ++i) {
            TFTPInfo site = DecodeSiteRecord(bytes.constData() + qsizetype(i) * SiteRecordSize);
            site.SiteId = st.NextSiteId++;
            needItem = needItem || site.Password.isEmpty();
            st.FTPSites[i] = site;
            if (siteList)
                siteList->AppendRow(site.Label);
            st.QueueStores[i].Name = site.Label;
            st.QueueStores[i].Count = 0;
        }
        st.LastSiteIndex = n - 1;
        if (n > 0 && needItem) {
            QByteArray value;
            QString why;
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
                NoticeUnreachable(r, why);
                break;
            }
        }
    }

    // 2. The settings.
    const QString statusPath = fileInFolder(dataFolder, StatusFileName);
    if (QFileInfo::exists(statusPath)) {
        QByteArray bytes;
        if (!readFile(statusPath, StatusRecordSize, bytes, &r.Error))
            return failed(r.Error);
        if (bytes.size() < StatusRecordSize)
            return failed(QStringLiteral("Could not read \"%1\": the file is shorter than its record (%2 of %3 bytes).")
                              .arg(statusPath)
                              .arg(bytes.size())
                              .arg(StatusRecordSize));
        const TStatusFileRec rec = DecodeStatusRecord(bytes.constData());
        if (!rec.LocalFolder.isEmpty() && QDir::isAbsolutePath(rec.LocalFolder) && QFileInfo(rec.LocalFolder).isDir())
            r.LocalFolder = rec.LocalFolder;
        for (int i = 0; i <= st.LastSiteIndex && i < MaxSites; ++i)
            if (st.FTPSites[i].Label == rec.SiteLabel)
                st.SelectedSite = i;
        TFTPStatus s = rec.Status;
        if (s.RecvBufSize < 1 || s.RecvBufSize > 32768)
            s.RecvBufSize = DefaultRecvBufSize;
        if (s.SendBufSize < 1 || s.SendBufSize > 32768)
            s.SendBufSize = DefaultSendBufSize;
        st.FTPStatus = s;
        r.SettingsLoaded = true;
    }

    // 3. The stored queues: each record goes to every store carrying its label.
    const QString queuePath = fileInFolder(dataFolder, QueueFileName);
    if (QFileInfo::exists(queuePath)) {
        QHash<QString, QList<int>> storesByName;
        for (int d = 0; d <= st.LastSiteIndex && d < MaxSites; ++d)
            storesByName[st.QueueStores[d].Name].append(d);
        QFile f(queuePath);
        if (!f.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("Could not read \"%1\": %2.").arg(queuePath, f.errorString()));
        constexpr qint64 kChunk = qint64(QueueRecordSize) * 1024;
        QByteArray pending;
        for (;;) {
            const QByteArray chunk = f.read(kChunk);
            if (chunk.isEmpty()) {
                if (f.error() != QFileDevice::NoError)
                    return failed(QStringLiteral("Could not read \"%1\": %2.").arg(queuePath, f.errorString()));
                break;  // what is left in pending is a trailing fragment
            }
            pending += chunk;
            qsizetype pos = 0;
            for (; pending.size() - pos >= QueueRecordSize; pos += QueueRecordSize) {
                const TQueueFileRec rec = DecodeQueueRecord(pending.constData() + pos);
                const auto it = storesByName.constFind(rec.Label);
                if (it == storesByName.constEnd())
                    continue;
                for (const int d : *it) {
                    TQueueStore& store = st.QueueStores[d];
                    if (store.Count >= MaxStoreItems)
                        continue;
                    store.Items[store.Count++] = rec.Entry;
                }
            }
            pending.remove(0, pos);
        }
    }

    // 4. The live queue starts as the current site's stored queue.
    if (st.LastSiteIndex >= 0) {
        if (st.SelectedSite < 0 || st.SelectedSite > st.LastSiteIndex)
            st.SelectedSite = 0;
        LoadStoreIntoLiveQueue(st, st.FTPSites[st.SelectedSite].Label, queueView);
    }
    if (st.QueueTotalSize < 0)
        st.QueueTotalSize = 0;
    r.QueueSummary = QueueSummaryText(st.QueueTotalSize, st.QueueCount);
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
        if (s == TCredentialStatus::Unavailable) {
            NoticeUnreachable(r, why);
            return false;
        }
        if (s == TCredentialStatus::Ok)
            ApplySitePasswords(st, DecodeSitePasswords(value));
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
    if (m_store.Write(key, EncodeSitePasswords(st), &why) != TCredentialStatus::Ok) {
        NoticeUnreachable(r, why);
        return false;
    }
    return true;
}

TDataFilesResult TDataFiles::Save(const QString& dataFolder, const QString& localFolder)
{
    TDataFilesResult r;
    TClientState& st = m_st;
    const int last = std::min(st.LastSiteIndex, MaxSites - 1);

    // 1. The site list, then the passwords that go with it.
    QByteArray sites;
    sites.reserve(qsizetype(last + 1) * SiteRecordSize);
    for (int i = 0; i <= last; ++i)
        sites += EncodeSiteRecord(st.FTPSites[i]);
    if (!WriteFileAtomically(fileInFolder(dataFolder, SiteFileName), sites, &r.Error)) {
        r.Ok = false;
        return r;
    }
    SavePasswords(dataFolder, r);

    // 2. The settings.
    TStatusFileRec status;
    if (last >= 0 && st.SelectedSite >= 0 && st.SelectedSite <= last)
        status.SiteLabel = st.FTPSites[st.SelectedSite].Label;
    status.LocalFolder = localFolder;
    status.Status = st.FTPStatus;
    if (!WriteFileAtomically(fileInFolder(dataFolder, StatusFileName), EncodeStatusRecord(status), &r.Error)) {
        r.Ok = false;
        return r;
    }

    // 3. and 4. The live queue into its owner's store, then every store that still belongs to
    // its site.
    SaveLiveQueueToStore(st);
    qsizetype entries = 0;
    for (int d = 0; d <= last; ++d)
        entries += std::clamp(st.QueueStores[d].Count, 0, MaxStoreItems);
    QByteArray queue;
    queue.reserve(entries * QueueRecordSize);  // up to 135 MB with every store full
    for (int d = 0; d <= last; ++d) {
        const TQueueStore& store = st.QueueStores[d];
        if (store.Name != st.FTPSites[d].Label)
            continue;
        const int count = std::clamp(store.Count, 0, MaxStoreItems);
        for (int i = 0; i < count; ++i)
            queue += EncodeQueueRecord(st.FTPSites[d].Label, store.Items[i]);
    }
    if (!WriteFileAtomically(fileInFolder(dataFolder, QueueFileName), queue, &r.Error)) {
        r.Ok = false;
        return r;
    }
    return r;
}
