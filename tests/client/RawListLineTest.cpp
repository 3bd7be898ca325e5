// The raw listing-line reader over the listing bytes of four real servers, DOS lines and lines a
// hostile or odd server may send.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "work/RawListLine.h"

namespace {

// Reads the fixture in binary and splits it at CRLF only, so a bare LF stays inside a line; a last
// line without CRLF is still kept, and a file that cannot be opened gives no lines.
std::vector<std::string> FixtureLines(const std::string& name)
{
    std::ifstream in(std::string(QUEND_SOURCE_DIR) + "/tests/engine/fixtures/" + name, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Skips the two-byte separator; after the last line start passes the text's size and the
        // loop ends.
        start = end + 2;
    }
    return lines;
}

struct TExpected {
    bool isDir;
    int64_t size;
};

// vsftpd and pure-ftpd give numeric owners (pure-ftpd with a group name), proftpd and pyftpdlib
// names; the size column's width differs on each.
TEST(RawListLine, TheFourServersListingsGiveEveryNameKindAndSize)
{
    // Each server's listing must give exactly these eight names with these kinds and sizes; the
    // map keys them by name, so the order of the lines does not matter.
    const std::map<std::string, TExpected> expected = {
        {"empty.bin", {false, 0}},
        {"huge-5G.bin", {false, 5368709120LL}},
        {"link.txt", {false, 10}},
        {"linkdir", {false, 6}},  // a link, never a directory to walk
        {"my file.txt", {false, 31}},
        {"normal.txt", {false, 11}},
        {"subdir", {true, 4096}},
        {"\xc3\xbcn\xc3\xaf" "c\xc3\xb8" "d\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.txt", {false, 11}},
    };
    for (const char* file : {"vsftpd-list.txt", "pure-ftpd-list.txt", "pyftpdlib-list.txt", "proftpd-list-a.txt"}) {
        std::map<std::string, TExpected> seen;
        int noEntries = 0;
        for (const std::string& line : FixtureLines(file)) {
            const TRawListLine entry = ParseRawListLine(line);
            // Lines that are not entries, such as "." and "..", are only counted.
            if (!entry.Entry) {
                ++noEntries;
                continue;
            }
            EXPECT_FALSE(entry.DosLayout) << file << ": " << line;
            // The size is read separately from the raw line, using the layout that the parse
            // found.
            seen[entry.Name] = {entry.IsDirectory, ReadRawListSize(line, entry.DosLayout)};
        }
        ASSERT_EQ(seen.size(), expected.size()) << file;
        for (const auto& [name, want] : expected) {
            ASSERT_TRUE(seen.count(name)) << file << ": " << name;
            EXPECT_EQ(seen[name].isDir, want.isDir) << file << ": " << name;
            EXPECT_EQ(seen[name].size, want.size) << file << ": " << name;
        }
        // Only proftpd's "LIST -a" holds "." and "..".
        EXPECT_EQ(noEntries, std::string(file) == "proftpd-list-a.txt" ? 2 : 0) << file;
    }
}

TEST(RawListLine, LinesOfEveryShape)
{
    struct Case {
        const char* line;
        bool entry;
        const char* name;
        bool isDir;
        bool dos;
        int64_t size;
    };
    // Sizes that are unreadable, belong to a device, or stand in a DOS "<DIR>" line come out as
    // -1; non-entries such as "." still carry their name, kind and size.
    const Case cases[] = {
        // Names keep every blank after the one that ends the time or year.
        {"-rw-r--r--    1 ftp      ftp            12 Dec 15 12:00  lead", true, " lead", false, false, 12},
        {"-rw-r--r--    1 ftp      ftp            12 Dec 15 12:00   two leading", true, "  two leading", false, false, 12},
        {"-rw-r--r--    1 ftp      ftp            12 Dec 15 12:00 name with   many spaces.txt", true,
         "name with   many spaces.txt", false, false, 12},
        {"-rw-r--r--    1 ftp      ftp            12 Dec 15 12:00 trailing ", true, "trailing ", false, false, 12},
        {"drwxr-xr-x    2 1001     1001         4096 Jan  2  2020 old dir", true, "old dir", true, false, 4096},
        {"-rw-r--r--+   1 ftp      ftp             5 Dec 15 12:00 acl.txt", true, "acl.txt", false, false, 5},
        {"lrwxrwxrwx 1 u g 7 Jan 01 12:00 doc -> manual", true, "doc", false, false, 7},
        // Devices: "major, minor" in place of the size.
        {"crw-rw-rw-    1 0        0          1,   3 Dec 15 08:58 null", true, "null", false, false, -1},
        {"brw-rw----    1 root     disk       8,  0 Dec 15 08:58 sda", true, "sda", false, false, -1},
        {"prw-r--r--    1 u        g               0 Dec 15 08:58 fifo", true, "fifo", false, false, 0},
        // Sizes that cannot be read are unknown.
        {"-rw-r--r--    1 u        g    99999999999999999999 Dec 15 08:58 huge", true, "huge", false, false, -1},
        {"-rw-r--r--    1 u        g              1x Dec 15 08:58 odd", true, "odd", false, false, -1},
        // DOS lines, as IIS sends them.
        {"01-29-03  03:26AM       <DIR>          pub", true, "pub", true, true, -1},
        {"01-29-03  03:26AM                  531 README", true, "README", false, true, 531},
        {"01-29-03  03:26AM            1,234,567 big file.zip", true, "big file.zip", false, true, 1234567},
        // No entries.
        {"", false, "", false, false, -1},
        {"total 24", false, "", false, false, -1},
        {"TOTAL 3", false, "", false, false, -1},
        {"drwxr-xr-x    2 u        g            4096 Dec 15 08:58 .", false, ".", true, false, 4096},
        {"drwxr-xr-x    2 u        g            4096 Dec 15 08:58 ..", false, "..", true, false, 4096},
        {"-rw-r--r--    1 u        g              12 Dec 15 08:58", false, "", false, false, 12},
        {"-rw-r--r--    1 u        g              12 Dec 15 08:58 ", false, "", false, false, 12},
        {"-rw-r--r-- 1 u", false, "", false, false, -1},
        {"550 No files found.", false, "", false, false, -1},
        {"garbage line with more than eight words in it for sure", false, "", false, false, -1},
    };
    // ReadRawListSize is checked on every line, entry or not, with the case's DOS flag.
    for (const Case& c : cases) {
        const TRawListLine entry = ParseRawListLine(c.line);
        EXPECT_EQ(entry.Entry, c.entry) << c.line;
        // Name, kind and layout are compared only for lines that are entries.
        if (c.entry) {
            EXPECT_EQ(entry.Name, c.name) << c.line;
            EXPECT_EQ(entry.IsDirectory, c.isDir) << c.line;
            EXPECT_EQ(entry.DosLayout, c.dos) << c.line;
        }
        EXPECT_EQ(ReadRawListSize(c.line, c.dos), c.size) << c.line;
    }
}

TEST(RawListLine, TheModeStringDecidesTheLayout)
{
    // Accepted mode strings are ten characters long, starting with a type letter, with at most one
    // trailing "+", "." or "@"; nine characters, a doubled mark, an unknown type letter or a digit
    // after the ten characters are refused.
    for (const char* mode : {"-rw-r--r--", "drwxr-xr-x", "lrwxrwxrwx", "crw-rw-rw-", "brw-rw----", "prw-r--r--",
                             "srwxrwxrwx", "-rwsr-sr-t", "drwxrwxrwT", "-rw-r--r--+", "-rw-r--r--.", "-rw-r--r--@"})
        EXPECT_TRUE(IsUnixModeString(mode)) << mode;
    for (const char* word : {"", "1001", "01-29-03", "-rw-r--r", "-rw-r--r--++", "xrw-r--r--", "-rw-r--r-x1",
                             "total"})
        EXPECT_FALSE(IsUnixModeString(word)) << word;
    // A numeric owner is no DOS size: the name is not "1001 ... empty.bin".
    const TRawListLine vs = ParseRawListLine("-rw-r--r--    1 1001     1001            0 Dec 15 08:58 empty.bin");
    EXPECT_EQ(vs.Name, "empty.bin");
    EXPECT_FALSE(vs.DosLayout);
}

}  // namespace
