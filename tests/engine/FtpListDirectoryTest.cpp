// The component's listing operations: LIST and NLST through the data path, the raw lines, and
// the parsed object built on first read, against the scripted server and real servers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "FtpTestUtil.h"
#include "DriverRunner.h"
#include "ListingTestSupport.h"
#include "NetException.h"
#include "NetFTPList.h"
#include "RealFtpServer.h"
#include "UnixListing.h"

namespace {

using enginetest::FakeServerTest;
using listingtest::At;
using listingtest::FixedClock;
using listingtest::ReadFixture;
using Lines = std::vector<std::string>;

// Each test in this fixture logs in along the scripted login and then lists in passive mode, so
// every listing script begins with PASV.
class ListDirectoryTest : public FakeServerTest {
protected:
    void SetUp() override
    {
        FakeServerTest::SetUp();
        ftp.Passive = true;
    }

    // One passive listing transfer of `text` for `command`.
    void ScriptListing(const std::string& command, const std::string& text)
    {
        // The server answers with 150 and opens the data connection. It sends the text and closes
        // the data connection, and only then sends the 226. That order lets ListDirectory read the
        // whole body before the closing reply.
        srv.ExpectPasv().Expect(command, "150 Here comes the directory listing.").DataOpen().DataSend(text).DataClose()
            .Reply("226 Directory send OK.");
    }

    // Holds a fixed clock for as long as the fixture lives. The dates the tests expect from
    // listing lines that carry no year agree with this clock.
    FixedClock clock_{At(2026, 12, 15)};
};

// A listing past the bounds (2,000,000 lines; or more bytes than MaxListingBytes) is refused:
// the transfer is stopped with ABOR when the bound is passed, the replies are read, the next
// command goes at once, and the last listing's lines and dest stay as they were.
TEST_F(ListDirectoryTest, AListingPastTheBoundsIsRefusedAndTheConnectionStaysInStep)
{
    std::atomic<std::int64_t> sent {0};
    ScriptLogin();
    ScriptListing("LIST", "-rw-r--r-- 1 u g 5 Dec 15 08:58 kept\r\n");
    for (const std::int64_t lines : {std::int64_t {2000000}, std::int64_t {10000}}) {
        srv.ExpectPasv().Expect("LIST", "150 Here comes the directory listing.").DataOpen()
            .Then(quendtest::SendUnixListing(lines, &sent)).DataClose()
            .Expect("ABOR").Reply("426 Connection closed; transfer aborted.").Reply("226 ABOR successful")
            .Expect("PWD", "257 \"/\"");
    }
    Login();
    Lines dest;
    // This first, normal listing sets the lines and the parsed object that both refused listings
    // must leave untouched.
    ftp.ListDirectory(&dest, "", true);
    ASSERT_EQ(1, ftp.ParsedListing().Count());
    const struct {
        std::int64_t maxBytes;
        const char* error;
    } cases[] = {
        {TNetListingLines::DefaultMaxBytes, "The listing is too long: more than 1000000 lines."},
        {100000, "The listing is too long: more than 100000 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // The first case keeps the default byte bound, so it is the line bound that the
        // 2,000,000-line transfer passes. The second case lowers the byte bound to 100000, which
        // the 10000-line transfer passes while still far under the line bound.
        ftp.MaxListingBytes = c.maxBytes;
        sent = 0;
        try {
            ftp.ListDirectory(&dest, "", true);
            ADD_FAILURE() << "no exception";
        } catch (const ENetListingTooLong& e) {
            EXPECT_EQ(c.error, std::string(e.what()));
        }
        // Gets "/" only if the ABOR's two replies were read, so the PWD's reply is its own.
        EXPECT_EQ("/", ftp.QueryCurrentDirectory());
        // The caller's vector still holds the lines of the first listing, with the CRLF stripped.
        EXPECT_EQ((Lines {"-rw-r--r-- 1 u g 5 Dec 15 08:58 kept"}), dest);
        EXPECT_TRUE(ftp.ListingLines() == dest);
        ASSERT_EQ(1, ftp.ParsedListing().Count());
        EXPECT_EQ("kept", ftp.ParsedListing().ItemAt(0).ItemName);
        // Only the line-bound case is checked for where it stopped. The byte-bound case stops on
        // far less data anyway.
        if (c.maxBytes == TNetListingLines::DefaultMaxBytes) {
            // Stopped at the bound, not after the whole listing (which no socket buffer holds).
            EXPECT_LT(sent.load(), 1500000);
        }
    }
}

TEST_F(ListDirectoryTest, ListKeepsTheLinesAndParsesOnFirstRead)
{
    // The fixture is fed to the server unchanged, and SplitListingText is expected to give back
    // exactly the lines the component keeps.
    const std::string text = ReadFixture("vsftpd-list.txt");
    ScriptLogin();
    ScriptListing("LIST", text);
    Login();

    // The previous content "old" must be replaced, not appended to.
    Lines dest{"old"};
    ftp.ListDirectory(&dest, "", true);
    // An empty specifier sends a bare LIST, with no trailing space.
    EXPECT_EQ((Lines{"PASV", "LIST"}), CommandsAfterLogin());
    EXPECT_EQ(SplitListingText(text), ftp.ListingLines());
    EXPECT_EQ(ftp.ListingLines(), dest);

    TNetFTP* createSender = nullptr;
    TNetFTP* checkSender = nullptr;
    std::string checkedLine;
    // Both handlers are installed after the transfer but before the first ParsedListing call. That
    // they fire at all shows the parsing happens on that first read, not during ListDirectory.
    ftp.OnCreateFTPList = [&](TNetFTP* sender, std::shared_ptr<TNetFTPListItems>&) { createSender = sender; };
    ftp.OnCheckListFormat = [&](TNetFTP* sender, const std::string& line, TNetFTPListFormat& f) {
        checkSender = sender;
        checkedLine = line;
        // The format handed to the handler is already the detected one, so a handler that leaves
        // it alone keeps the Unix parse.
        EXPECT_EQ(lfUnix, f);
    };
    // The first read builds the object. OnCreateFTPList runs first, then OnCheckListFormat with
    // the first raw line.
    TNetFTPListItems& list = ftp.ParsedListing();
    EXPECT_EQ(&ftp, createSender);
    EXPECT_EQ(&ftp, checkSender);
    EXPECT_EQ(ftp.ListingLines().front(), checkedLine);
    ASSERT_EQ(8, list.Count());
    EXPECT_EQ("huge-5G.bin", list.ItemAt(1).ItemName);
    // The size is above 2^32, so a 32-bit field would truncate it.
    EXPECT_EQ(5368709120, list.ItemAt(1).EntrySize);
    EXPECT_EQ("2026-12-15 08:58:00.999", FormatNetDateTime(list.ItemAt(1).Modified));

    // Empties the parsed object in place. The next read must return the same object without
    // parsing the lines again or creating a new one.
    list.Clear();
    createSender = nullptr;
    EXPECT_EQ(&list, &ftp.ParsedListing());
    EXPECT_EQ(0, ftp.ParsedListing().Count()) << "an emptied listing stays empty";
    EXPECT_EQ(nullptr, createSender);
}

TEST_F(ListDirectoryTest, NlstReadThroughTheParsedListing)
{
    const std::string text = ReadFixture("vsftpd-nlst.txt");
    ScriptLogin();
    // The command is "NLST " followed by " sub dir \t". Trimming the whole string removes only the
    // trailing space and tab, which leaves two spaces after NLST.
    ScriptListing("NLST  sub dir", text);  // the whole command is trimmed, not the specifier alone
    ScriptListing("NLST", text);
    Login();

    // A null destination is allowed; the lines are still kept inside the component.
    ftp.ListDirectory(nullptr, " sub dir \t", false);
    EXPECT_EQ(8u, ftp.ListingLines().size());
    // The raw lines are kept, but format detection finds no known format, so the parsed object has
    // no items.
    EXPECT_EQ(0, ftp.ParsedListing().Count()) << "plain names are no known format";
    EXPECT_EQ(lfUnknown, ftp.ParsedListing().ParseFormat);

    ftp.ListDirectory(nullptr, "", false);
    // The handler is set after the second listing and before the first read of it, so that read
    // forces the names-only format.
    ftp.OnCheckListFormat = [](TNetFTP*, const std::string&, TNetFTPListFormat& f) { f = lfNamesOnly; };
    TNetFTPListItems& names = ftp.ParsedListing();
    // Names-only gives one item per raw line, spaces included.
    ASSERT_EQ(8, names.Count());
    EXPECT_EQ("my file.txt", names.ItemAt(4).ItemName);
}

TEST_F(ListDirectoryTest, FailedListingKeepsWhatTheLastOneLeft)
{
    ScriptLogin();
    ScriptListing("LIST", "-rw-r--r-- 1 u g 5 Dec 15 08:58 a\r\n");
    srv.ExpectPasv().Expect("LIST missing", "550 No such file or directory.");
    Login();

    Lines dest;
    ftp.ListDirectory(&dest, "", true);
    int created = 0;
    ftp.OnCreateFTPList = [&](TNetFTP*, std::shared_ptr<TNetFTPListItems>&) { ++created; };
    EXPECT_EQ(1, ftp.ParsedListing().Count());
    Lines mine{"mine"};
    // The 550 fails the command. The caller's vector, the kept lines and the parsed object all
    // stay as the successful listing left them.
    EXPECT_THROW(ftp.ListDirectory(&mine, "missing", true), ENetProtocolReplyError);
    EXPECT_EQ(Lines{"mine"}, mine);
    EXPECT_EQ(dest, ftp.ListingLines());
    // Still the object built before: a freed and rebuilt one would have been created again.
    EXPECT_EQ(1, ftp.ParsedListing().Count());
    EXPECT_EQ(1, created);
}

TEST_F(ListDirectoryTest, CustomParserLivesInTheListingObject)
{
    ScriptLogin();
    ScriptListing("LIST", "a=1\r\nb=2\r\n");
    ScriptListing("LIST", "c=3\r\n");
    Login();

    ftp.ListDirectory(nullptr, "", true);
    // Forces the custom format for every later parse of this listing.
    ftp.OnCheckListFormat = [](TNetFTP*, const std::string&, TNetFTPListFormat& f) { f = lfCustom; };
    // The writer reads the listing first, so this object was parsed without the handler.
    ftp.SetOnParseCustomListFormat([](TNetFTPListItem* i) { i->ItemName = i->RawLine.substr(0, 1); });
    // No item is produced, because the object was parsed before the custom-parse handler could
    // take effect.
    EXPECT_EQ(0, ftp.ParsedListing().Count());
    EXPECT_TRUE(static_cast<bool>(ftp.GetOnParseCustomListFormat()));

    // An object of the application's own keeps its handler across listings.
    ftp.OnCreateFTPList = [](TNetFTP*, std::shared_ptr<TNetFTPListItems>& v) {
        // The application's own object carries its own parse handler. The component uses it for
        // the next listing instead of building a default one.
        v = std::make_shared<TNetFTPListItems>();
        v->OnParseCustomListFormat = [](TNetFTPListItem* i) { i->ItemName = "custom " + i->RawLine; };
    };
    // The second listing replaces the kept lines with the single line c=3. The first read then
    // creates the object through the handler and parses with its custom function.
    ftp.ListDirectory(nullptr, "", true);
    ASSERT_EQ(1, ftp.ParsedListing().Count());
    EXPECT_EQ("custom c=3", ftp.ParsedListing().ItemAt(0).ItemName);
}

TEST_F(ListDirectoryTest, ASpecifierWithALineBreakSendsNothing)
{
    ScriptLogin();
    Login();
    // The CR/LF inside the specifier would split the command in two. The call is refused with
    // ENetInvalidCommand before anything is written.
    EXPECT_THROW(ftp.ListDirectory(nullptr, "x\r\nDELE y", true), ENetInvalidCommand);
    // Not even the PASV went out: the check comes before the data path starts.
    EXPECT_EQ(Lines{}, CommandsAfterLogin());
}

// ---- real servers ----

class RealServerListing : public ::testing::TestWithParam<quendtest::RealFtpServer::Kind> {};

TEST_P(RealServerListing, ParsesWhatTheServerLists)
{
    // Each parameter starts its own real server with its own root folder.
    auto srv = quendtest::RealFtpServer::Start(GetParam());
    const std::string root = srv->Root();
    // Writes each file in binary under the server's root and passes it to GiveToServer.
    const auto make = [&](const std::string& name, const std::string& body) {
        std::ofstream(root + "/" + name, std::ios::binary) << body;
        srv->GiveToServer(root + "/" + name);
    };
    make("normal.txt", "hello, ftp\n");
    // Two spaces inside the name, to check that the name is cut from the listing line without
    // collapsing them.
    make("my  file.txt", "0123456789");
    make("\xc3\xbcn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.txt", "x");
    ASSERT_EQ(0, ::mkdir((root + "/subdir").c_str(), 0755));
    srv->GiveToServer(root + "/subdir");
    // The link's target is relative, and the parsed LinkTarget must come back as exactly that
    // text.
    ASSERT_EQ(0, ::symlink("normal.txt", (root + "/link.txt").c_str()));

    TNetFTP ftp;
    ftp.Host = "127.0.0.1";
    ftp.Port = srv->Port();
    ftp.Username = srv->User();
    ftp.Password = srv->Password();
    // Passive mode for one server kind and active mode for the other, so both data paths are
    // exercised.
    ftp.Passive = GetParam() == quendtest::RealFtpServer::Kind::Pyftpdlib;
    ftp.ConnectToServer(true, -1);
    // A full LIST. The five entries created above must each come back once in the parsed object.
    ftp.ListDirectory(nullptr, "", true);
    TNetFTPListItems& list = ftp.ParsedListing();
    // Items are keyed by name so that checks do not depend on the server's sort order. If two
    // items shared a name, the map would end up smaller than five.
    std::map<std::string, const TNetFTPListItem*> byName;
    for (int i = 0; i < list.Count(); ++i)
        byName[list.ItemAt(i).ItemName] = &list.ItemAt(i);
    // On failure the message shows the raw line count and the first raw line, to help diagnose a
    // format the parser did not recognise.
    ASSERT_EQ(5u, byName.size()) << ftp.ListingLines().size() << " lines, first: "
                                 << (ftp.ListingLines().empty() ? "" : ftp.ListingLines().front());
    EXPECT_EQ(11, byName.at("normal.txt")->EntrySize);
    EXPECT_EQ(ikFile, byName.at("normal.txt")->Kind);
    EXPECT_EQ(10, byName.at("my  file.txt")->EntrySize);
    EXPECT_EQ(ikDirectory, byName.at("subdir")->Kind);
    EXPECT_EQ(1, byName.count("\xc3\xbcn\xc3\xaf\x63\xc3\xb8\x64\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.txt"));
    EXPECT_EQ(ikSymLink, byName.at("link.txt")->Kind);
    EXPECT_EQ("normal.txt", byName.at("link.txt")->LinkTarget);
    // Listed just now: today's date (in the server's time zone, which is this machine's).
    const TNetDateTimeParts when = DecodeDateTime(byName.at("normal.txt")->Modified);
    // Only the year is compared with the clock, so a test run near midnight or at New Year does
    // not make the check flaky.
    const TNetDateTimeParts now = DecodeDateTime(NetNow());
    EXPECT_EQ(now.Year, when.Year);
    // The test expects the same 999 milliseconds on a real server's listing as on the fixture.
    EXPECT_EQ(999, when.MilliSecond);

    // NLST gives one raw line per entry: five.
    ftp.ListDirectory(nullptr, "", false);
    EXPECT_EQ(5u, ftp.ListingLines().size());
    ftp.Disconnect();

    // The same through the driver: "list" prints the parsed entries, "nlst" the raw names.
    using quendtest::Op;
    std::vector<std::string> args;
    if (ftp.Passive)
        args.push_back("--passive");
    // The driver runs a scripted sequence of operations and prints one result line per operation.
    // "list" prints a count line followed by one tab-separated row per entry.
    const auto r = quendtest::RunDriver(
        args, {Op({"connect", "127.0.0.1", std::to_string(srv->Port()), srv->User(), srv->Password()}), Op({"list"}),
               Op({"nlst"}), Op({"list", "missing-folder"}), Op({"quit"})});
    // Fourteen lines are the minimum: connect, list count plus five rows, nlst count plus five
    // names, and the result for the missing folder.
    ASSERT_GE(r.lines.size(), 14u) << r.log;
    EXPECT_EQ("ok", r.lines[0]);
    EXPECT_EQ("ok 5", r.lines[1]);
    // The rows are searched rather than indexed because the order of entries is the server's.
    const auto row = std::find_if(r.lines.begin() + 2, r.lines.begin() + 7,
                                  [](const std::string& l) { return l.find("\tnormal.txt\t") != std::string::npos; });
    ASSERT_NE(r.lines.begin() + 7, row);
    // The row must start with the kind and the size: "file" then 11, the byte count of "hello,
    // ftp\n".
    EXPECT_EQ(0u, row->rfind("file\t11\t", 0)) << *row;
    EXPECT_EQ("ok 5", r.lines[7]);
    EXPECT_EQ(1, std::count(r.lines.begin() + 8, r.lines.begin() + 13, "my  file.txt"));
    // A missing folder: an error (pyftpdlib) or an empty listing (vsftpd), never a crash.
    EXPECT_TRUE(r.lines[13] == "ok 0" || r.lines[13].rfind("error ENetProtocolReplyError", 0) == 0) << r.lines[13];
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerListing,
                         ::testing::Values(quendtest::RealFtpServer::Kind::Pyftpdlib,
                                           quendtest::RealFtpServer::Kind::Vsftpd),
                         [](const auto& info) {
                             // The test names come from the server kind.
                             return info.param == quendtest::RealFtpServer::Kind::Vsftpd ? "vsftpd" : "pyftpdlib";
                         });

}  // namespace
