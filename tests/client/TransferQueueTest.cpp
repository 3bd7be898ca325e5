// The transfer queue's controller on a recorded window: the adds from both panes with their
// texts, positions, placements and refusals, the full queue, the removes, resets and moves,
// and the identity that lets the runner find the entry it holds.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "ScriptedFtpEngine.h"
#include "ScriptedPrompts.h"
#include "StateTestRecorders.h"
#include "TestEnv.h"
#include "model/DataFiles.h"
#include "work/LiveQueue.h"
#include "work/LocalPane.h"
#include "work/PathRules.h"
#include "work/NamePrompt.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"
#include "work/TransferQueue.h"

namespace {

// The queue view, the two panes' selections, the status panels and the log, recorded.
struct TQueueWindow final : ILiveQueueView, ITransferQueueView, IStatusLogView, ILocalPaneView, INamePrompt, ILocalGotoPrompt,
                            IRemoteNames {
    // Recorded queue rows, one list of column texts per entry: column 2 holds the size text and
    // column 5 the status. ExpectRowsMirrorQueue compares them with the live entries.
    TQueueViewRecorder Rows;
    std::vector<std::string> RawNames;   // by row; none: the names' UTF-8
    // The undecoded bytes of the remote directory, returned by CurrentDirBytes. Left empty except
    // in the test of names that are not UTF-8.
    std::string DirBytes;
    // -1 means no queue row is selected. Removes, resets and moves clear or set it through the
    // calls below, so tests read it back after each action.
    int Selected = -1;
    // Set only by FocusAndSelectQueueRow, so a move test can tell whether the controller moved the
    // focus as well as the selection.
    int Current = -1;
    // Both panels start with placeholder texts, so a test can see whether the controller wrote
    // them. Several tests also set Panel7 to "kept" before an action that must leave it alone.
    QString Panel0 = "panel 0";
    QString Panel7 = "panel 7";
    // Row indices that SelectedRemoteRows returns. Listing fills it with every row, and a test may
    // narrow it afterwards.
    std::vector<int> RemoteSelected;
    // Indexed by row; value() gives an empty caption for a row past the end.
    QStringList RemoteCaptions;
    QStringList LocalSelected;
    // Ends in "/", which downloads copy into their LocalPath as it stands.
    QString Folder = "/home/u/";
    QStringList Log;

    IQueueView* QueueRows() override { return &Rows; }
    int QueueRowCount() override { return static_cast<int>(Rows.Rows.size()); }
    int SelectedQueueRow() override { return Selected; }
    // A controller that focuses a row also selects it, so both fields take the same row.
    void FocusAndSelectQueueRow(int row) override { Selected = Current = row; }
    // Clears the selection only when it is that row; deselecting any other row leaves Selected as
    // it was.
    void DeselectQueueRow(int row) override
    {
        if (Selected == row)
            Selected = -1;
    }
    void ClearQueueSelection() override { Selected = -1; }
    void SetQueueSummary(const QString& text) override { Panel7 = text; }
    void SetStatusPanel0(const QString& text) override { Panel0 = text; }
    std::vector<int> SelectedRemoteRows() override { return RemoteSelected; }
    QString RemoteRowCaption(int row) override { return RemoteCaptions.value(row); }

    // Only the text is recorded: the tests compare log lines and ignore their colour.
    void AppendLogLine(const QString& text, const QColor&) override { Log << text; }
    // The oldest lines are at the front, since AppendLogLine adds at the end.
    void RemoveOldestLogLines(int count) override { Log.erase(Log.begin(), Log.begin() + count); }

    QString LocalFolder() override { return Folder; }
    void SetLocalFolder(const QString& folder) override { Folder = folder; }
    // The pane's other actions do nothing here: these tests read only the folder, the local
    // selection and the log.
    void SelectFirstLocalItem() override {}
    bool LocalHasSelection() override { return !LocalSelected.isEmpty(); }
    void AddFirstLocalItemToSelection() override {}
    void ReReadLocalFolder() override {}
    QStringList SelectedLocalPaths() override { return LocalSelected; }
    QString LocalComboPath() override { return Folder; }
    void EnableLocalDrag(bool) override {}
    bool HasCurrentLocalItem() override { return false; }
    void ShowLocalGotoPrompt(const QString&) override {}
    QString CurrentLocalPath() override { return {}; }
    void FocusLocalList() override {}
    void ShowActivePane(int32_t, bool) override {}
    void PrepareNamePrompt(const QString&) override {}
    void ShowNamePrompt(const QString&) override {}
    void CancelNamePrompt() override {}
    // A row outside RawNames, or any row when RawNames is empty, gives an empty string.
    std::string RowRawName(int row) const override
    {
        return row >= 0 && row < static_cast<int>(RawNames.size()) ? RawNames[static_cast<size_t>(row)] : std::string();
    }
    std::string CurrentDirBytes() const override { return DirBytes; }
};

// One row for Listing. Size is ignored for a directory, which is stored with the size -1.
struct TRemote {
    QString Name;
    int64_t Size;
    bool IsDir = false;
};

class TransferQueueTest : public ::testing::Test {
protected:
    // The remote pane shows these rows, every one of them selected.
    void Listing(const std::vector<TRemote>& entries, const QString& dir = "/pub/")
    {
        // The index of the last row, so an empty list gives -1.
        st->RemoteLastIndex = static_cast<int32_t>(entries.size()) - 1;
        w.RemoteCaptions.clear();
        w.RemoteSelected.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            THostDirInfo& e = st->RemoteEntries[i];
            e.Name = entries[i].Name;
            e.IsDir = entries[i].IsDir;
            // A directory's size is stored as -1, so it adds no bytes to the queue total.
            e.Size = entries[i].IsDir ? -1 : entries[i].Size;
            w.RemoteCaptions << entries[i].Name;
            w.RemoteSelected.push_back(static_cast<int>(i));
        }
        // Uploads take their remote path from this directory, and downloads read it too.
        st->CurrentRemoteDir = dir;
    }
    // Downloads of these names, in order.
    void Queue(const QStringList& names)
    {
        // Each name becomes a 100-byte file in "/pub/", all of them selected and appended in
        // order.
        std::vector<TRemote> entries;
        for (const QString& n : names)
            entries.push_back({n, 100});
        Listing(entries);
        q.AddSelectedRemoteToQueue();
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < live.Count(); ++i)
            names << live.At(i).FileName;
        return names;
    }
    // The rows mirror the entries, column by column.
    void ExpectRowsMirrorQueue() const
    {
        // A count mismatch stops the test here, so the loop below never reads past the recorded
        // rows.
        ASSERT_EQ(w.Rows.Rows.size(), live.Count());
        for (int i = 0; i < live.Count(); ++i)
            EXPECT_EQ(w.Rows.Rows[i], QueueRowColumns(live.At(i), TFolderTest::ByFlag)) << i;
    }

    // The members are built in declaration order, and each later one takes references to the
    // earlier ones. The state and the window must therefore stay ahead of the log, the panes and
    // the queue.
    std::unique_ptr<TClientState> st = NewState();
    TQueueWindow w;
    TStatusLog log{*st, w};
    clienttest::TScriptedPrompts prompts;
    clienttest::TScriptedFtpEngine engine;
    TLocalPane local{*st, w, w, w, prompts, engine, log};
    TLiveQueue live{*st, w};
    // The window serves both as the queue view and as the source of remote names. The local pane
    // is the source of local selections.
    TTransferQueue q{*st, live, w, local, w, log};
};

TEST_F(TransferQueueTest, SizeTextsAndSummaryForms)
{
    struct Case {
        int64_t size;
        bool isDir;
        const char* sizeText;
        const char* summary;
    };
    // Up to 1024 bytes the size is shown in bytes. Above that it is shown in KB, cut down:
    // 1025/1024 and 2047/1024 both give 1. A folder shows "File Folder" yet still counts as one
    // item with 0 bytes. 5<<30 = 5368709120 bytes, and 5368709120/1024 = 5242880 KB.
    const Case cases[] = {
        {512, false, "512", "Queue: 512   B in 1 file(s)"},
        {1024, false, "1024", "Queue: 1024   B in 1 file(s)"},
        {1025, false, "1 KB", "Queue: 1 KB in 1 file(s)"},
        {2047, false, "1 KB", "Queue: 1 KB in 1 file(s)"},
        {0, true, "File Folder", "Queue: 0   B in 1 file(s)"},
        {5LL << 30, false, "5242880 KB", "Queue: 5242880 KB in 1 file(s)"},
    };
    for (const Case& c : cases) {
        // Emptying the queue before each case keeps that case's entry at row 0.
        q.RemoveAll();
        Listing({{"item", c.size, c.isDir}});
        EXPECT_EQ(q.AddSelectedRemoteToQueue(), 1);
        ASSERT_EQ(w.Rows.Rows.size(), 1);
        EXPECT_EQ(w.Rows.Rows[0][2], c.sizeText) << c.size;
        EXPECT_EQ(w.Panel7, c.summary) << c.size;
        EXPECT_EQ(live.At(0).Size, c.isDir ? -1 : c.size);
        EXPECT_EQ(live.At(0).IsFolder, c.isDir);
    }
    // The true total of several large files, beyond what 32 bits hold.
    q.RemoveAll();
    // 3<<30 bytes each, 6442450944 in all, which 32 bits cannot hold; 6442450944/1024 = 6291456
    // KB.
    Listing({{"a.iso", 3LL << 30}, {"b.iso", 3LL << 30}});
    q.AddSelectedRemoteToQueue();
    EXPECT_EQ(live.TotalSize(), 6LL << 30);
    EXPECT_EQ(w.Panel7, "Queue: 6291456 KB in 2 file(s)");
}

TEST_F(TransferQueueTest, EntriesGetTheirFieldsAndPathForms)
{
    // Remote directories: "/" appended unless there, "/" for nothing listed yet.
    const std::pair<const char*, const char*> remoteDirs[] = {{"/pub", "/pub/"}, {"/pub/", "/pub/"}, {"", "/"}};
    // Each add appends, so the last entry is the one just made. The last case leaves the current
    // remote directory empty, which the uploads below then meet.
    for (const auto& [dir, expected] : remoteDirs) {
        Listing({{"f.txt", 7}}, dir);
        q.AddSelectedRemoteToQueue();
        EXPECT_EQ(live.At(live.Count() - 1).RemotePath, expected) << dir;
    }
    // The first download, added from "/pub", which had no slash at its end.
    const TQueueInfo& d = live.At(0);
    EXPECT_EQ(d.FileName, "f.txt");
    EXPECT_EQ(d.LocalPath, "/home/u/");
    EXPECT_EQ(d.Process, "Download");
    EXPECT_EQ(d.Status, TQueueStatus::Ready);

    // Local items: the name after the folder; the folder with its separator (the root has it).
    const std::tuple<const char*, const char*, const char*, const char*> locals[] = {
        {"/boot.ini", "/", "boot.ini", "/"},
        {"/data/a.txt", "/data", "a.txt", "/data/"},
        {"/data/a.txt", "/data/", "a.txt", "/data/"},
    };
    // The item's name is its path with the folder and one separator removed. Because the last
    // Listing left the remote directory empty, every upload gets the remote path "/".
    for (const auto& [item, folder, name, localPath] : locals) {
        EXPECT_EQ(LocalItemNameIn(item, folder), name) << item;
        // -1 appends. The files do not exist, which tests the size of a missing file.
        ASSERT_EQ(q.AddLocalToQueue(item, folder, -1), TQueueAdd::Added);
        const TQueueInfo& u = live.At(live.Count() - 1);
        EXPECT_EQ(u.FileName, name);
        EXPECT_EQ(u.LocalPath, localPath);
        EXPECT_EQ(u.Process, "Upload");
        EXPECT_EQ(u.RemotePath, "/");
        // A file that cannot be found is still added, with the size -1.
        EXPECT_EQ(u.Size, -1);
        EXPECT_EQ(w.Rows.Rows.back()[2], "-1");
    }
    // A path equal to its folder leaves no name.
    EXPECT_EQ(LocalItemNameIn("/data", "/data"), "");
    ExpectRowsMirrorQueue();
}

TEST_F(TransferQueueTest, EntriesKeepTheListedBytesOfNamesAndDirectoriesThatAreNoUtf8)
{
    // A Windows-1252 server: the entry must name the very file listed, not the UTF-8 of its text.
    const std::string dir = "/caf\xe9/";
    // The listed bytes go to the rows through RemoteNameText, while RawNames and DirBytes give the
    // controller the original bytes. The entry must keep those bytes in Stored.
    const std::string name = "r\xe9sum\xe9.txt";
    Listing({{RemoteNameText(name), 7}, {"plain.txt", 1}}, RemoteNameText(dir));
    w.RawNames = {name, "plain.txt"};
    w.DirBytes = dir;
    // The plain row is added as well: odd bytes in one row refuse nothing.
    ASSERT_EQ(q.AddSelectedRemoteToQueue(), 2);
    const TQueueInfo& odd = live.At(0);
    EXPECT_EQ(FieldServerBytes(odd.FileName, odd.Stored, qfFileName), name);
    EXPECT_EQ(FieldServerBytes(odd.RemotePath, odd.Stored, qfRemotePath), dir);
    // Uploads keep the directory's bytes; their local names go as UTF-8.
    ASSERT_EQ(q.AddLocalToQueue("/data/\u00e9t\u00e9.txt", "/data", -1), TQueueAdd::Added);
    const TQueueInfo& up = live.At(2);
    EXPECT_EQ(FieldServerBytes(up.RemotePath, up.Stored, qfRemotePath), dir);
    EXPECT_EQ(FieldServerBytes(up.FileName, up.Stored, qfFileName), "\xc3\xa9t\xc3\xa9.txt");

    // Both in UTF-8: nothing kept.
    EXPECT_EQ(QueueEntryServerBytes("a.txt", "/pub/"), nullptr);
    // A directory that is not UTF-8 is enough to need the kept bytes, even with a UTF-8 name.
    EXPECT_NE(QueueEntryServerBytes("a.txt", dir), nullptr);
}

TEST_F(TransferQueueTest, PositionsAndPlacements)
{
    Queue({"a", "b", "c"});
    Listing({{"x", 1}});
    // Adds by name: the listed entry named "x" supplies the fields. Position 0 puts the new entry
    // first.
    q.AddRemoteToQueue("x", 0);
    EXPECT_EQ(Names(), QStringList({"x", "a", "b", "c"}));
    // 99 is past the end and -5 is negative; both append.
    q.AddRemoteToQueue("x", 99);
    q.AddRemoteToQueue("x", -5);
    EXPECT_EQ(Names(), QStringList({"x", "a", "b", "c", "x", "x"}));
    ExpectRowsMirrorQueue();

    // Download while idle: 0, 1, 2 in list order. While a run is in progress: all at the same
    // position, so they land in reverse list order behind the batch.
    q.RemoveAll();
    Queue({"old"});
    Listing({{"r1", 1}, {"r2", 1}, {"r3", 1}});
    // Consecutive gives each row the next position from 0: r1 at 0, r2 at 1, r3 at 2, all ahead of
    // "old".
    EXPECT_EQ(q.AddSelectedRemoteToQueue(0, TQueuePlacement::Consecutive), 3);
    EXPECT_EQ(Names(), QStringList({"r1", "r2", "r3", "old"}));
    Listing({{"A", 1}, {"B", 1}});
    // SamePosition puts each row at 1: A goes in at 1, then B goes in at 1 and pushes A to 2.
    EXPECT_EQ(q.AddSelectedRemoteToQueue(1, TQueuePlacement::SamePosition), 2);
    EXPECT_EQ(Names(), QStringList({"r1", "B", "A", "r2", "r3", "old"}));
    ExpectRowsMirrorQueue();
    // An add never changes the selection.
    EXPECT_EQ(w.Selected, -1);
}

TEST_F(TransferQueueTest, ARemoteSelectionKeepsEachEntrysKindAndTheLastEntryOfAName)
{
    // Size texts: "File Folder" twice, 10 bytes, and 2048/1024 = 2 KB. The summary total is 10 +
    // 2048 = 2058, shown as 2 KB; the two folders add no bytes but count among the 4 items.
    Listing({{"docs", 0, true}, {"a.txt", 10}, {"src", 0, true}, {"b.bin", 2048}});
    EXPECT_EQ(q.AddSelectedRemoteToQueue(), 4);
    const QStringList sizes = {w.Rows.Rows[0][2], w.Rows.Rows[1][2], w.Rows.Rows[2][2], w.Rows.Rows[3][2]};
    EXPECT_EQ(sizes, QStringList({"File Folder", "10", "File Folder", "2 KB"}));
    EXPECT_TRUE(live.At(0).IsFolder);
    EXPECT_EQ(live.At(0).Size, -1);
    EXPECT_EQ(w.Panel7, "Queue: 2 KB in 4 file(s)");

    // A listing that names an entry twice: the last one is taken.
    q.RemoveAll();
    // Row 0 alone is selected, yet its name is looked up in the listing, and the later entry of
    // that name, the folder, wins.
    Listing({{"dup", 5}, {"dup", 0, true}});
    w.RemoteSelected = {0};
    q.AddSelectedRemoteToQueue();
    EXPECT_TRUE(live.At(0).IsFolder);
}

TEST_F(TransferQueueTest, NamesThatCannotBeLocalFileNamesAreRefusedWithALogLine)
{
    // Names refused: empty, ".", "..", any with "/", and any with a control character.
    const QString refused[] = {"", ".", "..", "a/b", "../etc", QString("a\nb"), QString("tab\there"),
                               QString(QChar(1)), QString("x\r")};
    // Names accepted even though they look odd: dots that are not "." or "..", spaces, non-ASCII
    // letters, and a backslash.
    const QString accepted[] = {"...", ".profile", "a b", QString::fromUtf8("naïve"), "a\\b"};
    std::vector<TRemote> entries;
    for (const QString& n : refused)
        entries.push_back({n, 1});
    for (const QString& n : accepted)
        entries.push_back({n, 1});
    Listing(entries);
    // Only the 5 accepted names are added, in listing order.
    EXPECT_EQ(q.AddSelectedRemoteToQueue(), 5);
    EXPECT_EQ(Names(), QStringList(std::begin(accepted), std::end(accepted)));
    // One log line for each of the 9 refused names, written in listing order.
    ASSERT_EQ(w.Log.size(), std::size(refused));
    for (const QString& line : w.Log) {
        EXPECT_TRUE(line.contains("Not added to the queue")) << line.toStdString();
        EXPECT_FALSE(std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 32; }));
    }
    // Log[5] belongs to refused[5], "a\nb": its newline is written as the escape \x0a, which keeps
    // the control character out of the log line.
    EXPECT_TRUE(w.Log[5].endsWith("\"a\\x0ab\"")) << w.Log[5].toStdString();
    for (const QString& n : refused)
        EXPECT_FALSE(IsQueueableRemoteName(n)) << n.toStdString();
    ExpectRowsMirrorQueue();
}

// The queue file keeps 100 bytes of a name and 200 of a path: cut, an entry would name another
// file or folder after the next start. What does not fit whole is never added and is told; what
// fits exactly comes back from the file as it was.
TEST_F(TransferQueueTest, AnEntryWhoseNameOrPathDoesNotFitTheQueueFileWholeIsNeverAdded)
{
    const QString e2 = QString::fromUtf8("\u00e9");  // two bytes in UTF-8
    // A folder of `bytes` bytes: "/", the filler, "/".
    const auto folder = [](int bytes, const QString& tail = QString()) {
        // Total bytes: 1 + (bytes - 2 - tail bytes) + tail bytes + 1 = bytes. For example,
        // folder(200, e2) is "/", then 196 'd', then the two-byte character, then "/".
        return "/" + QString(bytes - 2 - static_cast<int>(tail.toUtf8().size()), QChar('d')) + tail + "/";
    };
    struct Case {
        const char* what;
        bool upload;
        QString name;
        QString local;
        QString remote;
        int max;   // 0: fits
    };
    // A two-byte character that ends at byte 100 or 200 fits. One that crosses the limit is
    // refused, because the cut would split it. The folder(200) + "bbbb/" case is refused even
    // though a cut at byte 200 would end on a slash, which is still a path of another folder.
    const Case cases[] = {
        {"a name of 100 bytes", false, QString(100, 'n'), "/home/u/", "/pub/", 0},
        {"a name of 101 bytes", false, QString(101, 'n'), "/home/u/", "/pub/", 100},
        {"a two-byte character ending at byte 100", false, QString(98, 'n') + e2, "/home/u/", "/pub/", 0},
        {"a two-byte character across byte 100", false, QString(99, 'n') + e2, "/home/u/", "/pub/", 100},
        {"a local path of 200 bytes", false, "f.txt", folder(200), "/pub/", 0},
        {"a local path of 201 bytes", false, "f.txt", folder(201), "/pub/", 200},
        {"a local path whose cut ends on a slash", false, "f.txt", folder(200) + "bbbb/", "/pub/", 200},
        {"a local path with a two-byte character at its end", false, "f.txt", folder(200, e2), "/pub/", 0},
        {"a local path with a two-byte character across byte 200", false, "f.txt", folder(201, e2), "/pub/", 200},
        {"an upload from a folder of 201 bytes", true, "up.txt", folder(201), "/pub/", 200},
        {"an upload's name of 101 bytes", true, QString(101, 'u'), "/data/", "/pub/", 100},
        {"a remote path of 200 bytes", false, "f.txt", "/home/u/", folder(200), 0},
        {"a remote path of 201 bytes", false, "f.txt", "/home/u/", folder(201), 200},
        {"an upload to a remote path of 201 bytes", true, "up.txt", "/data/", folder(201), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        q.RemoveAll();
        w.Log.clear();
        int added = 0;
        if (c.upload) {
            st->CurrentRemoteDir = c.remote;
            // An upload names its item by the full local path together with its folder.
            added = q.AddLocalToQueue(c.local + c.name, c.local, -1) == TQueueAdd::Added ? 1 : 0;
        } else {
            w.Folder = c.local;
            Listing({{c.name, 5}}, c.remote);
            added = q.AddSelectedRemoteToQueue();
        }
        // A refused add leaves no entry and exactly one log line, which ends with the limit that
        // was passed.
        if (c.max > 0) {
            EXPECT_EQ(added, 0);
            EXPECT_EQ(live.Count(), 0);
            ASSERT_EQ(w.Log.size(), 1);
            EXPECT_TRUE(w.Log[0].startsWith("Not added to the queue: ")) << w.Log[0].toStdString();
            EXPECT_TRUE(w.Log[0].endsWith(QString("the queue file keeps at most %1.").arg(c.max)))
                << w.Log[0].toStdString();
            continue;
        }
        ASSERT_EQ(added, 1);
        EXPECT_TRUE(w.Log.isEmpty());
        const TQueueInfo& in = live.At(0);
        // A fitting entry must come back from a record of the queue file exactly as it went in,
        // byte for byte.
        const QByteArray rec = EncodeQueueRecord("site", in);
        const TQueueInfo back = DecodeQueueRecord(rec.constData()).Entry;
        EXPECT_EQ(std::tie(back.FileName, back.LocalPath, back.RemotePath), std::tie(in.FileName, in.LocalPath, in.RemotePath));
        // The folder and the name rejoin into the path the case started with.
        EXPECT_EQ(back.LocalPath + back.FileName, c.local + c.name);
        EXPECT_EQ(back.RemotePath, c.remote);
    }

    // Several in one selection: one line with the count, and the rest is added.
    q.RemoveAll();
    w.Log.clear();
    w.Folder = "/home/u/";
    // Three of the four are too long: 101, 101 and 150 bytes. The fitting one is still added, and
    // a single line reports the three.
    Listing({{QString(101, 'a'), 1}, {"fits.txt", 1}, {QString(101, 'b'), 1}, {QString(150, 'c'), 1}});
    EXPECT_EQ(q.AddSelectedRemoteToQueue(), 1);
    EXPECT_EQ(Names(), QStringList{"fits.txt"});
    ASSERT_EQ(w.Log.size(), 1);
    EXPECT_TRUE(w.Log[0].startsWith("3 items not added to the queue")) << w.Log[0].toStdString();
    ExpectRowsMirrorQueue();
}

// A store holds 1001 entries, the live queue 501. Remove all removes the ones it never showed
// too: after the next start the site's queue is empty.
TEST_F(TransferQueueTest, RemoveAllRemovesTheStoredEntriesTheLiveQueueNeverHeld)
{
    // Save writes into this folder by appending to its path, hence the trailing slash.
    const QString dir = QString::fromStdString(quendtest::makeTempDir("removeall")) + "/";
    TMemoryCredentialStore credentials;
    AddSite(*st, "big");
    // 600 stored entries, more than the live queue takes.
    for (int i = 0; i < 600; ++i)
        PushStore(*st, 0, FileEntry(QString::number(i), 1));
    ASSERT_TRUE(live.LoadFromStore("big"));
    // The load stops at MaxQueueItems, so 99 stored entries never reach the live queue.
    ASSERT_EQ(live.Count(), MaxQueueItems);
    q.RemoveAll();
    EXPECT_EQ(live.Count(), 0);
    Queue({"after"});
    // Saves into the folder and loads it into a fresh state. A stored count of 1 proves the 99
    // entries never shown were removed too.
    ASSERT_TRUE(TDataFiles(*st, credentials, live).Save(dir, QString()).Ok);

    auto back = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue backLive(*back, shown);
    ASSERT_TRUE(TDataFiles(*back, credentials, backLive).Load(dir, nullptr).Ok);
    EXPECT_EQ(back->QueueStores[0].Count, 1);
    ASSERT_EQ(backLive.Count(), 1);
    EXPECT_EQ(backLive.At(0).FileName, "after");
}

TEST_F(TransferQueueTest, AFullQueueStopsTheAddAndTellsOnceWithTheCountNotAdded)
{
    // Paths under "/none" do not exist, yet each is added with the size -1, until the queue is two
    // short of full.
    for (int i = 0; i < MaxQueueItems - 2; ++i)
        ASSERT_EQ(q.AddLocalToQueue(QString("/none/f%1").arg(i), "/none", -1), TQueueAdd::Added);
    w.Log.clear();
    Listing({{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}});
    // Of the five rows, two fill the queue and three are refused with a single line. Panel 0 gets
    // the same text without the log's status prefix.
    EXPECT_EQ(q.AddSelectedRemoteToQueue(), 2);
    EXPECT_EQ(live.Count(), MaxQueueItems);
    EXPECT_EQ(w.Log, QStringList({StatusLog::StatusPrefix + "The queue is full (501 entries): 3 item(s) not added"}));
    EXPECT_EQ(w.Panel0, "The queue is full (501 entries): 3 item(s) not added");

    // A full queue: nothing changes, the panel 7 summary included.
    const QStringList before = Names();
    w.Panel7 = "kept";
    // A full queue adds nothing and writes one more line, which counts all five selected rows.
    EXPECT_EQ(q.AddSelectedRemoteToQueue(0), 0);
    // Adds by name or by path report Full and log nothing: the log stays at two lines.
    EXPECT_EQ(q.AddRemoteToQueue("1", 0), TQueueAdd::Full);
    EXPECT_EQ(q.AddLocalToQueue("/none/g", "/none", 0), TQueueAdd::Full);
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(w.Panel7, "kept");
    EXPECT_EQ(w.Log.size(), 2);
    EXPECT_TRUE(w.Log.last().endsWith("5 item(s) not added"));
    ExpectRowsMirrorQueue();
}

TEST_F(TransferQueueTest, RemovesWithAndWithoutTheTotal)
{
    // A folder alone: its removal leaves the bytes form with 0 bytes and 0 file(s).
    Listing({{"dir", 0, true}});
    // With no selection, the remove of a lone folder clears it and the summary drops to 0 bytes
    // and 0 items.
    q.AddSelectedRemoteToQueue();
    w.Selected = 0;
    q.RemoveSelected(TQueueTotal::Update);
    EXPECT_EQ(live.Count(), 0);
    EXPECT_EQ(w.Panel7, "Queue: 0   B in 0 file(s)");

    Listing({{"a", 3000}, {"b", 2000}, {"c", 100}});
    q.AddSelectedRemoteToQueue();
    // 3000 + 2000 + 100 = 5100 bytes, and 5100/1024 = 4 KB.
    EXPECT_EQ(w.Panel7, "Queue: 4 KB in 3 file(s)");
    // Nothing selected: nothing happens.
    q.RemoveSelected(TQueueTotal::Update);
    // Selected is -1 after the adds, so neither kind of remove does anything.
    q.RemoveSelected(TQueueTotal::Keep);
    EXPECT_EQ(live.Count(), 3);

    // The tool bar's removal: entry and row go, the total and panel 7 stay.
    w.Selected = 0;
    // Keep removes the entry and its row but leaves the total at 5100 and panel 7 as it was.
    q.RemoveSelected(TQueueTotal::Keep);
    EXPECT_EQ(Names(), QStringList({"b", "c"}));
    EXPECT_EQ(live.TotalSize(), 5100);
    EXPECT_EQ(w.Panel7, "Queue: 4 KB in 3 file(s)");
    EXPECT_EQ(w.Selected, -1);
    // The menu's removal takes its bytes off.
    w.Selected = 1;
    // Row 1 is now "c". Update takes its 100 bytes off, leaving 5000 bytes, still 4 KB, with the
    // item count now 1.
    q.RemoveSelected(TQueueTotal::Update);
    EXPECT_EQ(Names(), QStringList({"b"}));
    EXPECT_EQ(live.TotalSize(), 5000);
    EXPECT_EQ(w.Panel7, "Queue: 4 KB in 1 file(s)");
    EXPECT_EQ(w.Selected, -1);
    ExpectRowsMirrorQueue();

    // An entry of unknown size (a link's) took nothing into the total, and takes nothing off it.
    q.RemoveAll();
    // Insert goes to the live queue directly and rewrites the summary itself.
    live.Insert(FileEntry("c", 100), -1);
    live.Insert(FileEntry("link", -1), -1);
    EXPECT_EQ(w.Panel7, "Queue: 100   B in 2 file(s)");
    w.Selected = 1;
    q.RemoveSelected(TQueueTotal::Update);
    EXPECT_EQ(Names(), QStringList({"c"}));
    EXPECT_EQ(live.TotalSize(), 100);
    EXPECT_EQ(w.Panel7, "Queue: 100   B in 1 file(s)");

    q.RemoveAll();
    // RemoveAll zeroes the total and blanks panel 7.
    EXPECT_EQ(live.Count(), 0);
    EXPECT_EQ(live.TotalSize(), 0);
    EXPECT_EQ(w.Panel7, "");
    EXPECT_TRUE(w.Rows.Rows.isEmpty());
    // With an empty view nothing changes, panel 7 included.
    live.Insert(FileEntry("x", 77), -1);
    // RemoveAll checks the view's row count, not the live queue: with no rows it changes nothing.
    w.Rows.Rows.clear();
    w.Panel7 = "kept";
    q.RemoveAll();
    EXPECT_EQ(w.Panel7, "kept");
    EXPECT_EQ(live.TotalSize(), 77);
}

TEST_F(TransferQueueTest, TwoEntriesOfOneNameKeepTheirOwnIdentity)
{
    Listing({{"index.html", 10}}, "/a/");
    q.AddSelectedRemoteToQueue();
    Listing({{"index.html", 20}}, "/b/");
    q.AddSelectedRemoteToQueue();
    // Every entry gets a non-zero identity of its own, even when two entries share a name.
    const uint64_t first = live.At(0).Id;
    const uint64_t second = live.At(1).Id;
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);

    // The user's removal takes the selected row's entry.
    Listing({{"index.html", 30}}, "/c/");
    // Three entries now: /a/ (10 bytes), /b/ (20) and /c/ (30), 60 bytes in all. Removing row 1
    // takes /b/ and leaves 40.
    q.AddSelectedRemoteToQueue();
    w.Selected = 1;
    q.RemoveSelected(TQueueTotal::Update);
    ASSERT_EQ(live.Count(), 2);
    EXPECT_EQ(live.At(0).RemotePath, "/a/");
    EXPECT_EQ(live.At(1).RemotePath, "/c/");

    // The runner's removal finds the entry it holds wherever it moved, not the first of its name.
    const uint64_t third = live.At(1).Id;
    w.Selected = 1;
    // Moves /c/ to row 0 and /a/ to row 1. Removing by first's identity still takes /a/, leaving
    // 40 - 10 = 30 bytes.
    q.MoveToTop();
    EXPECT_EQ(live.IndexOf(third), 0);
    EXPECT_EQ(live.IndexOf(first), 1);
    EXPECT_TRUE(q.RemoveFinishedEntry(first));
    ASSERT_EQ(live.Count(), 1);
    EXPECT_EQ(live.At(0).RemotePath, "/c/");
    EXPECT_EQ(live.TotalSize(), 30);
    EXPECT_EQ(w.Panel7, "Queue: 30   B in 1 file(s)");
    // Gone meanwhile (removed by the user): nothing else is taken in its place.
    EXPECT_FALSE(q.RemoveFinishedEntry(second));
    // Identity 0 matches no entry, since every live identity is non-zero.
    EXPECT_FALSE(q.RemoveFinishedEntry(0));
    EXPECT_EQ(live.Count(), 1);
    ExpectRowsMirrorQueue();
}

TEST_F(TransferQueueTest, TheMovesAndTheRowsTheyLeaveSelected)
{
    struct Case {
        int selected;
        void (TTransferQueue::*move)();
        const char* order;
        int selectedAfter;
    };
    // Each case starts from a fresh "abc". Top, up at the first row and down at the last row leave
    // the order alone. With no selection, no move changes anything.
    const Case cases[] = {
        {2, &TTransferQueue::MoveToTop, "cab", 0},
        {1, &TTransferQueue::MoveToTop, "bac", 0},
        {0, &TTransferQueue::MoveToTop, "abc", 0},
        {2, &TTransferQueue::MoveUp, "acb", 1},
        {0, &TTransferQueue::MoveUp, "abc", 0},
        {0, &TTransferQueue::MoveDown, "bac", 1},
        {2, &TTransferQueue::MoveDown, "abc", 2},
        {-1, &TTransferQueue::MoveToTop, "abc", -1},
        {-1, &TTransferQueue::MoveDown, "abc", -1},
    };
    for (const Case& c : cases) {
        q.RemoveAll();
        Queue({"a", "b", "c"});
        const int64_t total = live.TotalSize();
        w.Panel7 = "kept";
        w.Selected = c.selected;
        w.Current = -1;
        (q.*c.move)();
        EXPECT_EQ(Names().join(""), c.order) << c.selected << " " << c.order;
        EXPECT_EQ(w.Selected, c.selectedAfter) << c.order;
        // Current is checked only when the order changed; a move that changes nothing need not
        // focus a row.
        if (Names().join("") != "abc") {
            EXPECT_EQ(w.Current, c.selectedAfter);
        }
        // A move reorders entries only: the total and panel 7 stay the same.
        EXPECT_EQ(live.TotalSize(), total);
        EXPECT_EQ(w.Panel7, "kept");
        ExpectRowsMirrorQueue();
    }
}

TEST_F(TransferQueueTest, ResetsMakeAbortedEntriesReadyAndLeaveTheirRowsUnselected)
{
    Queue({"a", "b", "c", "d"});
    for (int i : {0, 2}) {
        // Marks rows 0 and 2 as "Aborted" through their identities.
        live.MarkAborted(live.At(i).Id);
    }
    // A "Ready" entry: nothing happens, its row stays selected.
    w.Selected = 1;
    // Row 1 is "Ready", so the reset leaves it selected.
    q.ResetSelectedStatus();
    EXPECT_EQ(w.Selected, 1);
    // An "Aborted" one: entry and row read "Ready", and the row is no longer selected.
    w.Selected = 0;
    q.ResetSelectedStatus();
    EXPECT_EQ(live.At(0).Status, TQueueStatus::Ready);
    EXPECT_EQ(w.Rows.Rows[0][5], "Ready");
    EXPECT_EQ(w.Selected, -1);
    // Only the selected row is reset: row 2 stays "Aborted".
    EXPECT_EQ(live.At(2).Status, TQueueStatus::Aborted);

    // Reset all: only the "Aborted" entries and their rows; a row that is not rebuilt keeps its
    // selection, and a row that shows a running text for a "Ready" entry is left alone.
    live.MarkAborted(live.At(0).Id);
    // Row 1's entry is "Ready" but its row shows a running text. Reset all must rebuild only rows
    // of entries that were "Aborted".
    w.Rows.Rows[1][5] = "Downloading";
    w.Selected = 3;
    q.ResetAllStatuses();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(live.At(i).Status, TQueueStatus::Ready) << i;
    EXPECT_EQ(w.Rows.Rows[0][5], "Ready");
    EXPECT_EQ(w.Rows.Rows[1][5], "Downloading");
    EXPECT_EQ(w.Rows.Rows[2][5], "Ready");
    EXPECT_EQ(w.Selected, 3);
}

TEST_F(TransferQueueTest, TheActivePaneAndTheDropsChooseWhereTheItemsComeFrom)
{
    Listing({{"remote.txt", 5}});
    w.LocalSelected = {"/home/u/one", "/home/u/two"};
    // The local selection gives two uploads named after their paths.
    st->ActivePane = apLocal;
    q.AddActivePaneSelection();
    EXPECT_EQ(Names(), QStringList({"one", "two"}));
    st->ActivePane = apRemote;
    // Between the remote pane and pane 0, the remote row is added only once.
    q.AddActivePaneSelection();
    st->ActivePane = 0;
    q.AddActivePaneSelection();
    EXPECT_EQ(Names(), QStringList({"one", "two", "remote.txt"}));

    // Every source is accepted for a drag over the queue.
    for (TDragSource source : {TDragSource::LocalList, TDragSource::ListView, TDragSource::Other})
        EXPECT_TRUE(q.QueueListViewDragOver(source));
    // A drop from the remote list queues its selected row as a download, and one from the local
    // list queues its paths as uploads. A drop from any other source adds nothing.
    q.QueueListViewDragDrop(TDragSource::ListView);
    q.QueueListViewDragDrop(TDragSource::LocalList);
    q.QueueListViewDragDrop(TDragSource::Other);
    EXPECT_EQ(Names(), QStringList({"one", "two", "remote.txt", "remote.txt", "one", "two"}));
    EXPECT_EQ(live.At(3).Process, "Download");
    EXPECT_EQ(live.At(4).Process, "Upload");
}

TEST_F(TransferQueueTest, OnlyRegularFilesAndFoldersComeFromTheLocalPane)
{
    const QString dir = QString::fromStdString(quendtest::makeTempDir("queue-local"));
    {
        QFile f(dir + "/file.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    ASSERT_TRUE(QDir(dir).mkdir("folder"));
    // A named pipe is neither a regular file nor a folder, so the add must refuse it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir + "/file.txt", dir + "/link-to-file"));
    ASSERT_TRUE(QFile::link("/dev/null", dir + "/link-to-device"));
    w.Folder = dir + "/";
    w.LocalSelected = {dir + "/file.txt", dir + "/folder", dir + "/pipe", dir + "/link-to-file",
                       dir + "/link-to-device", dir + "/vanished"};
    // Added: the file, the folder, the link to the file (which takes its target's 10 bytes) and
    // the vanished path (with -1). The pipe and the link to a device are refused, with one log
    // line each.
    EXPECT_EQ(q.AddSelectedLocalToQueue(), 4);
    EXPECT_EQ(Names(), QStringList({"file.txt", "folder", "link-to-file", "vanished"}));
    EXPECT_EQ(live.At(0).Size, 10);
    EXPECT_TRUE(live.At(1).IsFolder);
    EXPECT_EQ(live.At(1).Size, -1);
    EXPECT_EQ(live.At(2).Size, 10);
    EXPECT_EQ(live.At(3).Size, -1);
    EXPECT_EQ(live.At(0).LocalPath, dir + "/");
    EXPECT_EQ(w.Log.size(), 2);
    EXPECT_TRUE(w.Log[0].contains("/pipe")) << w.Log[0].toStdString();
    EXPECT_TRUE(w.Log[1].contains("/link-to-device"));
}

TEST(LocalFileSize, TheWholeSizeBeyond4GiB)
{
    const QString dir = QString::fromStdString(quendtest::makeTempDir("queue-size"));
    QFile f(dir + "/big.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Sparse: no disk space is used.
    ASSERT_TRUE(f.resize((4LL << 30) + 1));
    f.close();
    EXPECT_EQ(LocalFileSize(AbsoluteLocalBytes(dir + "/big.bin"), 0), (4LL << 30) + 1);
    EXPECT_EQ(LocalFileSize(AbsoluteLocalBytes(dir + "/missing"), 0), -1);

    // The same members as the fixture, built in the same order.
    auto st = NewState();
    TQueueWindow w;
    TStatusLog log(*st, w);
    clienttest::TScriptedPrompts prompts;
    clienttest::TScriptedFtpEngine engine;
    TLocalPane local(*st, w, w, w, prompts, engine, log);
    TLiveQueue live(*st, w);
    TTransferQueue q(*st, live, w, local, w, log);
    ASSERT_EQ(q.AddLocalToQueue(dir + "/big.bin", dir, -1), TQueueAdd::Added);
    EXPECT_EQ(w.Rows.Rows[0][2], "4194304 KB");
    EXPECT_EQ(w.Panel7, "Queue: 4194304 KB in 1 file(s)");
}

TEST(QueueTotal, SaturatesInsteadOfOverflowingAndANegativeTotalBecomes0AfterAnAdd)
{
    // Adding to INT64_MAX stays at INT64_MAX, and taking from INT64_MIN stays at INT64_MIN.
    // Subtracting -1 adds 1: 5 becomes 6.
    EXPECT_EQ(QueueTotalPlus(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(QueueTotalMinus(INT64_MIN, 1), INT64_MIN);
    EXPECT_EQ(QueueTotalMinus(5, -1), 6);

    auto st = NewState();
    TQueueWindow w;
    TStatusLog log(*st, w);
    clienttest::TScriptedPrompts prompts;
    clienttest::TScriptedFtpEngine engine;
    TLocalPane local(*st, w, w, w, prompts, engine, log);
    TLiveQueue live(*st, w);
    TTransferQueue q(*st, live, w, local, w, log);
    st->RemoteLastIndex = 1;
    // Two listed files of INT64_MAX bytes each, which no sum of the two can hold.
    st->RemoteEntries[0] = {"huge1", INT64_MAX, "", false};
    st->RemoteEntries[1] = {"huge2", INT64_MAX, "", false};
    q.AddRemoteToQueue("huge1", -1);
    q.AddRemoteToQueue("huge2", -1);
    EXPECT_EQ(live.TotalSize(), INT64_MAX);
    // The total stays at INT64_MAX, and INT64_MAX/1024 = 9007199254740991 KB.
    EXPECT_EQ(w.Panel7, QString("Queue: %1 KB in 2 file(s)").arg(INT64_MAX / 1024));
}

TEST(QueueIdentity, IsNeverStored)
{
    auto st = NewState();
    const int a = AddSite(*st, "A");
    TQueueInfo e = FileEntry("x", 1);
    e.Id = 77;
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    // The live entry keeps the identity 77 it was given.
    PushLive(live, e);
    live.SaveToStore();
    // The store gets the identity 0, and the encoded record is the same with or without it.
    EXPECT_EQ(st->QueueStores[a].Items[0].Id, 0u);
    TQueueInfo withoutId = e;
    withoutId.Id = 0;
    EXPECT_EQ(EncodeQueueRecord("A", e), EncodeQueueRecord("A", withoutId));

    // A load gives every live entry a fresh identity of its own.
    PushStore(*st, a, FileEntry("y", 2));
    // A load replaces all live identities: both are non-zero, different from each other, and not
    // 77, and IndexOf finds each one.
    ASSERT_TRUE(live.LoadFromStore("A"));
    ASSERT_EQ(live.Count(), 2);
    EXPECT_NE(live.At(0).Id, 0u);
    EXPECT_NE(live.At(0).Id, live.At(1).Id);
    EXPECT_NE(live.At(0).Id, 77u);
    EXPECT_EQ(live.IndexOf(live.At(1).Id), 1);
}

}  // namespace
