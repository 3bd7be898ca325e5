// The three data files. Fixture files are built here from the record layouts, byte by byte, not
// by the code under test, so a layout fault shows up as a mismatch against them.
#include "model/DataFiles.h"
#include "work/LiveQueue.h"
#include "StateTestRecorders.h"
#include "TestEnv.h"
#include "ClientTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// ---- hand-made records -----------------------------------------------------------------------

struct Rec {
    // Zero-filled buffer of the record's full size. Any byte no setter touches stays zero, and the
    // tests compare against that; for example, an unset password field reads back as 101 zero
    // bytes.
    QByteArray b;
    explicit Rec(int size) : b(size, '\0') {}
    // Writes a length-prefixed text field: one length byte at off, then the raw bytes. For
    // example, text(0, "alpha") puts 5 at byte 0 and "alpha" in bytes 1..5. Nothing checks the
    // width: a string longer than 255 wraps the length byte, and a long string runs into the next
    // field.
    Rec& text(int off, const QByteArray& s)
    {
        b[off] = static_cast<char>(s.size());
        std::memcpy(b.data() + off + 1, s.constData(), s.size());
        return *this;
    }
    // Little-endian 32-bit write. The cast through uint32_t makes negatives come out as two's
    // complement; for example, -1 gives FF FF FF FF, and 2121 (0x849) gives 49 08 00 00.
    Rec& i32(int off, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[off + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    // Little-endian 64-bit write. For example, 5LL << 30 (0x140000000) gives 00 00 00 40 01 00 00
    // 00.
    Rec& i64(int off, int64_t v)
    {
        for (int i = 0; i < 8; ++i)
            b[off + i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    Rec& byte(int off, int v)
    {
        b[off] = static_cast<char>(v);
        return *this;
    }
};

// C++20 designated initializers must follow declaration order, so the tests name these fields in
// exactly this order, with home before port. The defaults describe a plain anonymous-free site on
// port 21 with home "/".
struct SiteFields {
    QByteArray label{}, host = "127.0.0.1", user{}, pass{}, home = "/";
    int32_t port = 21;
    // The login type is a one-byte text field; the tests read "\x01" as ltNormal, "\x02" as
    // ltAnonymous and "\x03" as ltDouble.
    QByteArray login = "\x01", mode = "ftBinary";
    int32_t retries = 0, delay = 0;
};

// Site record, 720 bytes. Four 101-byte text fields sit at 0, 101, 202 and 303 (label, host, user,
// password). Port is at 404, home at 408, login at 509 and mode at 610. Byte 711 stays zero, and
// retries and delay fill 712..719.
QByteArray siteRec(const SiteFields& f)
{
    return Rec(720)
        .text(0, f.label)
        .text(101, f.host)
        .text(202, f.user)
        .text(303, f.pass)
        .i32(404, f.port)
        .text(408, f.home)
        .text(509, f.login)
        .text(610, f.mode)
        .i32(712, f.retries)
        .i32(716, f.delay)
        .b;
}

// The buffer defaults of 4096 and 2048 are the same values the loader substitutes for out-of-range
// sizes. Sounds and flags are indexed in the order the TFTPStatus fields follow.
struct StatusFields {
    QByteArray label{}, folder{};
    int32_t recv = 4096, send = 2048;
    QByteArray sounds[5] = {};
    int flags[6] = {0, 0, 0, 0, 0, 0};
};

// Settings record, 1024 bytes. Label is at 0 and local folder at 101 (length byte plus up to 150
// bytes). Receive and send buffer sizes are at 252 and 256, five sound paths follow, and six flag
// bytes sit at 1015..1020; bytes 1021..1023 stay zero.
QByteArray statusRec(const StatusFields& f)
{
    Rec r(1024);
    r.text(0, f.label).text(101, f.folder).i32(252, f.recv).i32(256, f.send);
    // Sound fields are 151 bytes apart, the same width as the folder field.
    const int soundAt[5] = {260, 411, 562, 713, 864};
    for (int i = 0; i < 5; ++i)
        r.text(soundAt[i], f.sounds[i]);
    for (int i = 0; i < 6; ++i)
        r.byte(1015 + i, f.flags[i]);
    return r.b;
}

// Queue record, 672 bytes. Label is at 0, file name at 108, local path at 209, size as int64 at
// 416, process at 424, remote path at 445, status text at 646 and the folder flag byte at 667. The
// defaults make a ready download from "/home/u/" to "/pub/".
QByteArray queueRec(const QByteArray& label, const QByteArray& name, int64_t size, bool folder = false,
                    const QByteArray& process = "Download", const QByteArray& status = "Ready",
                    const QByteArray& local = "/home/u/", const QByteArray& remote = "/pub/")
{
    return Rec(672)
        .text(0, label)
        .text(108, name)
        .text(209, local)
        .i64(416, size)
        .text(424, process)
        .text(445, remote)
        .text(646, status)
        .byte(667, folder ? 1 : 0)
        .b;
}

// Concatenates n copies of a record; n of zero or less gives an empty array.
QByteArray repeat(const QByteArray& rec, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += rec;
    return out;
}

// ---- fixture ---------------------------------------------------------------------------------

// A state with the live queue the window holds on it; movable as a whole.
struct TWithQueue {
    // Members initialize in declaration order, so shown already exists when live is built from
    // *shown. Declaring live before shown would dereference an empty pointer.
    explicit TWithQueue(std::unique_ptr<TClientState> s = NewState())
        : state(std::move(s)), live(std::make_unique<TLiveQueue>(*state, *shown))
    {
    }
    // Lets tests write st->FTPSites and *st as if st were the state itself.
    TClientState* operator->() const { return state.get(); }
    TClientState& operator*() const { return *state; }

    // All three are heap objects, so moving a TWithQueue (st = TWithQueue(), return from reload)
    // keeps the addresses that live holds valid.
    std::unique_ptr<TClientState> state;
    std::unique_ptr<TLiveQueueRecorder> shown = std::make_unique<TLiveQueueRecorder>();
    std::unique_ptr<TLiveQueue> live;
};

// Each test gets its own temporary data folder, a fresh state with its live queue, an in-memory
// credential store and a recorder of the site list rows.
class DataFilesTest : public ::testing::Test {
protected:
    // Ends in "/", so path() and the tests can append file names directly.
    QString dir = QString::fromStdString(quendtest::makeTempDir("datafiles")) + "/";
    TWithQueue st;
    TMemoryCredentialStore store;
    TSiteListRecorder siteRows;
    // Bound once to the row recorder of the st built with the fixture.
    TQueueViewRecorder& queueRows = st.shown->Rows;

    QString path(const char* name) const { return dir + name; }
    // The ASSERTs end only this helper on failure; the failure is recorded and the test goes on.
    void put(const char* name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray get(const char* name) const
    {
        QFile f(path(name));
        // An unreadable or absent file yields "<missing>", so it never equals an expected empty
        // file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Passes the site list recorder, so loads through here record the rows a window would show.
    TDataFilesResult load(TDataFiles& files) { return files.Load(dir, &siteRows); }
    TDataFilesResult load()
    {
        // A new TDataFiles per call, holding nothing from an earlier load.
        TDataFiles files(*st, store, *st.live);
        return load(files);
    }
    TDataFilesResult save(const QString& local = QString())
    {
        TDataFiles files(*st, store, *st.live);
        return files.Save(dir, local);
    }
    // A fresh state loaded from what is on disk now.
    TWithQueue reload()
    {
        // Loads into a separate state with no site list recorder, so siteRows and the current st
        // stay untouched; the whole TWithQueue is moved out.
        TWithQueue fresh;
        TDataFiles files(*fresh, store, *fresh.live);
        const TDataFilesResult r = files.Load(dir, nullptr);
        EXPECT_TRUE(r.Ok) << r.Error.toStdString();
        return fresh;
    }
    bool anyFileContains(const QByteArray& needle) const
    {
        // Scans the raw bytes of the three data files; an absent file reads as "<missing>" and so
        // matches no needle.
        for (const char* n : {SiteFileName, StatusFileName, QueueFileName})
            if (get(n).contains(needle))
                return true;
        return false;
    }
};

// ---- field codecs ----------------------------------------------------------------------------

TEST(FieldText, CutOnACharacterBoundary)
{
    // 150 ASCII characters are cut to exactly the 100-byte limit.
    EXPECT_EQ(EncodeFieldText(QString(150, QChar('a')), 100).size(), 100);
    // 40 euro signs are 120 bytes; 33 of them fit in 100.
    const QString euros(40, QChar(0x20AC));
    EXPECT_EQ(EncodeFieldText(euros, 100), QString(33, QChar(0x20AC)).toUtf8());
    // "aé" is three bytes; a limit of 2 would split the two-byte é, so only "a" is kept.
    EXPECT_EQ(EncodeFieldText(QString::fromUtf8("a\xC3\xA9"), 2), QByteArray("a"));
    EXPECT_EQ(EncodeFieldText(QString(), 100), QByteArray());
}

TEST(FieldText, LegacyBytesReadAsWindows1252)
{
    // Bytes that are not valid UTF-8 map through Windows-1252: E9 becomes é, 80 becomes € and 9F
    // becomes Ÿ.
    EXPECT_EQ(DecodeFieldText("Caf\xE9 \x80\x9F"), QString::fromUtf8("Café €Ÿ"));
    // A valid UTF-8 field is read as UTF-8.
    EXPECT_EQ(DecodeFieldText("caf\xC3\xA9"), QString::fromUtf8("café"));
    // A sequence cut off at the end makes the whole field legacy bytes: nothing is dropped.
    EXPECT_EQ(DecodeFieldText("caf\xE9"), QString::fromUtf8("café"));
    // A lone C3 is not complete UTF-8, so it reads as Windows-1252 "Ã".
    EXPECT_EQ(DecodeFieldText("ab\xC3"), QString::fromUtf8("abÃ"));
    // A byte-order mark is text like any other; dropping it would change the label.
    EXPECT_EQ(DecodeFieldText("\xEF\xBB\xBFx").size(), 2);
}

// ---- reading ---------------------------------------------------------------------------------

TEST_F(DataFilesTest, HandMadeFilesLoadIntoTheExpectedState)
{
    // The second site has a legacy password in the file, login byte 2, mode "ftAvto" and retries
    // -1, which the loader keeps as is.
    put(SiteFileName, siteRec({.label = "alpha", .host = "127.0.0.1", .user = "u1", .home = "/pub", .port = 2121,
                               .retries = 3, .delay = 10}) +
                          siteRec({.label = "beta", .host = "localhost", .user = "anonymous", .pass = "legacy",
                                   .login = "\x02", .mode = "ftAvto", .retries = -1}));
    // The settings name "beta", and the folder is the existing absolute temp folder, so it comes
    // back as r.LocalFolder.
    StatusFields s{.label = "beta", .folder = QFile::encodeName(dir), .recv = 8192, .send = 1024};
    s.sounds[0] = "/s/connected.wav";
    s.sounds[4] = "/s/stop.wav";
    // A flag of 2 checks that flag bytes are copied, not turned into booleans.
    const int flags[6] = {1, 0, 2, 1, 0, 1};
    std::copy(flags, flags + 6, s.flags);
    put(StatusFileName, statusRec(s));
    // Five records for sites alpha, beta and the siteless "gone", then 100 stray bytes, fewer than
    // one 672-byte record.
    put(QueueFileName, queueRec("alpha", "a1", 100) + queueRec("beta", "b1", 3000) +
                           queueRec("beta", "b2", -1, true, "Upload", "Aborted") + queueRec("gone", "g1", 1) +
                           queueRec("beta", "b3", 5LL << 30) + QByteArray(100, 'x'));

    const TDataFilesResult r = load();
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();

    // LastSiteIndex is the index of the last site, so two sites give 1.
    ASSERT_EQ(st->LastSiteIndex, 1);
    EXPECT_EQ(siteRows.Rows, (QStringList{"alpha", "beta"}));
    const TFTPInfo& a = st->FTPSites[0];
    EXPECT_EQ(a.Label, "alpha");
    EXPECT_EQ(a.UserName, "u1");
    EXPECT_EQ(a.Port, 2121);
    EXPECT_EQ(a.HomeDirectory, "/pub");
    EXPECT_EQ(a.LoginType, QString(QChar(ltNormal)));
    EXPECT_EQ(a.Retries, 3);
    EXPECT_EQ(a.Delay, 10);
    const TFTPInfo& b = st->FTPSites[1];
    EXPECT_EQ(b.Password, "legacy");
    EXPECT_EQ(b.LoginType, QString(QChar(ltAnonymous)));
    EXPECT_EQ(b.TransferMode, "ftAvto");
    EXPECT_EQ(b.Retries, -1);

    // beta is current because the settings label names it.
    EXPECT_EQ(st->SelectedSite, 1);
    EXPECT_EQ(r.LocalFolder, dir);
    EXPECT_TRUE(r.SettingsLoaded);
    EXPECT_EQ(st->FTPStatus.RecvBufSize, 8192);
    EXPECT_EQ(st->FTPStatus.SendBufSize, 1024);
    EXPECT_EQ(st->FTPStatus.SoundConnected, "/s/connected.wav");
    EXPECT_EQ(st->FTPStatus.SoundTransferInterrupted, "/s/stop.wav");
    EXPECT_EQ(st->FTPStatus.PlayConnected, 1);
    EXPECT_EQ(st->FTPStatus.PlayTransferBegin, 2);  // copied unchanged
    EXPECT_EQ(st->FTPStatus.MinimizeToTray, 1);

    // alpha's store holds a1 and beta's holds b1, b2 and b3. The "gone" record has no site with
    // that label, and the trailing fragment is not a whole record.
    EXPECT_EQ(st->QueueStores[0].Count, 1);
    ASSERT_EQ(st->QueueStores[1].Count, 3);  // "gone" dropped, fragment ignored
    // The live queue is filled from the current site's store, beta's here.
    ASSERT_EQ(st.live->Count(), 3);
    EXPECT_EQ(st.live->At(1).FileName, "b2");
    EXPECT_TRUE(st.live->At(1).IsFolder);
    EXPECT_EQ(st.live->At(1).Status, TQueueStatus::Aborted);
    EXPECT_EQ(st.live->At(2).Size, 5LL << 30);
    // The folder entry's size of -1 is left out of the total: 3000 + 5 GiB.
    EXPECT_EQ(st.live->TotalSize(), 3000 + (5LL << 30));
    EXPECT_EQ(r.QueueSummary, QueueSummaryText(3000 + (5LL << 30), 3));
    ASSERT_EQ(queueRows.Rows.size(), 3);
    // Columns run name, local path, size column, process, remote path and status; a folder shows
    // "File Folder" in the size column.
    EXPECT_EQ(queueRows.Rows[1], (QStringList{"b2", "/home/u/", "File Folder", "Upload", "/pub/", "Aborted"}));
}

// A status text that is neither "Ready" nor "Aborted" (an older file's, or bytes of another
// code page) is shown as it reads, runs as a ready entry would, and goes back byte for byte; a
// Stop and a reset then make it the two known ones.
TEST_F(DataFilesTest, AStatusOfNeitherKindIsShownAndWrittenBackAsItWas)
{
    put(SiteFileName, siteRec({.label = "s"}));
    put(StatusFileName, statusRec({.label = "s"}));
    // The four statuses are a foreign word, a Windows-1252 "été", an empty string and a lowercase
    // "ready". The last shows the match with "Ready" is case-sensitive.
    const QByteArray queue = queueRec("s", "a", 1, false, "Download", "Paused") +
                             queueRec("s", "b", 2, false, "Download", "\xE9t\xE9") +
                             queueRec("s", "c", 3, false, "Download", "") + queueRec("s", "d", 4, false, "Download", "ready");
    put(QueueFileName, queue);
    TDataFiles files(*st, store, *st.live);
    ASSERT_TRUE(load(files).Ok);
    ASSERT_EQ(st.live->Count(), 4);
    // Each status is shown decoded by the field rules, the Windows-1252 one as "été".
    const QString shown[] = {"Paused", QString::fromUtf8("\u00e9t\u00e9"), "", "ready"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(st.live->At(i).Status, TQueueStatus::Other) << i;
        EXPECT_EQ(queueRows.Rows[i][5], shown[i]) << i;
    }
    // A save with nothing changed reproduces the queue file byte for byte, unknown statuses
    // included.
    ASSERT_TRUE(files.Save(dir, QString()).Ok);
    EXPECT_EQ(get(QueueFileName), queue);

    st.live->MarkAborted(st.live->At(1).Id);
    EXPECT_EQ(queueRows.Rows[1][5], "Aborted");
    ASSERT_TRUE(files.Save(dir, QString()).Ok);
    // Record 1's status field starts at 672 + 646. Eight bytes are the length 7 followed by
    // "Aborted".
    EXPECT_EQ(get(QueueFileName).mid(QueueRecordSize + 646, 8), QByteArray("\x07" "Aborted"));
    st.live->ResetStatus(st.live->At(1).Id);
    ASSERT_TRUE(files.Save(dir, QString()).Ok);
    EXPECT_EQ(get(QueueFileName).mid(QueueRecordSize + 646, 6), QByteArray("\x05" "Ready"));
    // Record 0 was not touched, so its bytes, including "Paused", stay as first written.
    EXPECT_EQ(get(QueueFileName).mid(0, QueueRecordSize), queue.mid(0, QueueRecordSize));
}

// Two sites with one label: the last is current, and its store alone takes the label's
// records, so three restarts keep the count, also for a file that holds a second copy already.
TEST_F(DataFilesTest, SharedLabelsLoadIntoTheLastSitesStoreAndRestartsKeepTheCount)
{
    // Same label, different hosts, so only the host tells the two sites apart.
    put(SiteFileName, siteRec({.label = "same", .host = "127.0.0.2"}) + siteRec({.label = "same", .host = "127.0.0.3"}));
    put(StatusFileName, statusRec({.label = "same"}));
    // The file already holds each of q1 and q2 twice.
    const QByteArray twice = queueRec("same", "q1", 1) + queueRec("same", "q2", 2) + queueRec("same", "q1", 1) +
                             queueRec("same", "q2", 2);
    put(QueueFileName, twice);
    ASSERT_TRUE(load().Ok);
    // The settings name "same", and the last site with that label becomes current.
    EXPECT_EQ(st->SelectedSite, 1);
    EXPECT_EQ(st->QueueStores[0].Count, 0);
    // All four records go to the last site's store; the first site's store gets none.
    EXPECT_EQ(st->QueueStores[1].Count, 4);
    EXPECT_EQ(st.live->Count(), 4);
    ASSERT_TRUE(save().Ok);
    // Each round loads what the previous save wrote and saves again. The file must stay the same
    // four records, neither doubled nor shrunk.
    for (int restart = 1; restart <= 3; ++restart) {
        TWithQueue back = reload();
        EXPECT_EQ(back.live->Count(), 4) << restart;
        TDataFiles files(*back, store, *back.live);
        ASSERT_TRUE(files.Save(dir, QString()).Ok);
        EXPECT_EQ(get(QueueFileName), twice) << restart;
    }
}

TEST_F(DataFilesTest, SettingsNamingNoSiteOrMissingMakeTheFirstSiteCurrent)
{
    // Covers both a settings label that matches no site and no settings file at all; both make
    // site 0 current.
    for (const bool withSettings : {true, false}) {
        SCOPED_TRACE(withSettings);
        // Clears the state and removes the settings file, so the second round really runs without
        // one.
        st = TWithQueue();
        QFile::remove(path(StatusFileName));
        put(SiteFileName, siteRec({.label = "first"}) + siteRec({.label = "second"}));
        if (withSettings)
            put(StatusFileName, statusRec({.label = "nobody"}));
        // The "second" record stays in its own store; only the current site's one record reaches
        // the live queue.
        put(QueueFileName, queueRec("second", "s", 1) + queueRec("first", "f", 1));
        ASSERT_TRUE(load().Ok);
        EXPECT_EQ(st->SelectedSite, 0);
        ASSERT_EQ(st.live->Count(), 1);
        EXPECT_EQ(st.live->At(0).FileName, "f");
    }
}

TEST_F(DataFilesTest, BufferSizesOutOfRangeAreReplaced)
{
    struct Case {
        int32_t recv, send, wantRecv, wantSend;
    } cases[] = {{0, 0, 4096, 2048}, {1, 32768, 1, 32768}, {32769, -5, 4096, 2048}, {-1, 40000, 4096, 2048}};
    for (const Case& c : cases) {
        put(StatusFileName, statusRec({.recv = c.recv, .send = c.send}));
        // A fresh state per case, so an earlier case's values cannot carry over.
        st = TWithQueue();
        ASSERT_TRUE(load().Ok);
        EXPECT_EQ(st->FTPStatus.RecvBufSize, c.wantRecv) << c.recv;
        EXPECT_EQ(st->FTPStatus.SendBufSize, c.wantSend) << c.send;
    }
}

TEST_F(DataFilesTest, LimitsOfTheTables)
{
    QByteArray sites;
    // 202 sites written, two more than the table keeps.
    for (int i = 0; i < 202; ++i)
        sites += siteRec({.label = "s" + QByteArray::number(i)});
    put(SiteFileName, sites);
    put(QueueFileName, repeat(queueRec("s0", "f", 1), 1002));
    ASSERT_TRUE(load().Ok);
    // Only indexes 0..200 are loaded, 201 sites, and the last one is s200.
    EXPECT_EQ(st->LastSiteIndex, 200);
    EXPECT_EQ(siteRows.Rows.size(), 201);
    EXPECT_EQ(st->FTPSites[200].Label, "s200");
    // A store takes at most 1001 of the 1002 records, and the live queue holds 501 of them.
    EXPECT_EQ(st->QueueStores[0].Count, 1001);
    EXPECT_EQ(st.live->Count(), 501);
}

TEST_F(DataFilesTest, LengthByteLargerThanTheFieldReadsTheWholeField)
{
    // Fills the 100-byte label so the field contains no zero padding.
    QByteArray rec = siteRec({.label = QByteArray(100, 'x'), .host = "h"});
    // A length of 255 claims more than the field holds. The reader stops at the field's end, so
    // the host at offset 101 still reads correctly.
    rec[0] = static_cast<char>(255);
    put(SiteFileName, rec);
    ASSERT_TRUE(load().Ok);
    EXPECT_EQ(st->FTPSites[0].Label, QString(100, QChar('x')));
    EXPECT_EQ(st->FTPSites[0].Host, "h");
}

TEST_F(DataFilesTest, LegacyWindows1252TextLoads)
{
    put(SiteFileName, siteRec({.label = "Caf\xE9 \x80", .user = "J\xFCrgen"}));
    // The queue label has the same bytes as the site label, so the record reaches that site's
    // store.
    put(QueueFileName, queueRec("Caf\xE9 \x80", "Gr\xFC\xDF.txt", 1));
    ASSERT_TRUE(load().Ok);
    EXPECT_EQ(st->FTPSites[0].Label, QString::fromUtf8("Café €"));
    EXPECT_EQ(st->FTPSites[0].UserName, QString::fromUtf8("Jürgen"));
    ASSERT_EQ(st.live->Count(), 1);
    EXPECT_EQ(st.live->At(0).FileName, QString::fromUtf8("Grüß.txt"));
}

// Files with Windows-1252 text fields: every text field goes back byte for byte while it is left as
// it is, and an edited one as UTF-8. The user name and password go to the server as their bytes.
TEST_F(DataFilesTest, Windows1252FieldsKeepTheirBytesUntilEdited)
{
    // Six bytes that decode as Windows-1252.
    const QByteArray label = "Caf\xE9 \x80";                      // 6 bytes: "Café €"
    // Exactly fills the 100-byte name field, 96 ü bytes plus ".txt".
    const QByteArray longName = QByteArray(96, '\xFC') + ".txt";  // 100 bytes: "ü" x 96
    put(SiteFileName, siteRec({.label = label, .host = "h\xF6st", .user = "J\xFCrgen", .pass = "p\xE4ss",
                               .home = "/caf\xE9/"}) +
                          siteRec({.label = "plain", .user = "u"}));
    StatusFields status{.label = label};
    status.sounds[2] = "/snd/b\xE9gin.wav";
    put(StatusFileName, statusRec(status));
    const QByteArray queue = queueRec(label, longName, 7, false, "Download", "Ready", "/home/u/\xE9t\xE9/",
                                      "/caf\xE9/sub/") +
                             queueRec(label, "n\xE9", 8);
    put(QueueFileName, queue);
    // A snapshot taken before loading, for comparison after the save.
    const QByteArray status0 = get(StatusFileName);
    TDataFiles files(*st, store, *st.live);  // as the window keeps it, from the load to the save
    ASSERT_TRUE(load(files).Ok);
    EXPECT_EQ(st->FTPSites[0].Label, QString::fromUtf8("Café €"));
    EXPECT_EQ(st.live->At(0).FileName, QString(96, QChar(0xFC)) + ".txt");
    // Unedited user name and password go to the server as their original file bytes, not
    // re-encoded as UTF-8.
    EXPECT_EQ(SiteServerBytes(st->FTPSites[0], st->FTPSites[0].UserName, sfUserName), "J\xFCrgen");
    EXPECT_EQ(SiteServerBytes(st->FTPSites[0], st->FTPSites[0].Password, sfPassword), "p\xE4ss");
    // FieldServerBytes uses the bytes the entry was loaded with (Stored) for the remote path.
    EXPECT_EQ(FieldServerBytes(st.live->At(0).RemotePath, st.live->At(0).Stored, qfRemotePath), "/caf\xE9/sub/");

    // Unchanged: the same bytes, but for the password field, which the store now holds.
    ASSERT_TRUE(files.Save(dir, QString()).Ok);
    QByteArray sites = get(SiteFileName);
    // siteRec with no password leaves the password field zero, so only the first 303 bytes are
    // compared here.
    EXPECT_EQ(sites.mid(0, 303), siteRec({.label = label, .host = "h\xF6st", .user = "J\xFCrgen"}).mid(0, 303));
    // The password field is blanked on save because the credential store now holds the password.
    EXPECT_EQ(sites.mid(303, 101), QByteArray(101, '\0'));
    EXPECT_EQ(sites.mid(404), siteRec({.label = label, .home = "/caf\xE9/"}).mid(404) + siteRec({.label = "plain", .user = "u"}));
    EXPECT_EQ(get(StatusFileName), status0);
    EXPECT_EQ(get(QueueFileName), queue);

    // The password keeps its bytes through the store, across a restart.
    auto back = reload();
    EXPECT_EQ(SiteServerBytes(back->FTPSites[0], back->FTPSites[0].Password, sfPassword), "p\xE4ss");
    EXPECT_EQ(SiteServerBytes(back->FTPSites[0], back->FTPSites[0].UserName, sfUserName), "J\xFCrgen");

    // Edited: written as UTF-8, and still the same site to its queue and the settings.
    st->FTPSites[0].Label = QString::fromUtf8("Café €!");
    // The queue store is matched by name, so the rename is applied to the store by hand.
    st->QueueStores[0].Name = st->FTPSites[0].Label;
    st->FTPSites[0].UserName = QString::fromUtf8("Jürgen2");
    // Replaces entry 1 with an edited copy at the same position, which marks its file name as
    // changed.
    TQueueInfo edited = st.live->At(1);
    edited.FileName = QString::fromUtf8("né2");
    st.live->Remove(edited.Id, TQueueTotal::Update);
    st.live->Insert(edited, 1);
    ASSERT_TRUE(files.Save(dir, QString()).Ok);
    sites = get(SiteFileName);
    // The edited label is written as UTF-8: é is C3 A9 and € is E2 82 AC.
    EXPECT_EQ(sites.mid(0, 101), Rec(101).text(0, "Caf\xC3\xA9 \xE2\x82\xAC!").b);
    EXPECT_EQ(sites.mid(202, 101), Rec(101).text(0, "J\xC3\xBCrgen2").b);
    // The host was not edited and keeps its Windows-1252 byte F6.
    EXPECT_EQ(sites.mid(101, 101), Rec(101).text(0, "h\xF6st").b);
    const QByteArray q = get(QueueFileName);
    EXPECT_EQ(q.mid(0, 101), Rec(101).text(0, "Caf\xC3\xA9 \xE2\x82\xAC!").b);
    // The first entry's name was not edited and keeps its 100 legacy bytes, even though its record
    // now carries the new label.
    EXPECT_EQ(q.mid(108, 101), Rec(101).text(0, longName).b);
    // The second record starts at 672, so its name field is at 672 + 108.
    EXPECT_EQ(q.mid(672 + 108, 101), Rec(101).text(0, "n\xC3\xA9" "2").b);
    // The settings label follows the edited site label.
    EXPECT_EQ(get(StatusFileName).mid(0, 101), Rec(101).text(0, "Caf\xC3\xA9 \xE2\x82\xAC!").b);
}

TEST_F(DataFilesTest, OldPasswordsLeaveTheSiteFileOnlyOnceTheStoreHasThem)
{
    // The first round runs with the credential store unavailable, the second with it available.
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available ? "store" : "no store");
        // Empties the store so each round starts without stored passwords.
        store.Items.clear();
        store.Available = available;
        const QByteArray file = siteRec({.label = "old", .pass = "S3cr3t-legacy"}) + siteRec({.label = "new"});
        put(SiteFileName, file);
        st = TWithQueue();
        ASSERT_TRUE(load().Ok);
        EXPECT_EQ(st->FTPSites[0].Password, "S3cr3t-legacy");
        st->FTPSites[1].Password = "typed-N0w";
        const TDataFilesResult r = save();
        ASSERT_TRUE(r.Ok);
        // The save is still Ok; it only reports that credentials could not be stored.
        EXPECT_EQ(r.CredentialsUnavailable, !available);
        // Never the session's password; the old one only where it already stood.
        EXPECT_FALSE(anyFileContains("N0w"));
        // With a store, the file is rewritten with an empty password field. Without one, the old
        // file is left byte for byte, legacy password included, and the typed password is not
        // added.
        EXPECT_EQ(get(SiteFileName), available ? siteRec({.label = "old"}) + siteRec({.label = "new"}) : file);
        // Reload with the store up. The no-store round's typed password was never stored, so it
        // comes back empty.
        store.Available = true;
        auto back = reload();
        EXPECT_EQ(back->FTPSites[0].Password, "S3cr3t-legacy");
        EXPECT_EQ(back->FTPSites[1].Password, available ? "typed-N0w" : "");
    }
}

TEST_F(DataFilesTest, TheTemporaryFilesOfAKilledSaveGoAtTheNextLoad)
{
    put(SiteFileName, siteRec({.label = "a"}));
    // Names of the form dot, a data file's name, ".tmp-" and a hex suffix, each 4096 bytes.
    for (const char* leftover : {".FTPList.dat.tmp-1f2e3d4c5b6a7988", ".FtpStstus.dat.tmp-0", ".FTPQueueStore.dat.tmp-ab"})
        put(leftover, QByteArray(4096, 'x'));
    // Only that pattern, and no folder.
    for (const char* other : {".FTPList.dat.tmp-xyz", "FTPList.dat.tmp-1", ".other.dat.tmp-1", "notes.tmp-1"})
        put(other, "mine");
    // A folder with a matching name is not removed.
    ASSERT_TRUE(QDir().mkdir(dir + ".FTPQueueStore.dat.tmp-cd"));
    ASSERT_TRUE(load().Ok);
    // What remains, sorted by name, with the site file among the survivors.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({".FTPList.dat.tmp-xyz", ".FTPQueueStore.dat.tmp-cd", ".other.dat.tmp-1", "FTPList.dat",
                           "FTPList.dat.tmp-1", "notes.tmp-1"}));
    // The site file itself is still read after the cleanup.
    EXPECT_EQ(st->LastSiteIndex, 0);
}

TEST_F(DataFilesTest, ASaveGoesIntoTheFileALinkedDataFileNames)
{
    const QString elsewhere = QString::fromStdString(quendtest::makeTempDir("linked")) + "/FTPList.dat";
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(siteRec({.label = "old"})), siteRec({.label = "old"}).size());
    }
    // The site file name is a symbolic link into another folder.
    ASSERT_TRUE(QFile::link(elsewhere, path(SiteFileName)));
    ASSERT_TRUE(load().Ok);
    st->FTPSites[0].Label = "new";
    ASSERT_TRUE(save().Ok);
    // After the save the name is still a link to the same target, so the new content went into the
    // linked file.
    EXPECT_EQ(QFileInfo(path(SiteFileName)).symLinkTarget(), elsewhere);
    EXPECT_EQ(reload()->FTPSites[0].Label, "new");
}

TEST_F(DataFilesTest, OnlyRegularFilesAreReadAndNoFurtherThanTheTablesHold)
{
    // Neither a FIFO (whose open would wait for a writer) nor an endless device is read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(SiteFileName)).constData(), 0600), 0);
    put(StatusFileName, statusRec({}));
    TDataFiles fifo(*st, store, *st.live);
    TDataFilesResult r = fifo.Load(dir, nullptr);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "Could not read \"" + path(SiteFileName) + "\": it is not a regular file.");
    // Both the failing site file and the status file, which was not reached, are listed as unread;
    // the absent queue file is not.
    EXPECT_EQ(fifo.UnreadFiles(), QStringList({SiteFileName, StatusFileName}));
    QFile::remove(path(SiteFileName));
    QFile::remove(path(StatusFileName));
    // The link leads to a character device, which is not a regular file either.
    ASSERT_TRUE(QFile::link("/dev/zero", path(QueueFileName)));
    TDataFiles files(*st, store, *st.live);
    r = files.Load(dir, nullptr);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains("not a regular file")) << r.Error.toStdString();
    EXPECT_EQ(files.UnreadFiles(), QStringList({QueueFileName}));
    QFile::remove(path(QueueFileName));

    // A queue file longer than every store can hold: what lies beyond is not read.
    put(SiteFileName, siteRec({.label = "s"}));
    // The number of queue records that every store together can hold.
    const qint64 limit = qint64(MaxSites) * MaxStoreItems;
    {
        QFile f(path(QueueFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Seeking past the end leaves a hole that reads as zeros. The file looks like limit + 1
        // records without taking that much disk, and "last-read" is record limit - 1.
        ASSERT_TRUE(f.seek((limit - 1) * QueueRecordSize));  // sparse up to here
        f.write(queueRec("s", "last-read", 1) + queueRec("s", "beyond", 1));
    }
    st = TWithQueue();
    ASSERT_TRUE(load().Ok);
    // The zero-filled records ahead carry an empty label that matches no site, and "beyond" at
    // index limit is never read.
    ASSERT_EQ(st->QueueStores[0].Count, 1);
    EXPECT_EQ(st->QueueStores[0].Items[0].FileName, "last-read");
}

TEST_F(DataFilesTest, ShortSettingsFileEndsTheReadingWithAnError)
{
    put(SiteFileName, siteRec({.label = "a"}));
    // One byte short of a 1024-byte settings record.
    put(StatusFileName, QByteArray(1023, '\0'));
    put(QueueFileName, queueRec("a", "f", 1));
    const TDataFilesResult r = load();
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(StatusFileName)) << r.Error.toStdString();
    // The site file was read before the settings error stopped the load.
    EXPECT_EQ(st->LastSiteIndex, 0);           // read before the error
    EXPECT_EQ(st->QueueStores[0].Count, 0);    // never reached
    // The first activation runs it again later: the same outcome, nothing doubled.
    EXPECT_FALSE(load().Ok);
    EXPECT_EQ(siteRows.Rows, QStringList{"a"});
}

TEST_F(DataFilesTest, StoredLocalFolderIsRestoredOnlyWhenAnExistingAbsoluteFolder)
{
    put("plain-file", "x");
    const QByteArray sub = QFile::encodeName(dir) + "sub";
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(sub)));
    struct Case {
        QByteArray folder;
        bool restored;
    } cases[] = {{sub, true}, {"sub", false}, {"C:\\Temp\\", false}, {"\\\\server\\share", false},
                 {QFile::encodeName(dir) + "missing", false}, {QFile::encodeName(dir) + "plain-file", false}};
    for (const Case& c : cases) {
        put(StatusFileName, statusRec({.folder = c.folder}));
        const TDataFilesResult r = load();
        ASSERT_TRUE(r.Ok);
        EXPECT_EQ(r.LocalFolder, c.restored ? QString::fromUtf8(c.folder) : QString()) << c.folder.constData();
    }
}

// The local folder is kept whole or not at all: one of 150 bytes comes back, a longer one is
// not written, so no start opens its cut, an ancestor where the cut ends on a "/".
TEST_F(DataFilesTest, TheLocalFolderIsKeptWholeOrNotAtAll)
{
    // Padded to exactly 150 UTF-8 bytes, the field's width, ending in "/".
    const QString fits = dir + QString(150 - 1 - dir.toUtf8().size(), 'f') + "/";
    ASSERT_EQ(fits.toUtf8().size(), 150);
    // 152 bytes; cutting it at 150 would give fits, an existing ancestor.
    const QString cutOnSlash = fits + "x/";
    // 160 bytes; a cut at 150 would end inside a name.
    const QString cutInName = dir + QString(160 - 1 - dir.toUtf8().size(), 'g') + "/";
    for (const QString& f : {fits, cutOnSlash, cutInName})
        ASSERT_TRUE(QDir().mkpath(f));
    for (const QString& f : {fits, cutOnSlash, cutInName}) {
        ASSERT_TRUE(save(f).Ok);
        const TDataFilesResult r = load();
        ASSERT_TRUE(r.Ok);
        // Only the folder that fits whole comes back; the longer ones give an empty folder.
        EXPECT_EQ(r.LocalFolder, f == fits ? f : QString()) << f.toUtf8().size();
    }
}

// ---- writing ---------------------------------------------------------------------------------

TEST_F(DataFilesTest, FirstStartWithNoFiles)
{
    const TDataFilesResult r = load();
    ASSERT_TRUE(r.Ok);
    // No settings file, so SettingsLoaded is false.
    EXPECT_FALSE(r.SettingsLoaded);
    // -1 means no sites.
    EXPECT_EQ(st->LastSiteIndex, -1);
    EXPECT_EQ(st.live->Count(), 0);
    EXPECT_EQ(r.QueueSummary, "Queue: 0   B in 0 file(s)");
    ASSERT_TRUE(save().Ok);
    // The site and queue files are written even when empty; an absent file would read as
    // "<missing>".
    EXPECT_EQ(get(SiteFileName), QByteArray());
    // A fresh state's buffer sizes of zero are written as is; the replacement happens only on
    // load.
    EXPECT_EQ(get(StatusFileName), statusRec({.recv = 0, .send = 0}));
    EXPECT_EQ(get(QueueFileName), QByteArray());
}

TEST_F(DataFilesTest, SaveWritesExactlyTheLayout)
{
    // AddSite returns the new site's index.
    int a = AddSite(*st, "alpha", "127.0.0.1");
    st->FTPSites[a].UserName = "u1";
    st->FTPSites[a].Password = "pw-alpha";
    // A negative port is written unchanged.
    st->FTPSites[a].Port = -7;
    st->FTPSites[a].Retries = 5;
    st->FTPSites[a].Delay = 30;
    int b = AddSite(*st, QString::fromUtf8("bêta"), "::1");
    st->FTPSites[b].HomeDirectory = "/home/ftp";
    st->FTPSites[b].LoginType = QString(QChar(ltDouble));
    st->FTPSites[b].TransferMode = "ftASCII";
    st->SelectedSite = 1;
    st->FTPStatus.RecvBufSize = 32768;
    st->FTPStatus.SendBufSize = 1;
    st->FTPStatus.SoundDisconnected = "/snd/d.wav";
    st->FTPStatus.PlayDisconnected = 1;
    st->FTPStatus.PlayTransferSuccess = 2;
    st->FTPStatus.MinimizeToTray = 1;
    // The live queue belongs to alpha; beta has a stored entry of its own.
    ASSERT_TRUE(st.live->LoadFromStore("alpha"));
    PushLive(*st.live, FileEntry("big.iso", 5LL << 30));
    PushLive(*st.live, FolderEntry("tree"));
    // Puts an entry straight into beta's store without touching the live queue.
    PushStore(*st, b, FileEntry("b.txt", 12, "Upload"));

    ASSERT_TRUE(save("/home/u").Ok);

    // No password bytes appear in either site record.
    EXPECT_EQ(get(SiteFileName),
              siteRec({.label = "alpha", .host = "127.0.0.1", .user = "u1", .port = -7, .retries = 5, .delay = 30}) +
                  siteRec({.label = "b\xC3\xAAta", .host = "::1", .home = "/home/ftp", .login = "\x03", .mode = "ftASCII"}));
    // The settings label is the selected site's label in UTF-8, and the folder is the one passed
    // to Save.
    StatusFields s{.label = "b\xC3\xAAta", .folder = "/home/u", .recv = 32768, .send = 1};
    s.sounds[1] = "/snd/d.wav";
    s.flags[1] = 1;
    s.flags[3] = 2;
    s.flags[5] = 1;
    EXPECT_EQ(get(StatusFileName), statusRec(s));
    // The live queue is written under alpha's label, then the other stores in site order. A folder
    // entry is written with size -1 and its folder byte set.
    EXPECT_EQ(get(QueueFileName), queueRec("alpha", "big.iso", 5LL << 30) +
                                      queueRec("alpha", "tree", -1, true, "Upload") +
                                      queueRec("b\xC3\xAAta", "b.txt", 12, false, "Upload"));
}

TEST_F(DataFilesTest, EveryFieldSurvivesARoundTrip)
{
    const int i = AddSite(*st, QString::fromUtf8("Ünïcødé €"), "ftp.example.invalid");
    TFTPInfo& s = st->FTPSites[i];
    s.UserName = QString::fromUtf8("jürgen");
    s.Password = "p";
    s.Port = 65535;
    s.HomeDirectory = QString::fromUtf8("/dätä/");
    s.LoginType = QString(QChar(ltAnonymous));
    s.TransferMode = "ftAvto";
    // Extreme values check that all four bytes of each int32 survive.
    s.Retries = INT32_MIN;
    s.Delay = INT32_MAX;
    TFTPStatus& f = st->FTPStatus;
    // Aggregate order: two buffer sizes, five sound paths, then six flags. A flag of 255 fills the
    // whole byte.
    f = {100, 200, "/a.wav", "/b.wav", "/c.wav", "/d.wav", "/e.wav", 1, 2, 0, 1, 255, 3};
    // INT64_MIN checks that all eight size bytes and the sign survive.
    TQueueInfo e = FileEntry(QString::fromUtf8("naïve.bin"), INT64_MIN);
    e.Status = TQueueStatus::Aborted;
    PushLive(*st.live, e);
    PushLive(*st.live, FolderEntry("dir"));
    ASSERT_TRUE(save().Ok);

    auto back = reload();
    const TFTPInfo& t = back->FTPSites[0];
    EXPECT_EQ(back->LastSiteIndex, 0);
    EXPECT_EQ(std::tie(t.Label, t.Host, t.UserName, t.Password, t.HomeDirectory, t.LoginType, t.TransferMode),
              std::tie(s.Label, s.Host, s.UserName, s.Password, s.HomeDirectory, s.LoginType, s.TransferMode));
    EXPECT_EQ(std::tie(t.Port, t.Retries, t.Delay), std::tie(s.Port, s.Retries, s.Delay));
    const TFTPStatus& g = back->FTPStatus;
    EXPECT_EQ(std::tie(g.RecvBufSize, g.SendBufSize, g.SoundConnected, g.SoundDisconnected, g.SoundTransferBegin,
                       g.SoundTransferSuccess, g.SoundTransferInterrupted),
              std::tie(f.RecvBufSize, f.SendBufSize, f.SoundConnected, f.SoundDisconnected, f.SoundTransferBegin,
                       f.SoundTransferSuccess, f.SoundTransferInterrupted));
    EXPECT_EQ(std::tie(g.PlayConnected, g.PlayDisconnected, g.PlayTransferBegin, g.PlayTransferSuccess,
                       g.PlayTransferInterrupted, g.MinimizeToTray),
              std::tie(f.PlayConnected, f.PlayDisconnected, f.PlayTransferBegin, f.PlayTransferSuccess,
                       f.PlayTransferInterrupted, f.MinimizeToTray));
    ASSERT_EQ(back.live->Count(), 2);
    const TQueueInfo& q = back.live->At(0);
    EXPECT_EQ(std::tie(q.FileName, q.LocalPath, q.Size, q.Process, q.RemotePath, q.Status, q.IsFolder),
              std::tie(e.FileName, e.LocalPath, e.Size, e.Process, e.RemotePath, e.Status, e.IsFolder));
    EXPECT_TRUE(back.live->At(1).IsFolder);
    EXPECT_EQ(back.live->At(1).Size, -1);
}

TEST_F(DataFilesTest, LongLabelsAreCutAlikeInAllThreeFilesAndStillMatch)
{
    const QString ascii(150, QChar('L'));
    // 33 euro signs are 99 bytes; a 34th would make 102.
    const QString euros(40, QChar(0x20AC));  // 120 bytes: cut to 33 characters
    AddSite(*st, ascii);
    AddSite(*st, euros);
    st->FTPSites[0].Password = "pw-long";
    st->FTPSites[1].Password = "pw-euros";
    st->SelectedSite = 1;
    ASSERT_TRUE(st.live->LoadFromStore(euros));
    PushLive(*st.live, FileEntry("e", 1));
    PushStore(*st, 0, FileEntry("a", 1));
    ASSERT_TRUE(save().Ok);
    // The length byte of site 0 is 100, and the second record at 720 has 99. The settings label,
    // the selected euro site, is also 99.
    EXPECT_EQ(get(SiteFileName).at(0), char(100));
    EXPECT_EQ(get(SiteFileName).at(720), char(99));
    EXPECT_EQ(get(StatusFileName).at(0), char(99));

    auto back = reload();
    EXPECT_EQ(back->FTPSites[0].Label, ascii.left(100));
    EXPECT_EQ(back->FTPSites[1].Label, euros.left(33));
    // The passwords are tied to the labels as the site file holds them.
    EXPECT_EQ(back->FTPSites[0].Password, "pw-long");
    EXPECT_EQ(back->FTPSites[1].Password, "pw-euros");
    EXPECT_EQ(back->SelectedSite, 1);
    // Site 0's stored entry survives, and the live queue is the selected site's.
    EXPECT_EQ(back->QueueStores[0].Count, 1);
    ASSERT_EQ(back.live->Count(), 1);
    EXPECT_EQ(back.live->At(0).FileName, "e");
}

TEST_F(DataFilesTest, StoresThatLostTheirSiteAreNotWritten)
{
    put(SiteFileName, siteRec({.label = "kept"}) + siteRec({.label = "renamed"}));
    put(QueueFileName, queueRec("kept", "k", 1) + queueRec("orphan", "o", 1) + queueRec("renamed", "r", 1));
    ASSERT_TRUE(load().Ok);
    // The store keeps the old label, so it no longer matches any site and is dropped. "orphan" was
    // already dropped at load.
    st->FTPSites[1].Label = "renamed-but-store-not";  // an edit that did not reach the store
    ASSERT_TRUE(save().Ok);
    EXPECT_EQ(get(QueueFileName), queueRec("kept", "k", 1));
}

// ---- passwords -------------------------------------------------------------------------------

TEST_F(DataFilesTest, LegacyPasswordMovesToTheStoreAndNoPasswordByteIsWritten)
{
    put(SiteFileName, siteRec({.label = "old", .pass = "S3cr3t-legacy"}) + siteRec({.label = "anon"}));
    ASSERT_TRUE(load().Ok);
    EXPECT_EQ(st->FTPSites[0].Password, "S3cr3t-legacy");
    st->FTPSites[1].Password = "typed-N0w";
    ASSERT_TRUE(save().Ok);

    EXPECT_FALSE(anyFileContains("S3cr3t"));
    EXPECT_FALSE(anyFileContains("N0w"));
    // The password field's length byte is zero.
    EXPECT_EQ(get(SiteFileName).at(303), '\0');
    // The store holds one item for all site passwords; DecodeSitePasswords parses it, and its
    // first entry is the legacy password.
    ASSERT_EQ(store.Items.size(), 1u);
    EXPECT_EQ(DecodeSitePasswords(store.Items.begin()->second).at(0).Password, "S3cr3t-legacy");

    auto back = reload();
    EXPECT_EQ(back->FTPSites[0].Password, "S3cr3t-legacy");
    EXPECT_EQ(back->FTPSites[1].Password, "typed-N0w");
}

TEST_F(DataFilesTest, PasswordTiesSurviveSortDeleteRenameAndEqualLabels)
{
    const char* hosts[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
    for (int i = 0; i < 4; ++i) {
        // Sites 0 and 1 share the label "twin" and differ only by host.
        AddSite(*st, i < 2 ? "twin" : "site" + QString::number(i), hosts[i]);
        st->FTPSites[i].Password = "pw-" + QString::number(i);
    }
    ASSERT_TRUE(save().Ok);
    // Starts from what was just stored, so the passwords come from the store.
    st = reload();
    // Sort backwards, delete the second of the twins, rename what was site 2.
    std::reverse(st->FTPSites.begin(), st->FTPSites.begin() + 4);
    std::reverse(st->QueueStores.begin(), st->QueueStores.begin() + 4);
    st->FTPSites[2] = st->FTPSites[3];
    st->QueueStores[2] = st->QueueStores[3];
    st->LastSiteIndex = 2;
    st->FTPSites[1].Label = "renamed";
    ASSERT_TRUE(save().Ok);

    auto back = reload();
    ASSERT_EQ(back->LastSiteIndex, 2);
    const char* wantHost[] = {"127.0.0.4", "127.0.0.3", "127.0.0.1"};
    // The renamed site keeps pw-2, and the remaining twin with host .1 gets pw-0, not pw-1.
    const char* wantPw[] = {"pw-3", "pw-2", "pw-0"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->FTPSites[i].Host, wantHost[i]);
        EXPECT_EQ(back->FTPSites[i].Password, wantPw[i]) << i;
    }
}

TEST(SitePasswords, APasswordNeverGoesToAnotherHost)
{
    // Entries saved with another site file than the one read (a save that failed half-way).
    auto st = NewState();
    AddSite(*st, "b", "hb");
    AddSite(*st, "a", "ha");
    AddSite(*st, "c", "hc");
    AddSite(*st, "a", "ha-moved");
    for (int i = 0; i < 4; ++i)
        st->FTPSites[i].UserName = "user";
    st->FTPSites[2].Password = "typed";
    // An entry applies only where label, host and user all match a site.
    const std::vector<TStoredPassword> entries = {
        {"a", "ha", "user", "pa"}, {"b", "hb", "user", "pb"}, {"c", "hc", "user", "pc"}, {"a", "hx", "user", "px"}};
    // Returns the number of passwords set. Sites 0 and 1 get one; site 2 already had one; site 3
    // has no match.
    EXPECT_EQ(ApplySitePasswords(*st, entries), 2);
    EXPECT_EQ(st->FTPSites[0].Password, "pb");
    EXPECT_EQ(st->FTPSites[1].Password, "pa");
    EXPECT_EQ(st->FTPSites[2].Password, "typed");  // one the file held wins
    // Same label as site 1 but host "ha-moved"; the "hx" entry matches no host.
    EXPECT_EQ(st->FTPSites[3].Password, "");
    // Input that is not JSON gives no entries.
    EXPECT_TRUE(DecodeSitePasswords("not json").empty());
}

TEST_F(DataFilesTest, UnreachableStoreIsReportedAndPasswordsStayInMemoryOnly)
{
    AddSite(*st, "s");
    st->FTPSites[0].Password = "keep-me";
    ASSERT_TRUE(save().Ok);  // stored while the store works
    store.Available = false;
    TWithQueue fresh;
    TDataFiles files(*fresh, store, *fresh.live);
    // The store is down at load, so passwords stay empty and the load is still Ok.
    TDataFilesResult r = files.Load(dir, nullptr);
    ASSERT_TRUE(r.Ok);
    EXPECT_TRUE(r.CredentialsUnavailable);
    EXPECT_EQ(r.CredentialError, "No credential store.");
    EXPECT_EQ(fresh->FTPSites[0].Password, "");
    fresh->FTPSites[0].Password = "typed-this-session";
    r = files.Save(dir, QString());
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(r.CredentialsUnavailable);
    // Without a store, the typed password is neither written to a file nor lost from memory.
    EXPECT_FALSE(anyFileContains("typed-this-session"));
    EXPECT_EQ(fresh->FTPSites[0].Password, "typed-this-session");
    // The stored item still holds the earlier password; nothing was written to the store.
    EXPECT_EQ(DecodeSitePasswords(store.Items.begin()->second).at(0).Password, "keep-me");
}

TEST_F(DataFilesTest, UnreachableAtSaveIsReportedWhenThereIsSomethingToProtect)
{
    store.Available = false;
    TDataFiles files(*st, store, *st.live);
    const TDataFilesResult first = files.Load(dir, nullptr);
    ASSERT_TRUE(first.Ok);
    // No site exists, so no password was needed and nothing is reported.
    EXPECT_FALSE(first.CredentialsUnavailable);  // not asked: no site needed it
    // The third argument asks for the store even when no site needs it.
    EXPECT_TRUE(files.Load(dir, nullptr, true).CredentialsUnavailable);  // asked
    AddSite(*st, "anon");
    // A site without a password gives nothing to protect, so nothing is reported.
    EXPECT_FALSE(files.Save(dir, QString()).CredentialsUnavailable);  // no password at all
    st->FTPSites[0].Password = "pw";
    EXPECT_TRUE(files.Save(dir, QString()).CredentialsUnavailable);
}

TEST_F(DataFilesTest, AnItemThatCouldNotBeReadIsNotOverwrittenWithoutItsPasswords)
{
    AddSite(*st, "one", "h1");
    AddSite(*st, "two", "h2");
    st->FTPSites[0].Password = "pw1";
    st->FTPSites[1].Password = "pw2";
    ASSERT_TRUE(save().Ok);

    // Load runs while the store is unavailable, so site 0's password stays unknown.
    store.Available = false;  // e.g. the keyring was not up yet at start
    TWithQueue fresh;
    TDataFiles files(*fresh, store, *fresh.live);
    ASSERT_TRUE(files.Load(dir, nullptr).Ok);
    fresh->FTPSites[1].Password = "pw2-new";
    store.Available = true;
    ASSERT_TRUE(files.Save(dir, QString()).Ok);

    auto back = reload();
    // Site 0's stored pw1 was kept, not replaced by the empty value the failed load left in
    // memory.
    EXPECT_EQ(back->FTPSites[0].Password, "pw1");
    EXPECT_EQ(back->FTPSites[1].Password, "pw2-new");
}

// ---- saves that fail -------------------------------------------------------------------------

QStringList temporaryFiles(const QString& dir)
{
    QStringList out;
    // Lists hidden and plain files, but not folders, whose names contain ".tmp-".
    for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (n.contains(".tmp-"))
            out << n;
    return out;
}

TEST_F(DataFilesTest, MissingDataFolderFailsCleanly)
{
    AddSite(*st, "a");
    TDataFiles files(*st, store, *st.live);
    const TDataFilesResult r = files.Save(dir + "does-not-exist/", QString());
    EXPECT_FALSE(r.Ok);
    // The site file is the first one written, so the error names it.
    EXPECT_TRUE(r.Error.contains(SiteFileName)) << r.Error.toStdString();
}

class FailingSaveTest : public DataFilesTest {
protected:
    void SetUp() override
    {
        // Mounting a tmpfs over the data folder needs root; without it the whole suite is skipped.
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    void fillSites(int n)
    {
        for (int i = 0; i < n; ++i)
            AddSite(*st, "site" + QString::number(i));
    }
    void expectUnchanged(const QByteArray (&old)[3])
    {
        EXPECT_EQ(get(SiteFileName), old[0]);
        EXPECT_EQ(get(StatusFileName), old[1]);
        EXPECT_EQ(get(QueueFileName), old[2]);
        EXPECT_EQ(temporaryFiles(dir), QStringList());
    }
};

TEST_F(FailingSaveTest, ReadOnlyFolderLeavesTheOldFilesIntact)
{
    clienttest::SmallTmpfs fs(dir, "size=1m");
    ASSERT_TRUE(fs.Ok()) << std::strerror(fs.Errno());
    fillSites(2);
    PushLive(*st.live, FileEntry("f", 1));
    ASSERT_TRUE(save().Ok);
    const QByteArray old[3] = {get(SiteFileName), get(StatusFileName), get(QueueFileName)};
    // The first save succeeded on the writable mount; remounting read-only makes the next save
    // fail.
    ASSERT_TRUE(fs.RemountReadOnly("size=1m"));

    // Adds sites so that the save would change the site file.
    fillSites(3);
    const TDataFilesResult r = save();
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(SiteFileName)) << r.Error.toStdString();
    expectUnchanged(old);
}

TEST_F(FailingSaveTest, FullFolderKeepsWhatWasWrittenAndLeavesTheRestIntact)
{
    clienttest::SmallTmpfs fs(dir, "size=256k");
    ASSERT_TRUE(fs.Ok()) << std::strerror(fs.Errno());
    fillSites(1);
    PushLive(*st.live, FileEntry("first", 1));
    ASSERT_TRUE(save().Ok);
    const QByteArray oldQueue = get(QueueFileName);

    // Leave room for the two small files, not for a queue of 100 entries (67 KB).
    struct statvfs v {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir).constData(), &v), 0);
    // Free bytes: available blocks times the fragment size.
    const qint64 freeBytes = qint64(v.f_bavail) * v.f_frsize;
    // Leaves about 16 KiB free, enough for the site and settings files but not for the queue.
    put("filler", QByteArray(freeBytes - 16 * 1024, 'f'));

    st->FTPSites[0].Label = "site0-new";
    st->QueueStores[0].Name = "site0-new";
    // 101 entries of 672 bytes are about 67 KB, far above the space left.
    for (int i = 0; i < 100; ++i)
        PushLive(*st.live, FileEntry("entry" + QString::number(i), 1));
    const TDataFilesResult r = save();
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(QueueFileName)) << r.Error.toStdString();
    // The site and settings files were replaced before the queue failed; length 9 is "site0-new".
    EXPECT_TRUE(get(SiteFileName).startsWith(QByteArray("\x09site0-new")));
    EXPECT_TRUE(get(StatusFileName).startsWith(QByteArray("\x09site0-new")));
    // The queue file keeps its old content, and its temporary file is gone.
    EXPECT_EQ(get(QueueFileName), oldQueue);
    EXPECT_EQ(temporaryFiles(dir), QStringList());

    // A save that cannot even write the first file changes nothing at all.
    QFile::remove(path("filler"));
    // The filler is recreated, then grown to take every free byte.
    put("filler", QByteArray());
    ASSERT_EQ(::statvfs(QFile::encodeName(dir).constData(), &v), 0);
    put("filler", QByteArray(qint64(v.f_bavail) * v.f_frsize, 'f'));
    const QByteArray old[3] = {get(SiteFileName), get(StatusFileName), get(QueueFileName)};
    // Adds sites so the site file would change too.
    fillSites(5);
    EXPECT_FALSE(save().Ok);
    expectUnchanged(old);
}

}  // namespace
