// Format detection, the loader rules and the build-on-first-read listing state, fed with the raw
// bytes of real servers' listings.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ListingTestSupport.h"
#include "NetFTPList.h"

using listingtest::At;
using listingtest::FixedClock;
using listingtest::ReadFixture;

namespace {

using Lines = std::vector<std::string>;

// Each case is one line and the format DetectListFormat should report when its flag is true. A
// line is recognised by a ten-character mode field with a known type letter in either case, by
// total in any case, by a DSK heading, or by a DOS date and time followed by either <DIR> or a
// size that fits a signed 64-bit value. One past that maximum, a negative size or no size at all
// gives lfUnknown.
TEST(ListingDetect, FormatOfTheFirstLine)
{
    const struct {
        const char* line;
        TNetFTPListFormat format;
    } cases[] = {
        {"drwxr-xr-x   2 ftptest  ftptest      4096 Dec 15 08:59 subdir", lfUnix},
        {"DRWXR-XR-X", lfUnix},
        {"-rwSr-sr-T 1 u g 0 Jan 01 2003 x", lfUnix},
        {"prw-------", lfUnix},
        {"-rw-r-yr--", lfUnix},  // Y only in the seventh place
        {"-ry-r--r--", lfUnknown},
        {"zrw-r--r-- 1 u g 0 Jan 01 2003 x", lfUnknown},
        {"-rw-r--r-", lfUnknown},  // shorter than ten characters
        {"total 12", lfUnix},
        {"TOTAL 0", lfUnix},
        {"Listing of DSK:[USER.FTP]", lfDsk},
        {"disk dsk:x", lfDsk},
        {"01-29-03  03:26AM       <DIR>          pub", lfDos},
        {"01/15/03  11:59PM       <dir>          lower", lfDos},
        {"02-18-04  02:27PM              234,567 big file.zip", lfDos},
        {"02-18-04  02:27PM                 7203 file.txt", lfDos},
        // Sizes wider than the columns of small files, and four-digit years, push the columns.
        {"02-18-04  02:27PM            1,234,567 big file.zip", lfDos},
        {"02-18-04  02:27PM            123456789 100MB.iso", lfDos},
        {"02-18-04  02:27PM           5368709120 huge", lfDos},
        {"02-18-04  02:27PM  9223372036854775807 largest", lfDos},
        {"02-18-04  02:27PM  9223372036854775808 too large", lfUnknown},
        {"02-18-2004  02:27PM                 7203 file.txt", lfDos},
        {"02/18/2004  02:27PM       <DIR>          folder", lfDos},
        {"02-18-04  02:27PM                   -1 minus", lfUnknown},
        {"02-18-04  02:27PM                      nosize", lfUnknown},
        {"", lfUnknown},
        {"readme.txt", lfUnknown},
    };
    TNetFTPListItems list;
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(c.format), static_cast<int>(list.DetectListFormat(c.line, true))) << c.line;
    // With the flag false, the same Unix line is reported as lfNamesOnly, so the flag outweighs
    // the line's own shape.
    EXPECT_EQ(lfNamesOnly, list.DetectListFormat("drwxr-xr-x 2 u g 0 Jan 01 2003 x", false));
}

// ---- loader ----

class ListingLoad : public ::testing::Test {
protected:
    // Lines that give a time instead of a year take their year from this clock, so the expected
    // dates do not depend on when the tests run.
    FixedClock clock_{At(2026, 12, 15)};
    // What a component keeps: the raw lines and the parsed object, none until the first read.
    std::vector<std::string> lines_;
    // Null until BuildParsedListing creates it; a null pointer is what makes the next read build
    // again.
    std::shared_ptr<TNetFTPListItems> listing_;
    // How often the check handler ran and the line it was last handed, so tests can show whether
    // the format check was asked and with what.
    int checks_ = 0;
    std::string checkedLine_;

    // Replacing the lines must also drop the parsed object, or the next read would return entries
    // of the old lines.
    void NewLines(std::vector<std::string> lines)
    {
        lines_ = std::move(lines);
        listing_.reset();
    }

    // Builds into listing_ only when it is null; otherwise BuildParsedListing hands back the
    // object already there, without running either handler.
    TNetFTPListItems& Read(const TNetFireCreateFTPList& create = nullptr, const TNetFireCheckListFormat& check = nullptr)
    {
        return *BuildParsedListing(listing_, lines_, create, check);
    }

    // Splits the text as received, then loads it with a check handler that counts its calls, keeps
    // the line it got and, when correct is set, overwrites the detected format with correction.
    TNetFTPListItems& Parse(const std::string& text, TNetFTPListFormat correction = lfUnknown, bool correct = false)
    {
        NewLines(SplitListingText(text));
        return Read(nullptr, [&](const std::string& line, TNetFTPListFormat& f) {
            ++checks_;
            checkedLine_ = line;
            if (correct)
                f = correction;
        });
    }

    static std::vector<std::string> Names(const TNetFTPListItems& list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i)
            names.push_back(list.ItemAt(i).ItemName);
        return names;
    }
};

// No lines means no check call, and the empty object still reports lfUnix.
TEST_F(ListingLoad, EmptyListingGivesEmptyUnixObjectWithoutCheck)
{
    TNetFTPListItems& list = Parse("");
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(lfUnix, list.ParseFormat);
    EXPECT_EQ(0, checks_);
}

// The format comes from the first line: the empty first line is unknown, so the check sees that
// empty line and the Unix line behind it gives no entry.
TEST_F(ListingLoad, LeadingLineBreakMakesTheListingUnknown)
{
    TNetFTPListItems& list = Parse("\r\n-rw-r--r-- 1 u g 5 Dec 15 08:58 a\r\n");
    EXPECT_EQ(lfUnknown, list.ParseFormat);
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(1, checks_);
    EXPECT_EQ("", checkedLine_);
}

// In whatever case total is written, it and the blank or whitespace-only lines give no entry, yet
// lines_ keeps all five lines.
TEST_F(ListingLoad, TotalLineAndBlankLinesGiveNoEntry)
{
    for (const char* total : {"total 24", "TOTAL 24", "Total 24"}) {
        TNetFTPListItems& list = Parse(std::string(total) +
                                       "\r\n-rw-r--r-- 1 u g 5 Dec 15 08:58 a\r\n \t \r\n\r\n"
                                       "drwxr-xr-x 2 u g 5 Dec 15 08:58 b\n");
        EXPECT_EQ(lfUnix, list.ParseFormat);
        EXPECT_EQ((Lines{"a", "b"}), Names(list)) << total;
        EXPECT_EQ(5u, lines_.size()) << "the lines themselves stay as received";
    }
}

// Not being first, the total line fails as an entry; a failure clears what came before it, so a
// and b are lost while c and d remain, each with its raw line.
TEST_F(ListingLoad, FailingLineInTheMiddleKeepsOnlyTheLinesBehindIt)
{
    TNetFTPListItems& list = Parse(
        "-rw-r--r-- 1 u g 5 Dec 15 08:58 a\r\n"
        "-rw-r--r-- 1 u g 5 Dec 15 08:58 b\r\n"
        "total 8\r\n"
        "-rw-r--r-- 1 u g 5 Dec 15 08:58 c\r\n"
        "-rw-r--r-- 1 u g 5 Dec 15 08:58 d\r\n");
    EXPECT_EQ((Lines{"c", "d"}), Names(list));
    EXPECT_EQ("-rw-r--r-- 1 u g 5 Dec 15 08:58 c", list.ItemAt(0).RawLine);
}

// The unknown month Xyz makes b fail, and since it is the last line, nothing at all remains.
TEST_F(ListingLoad, FailingLastLineEmptiesTheListing)
{
    TNetFTPListItems& list = Parse("-rw-r--r-- 1 u g 5 Dec 15 08:58 a\r\n-rw-r--r-- 1 u g 5 Xyz 15 08:58 b\r\n");
    EXPECT_EQ(0, list.Count());
}

// NLST gives bare names, which detect as unknown and give no entries; only the check handler's
// correction to lfNamesOnly turns them into eight entries.
TEST_F(ListingLoad, NlstLinesAreUnknownUnlessCorrectedToNamesOnly)
{
    const std::string nlst = ReadFixture("vsftpd-nlst.txt");
    ASSERT_FALSE(nlst.empty());
    EXPECT_EQ(0, Parse(nlst).Count());
    TNetFTPListItems& list = Parse(nlst, lfNamesOnly, true);
    EXPECT_EQ(lfNamesOnly, list.ParseFormat);
    ASSERT_EQ(8, list.Count());
    EXPECT_EQ("my file.txt", list.ItemAt(4).ItemName);
    EXPECT_EQ(ikFile, list.ItemAt(6).Kind);  // "subdir": names alone say nothing of the kind
    EXPECT_EQ("????????", list.ItemAt(6).Owner);
}

// lfNoParse keeps each non-empty line as a raw line only: three lines give two items, and the name
// stays empty.
TEST_F(ListingLoad, NoParseKeepsOnlyTheRawLines)
{
    TNetFTPListItems& list = Parse("one\r\n\r\ntwo words\r\n", lfNoParse, true);
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ("two words", list.ItemAt(1).RawLine);
    EXPECT_EQ("", list.ItemAt(1).ItemName);
}

// The second line's size loses its thousands separators, so 1,234,567 is read as 1234567.
TEST_F(ListingLoad, DosListing)
{
    TNetFTPListItems& list = Parse(
        "01-29-03  03:26AM       <DIR>          pub\r\n"
        "02-18-04  02:27PM            1,234,567 big file.zip\r\n"
        "garbage that no DOS column fits\r\n");
    EXPECT_EQ(lfDos, list.ParseFormat);
    ASSERT_EQ(3, list.Count());  // a DOS line never fails
    EXPECT_EQ(ikDirectory, list.ItemAt(0).Kind);
    EXPECT_EQ(1234567, list.ItemAt(1).EntrySize);

    // A folder whose first entry is a file of 100 MB or more, with four-digit years (IIS).
    TNetFTPListItems& big = Parse(
        "02-18-2004  02:27PM            123456789 first.iso\r\n"
        "01-29-2003  03:26AM       <DIR>          pub\r\n");
    // Detection has to accept the wider size and the four-digit year in the first line for this
    // listing to be lfDos.
    EXPECT_EQ(lfDos, big.ParseFormat);
    EXPECT_EQ((Lines{"first.iso", "pub"}), Names(big));
    EXPECT_EQ(123456789, big.ItemAt(0).EntrySize);
}

// The heading line sets lfDsk but then fails as an entry; as nothing precedes it, its failure
// discards nothing, and the two mode lines behind it become the entries.
TEST_F(ListingLoad, DskListingSkipsTheHeaderThroughItsFailure)
{
    TNetFTPListItems& list = Parse(
        "Directory DSK:[PUBLIC]\r\n"
        "-rw-r--r--   1 owner    group     512 Feb 29  2024 DATA.DAT\r\n"
        "drwxr-xr-x   1 owner    group     512 Mar 01 10:00 SUB\r\n");
    EXPECT_EQ(lfDsk, list.ParseFormat);
    EXPECT_EQ((Lines{"DATA.DAT", "SUB"}), Names(list));
}

// The second read hands back the very same object, still emptied as the test left it, without
// calling the create or check handler again; only new lines make the next read build a new object.
TEST_F(ListingLoad, SecondReadReturnsTheSameObjectUntilNewLines)
{
    TNetFTPListItems& first = Parse("-rw-r--r-- 1 u g 5 Dec 15 08:58 a\r\n");
    ASSERT_EQ(1, first.Count());
    first.Clear();
    int created = 0;
    TNetFTPListItems& again = Read([&](auto&) { ++created; });
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(0, again.Count()) << "an emptied object stays empty";
    EXPECT_EQ(0, created);
    EXPECT_EQ(1, checks_);

    NewLines({"-rw-r--r-- 1 u g 5 Dec 15 08:58 b"});
    EXPECT_EQ(1, Read().Count());
    // The rebuilt object is stored back into listing_ for later reads.
    EXPECT_NE(nullptr, listing_);
}

class CustomItems : public TNetFTPListItems {
public:
    // Detection always reports lfCustom, so every line is handed to OnParseCustomListFormat.
    TNetFTPListFormat DetectListFormat(std::string_view, bool) override { return lfCustom; }
};

// The create handler may put a subclass into the slot; that object is the one returned, and the
// empty middle line gives no entry.
TEST_F(ListingLoad, CreateHandlerSuppliesTheObjectAndCustomParser)
{
    NewLines({"a=1", "", "b=2"});
    CustomItems* made = nullptr;
    TNetFTPListItems& list = Read([&](std::shared_ptr<TNetFTPListItems>& v) {
        auto own = std::make_shared<CustomItems>();
        made = own.get();
        own->OnParseCustomListFormat = [](TNetFTPListItem* i) { i->ItemName = i->RawLine.substr(0, 1); };
        v = own;
    });
    EXPECT_EQ(made, &list);
    EXPECT_EQ(lfCustom, list.ParseFormat);
    EXPECT_EQ((Lines{"a", "b"}), Names(list));

    // Without a handler every custom line fails, so nothing is left.
    NewLines({"a=1"});
    EXPECT_EQ(0, Read([](auto& v) { v = std::make_shared<CustomItems>(); }).Count());
}

// An exception from the check handler leaves Read, but listing_ is already set, so the next read
// returns that empty object without calling the handler again.
TEST_F(ListingLoad, HandlerExceptionReachesTheReaderAndTheObjectStaysEmpty)
{
    NewLines({"-rw-r--r-- 1 u g 5 Dec 15 08:58 a"});
    const auto throwing = [](const std::string&, TNetFTPListFormat&) { throw std::runtime_error("handler"); };
    EXPECT_THROW(Read(nullptr, throwing), std::runtime_error);
    ASSERT_NE(nullptr, listing_);
    EXPECT_EQ(0, Read(nullptr, throwing).Count());
}

TEST_F(ListingLoad, HandlersThatDropTheListingMeanwhileFreeNothingInUse)
{
    // A check handler that starts a new listing, and a custom parser that does it on every line.
    NewLines({"-rw-r--r-- 1 u g 5 Dec 15 08:58 a", "-rw-r--r-- 1 u g 5 Dec 15 08:58 b"});
    // kept shares ownership, so the object outlives the reset that NewLines makes inside the
    // handler.
    const auto kept = BuildParsedListing(listing_, lines_, nullptr, [&](const std::string&, TNetFTPListFormat&) {
        NewLines({"x"});
    });
    EXPECT_EQ(nullptr, listing_);
    EXPECT_EQ(0, kept->Count()) << "loaded from the new lines, whose one line is no Unix line";

    NewLines({"a", "b", "c"});
    const auto custom = BuildParsedListing(
        listing_, lines_,
        [&](std::shared_ptr<TNetFTPListItems>& v) {
            v = std::make_shared<CustomItems>();
            v->OnParseCustomListFormat = [&](TNetFTPListItem* i) {
                i->ItemName = i->RawLine;
                NewLines({"z"});
            };
        },
        nullptr);
    // Although every call of the parser starts new lines, the object keeps exactly one entry, the
    // one taken from the first line.
    ASSERT_EQ(1, custom->Count());
    EXPECT_EQ("a", custom->ItemAt(0).ItemName);
}

// ---- real servers' listings, byte for byte ----

struct Expected {
    const char* name;
    TNetFTPItemKind kind;
    std::int64_t size;
    // Empty for entries that are not symbolic links.
    const char* target;
    const char* modified;
};

// Checks the eight entries that every reference server lists, in listing order. The minute is the
// only part of the time that differs between servers, and mineDay is the expected time of my
// file.txt, which differs from the others.
void ExpectReferenceTree(const TNetFTPListItems& list, const char* minute, const char* mineDay)
{
    const std::string at = std::string("2026-12-15 08:") + minute + ":00.999";
    const Expected expected[] = {
        {"empty.bin", ikFile, 0, "", at.c_str()},
        {"huge-5G.bin", ikFile, 5368709120, "", at.c_str()},
        {"link.txt", ikSymLink, 10, "normal.txt", at.c_str()},
        {"linkdir", ikSymLink, 6, "subdir", at.c_str()},
        {"my file.txt", ikFile, 31, "", mineDay},
        {"normal.txt", ikFile, 11, "", at.c_str()},
        {"subdir", ikDirectory, 4096, "", at.c_str()},
        {"\xc3\xbcn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.txt", ikFile, 11, "", at.c_str()},
    };
    // Asserting the count first keeps the loop below from reading past the end of the list.
    ASSERT_EQ(8, list.Count());
    for (int i = 0; i < 8; ++i) {
        const TNetFTPListItem& item = list.ItemAt(i);
        EXPECT_EQ(expected[i].name, item.ItemName);
        EXPECT_EQ(expected[i].kind, item.Kind) << item.ItemName;
        EXPECT_EQ(expected[i].size, item.EntrySize) << item.ItemName;
        EXPECT_EQ(expected[i].target, item.LinkTarget) << item.ItemName;
        EXPECT_EQ(expected[i].modified, FormatNetDateTime(item.Modified)) << item.ItemName;
    }
}

// The servers differ in their owner and group columns, numeric or named, and in the minute their
// files show.
TEST_F(ListingLoad, RealServerListings)
{
    const struct {
        const char* file;
        const char* owner;
        const char* group;
        const char* minute;
    } servers[] = {{"vsftpd-list.txt", "1001", "1001", "58"},
                   {"pure-ftpd-list.txt", "1001", "ftptest", "58"},
                   {"pyftpdlib-list.txt", "ftptest", "ftptest", "59"}};
    for (const auto& s : servers) {
        SCOPED_TRACE(s.file);
        TNetFTPListItems& list = Parse(ReadFixture(s.file));
        EXPECT_EQ(lfUnix, list.ParseFormat);
        ExpectReferenceTree(list, s.minute, "2020-01-02 00:00:00.999");
        EXPECT_EQ(s.owner, list.ItemAt(0).Owner);
        EXPECT_EQ(s.group, list.ItemAt(0).Group);
    }
}

// Shared lines are parsed when an entry is read, not at the load: the entries are those of the
// same lines loaded one by one (every field; a failing line discarding what came before it; the
// clock of the load, not of the read), ItemAt keeps what it made, and ForEachItem visits the
// same entries without keeping them.
TEST_F(ListingLoad, SharedLinesGiveTheEntriesTheLinesGive)
{
    std::vector<std::string> texts;
    for (const char* fixture : {"vsftpd-list.txt", "proftpd-list-a.txt", "pure-ftpd-list.txt", "pyftpdlib-list.txt",
                                "vsftpd-nlst.txt"})
        texts.push_back(ReadFixture(fixture));
    // The bad month in the middle must discard the entries before it in the lazy listing too, and
    // the link line checks that the target is parsed.
    texts.push_back("total 3\r\n-rw-r--r-- 1 u g 5 Dec 15 08:58 a\r\n  \r\n-rw-r--r-- 1 u g 5 Foo 99 08:58 bad\r\n"
                    "lrwxrwxrwx 1 u g 5 Jan 02 2003 l -> t\r\n");
    texts.push_back("01-29-03  03:26AM       <DIR>          dir one\r\n02-18-2004  11:07PM        1,234,567 f.txt\r\n");
    const auto same = [](const TNetFTPListItem& a, const TNetFTPListItem& b) {
        EXPECT_EQ(a.RawLine, b.RawLine);
        EXPECT_EQ(a.ItemName, b.ItemName);
        EXPECT_EQ(a.Kind, b.Kind);
        EXPECT_EQ(a.EntrySize, b.EntrySize);
        EXPECT_EQ(a.LinkCount, b.LinkCount);
        EXPECT_EQ(a.LinkTarget, b.LinkTarget);
        EXPECT_EQ(a.Owner, b.Owner);
        EXPECT_EQ(a.Group, b.Group);
        EXPECT_EQ(a.OwnerRights + a.GroupRights + a.OtherRights, b.OwnerRights + b.GroupRights + b.OtherRights);
        EXPECT_EQ(FormatNetDateTime(a.Modified), FormatNetDateTime(b.Modified));
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        TNetFTPListItems& eager = Parse(text);
        std::shared_ptr<TNetFTPListItems> shared;
        const auto lazy = BuildParsedListing(shared, TNetListingLines::FromText(text), nullptr, nullptr);
        ASSERT_EQ(eager.Count(), lazy->Count());
        std::vector<std::string> visited;
        {
            // The clock moves before any entry is read, so an entry that took its year from the
            // clock at read time would differ from the eager one.
            FixedClock later {At(2027, 6, 1)};
            lazy->ForEachItem([&](const TNetFTPListItem& item) { visited.push_back(item.RawLine); });
            for (int i = 0; i < eager.Count(); ++i) {
                same(eager.ItemAt(i), lazy->ItemAt(i));
                // Two reads of the same index give the same address, so each entry is made once
                // and then kept.
                EXPECT_EQ(&lazy->ItemAt(i), &lazy->ItemAt(i));
                EXPECT_EQ(eager.ItemAt(i).RawLine, visited[static_cast<std::size_t>(i)]);
            }
        }
        ASSERT_EQ(static_cast<std::size_t>(eager.Count()), visited.size());
        const int before = lazy->Count();
        // An added item goes after the lazily parsed ones, and reading the first entry afterwards
        // still gives what the lines give.
        lazy->AddItem().ItemName = "added";
        ASSERT_EQ(before + 1, lazy->Count());
        EXPECT_EQ("added", lazy->ItemAt(before).ItemName);
        if (before > 0)
            same(eager.ItemAt(0), lazy->ItemAt(0));
    }
}

// The . and .. lines stay entries, and .. is a directory whose link count is parsed.
TEST_F(ListingLoad, RealServerListingWithDotEntries)
{
    TNetFTPListItems& list = Parse(ReadFixture("proftpd-list-a.txt"));
    ASSERT_EQ(10, list.Count());
    EXPECT_EQ(".", list.ItemAt(0).ItemName);
    EXPECT_EQ("..", list.ItemAt(1).ItemName);
    EXPECT_EQ(ikDirectory, list.ItemAt(1).Kind);
    EXPECT_EQ(5, list.ItemAt(1).LinkCount);
}

// ---- splitting and the command ----

TEST(ListingText, SplitAtLineEnds)
{
    // Empty text gives no lines at all, not even one empty line.
    EXPECT_EQ(Lines{}, SplitListingText(""));
    // CR LF, a lone LF and a lone CR each end a line, and the text after the last line end still
    // forms a line.
    EXPECT_EQ((Lines{"a", "b", "c", "d"}), SplitListingText("a\r\nb\nc\rd"));
    // A CR followed by CR LF ends two lines, while a line end at the very end of the text begins
    // none.
    EXPECT_EQ((Lines{"a", "", "b"}), SplitListingText("a\r\r\nb\r\n"));
    EXPECT_EQ((Lines{"", "a"}), SplitListingText("\na"));
    // A NUL byte ends the text: nothing from it onward forms a line, so a NUL at the start gives
    // no lines.
    EXPECT_EQ((Lines{"a", "b"}), SplitListingText(std::string("a\nb\0c\nd", 7)));
    EXPECT_EQ(Lines{}, SplitListingText(std::string("\0a", 2)));
    EXPECT_EQ((Lines{""}), SplitListingText("\r\n"));
}

// The lines as they are cut while the data arrives, in pieces of any size (a CR LF split
// between two reads, lines across the store's 1 MiB blocks, one line longer than a block), are
// the lines SplitListingText cuts from the whole text.
TEST(ListingText, LinesCutAsTheyArriveAreTheSplitLines)
{
    // Over 3 MiB of lines of 0 to 299 x characters with rotating line ends, followed by a single
    // line of 5 << 19 = 2621440 bytes, which is longer than one block.
    std::string big;
    for (int i = 0; big.size() < 3u << 20; ++i)
        big += std::string(static_cast<std::size_t>(i * 37 % 300), 'x') + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    big += std::string(5u << 19, 'y') + "\r\nlast";
    const std::string texts[] = {"",       "a\r\nb\nc\rd", "a\r\r\nb\r\n", "\na", std::string("a\nb\0c\nd", 7),
                                 std::string("\0a", 2), "\r\n", "\r", "\n\n\r\r\n", big};
    for (const std::string& text : texts) {
        // Pieces of 1 and 2 bytes split every CR LF across two feeds, 4093 is odd and so does not
        // divide a block's size, and size plus one feeds the whole text at once.
        for (const std::size_t piece : {std::size_t {1}, std::size_t {2}, std::size_t {4093}, text.size() + 1}) {
            SCOPED_TRACE(testing::Message() << text.size() << " bytes in pieces of " << piece);
            TNetListingLines lines;
            for (std::size_t at = 0; at < text.size(); at += piece)
                ASSERT_TRUE(lines.Feed(text.data() + at, std::min(piece, text.size() - at)));
            // Finish ends the feed, so the trailing line that has no line end, such as d or last,
            // is counted as well.
            lines.Finish();
            EXPECT_TRUE(lines == SplitListingText(text));
            EXPECT_FALSE(lines.Overflowed());
        }
    }
    // FromLines takes lines already cut and returns a pointer, hence the dereference.
    EXPECT_TRUE(*TNetListingLines::FromLines({"a", "", "b c"}) == (Lines {"a", "", "b c"}));
}

// TNetListingLines(3, 10) allows three lines and ten bytes, with line ends counted. Ten digits
// fit, but the LF after them makes eleven bytes and fails. A trailing CR LF begins no line, so it
// adds no fourth line, while a followed by four LFs makes four lines.
TEST(ListingText, TheBoundsRefuseWhatPassesThemAndNoMore)
{
    const struct {
        const char* text;
        bool fits;
        const char* error;
    } cases[] = {
        {"a\nb\nc", true, ""},
        {"a\nb\nc\r\n", true, ""},  // the last line end begins no line
        {"a\nb\nc\nd", false, "The listing is too long: more than 3 lines."},
        {"a\n\n\n\n", false, "The listing is too long: more than 3 lines."},
        {"0123456789", true, ""},
        {"0123456789\n", false, "The listing is too long: more than 10 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TNetListingLines lines(3, 10);
        const std::string text = c.text;
        bool fed = true;
        for (const char ch : text)
            fed = lines.Feed(&ch, 1) && fed;
        lines.Finish();
        EXPECT_EQ(c.fits, fed);
        EXPECT_EQ(!c.fits, lines.Overflowed());
        if (!c.fits) {
            EXPECT_EQ(c.error, lines.OverflowText());
        }
        // Even after an overflow, no more lines than the bound are kept.
        EXPECT_LE(lines.size(), 3u);
    }
}

// Trailing blanks and tabs are trimmed while inner spaces stay, and a CR or LF in the argument
// throws ENetInvalidCommand, so the argument cannot carry a second command line.
TEST(ListingText, ListingCommand)
{
    EXPECT_EQ("LIST", ListingCommand("", true));
    EXPECT_EQ("NLST", ListingCommand("", false));
    EXPECT_EQ("LIST -a", ListingCommand("-a \t", true));
    EXPECT_EQ("NLST my file.txt", ListingCommand("my file.txt", false));
    EXPECT_THROW(ListingCommand("x\r\nDELE y", true), ENetInvalidCommand);
    EXPECT_THROW(ListingCommand("x\nDELE y", false), ENetInvalidCommand);
}

}  // namespace
