// The remote pane's rules: sort keys and their splitting, size texts, the icon cache and the
// building of RemoteEntries from a parsed listing.
#include <QDate>
#include <QIcon>
#include <QLocale>
#include <QPixmap>

#include <gtest/gtest.h>

#include "NetFTPList.h"
#include "work/RemoteListing.h"
#include "StateTestRecorders.h"
#include "platform/ShellIcons.h"

namespace {

TEST(RemotePaneRules, SizeTexts)
{
    struct Case {
        int64_t size;
        const char* text;
    };
    // Sizes up to 1024 print as bytes; above that, KB rounds half to even: 1536/1024 = 1.5 gives
    // 2, 2560/1024 = 2.5 gives 2, 3584/1024 = 3.5 gives 4, and (5<<30)+512 is 5242880.5 KB, which
    // gives 5242880.
    for (const Case& c : {Case{0, "0"}, Case{1024, "1024"}, Case{1025, "1 KB"}, Case{1536, "2 KB"},
                          Case{2560, "2 KB"}, Case{3584, "4 KB"}, Case{-1, "-1"},
                          Case{3LL << 30, "3145728 KB"}, Case{5LL << 30, "5242880 KB"},
                          Case{(5LL << 30) + 512, "5242880 KB"}, Case{(5LL << 30) + 1536, "5242882 KB"}}) {
        THostDirInfo e;
        e.Size = c.size;
        EXPECT_EQ(RemoteSizeText(e), c.text) << c.size;
    }
    // A folder shows "File Folder" whatever its size, here -1.
    THostDirInfo dir;
    dir.IsDir = true;
    dir.Size = -1;
    EXPECT_EQ(RemoteSizeText(dir), "File Folder");
    // Negative halves also go to the even neighbour: -1.5 gives -2 and -2.5 gives -2.
    EXPECT_EQ(DivideRoundHalfEven(-1536, 1024), -2);
    EXPECT_EQ(DivideRoundHalfEven(-2560, 1024), -2);
}

TEST(RemotePaneRules, DirectoriesFirstThenNamesIgnoringCase)
{
    // Two folders and three files are given out of order, so the sort has to move both kinds.
    QStringList keys = {RemoteSortKey("abd", false, 1, "d"), RemoteSortKey("zdir", true, 0, "d"),
                        RemoteSortKey("Abc", false, 1, "d"), RemoteSortKey("Adir", true, 0, "d"),
                        RemoteSortKey("ab", false, 1, "d")};
    SortRemoteKeys(keys);
    QStringList names;
    for (const QString& k : keys)
        names << k.mid(1).section(QStringLiteral("\\ "), 0, 0);
    // Folders come first. Names compare ignoring case, so "ab" < "Abc" < "abd" and "Adir" <
    // "zdir".
    EXPECT_EQ(names, QStringList({"Adir", "zdir", "ab", "Abc", "abd"}));
}

TEST(RemotePaneRules, DateTextIsTheShortDate)
{
    // Day 0 is 1899-12-30. At 46371.75 the fraction, the time of day, is dropped and only day
    // 46371 is shown.
    EXPECT_EQ(RemoteDateText(0), QLocale().toString(QDate(1899, 12, 30), QLocale::ShortFormat));
    EXPECT_EQ(RemoteDateText(46371.75), QLocale().toString(QDate(1899, 12, 30).addDays(46371), QLocale::ShortFormat));
}

class IconCacheTest : public ::testing::Test {
protected:
    // Records each name looked up and returns a plain red 16x16 icon, so the tests can count
    // lookups.
    QIcon Ask(const QString& name)
    {
        asked << name;
        QPixmap p(16, 16);
        p.fill(Qt::red);
        return QIcon(p);
    }
    int Index(const QString& name)
    {
        // Every call shares st and images, so the cache grows across calls within one test.
        return RemoteIconIndex(*st, name, images, [this](const QString& n) { return Ask(n); });
    }
    std::unique_ptr<TClientState> st = NewState();
    TIconImageList images;
    QStringList asked;
};

TEST_F(IconCacheTest, EachTailIsAskedOnceAndOtherNamesShowImageOne)
{
    EXPECT_EQ(Index("x.txt"), 1);
    EXPECT_EQ(Index("y.txt"), 1);
    // .txt took image 1 and .zip, the next new tail, takes 2.
    EXPECT_EQ(Index("a.zip"), 2);
    EXPECT_EQ(Index("b.TXT"), 3);  // tails compare exactly
    for (const char* name : {"README", "a.html", "ab", "abc"})
        EXPECT_EQ(Index(name), 1) << name;
    EXPECT_EQ(asked, QStringList({"..txt", "..zip", "..TXT"}));
    // Three tails were cached, yet the count is 4, one more than the tails.
    EXPECT_EQ(st->IconExtCount, 4);
    EXPECT_FALSE(images.Image(2).isNull());
    EXPECT_FALSE(images.Image(0).isNull());  // the folder
}

TEST_F(IconCacheTest, AFullCacheAddsNothing)
{
    for (int i = 0; i < MaxIconExtensions; ++i)
        Index(QStringLiteral("f.%1").arg(i, 3, 10, QLatin1Char('0')));
    // The count stops at MaxIconExtensions + 1, matching the "+1" seen with three tails.
    EXPECT_EQ(st->IconExtCount, MaxIconExtensions + 1);
    EXPECT_EQ(Index("g.new"), 1);
    EXPECT_EQ(asked.size(), MaxIconExtensions);
    // Tail i was cached at image i + 1, so ".399" still finds image 400 after the cache is full.
    EXPECT_EQ(Index("h.399"), 400);
}

TEST(ShellIcons, ThemeGivesIconsForNamesThatDoNotExist)
{
    // The theme must supply icons even for type names that match no real file.
    EXPECT_FALSE(ShellFileTypeIcon("..txt").isNull());
    EXPECT_FALSE(ShellFileTypeIcon("..zip").isNull());
    EXPECT_FALSE(ShellFolderIcon().isNull());
}

// Appends one listing item; fields other than name, kind and size keep their defaults.
void AddItem(TNetFTPListItems& list, const std::string& name, TNetFTPItemKind kind, int64_t size)
{
    TNetFTPListItem& item = list.AddItem();
    item.ItemName = name;
    item.Kind = kind;
    item.EntrySize = size;
}

TEST(RemotePaneRules, BuildLeavesOutDotEntriesAndSortsLinksAsFiles)
{
    auto st = NewState();
    TIconImageList images;
    TNetFTPListItems list;
    AddItem(list, ".", ikDirectory, 0);
    AddItem(list, "..", ikDirectory, 0);
    AddItem(list, "b.txt", ikFile, 2560);
    AddItem(list, "link", ikSymLink, 12);
    AddItem(list, "Sub", ikDirectory, 4096);
    AddItem(list, "A.txt", ikFile, 1024);
    TRemoteSortKeys keys;
    const auto rows = BuildRemoteEntries(*st, &list, images, [](const QString&) { return QIcon(); }, &keys);
    // Four rows remain after dropping "." and "..", so the last index is 3.
    ASSERT_EQ(st->RemoteLastIndex, 3);
    ASSERT_EQ(rows.size(), 4u);
    // The folder sorts first and takes image 0. The link sorts as a file by name, after "b.txt".
    EXPECT_EQ(rows[0].Name, "Sub");
    EXPECT_EQ(rows[0].SizeText, "File Folder");
    EXPECT_EQ(rows[0].Image, 0);
    EXPECT_EQ(rows[1].Name, "A.txt");
    EXPECT_EQ(rows[1].SizeText, "1024");
    EXPECT_EQ(rows[2].Name, "b.txt");
    EXPECT_EQ(rows[2].SizeText, "2 KB");
    // Both .txt files share one cached image.
    EXPECT_EQ(rows[2].Image, rows[1].Image);
    EXPECT_EQ(rows[3].Name, "link");
    EXPECT_FALSE(st->RemoteEntries[3].IsDir);
    EXPECT_EQ(st->RemoteEntries[3].Size, 12);
    EXPECT_EQ(st->RemoteEntries[2].Size, 2560);
    EXPECT_EQ(keys.size(), 4);

    TNetFTPListItems empty;
    EXPECT_TRUE(BuildRemoteEntries(*st, &empty, images, nullptr).empty());
    // With no rows, the last index falls to -1.
    EXPECT_EQ(st->RemoteLastIndex, -1);
}

// Names a key split back would misread: a backslash and a blank end a name in the key, a run
// of blanks becomes one and a leading blank goes. Every field comes from the listing.
TEST(RemotePaneRules, EveryFieldOfAnEntryComesFromTheListingWhateverItsName)
{
    struct Case {
        const char* name;
        TNetFTPItemKind kind;
        int64_t size;
        double modified;
    };
    const Case cases[] = {{"a\\ b.txt", ikFile, 123, 46371},   {"x\\ 5 y.bin", ikFile, 5000, 46372},
                          {" lead.txt", ikFile, 7, 46373},      {"two  blanks", ikFile, 2048, 46374},
                          {"d\\ 9 dir", ikDirectory, 4096, 46375}, {"l\\ 1 link", ikSymLink, 12, 46376}};
    auto st = NewState();
    TIconImageList images;
    TNetFTPListItems list;
    for (const Case& c : cases) {
        AddItem(list, c.name, c.kind, c.size);
        list.ItemAt(list.Count() - 1).Modified = c.modified;
    }
    const auto rows = BuildRemoteEntries(*st, &list, images, nullptr);
    ASSERT_EQ(st->RemoteLastIndex + 1, static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int r = 0;
        // Rows are found by RawName, because sorting changed their order.
        while (r <= st->RemoteLastIndex && rows[r].RawName != c.name)
            ++r;
        ASSERT_LE(r, st->RemoteLastIndex);
        const THostDirInfo& e = st->RemoteEntries[r];
        EXPECT_EQ(e.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(rows[r].Name, e.Name);
        EXPECT_EQ(e.IsDir, c.kind == ikDirectory);
        EXPECT_EQ(e.IsLink, c.kind == ikSymLink);
        // A folder's size becomes -1, whatever the listing said.
        EXPECT_EQ(e.Size, c.kind == ikDirectory ? -1 : c.size);
        EXPECT_EQ(e.Date, RemoteDateText(c.modified));
        EXPECT_EQ(rows[r].Date, e.Date);
        EXPECT_EQ(rows[r].SizeText, RemoteSizeText(e));
    }
}

TEST(RemotePaneRules, AListingOfMoreThan4001EntriesKeepsTheFirst4001InOrder)
{
    auto st = NewState();
    TIconImageList images;
    TNetFTPListItems list;
    // Names f14099 down to f10000 are added in reverse, so keeping the first 4001 requires sorting
    // first.
    for (int i = 4099; i >= 0; --i)
        AddItem(list, "f" + std::to_string(10000 + i), ikFile, i);
    const auto rows = BuildRemoteEntries(*st, &list, images, nullptr);
    EXPECT_EQ(st->RemoteLastIndex, 4000);
    ASSERT_EQ(rows.size(), 4001u);
    EXPECT_EQ(rows.front().Name, "f10000");
    // The 4001 rows kept are f10000 through f14000, the first in sorted order, not the first
    // listed.
    EXPECT_EQ(rows.back().Name, "f14000");
}

TEST(RemotePaneRules, NamesThatAreNoUtf8ReadAsWindows1252)
{
    EXPECT_EQ(RemoteNameText("caf\xc3\xa9"), QString::fromUtf8("café"));
    // A lone 0xE9 byte is not valid UTF-8, so the name is read as Windows-1252 instead.
    EXPECT_EQ(RemoteNameText("caf\xe9"), QString::fromUtf8("café"));
}

}  // namespace
