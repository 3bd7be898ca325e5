// The client state: queue text rules and the copies between the live queue and the stores,
// including who owns the live queue while sites are renamed, sorted and deleted.
#include "model/ClientState.h"
#include "StateTestRecorders.h"

#include <gtest/gtest.h>

namespace {

// The last n entries of the live queue leave it (as entries that ran and left).
void DropLast(TLiveQueue& live, int n)
{
    for (int i = 0; i < n; ++i)
        live.Remove(live.At(live.Count() - 1).Id, TQueueTotal::Update);
}

TEST(QueueText, SizeTextAndFolderRecognition)
{
    struct Case {
        int64_t size;
        bool isFolder;
        TFolderTest test;
        const char* expected;
    } cases[] = {
        {0, false, TFolderTest::ByFlag, "0"},
        {512, false, TFolderTest::ByFlag, "512"},
        {1024, false, TFolderTest::ByFlag, "1024"},
        {1025, false, TFolderTest::ByFlag, "1 KB"},
        {2047, false, TFolderTest::ByFlag, "1 KB"},
        {2048, false, TFolderTest::BySize, "2 KB"},
        {5LL << 30, false, TFolderTest::ByFlag, "5242880 KB"},
        {-1, true, TFolderTest::ByFlag, "File Folder"},
        {-1, true, TFolderTest::BySize, "File Folder"},
        // A file whose size query failed: the two groups of callers disagree, as they must.
        {-1, false, TFolderTest::ByFlag, "-1"},
        {-1, false, TFolderTest::BySize, "File Folder"},
    };
    for (const Case& c : cases) {
        TQueueInfo e = FileEntry("a", c.size);
        e.IsFolder = c.isFolder;
        EXPECT_EQ(QueueSizeText(e, c.test), QString(c.expected)) << c.size << " " << c.isFolder;
    }
}

TEST(QueueText, RowColumnsInOrder)
{
    const TQueueInfo e = FileEntry("f.bin", 4096);
    EXPECT_EQ(QueueRowColumns(e, TFolderTest::ByFlag),
              (QStringList{"f.bin", "/home/u/", "4 KB", "Download", "/pub/", "Ready"}));
    EXPECT_EQ(QueueRowColumns(e, TFolderTest::BySize, "Downloading").last(), "Downloading");
}

TEST(QueueText, Summary)
{
    EXPECT_EQ(QueueSummaryText(0, 0), "Queue: 0   B in 0 file(s)");
    EXPECT_EQ(QueueSummaryText(1024, 1), "Queue: 1024   B in 1 file(s)");
    EXPECT_EQ(QueueSummaryText(1025, 2), "Queue: 1 KB in 2 file(s)");
    // Beyond 32 bits the total is still true.
    EXPECT_EQ(QueueSummaryText(3LL << 30, 2), "Queue: 3145728 KB in 2 file(s)");
}

TEST(TrayTip, CutTo63Characters)
{
    const QString t63(63, QChar('x'));
    EXPECT_EQ(CutTrayTip(t63), t63);
    EXPECT_EQ(CutTrayTip(t63 + "y"), t63);
    // Never half a surrogate pair.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(CutTrayTip(QString(62, QChar('x')) + pair), QString(62, QChar('x')));
}

TEST(LiveQueueLoad, LastMatchingStoreWinsAndRowsMirrorIt)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "a");
    AddSite(*st, "shared");
    AddSite(*st, "shared");
    PushStore(*st, 1, FileEntry("first", 10));
    PushStore(*st, 2, FileEntry("second", 2000));
    PushStore(*st, 2, FolderEntry("dir"));

    EXPECT_TRUE(live.LoadFromStore("shared"));
    ASSERT_EQ(live.Count(), 2);
    EXPECT_EQ(live.At(0).FileName, "second");
    EXPECT_EQ(live.At(1).FileName, "dir");
    // Only the winning store's files count, folders never.
    EXPECT_EQ(live.TotalSize(), 2000);
    ASSERT_EQ(shown.Rows.Rows.size(), 2);
    EXPECT_EQ(shown.Rows.Rows[0], QueueRowColumns(live.At(0), TFolderTest::ByFlag));
    EXPECT_EQ(shown.Rows.Rows[1][2], "File Folder");
    EXPECT_EQ(st->OwnerSiteIndex(), 2);
}

TEST(LiveQueueLoad, NoMatchLeavesQueueAndOwnerAlone)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "a");
    AddSite(*st, "b");
    PushStore(*st, 1, FileEntry("x", 5000));
    ASSERT_TRUE(live.LoadFromStore("b"));
    shown.Rows.Rows = {{"kept"}};
    shown.Rows.Clears = 0;

    EXPECT_FALSE(live.LoadFromStore("nobody"));
    EXPECT_EQ(live.Count(), 1);
    EXPECT_EQ(live.TotalSize(), 0);
    EXPECT_EQ(shown.Rows.Rows.size(), 1);
    EXPECT_EQ(shown.Rows.Clears, 0);
    EXPECT_EQ(st->OwnerSiteIndex(), 1);
}

TEST(LiveQueueLoad, TakesAtMost501AndAnEmptyLabelIsALabel)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "");
    for (int i = 0; i < MaxStoreItems; ++i)
        PushStore(*st, 0, FileEntry(QString::number(i), 1LL << 31));
    EXPECT_TRUE(live.LoadFromStore(""));
    EXPECT_EQ(live.Count(), MaxQueueItems);
    EXPECT_EQ(shown.Rows.Rows.size(), MaxQueueItems);
    EXPECT_EQ(live.At(500).FileName, "500");
    EXPECT_EQ(live.TotalSize(), int64_t(MaxQueueItems) << 31);  // no 32-bit wrap
}

TEST(LiveQueueStore, TheStoredEntriesTheLoadLeftOutSurviveEverySave)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "big");
    for (int i = 0; i < MaxStoreItems; ++i)
        PushStore(*st, 0, FileEntry(QString::number(i), 1));
    ASSERT_TRUE(live.LoadFromStore("big"));
    // Two entries ran and left; one was added.
    DropLast(live, 2);
    PushLive(live, FileEntry("added", 1));
    live.SaveToStore();
    const TQueueStore& store = st->QueueStores[0];
    ASSERT_EQ(store.Count, MaxStoreItems - 1);
    EXPECT_EQ(store.Items[499].FileName, "added");
    EXPECT_EQ(store.Items[500].FileName, "501");
    EXPECT_EQ(store.Items[store.Count - 1].FileName, "1000");
    // A second save neither doubles nor drops them.
    live.SaveToStore();
    EXPECT_EQ(store.Count, MaxStoreItems - 1);
    EXPECT_EQ(store.Items[500].FileName, "501");

    // The live queue emptied, then filled anew: the left-out entries stay behind it.
    live.Reset();
    live.SaveToStore();
    EXPECT_EQ(store.Count, 500);
    EXPECT_EQ(store.Items[0].FileName, "501");
    while (live.Count() < MaxQueueItems)
        PushLive(live, FileEntry("more", 1));
    live.SaveToStore();
    EXPECT_EQ(store.Count, MaxStoreItems);
    EXPECT_EQ(store.Items[501].FileName, "501");
    EXPECT_EQ(store.Items[MaxStoreItems - 1].FileName, "1000");
}

TEST(LiveQueueLoad, TheTotalStopsAtTheEndsOfItsRangeInsteadOfWrapping)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "s");
    PushStore(*st, 0, FileEntry("huge", INT64_MAX));
    PushStore(*st, 0, FileEntry("more", 1));
    PushStore(*st, 0, FileEntry("and more", INT64_MAX));
    ASSERT_TRUE(live.LoadFromStore("s"));
    EXPECT_EQ(live.TotalSize(), INT64_MAX);
    int64_t total = INT64_MIN + 5;
    total = QueueTotalPlus(total, -10);
    EXPECT_EQ(total, INT64_MIN);
    total = QueueTotalPlus(total, 7);
    EXPECT_EQ(total, INT64_MIN + 7);
}

TEST(LiveQueueLoad, NoSitesLeavesQueueEmpty)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    EXPECT_FALSE(live.LoadFromStore(""));
    EXPECT_EQ(live.Count(), 0);
    live.SaveToStore();  // nothing to store into, nothing breaks
    EXPECT_EQ(st->QueueStores[0].Count, 0);
}

// A label two sites share: the live queue goes into its owner's store alone, so no copy of it
// comes back a second time at the next start.
TEST(LiveQueueStore, OnlyTheOwnersStoreReceivesItWhenTwoSitesShareALabel)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "twin");
    AddSite(*st, "other");
    AddSite(*st, "twin");
    PushStore(*st, 0, FileEntry("first twin's", 1));
    PushStore(*st, 1, FileEntry("untouched", 1));
    PushStore(*st, 2, FileEntry("old", 1));
    PushStore(*st, 2, FileEntry("old2", 1));
    ASSERT_TRUE(live.LoadFromStore("twin"));  // store 2 wins
    live.Reset();
    PushLive(live, FileEntry("new", 7));

    live.SaveToStore();
    EXPECT_EQ(st->QueueStores[2].Count, 1);
    EXPECT_EQ(st->QueueStores[2].Items[0].FileName, "new");
    EXPECT_EQ(st->QueueStores[0].Count, 1);
    EXPECT_EQ(st->QueueStores[0].Items[0].FileName, "first twin's");
    EXPECT_EQ(st->QueueStores[1].Count, 1);
    EXPECT_EQ(st->QueueStores[1].Items[0].FileName, "untouched");
    EXPECT_EQ(live.Count(), 1);  // the live queue stays as it is
}

TEST(LiveQueueStore, BeforeAnyLoadTheCurrentSiteOwnsIt)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "a");
    AddSite(*st, "b");
    st->SelectedSite = 1;
    PushLive(live, FileEntry("f", 1));
    live.SaveToStore();
    EXPECT_EQ(st->QueueStores[0].Count, 0);
    EXPECT_EQ(st->QueueStores[1].Count, 1);
}

TEST(LiveQueueStore, AStoreNamedOtherThanItsSiteIsNeitherStoredNorRestored)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "a");
    st->QueueStores[0].Name = "a-before-edit";
    PushStore(*st, 0, FileEntry("stale", 1));
    PushLive(live, FileEntry("live", 1));
    EXPECT_FALSE(live.LoadFromStore("a"));
    EXPECT_EQ(live.At(0).FileName, "live");
    live.SaveToStore();
    EXPECT_EQ(st->QueueStores[0].Items[0].FileName, "stale");
}

// The owner is the site the queue was loaded from; it follows that site through the edits of
// the site list and is never a site that merely became current.
TEST(LiveQueueOwner, FollowsRenameSortAndDelete)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "a");
    AddSite(*st, "b");
    AddSite(*st, "c");
    PushStore(*st, 1, FileEntry("from-b", 1));
    ASSERT_TRUE(live.LoadFromStore("b"));

    // Another site becomes current without connecting: the queue still belongs to b.
    st->SelectedSite = 2;
    PushLive(live, FileEntry("added", 1));
    live.SaveToStore();
    EXPECT_EQ(st->QueueStores[1].Count, 2);
    EXPECT_EQ(st->QueueStores[2].Count, 0);

    // Rename b (label and store name together, as the site list does).
    st->FTPSites[1].Label = "b2";
    st->QueueStores[1].Name = "b2";
    DropLast(live, live.Count() - 1);
    live.SaveToStore();
    EXPECT_EQ(st->QueueStores[1].Count, 1);

    // Sort: b2 moves to the end, whole records with their stores.
    std::swap(st->FTPSites[1], st->FTPSites[2]);
    std::swap(st->QueueStores[1], st->QueueStores[2]);
    live.Reset();
    PushLive(live, FileEntry("x", 1));
    PushLive(live, FileEntry("y", 1));
    PushLive(live, FileEntry("z", 1));
    live.SaveToStore();
    EXPECT_EQ(st->OwnerSiteIndex(), 2);
    EXPECT_EQ(st->QueueStores[2].Count, 3);
    EXPECT_EQ(st->QueueStores[1].Count, 0);  // c's store

    // Delete b2: nothing is stored anywhere any more.
    st->LastSiteIndex = 1;
    live.SaveToStore();
    EXPECT_EQ(st->OwnerSiteIndex(), -1);
    EXPECT_EQ(st->QueueStores[0].Count, 0);
    EXPECT_EQ(st->QueueStores[1].Count, 0);
}

TEST(LiveQueueOwner, ACopiedRecordDoesNotShareOwnership)
{
    auto st = NewState();
    TLiveQueueRecorder shown;
    TLiveQueue live(*st, shown);
    AddSite(*st, "a");
    AddSite(*st, "b");
    st->FTPSites[1] = st->FTPSites[0];  // a record copied whole, identity included
    st->FTPSites[1].Label = "b";
    ASSERT_TRUE(live.LoadFromStore("b"));
    EXPECT_EQ(st->OwnerSiteIndex(), 1);
    EXPECT_NE(st->FTPSites[0].SiteId, st->FTPSites[1].SiteId);
}

}  // namespace
