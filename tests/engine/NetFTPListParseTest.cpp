// The line parsers and the date routines, one table of raw lines from real servers and the odd
// formats the parsers must survive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "ListingTestSupport.h"
#include "NetFTPList.h"

using listingtest::At;
using listingtest::FixedClock;

namespace {

// One row per raw line: the format to parse with, every field the parse must produce, and the
// clock reading it runs under.
struct LineCase {
    const char* what;
    TNetFTPListFormat format;
    const char* line;
    TNetFTPItemKind kind;
    std::int64_t size;
    std::int32_t links;
    const char* owner;
    const char* group;
    const char* rights;  // owner, group and other rights run together
    const char* modified;
    const char* name;
    const char* target;
    // Clock reading for the parse. Lines that give a time instead of a year take their year from
    // it: "Dec 15 08:58" gives 2026 under this default, but 2025 in the row that sets 2026-06-15,
    // since December comes after June. A June 20 line under June 15 stays in 2026 because only the
    // month is compared.
    TDateTime now = At(2026, 12, 15);
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter, so a failure
// names the case by its description instead of dumping the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.what;
}

// Defaults of fields the DOS parser leaves alone.
constexpr const char* NoOwner = "????????";
// Nine marks: the three-mark default of each rights field, joined as the test joins them. NoOwner
// is the eight-mark default of Owner and Group.
constexpr const char* NoRights = "?????????";

// Unix-family rows expect 999 ms in Modified and DOS rows expect 000. A DOS date that fails to
// convert leaves the zero date, 1899-12-30. The two-digit DOS years match the window of 50 that
// the date test restores: 99 gives 1999 and 03 gives 2003. The 12 o'clock rows pin the AM/PM rule:
// 12:15AM is 00:15 and 12:15PM is 12:15.
const LineCase LineCases[] = {
    // Unix: real servers (the reference tree, listed on 2026-12-15)
    {"vsftpd numeric owner, 5 GiB size", lfUnix,
     "-rw-r--r--    1 1001     1001     5368709120 Dec 15 08:58 huge-5G.bin", ikFile, 5368709120, 1, "1001", "1001",
     "rw-r--r--", "2026-12-15 08:58:00.999", "huge-5G.bin", ""},
    {"vsftpd year column", lfUnix, "-rw-r--r--    1 1001     1001           31 Jan 02  2020 my file.txt", ikFile, 31,
     1, "1001", "1001", "rw-r--r--", "2020-01-02 00:00:00.999", "my file.txt", ""},
    {"pure-ftpd day padded with a blank", lfUnix,
     "-rw-r--r--    1 1001       ftptest            31 Jan  2  2020 my file.txt", ikFile, 31, 1, "1001", "ftptest",
     "rw-r--r--", "2020-01-02 00:00:00.999", "my file.txt", ""},
    {"proftpd 10-digit size out of column", lfUnix,
     "-rw-r--r--   1 ftptest  ftptest  5368709120 Dec 15 08:58 huge-5G.bin", ikFile, 5368709120, 1, "ftptest",
     "ftptest", "rw-r--r--", "2026-12-15 08:58:00.999", "huge-5G.bin", ""},
    {"pyftpdlib directory", lfUnix, "drwxr-xr-x   2 ftptest  ftptest      4096 Dec 15 08:59 subdir", ikDirectory,
     4096, 2, "ftptest", "ftptest", "rwxr-xr-x", "2026-12-15 08:59:00.999", "subdir", ""},
    {"symlink with target", lfUnix, "lrwxrwxrwx    1 1001     1001           10 Dec 15 08:58 link.txt -> normal.txt",
     ikSymLink, 10, 1, "1001", "1001", "rwxrwxrwx", "2026-12-15 08:58:00.999", "link.txt", "normal.txt"},
    {"symlink without arrow keeps whole name", lfUnix, "lrwxrwxrwx 1 u g 6 Dec 15 08:58 linkdir->subdir", ikSymLink,
     6, 1, "u", "g", "rwxrwxrwx", "2026-12-15 08:58:00.999", "linkdir->subdir", ""},
    {"arrow in a file name is part of the name", lfUnix, "-rw-r--r-- 1 u g 6 Dec 15 08:58 a -> b", ikFile, 6, 1,
     "u", "g", "rw-r--r--", "2026-12-15 08:58:00.999", "a -> b", ""},
    {"UTF-8 name passes unchanged", lfUnix,
     "-rw-r--r--    1 1001     1001           11 Dec 15 08:58 \xc3\xbcn\xc3\xaf\xc3\xa6-\xe6\x97\xa5\xe6\x9c\xac.txt",
     ikFile, 11, 1, "1001", "1001", "rw-r--r--", "2026-12-15 08:58:00.999",
     "\xc3\xbcn\xc3\xaf\xc3\xa6-\xe6\x97\xa5\xe6\x9c\xac.txt", ""},
    {"blanks after the time and inside the name belong to it", lfUnix,
     "-rw-r--r-- 1 u g 5 Dec 15 08:58   two  blanks ", ikFile, 5, 1, "u", "g", "rw-r--r--", "2026-12-15 08:58:00.999",
     "  two  blanks ", ""},
    {"upper-case mode word", lfUnix, "DRWXR-XR-X 3 U G 0 DEC 01 2025 UP", ikDirectory, 0, 3, "U", "G", "RWXR-XR-X",
     "2025-12-01 00:00:00.999", "UP", ""},
    {"character device: major, minor", lfUnix, "crw-rw-rw-   1 root     root       1,   3 Jan 10  2021 null",
     ikFile, 0, 1, "root", "root", "rw-rw-rw-", "2021-01-10 00:00:00.999", "null", ""},
    {"block device, pair without blank padding", lfUnix, "brw-rw---- 1 root disk 8, 0 Mar 3 10:00 sda", ikFile, 0,
     1, "root", "disk", "rw-rw----", "2026-03-03 10:00:00.999", "sda", ""},
    {"no owner column", lfUnix, "-rw-r--r--   1 ftp         1234 Jan 01  2003 file", ikFile, 1234, 1, "", "ftp",
     "rw-r--r--", "2003-01-01 00:00:00.999", "file", ""},
    {"folder instead of a link count", lfUnix, "drwxrwxrwx               folder        2 May 10  1996 network",
     ikDirectory, 2, 0, "", "", "rwxrwxrwx", "1996-05-10 00:00:00.999", "network", ""},
    {"link count glued to the owner", lfUnix, "-rw-r--r--   0ftpadmin ftp   100 Jan 01  2003 glued.txt", ikFile, 100, 0,
     "ftpadmin", "ftp", "rw-r--r--", "2003-01-01 00:00:00.999", "glued.txt", ""},
    {"time in a later month is last year's", lfUnix, "-rw-r--r-- 1 u g 1 Dec 15 08:58 x", ikFile, 1, 1, "u", "g",
     "rw-r--r--", "2025-12-15 08:58:00.999", "x", "", At(2026, 6, 15)},
    {"only the month is compared, not the day", lfUnix, "-rw-r--r-- 1 u g 1 Jun 20 08:58 x", ikFile, 1, 1, "u", "g",
     "rw-r--r--", "2026-06-20 08:58:00.999", "x", "", At(2026, 6, 15)},
    {"date before 1900 keeps its time of day", lfUnix, "-rw-r--r-- 1 u g 1 Jan 01 1850 old", ikFile, 1, 1, "u", "g",
     "rw-r--r--", "1850-01-01 00:00:00.999", "old", ""},
    {"DSK listing line", lfDsk, "-rw-r--r--   1 owner    group     512 Feb 29  2024 DATA.DAT", ikFile, 512, 1,
     "owner", "group", "rw-r--r--", "2024-02-29 00:00:00.999", "DATA.DAT", ""},

    // DOS / IIS
    {"DOS directory", lfDos, "01-29-03  03:26AM       <DIR>          pub", ikDirectory, 0, 0, NoOwner, NoOwner,
     NoRights, "2003-01-29 03:26:00.000", "pub", ""},
    {"DOS file with comma separators", lfDos, "02-18-04  02:27PM            1,234,567 big file.zip", ikFile, 1234567,
     0, NoOwner, NoOwner, NoRights, "2004-02-18 14:27:00.000", "big file.zip", ""},
    {"DOS 12-31-99 and 12:15AM", lfDos, "12-31-99  12:15AM                 7203 old.txt", ikFile, 7203, 0, NoOwner,
     NoOwner, NoRights, "1999-12-31 00:15:00.000", "old.txt", ""},
    {"DOS 01-15-03 and 12:15PM", lfDos, "01-15-03  12:15PM                    0 noon.txt", ikFile, 0, 0, NoOwner,
     NoOwner, NoRights, "2003-01-15 12:15:00.000", "noon.txt", ""},
    {"DOS 24-hour time, leading blank kept in the name", lfDos, "07-04-10  23:59                     12  lead ",
     ikFile, 12, 0, NoOwner, NoOwner, NoRights, "2010-07-04 23:59:00.000", " lead", ""},
    {"DOS date without digits gives no date", lfDos, "ab-cd-ef  03:26AM                  100 x.txt", ikFile, 100,
     0, NoOwner, NoOwner, NoRights, "1899-12-30 00:00:00.000", "x.txt", ""},
    {"DOS directory without a name", lfDos, "01-29-03  03:26AM <DIR>", ikDirectory, 0, 0, NoOwner, NoOwner,
     NoRights, "2003-01-29 03:26:00.000", "", ""},
    {"DOS four-digit year", lfDos, "02-18-2004  02:27PM           5368709120 huge.bin", ikFile, 5368709120, 0,
     NoOwner, NoOwner, NoRights, "2004-02-18 14:27:00.000", "huge.bin", ""},
    {"DOS four-digit year directory", lfDos, "12/31/1999  11:59PM       <DIR>          old", ikDirectory, 0, 0, NoOwner,
     NoOwner, NoRights, "1999-12-31 23:59:00.000", "old", ""},
    {"DOS largest size", lfDos, "02-18-04  02:27PM  9223372036854775807 max", ikFile, 9223372036854775807LL, 0,
     NoOwner, NoOwner, NoRights, "2004-02-18 14:27:00.000", "max", ""},
    {"DOS unreadable size", lfDos, "01-29-03  03:26AM   12K  name", ikFile, 0, 0, NoOwner, NoOwner, NoRights,
     "2003-01-29 03:26:00.000", " name", ""},
};

// Runs the parse test once for each row of LineCases.
class ListingLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListingLine, ParsesIntoTheExpectedFields)
{
    const LineCase& c = GetParam();
    // Held until the end of the test, so the year inference inside ParseItem sees the row's date
    // rather than the real one.
    const FixedClock clock(c.now);
    TNetFTPListItems list;
    list.ParseFormat = c.format;
    // AddItem returns a reference owned by `list`, and ParseItem is called on that same list.
    TNetFTPListItem& item = list.AddItem();
    item.RawLine = c.line;
    list.ParseItem(c.format, item);

    EXPECT_EQ(c.kind, item.Kind);
    EXPECT_EQ(c.size, item.EntrySize);
    EXPECT_EQ(c.links, item.LinkCount);
    EXPECT_EQ(c.owner, item.Owner);
    EXPECT_EQ(c.group, item.Group);
    // The three rights fields are concatenated and compared against the nine-character string,
    // e.g. "rw-" + "r--" + "r--" against "rw-r--r--".
    EXPECT_EQ(c.rights, item.OwnerRights + item.GroupRights + item.OtherRights);
    // Compared as text that includes milliseconds, so a 999 against 000 difference shows plainly
    // in the failure.
    EXPECT_EQ(c.modified, FormatNetDateTime(item.Modified));
    EXPECT_EQ(c.name, item.ItemName);
    EXPECT_EQ(c.target, item.LinkTarget);
    // Parsing must leave the raw line as it was.
    EXPECT_EQ(c.line, item.RawLine);
}

// Each row becomes a separate test under the Servers prefix.
INSTANTIATE_TEST_SUITE_P(Servers, ListingLine, ::testing::ValuesIn(LineCases));

// A line that must not parse: its description, the format to try and the raw text.
struct FailingLine {
    const char* what;
    TNetFTPListFormat format;
    const char* line;
};

void PrintTo(const FailingLine& c, std::ostream* os)
{
    *os << c.what;
}

class UnixLineFails : public ::testing::TestWithParam<FailingLine> {};

// Every row must raise EConvertError from ParseItem, the lfDsk row included.
TEST_P(UnixLineFails, WithAConversionError)
{
    const FixedClock clock(At(2026, 12, 15));
    TNetFTPListItems list;
    list.ParseFormat = GetParam().format;
    TNetFTPListItem& item = list.AddItem();
    item.RawLine = GetParam().line;
    EXPECT_THROW(list.ParseItem(list.ParseFormat, item), EConvertError) << GetParam().what;
}

// The DSK row's text is the same line that parses under lfUnix in the "no owner column" row, so
// the two formats part ways on a missing owner. Feb 30 fails with a year column and hour 25 fails
// with a time column, so both date paths are covered.
const FailingLine FailingLines[] = {
    {"month word is no month name", lfUnix, "-rw-r--r-- 1 u g 5 Foo 15 08:58 x"},
    {"day outside the month", lfUnix, "-rw-r--r-- 1 u g 5 Feb 30  2021 x"},
    {"hour out of range", lfUnix, "-rw-r--r-- 1 u g 5 Feb 03 25:10 x"},
    {"a count line", lfUnix, "total 12"},
    {"an empty line", lfUnix, ""},
    // Without the missing-owner correction the month lands on the day column.
    {"DSK line without owner column", lfDsk, "-rw-r--r--   1 ftp         1234 Jan 01  2003 file"},
};

INSTANTIATE_TEST_SUITE_P(Lines, UnixLineFails, ::testing::ValuesIn(FailingLines));

// Unlike the Unix parser, ParseDosLine must not raise on any of these inputs: empty text, one
// word, a date alone, an hour of 99, or control bytes. Fields it cannot read stay at their
// defaults, as the ab-cd-ef row in LineCases shows with its zero date.
TEST(ListingLine, DosLineNeverFails)
{
    TNetFTPListItems list;
    // Each input gets a new item in the same list, so no earlier item is reused.
    for (const char* line : {"", "x", "01", "01-02-03", "01-02-03  99:99PM <DIR>", "\x01\x02\x03"}) {
        TNetFTPListItem& item = list.AddItem();
        item.RawLine = line;
        EXPECT_NO_THROW(list.ParseDosLine(item)) << line;
    }
}

TEST(ListingLine, UnknownAndCustomFormats)
{
    TNetFTPListItems list;
    TNetFTPListItem& item = list.AddItem();
    item.RawLine = "anything";
    // lfUnknown raises whatever the line holds.
    EXPECT_THROW(list.ParseItem(lfUnknown, item), ENetInvalidFTPListingFormat);
    // lfCustom without an OnParseCustomListFormat handler raises the same exception type, and its
    // message is checked here.
    try {
        list.ParseItem(lfCustom, item);
        FAIL() << "no custom handler must raise";
    } catch (const ENetInvalidFTPListingFormat& e) {
        EXPECT_STREQ("Unknown FTP listing format", e.what());
    }
    // Once a handler is set, ParseItem passes it a pointer to the item and leaves the fields to
    // the handler.
    list.OnParseCustomListFormat = [](TNetFTPListItem* i) { i->ItemName = "custom:" + i->RawLine; };
    list.ParseItem(lfCustom, item);
    EXPECT_EQ("custom:anything", item.ItemName);

    item.RawLine = "  name with blanks \t";
    // lfNamesOnly takes the whole line as the name, trimmed of blanks and tabs at both ends.
    list.ParseItem(lfNamesOnly, item);
    EXPECT_EQ("name with blanks", item.ItemName);
}

TEST(ListingItem, DefaultsAndAssign)
{
    TNetFTPListItems list;
    TNetFTPListItem& a = list.AddItem();
    EXPECT_EQ(ikFile, a.Kind);
    EXPECT_EQ("???", a.OwnerRights);
    EXPECT_EQ("????????", a.Group);
    // Modified 0 is the zero date, 1899-12-30.
    EXPECT_EQ(0, a.Modified);
    // Each item knows the list that created it.
    EXPECT_EQ(&list, a.Collection());

    const FixedClock clock(At(2026, 12, 15));
    a.RawLine = "lrwxrwxrwx 1 u g 6 Dec 15 08:58 l -> t";
    // ParseUnixLine is called directly, without ParseItem and without setting ParseFormat.
    list.ParseUnixLine(a);
    TNetFTPListItem& b = list.AddItem();
    // Assign copies the parsed fields from `a`. The checks below cover the raw line, name, target,
    // kind, date, owner, size, links and rights.
    b.Assign(a);
    EXPECT_EQ(2, list.Count());
    EXPECT_EQ(a.RawLine, b.RawLine);
    EXPECT_EQ("l", b.ItemName);
    EXPECT_EQ("t", b.LinkTarget);
    EXPECT_EQ(ikSymLink, b.Kind);
    EXPECT_EQ(a.Modified, b.Modified);
    EXPECT_EQ("u", b.Owner);
    EXPECT_EQ(6, b.EntrySize);
    EXPECT_EQ(1, b.LinkCount);
    EXPECT_EQ("rwx", b.OtherRights);
    try {
        // With two items, index 2 is one past the end.
        list.ItemAt(2);
        FAIL();
    } catch (const ENetException& e) {  // every failure that leaves the engine is one of its own
        // Caught through the ENetException base, yet ClassName still reports EListError, and the
        // message carries the bad index.
        EXPECT_STREQ("EListError", e.ClassName());
        EXPECT_STREQ("List index out of bounds (2)", e.what());
    }
    // A negative index raises as well.
    EXPECT_THROW(list.ItemAt(-1), EListError);
    // ItemAt hands back a reference to the stored item itself, not to a copy.
    EXPECT_EQ(&b, &list.ItemAt(1));
}

// ---- date routines ----

TEST(ListingDates, ExpandTwoDigitYearWithWindow)
{
    // ThisYear follows this fixed clock, as the last check confirms.
    const FixedClock clock(At(2026, 12, 15));
    // With window 50, inputs up to 50 land in the 2000s and 51 to 99 in the 1900s. With window 0,
    // every two-digit input lands in the 2000s. With window 10, 10 gives 2010 and 11 gives 1911.
    // Inputs of 100 or more come back unchanged.
    const struct {
        std::uint16_t window, in, out;
    } cases[] = {{50, 51, 1951}, {50, 99, 1999}, {50, 0, 2000}, {50, 50, 2050}, {50, 3, 2003}, {50, 100, 100},
                 {50, 2020, 2020}, {0, 99, 2099}, {0, 0, 2000}, {10, 11, 1911}, {10, 10, 2010}};
    for (const auto& c : cases) {
        // TwoDigitYearCenturyWindow is global state shared by every test in the process.
        TwoDigitYearCenturyWindow = c.window;
        EXPECT_EQ(c.out, ExpandTwoDigitYear(c.in)) << c.window << " " << c.in;
    }
    // Restored to 50 so that the window of 10 left by the last case does not change other tests'
    // two-digit years.
    TwoDigitYearCenturyWindow = 50;
    EXPECT_EQ(2026, ThisYear());
}

TEST(ListingDates, ParseMonthDayYear)
{
    const FixedClock clock(At(2026, 12, 15));
    // A two-digit year goes through the window: 99 becomes 1999.
    EXPECT_EQ("1999-12-31 00:00:00.000", FormatNetDateTime(ParseMonthDayYear("12/31/99")));
    EXPECT_EQ("2003-01-15 00:00:00.000", FormatNetDateTime(ParseMonthDayYear("01-15-03")));
    // Blanks around the parts are tolerated and a four-digit year is kept. 2024 is a leap year, so
    // Feb 29 is valid.
    EXPECT_EQ("2024-02-29 00:00:00.000", FormatNetDateTime(ParseMonthDayYear("2/ 29 /2024")));
    // Each of these raises EConvertError: Feb 30, month 13, month 0, empty text, letters, and a
    // five-digit first part.
    for (const char* bad : {"02/30/20", "13/01/20", "00/01/20", "", "ab/cd/ef", "99999/1/1"})
        EXPECT_THROW(ParseMonthDayYear(bad), EConvertError) << bad;
}

TEST(ListingDates, ParseClockTime)
{
    // 12AM maps to hour 0 and 12PM stays 12, while other PM hours add 12. The suffix is
    // case-insensitive. Up to four colon parts run hours, minutes, seconds and milliseconds, and
    // an hour alone may carry the suffix.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"12:15AM", "00:15:00.000"}, {"12:15PM", "12:15:00.000"}, {"01:05PM", "13:05:00.000"},
                 {"03:26am", "03:26:00.000"}, {"23:59", "23:59:00.000"},  {"1:2:3:4", "01:02:03.004"},
                 {"7PM", "19:00:00.000"},     {"", "00:00:00.000"}};
    // The result has no date part, so it prints on the zero day 1899-12-30, and an empty string
    // gives midnight.
    for (const auto& c : cases)
        EXPECT_EQ(std::string("1899-12-30 ") + c.out, FormatNetDateTime(ParseClockTime(c.in))) << c.in;
    // Each field past its range raises: hour 24, minute 60, second 60, millisecond 1000.
    for (const char* bad : {"24:00", "10:60", "10:10:60", "1:2:3:1000"})
        EXPECT_THROW(ParseClockTime(bad), EConvertError) << bad;
}

TEST(ListingDates, WordHelpers)
{
    // Month names match on three letters in any case. A full name or empty text gives 0.
    EXPECT_EQ(1, MonthOfName("jan"));
    EXPECT_EQ(12, MonthOfName("Dec"));
    EXPECT_EQ(5, MonthOfName("MAY"));
    EXPECT_EQ(0, MonthOfName("December"));
    EXPECT_EQ(0, MonthOfName(""));
    // FirstNonDigit returns the first character that is not a digit, or empty text if there is
    // none.
    EXPECT_EQ("/", FirstNonDigit("12/31/99"));
    EXPECT_EQ("", FirstNonDigit("1231"));
    EXPECT_EQ("", FirstNonDigit(""));
    // Only blanks and tabs count as blank, and empty text is blank. A carriage return makes the
    // text non-blank.
    EXPECT_TRUE(IsBlankText(""));
    EXPECT_TRUE(IsBlankText(" \t "));
    EXPECT_FALSE(IsBlankText(" \r"));
    EXPECT_FALSE(IsBlankText(" x "));
}

TEST(ListingDates, DateTimeRoundTrip)
{
    // The last millisecond of a leap day must survive the decode.
    const TDateTime t = ComposeDateTime(EncodeDate(2024, 2, 29), EncodeTime(23, 59, 59, 999));
    const TNetDateTimeParts p = DecodeDateTime(t);
    EXPECT_EQ(2024, p.Year);
    EXPECT_EQ(29, p.Day);
    EXPECT_EQ(999, p.MilliSecond);
    // A date before the zero day keeps its time of day, 06:30, through compose and format.
    EXPECT_EQ("1850-03-01 06:30:00.000",
              FormatNetDateTime(ComposeDateTime(EncodeDate(1850, 3, 1), EncodeTime(6, 30, 0, 0))));
    // The zero day encodes as 0.
    EXPECT_EQ(0, EncodeDate(1899, 12, 30));
    // Year 0 raises, and so does Feb 29 of 2023, which is not a leap year.
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    // A value far out of range formats as all zeros instead of raising.
    EXPECT_EQ("0000-00-00 00:00:00.000", FormatNetDateTime(1e300));
}

}  // namespace

namespace {

TEST(ListingDates, SystemClockIsTheLocalTime)
{
    // An empty clock puts NetNow back on the system clock.
    SetNetClock({});
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    const TNetDateTimeParts now = DecodeDateTime(NetNow());
    // Taken a moment apart: allow for a change of day in between.
    EXPECT_EQ(tm.tm_year + 1900, now.Year + (now.Month == 1 && tm.tm_mon == 11 ? -1 : 0));
    const int apart = std::abs(tm.tm_hour * 60 + tm.tm_min - (now.Hour * 60 + now.Minute));
    // Minutes of the day are compared with wrap-around: 23:59 against 00:00 is 1439 apart, and
    // min(1439, 1) gives 1.
    EXPECT_LE(std::min(apart, 1440 - apart), 1);
    // ThisYear tracks NetNow.
    EXPECT_EQ(now.Year, ThisYear());
}

}  // namespace
