// The status log: line kinds with prefixes and colours, line-end markers, the PASS mask, the
// 300/151 trim and the silence of a resumed upload in pieces.
#include <QTextEdit>
#include <gtest/gtest.h>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "NetFTP.h"
#include "work/StatusLog.h"

namespace {

// MarkLineEnds turns each CR LF pair into <EOL>, a lone CR into <CR> and a lone LF into <LF>.
// "\n\r" is LF then CR, not a pair, so it gives "<LF><CR>". A block with no line end passes
// unchanged.
TEST(StatusLogTextTest, LineEndsBecomeMarkers)
{
    const std::pair<std::string, QString> cases[] = {
        {"CWD /pub\r\n", "CWD /pub<EOL>"},
        {"220-Welcome\r\n220 ready\r\n", "220-Welcome<EOL>220 ready<EOL>"},
        {"a\rb\nc\r\n\r", "a<CR>b<LF>c<EOL><CR>"},
        {"\n\r", "<LF><CR>"},
        {"250 part of a rep", "250 part of a rep"},
        {"", ""},
        {"257 \"/caf\xc3\xa9\"\r\n", "257 \"/caf\u00e9\"<EOL>"},   // UTF-8
        {"257 \"/caf\xe9\x80\"\r\n", "257 \"/caf\u00e9\u20ac\"<EOL>"},  // not UTF-8: Windows-1252
    };
    for (const auto& [block, expected] : cases)
        EXPECT_EQ(StatusLog::MarkLineEnds(block), expected) << block;
}

// The argument of any PASS command becomes the same mask, whatever its length or content, even
// with line ends inside it. The command's own trailing line end is kept as a marker.
TEST(StatusLogTextTest, PasswordsAreMaskedAlikeAndOtherCommandsPassUnchanged)
{
    const QString masked = "PASS " + StatusLog::PasswordMask + "<EOL>";
    for (const std::string block : {"PASS secret\r\n", "PASS \r\n", "PASS a-much-longer-password-than-the-mask\r\n",
                                    "PASS user@ftp.example.com\r\n", "PASS pa\rss\nword\r\n"})
        EXPECT_EQ(StatusLog::SentBlockText(block), masked) << block;
    // A lower-case "pass" is masked as well and keeps its case. "PASSIVE" has no blank after PASS,
    // so it is left alone.
    EXPECT_EQ(StatusLog::SentBlockText("pass lower\r\n"), "pass " + StatusLog::PasswordMask + "<EOL>");
    EXPECT_EQ(StatusLog::SentBlockText("PASS nolineend"), "PASS " + StatusLog::PasswordMask);
    EXPECT_EQ(StatusLog::SentBlockText("USER anonymous\r\n"), "USER anonymous<EOL>");
    EXPECT_EQ(StatusLog::SentBlockText("PASSIVE\r\n"), "PASSIVE<EOL>");
    EXPECT_EQ(StatusLog::SentBlockText("PASV\r\n"), "PASV<EOL>");
}

// These tests use a bare main form of their own, not the scripted forms.
class StatusLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clienttest::ResetState();
        form = std::make_unique<TMainForm>();
    }
    std::unique_ptr<TMainForm> form;
};

// There are three kinds of lines. Status lines are blue with the "Status:" prefix. Received blocks
// are black behind 20 blanks and stay one line however many replies they hold. Sent commands are
// green with "Command:".
TEST_F(StatusLogTest, ThreeKindsOfLinesWithPrefixesAndColours)
{
    form->NetFTP1Status(2, "Connected.");
    form->NetLogEvent1Received("220-Hello\r\n220 ready\r\n");
    form->NetLogEvent1Sent("USER joe\r\n");
    form->NetLogEvent1Sent("PASS hidden\r\n");
    ASSERT_EQ(form->LogLineCount(), 4);
    EXPECT_EQ(form->LogLine(0), "Status:         Connected.");
    EXPECT_EQ(form->LogLine(1), "                    220-Hello<EOL>220 ready<EOL>");
    EXPECT_EQ(form->LogLine(2), "Command:   USER joe<EOL>");
    EXPECT_EQ(form->LogLine(3), "Command:   PASS " + StatusLog::PasswordMask + "<EOL>");
    EXPECT_EQ(form->LogLineColour(0), QColor(0, 0, 255));
    EXPECT_EQ(form->LogLineColour(1), QColor(0, 0, 0));
    EXPECT_EQ(form->LogLineColour(2), QColor(0, 128, 0));
    EXPECT_FALSE(form->StatusList->toPlainText().contains("hidden"));
}

TEST_F(StatusLogTest, A301LineLogKeepsItsNewest150AndTheNewLine)
{
    for (int i = 0; i < 301; ++i)
        form->AppendLogLine(QString::number(i), clLogStatus);
    ASSERT_EQ(form->LogLineCount(), 301);
    form->NetFTP1Status(0, "new");
    ASSERT_EQ(form->LogLineCount(), 151);
    EXPECT_EQ(form->StatusList->document()->blockCount(), 151);
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(form->LogLine(i), QString::number(151 + i));
    EXPECT_EQ(form->LogLine(150), "Status:         new");

    // 300 lines are not trimmed; the retry lines never trim.
    form->StatusList->clear();
    // A fresh form starts an empty log for the second half.
    clienttest::ResetState();
    form = std::make_unique<TMainForm>();
    for (int i = 0; i < 300; ++i)
        form->AppendLogLine(QString::number(i), clLogStatus);
    // With exactly 300 lines there is no trim, so the received block makes 301.
    form->NetLogEvent1Received("x");
    EXPECT_EQ(form->LogLineCount(), 301);
    form->AppendLogLine("Waiting 5 seconds to try again ...", clLogStatus);
    EXPECT_EQ(form->LogLineCount(), 302);
}

// With cuFirstPiece only replies are dropped, while commands and status lines stay. With
// cuLaterPieces all three event kinds are dropped. Lines added directly still appear.
TEST_F(StatusLogTest, AResumedUploadSilencesRepliesThenEverythingButStillTrims)
{
    AppState().ChunkedUploadState = cuFirstPiece;
    form->NetLogEvent1Sent("APPE a.bin\r\n");
    form->NetLogEvent1Received("150 ok\r\n");
    form->NetFTP1Status(6, "Starting FTP transfer");
    ASSERT_EQ(form->LogLineCount(), 2);
    EXPECT_EQ(form->LogLine(0), "Command:   APPE a.bin<EOL>");
    EXPECT_EQ(form->LogLine(1), "Status:         Starting FTP transfer");

    AppState().ChunkedUploadState = cuLaterPieces;
    form->NetLogEvent1Sent("APPE a.bin\r\n");
    form->NetLogEvent1Received("150 ok\r\n");
    form->NetFTP1Status(6, "Starting FTP transfer");
    EXPECT_EQ(form->LogLineCount(), 2);
    form->AppendLogLine("                    Try 1 of 3 to connect on FTP server x", clLogStatus);
    EXPECT_EQ(form->LogLineCount(), 3);

    for (int i = 0; i < 298; ++i)
        form->AppendLogLine("filler", clLogStatus);
    ASSERT_EQ(form->LogLineCount(), 301);
    // The dropped reply still runs the trim on 301 lines. Nothing new is appended, so 150 remain,
    // not 151.
    form->NetLogEvent1Received("226 done\r\n");  // dropped, but the trim still runs
    EXPECT_EQ(form->LogLineCount(), 150);

    // Back at cuNone, replies are logged again.
    AppState().ChunkedUploadState = cuNone;
    form->NetLogEvent1Received("226 done\r\n");
    EXPECT_EQ(form->LogLine(form->LogLineCount() - 1), "                    226 done<EOL>");
}

}  // namespace

#include "RealFtpServer.h"

namespace {

// A real login against pyftpdlib, through the window's own component and intercept.
TEST(StatusLogLoginTest, ARealLoginShowsGreenCommandsBlackRepliesAndBlueStatus)
{
    // The password must not appear anywhere in the log. The lines must come in the order
    // connecting, USER, PASS, established, CWD, each with its kind's colour.
    auto srv = quendtest::RealFtpServer::Start(quendtest::RealFtpServer::Kind::Pyftpdlib);
    clienttest::ResetState();
    TMainForm form;
    form.NetFTP1->Host = "127.0.0.1";
    form.NetFTP1->Port = srv->Port();
    form.NetFTP1->Username = srv->User();
    form.NetFTP1->Password = srv->Password();
    form.NetFTP1->ConnectToServer(true, -1);
    ASSERT_TRUE(form.NetFTP1->Connected());
    form.NetFTP1->ChangeDirectory("/");
    form.NetFTP1->Disconnect();

    QStringList lines;
    for (int i = 0; i < form.LogLineCount(); ++i)
        lines << form.LogLine(i);
    const QString all = lines.join('\n');
    SCOPED_TRACE(all.toStdString());
    EXPECT_FALSE(all.contains(QString::fromStdString(srv->Password())));

    auto indexOf = [&lines](const QString& line) { return lines.indexOf(line); };
    const int connecting = indexOf("Status:         Connecting to 127.0.0.1.");
    const int user = indexOf("Command:   USER " + QString::fromStdString(srv->User()) + "<EOL>");
    const int pass = indexOf("Command:   PASS " + StatusLog::PasswordMask + "<EOL>");
    const int cwd = indexOf("Command:   CWD /<EOL>");
    const int ready = indexOf("Status:         Connection established");
    ASSERT_GE(connecting, 0);
    ASSERT_GT(user, connecting);
    ASSERT_GT(pass, user);
    ASSERT_GT(ready, pass);
    ASSERT_GT(cwd, ready);
    EXPECT_EQ(form.LogLineColour(connecting), QColor(0, 0, 255));
    EXPECT_EQ(form.LogLineColour(user), QColor(0, 128, 0));
    EXPECT_EQ(form.LogLineColour(pass), QColor(0, 128, 0));
    EXPECT_EQ(form.LogLineColour(ready), QColor(0, 0, 255));

    // Replies: black, 20 blanks in front, each reply line ending in "<EOL>".
    const int greeting = connecting + 2;  // after "Connected."
    EXPECT_EQ(lines[connecting + 1], "Status:         Connected.");
    EXPECT_TRUE(lines[greeting].startsWith(StatusLog::ReceivedPrefix + "220")) << lines[greeting].toStdString();
    EXPECT_TRUE(lines[greeting].endsWith("<EOL>"));
    EXPECT_EQ(form.LogLineColour(greeting), QColor(0, 0, 0));
    // Each command's reply is the line straight after it.
    EXPECT_TRUE(lines[user + 1].startsWith(StatusLog::ReceivedPrefix + "331"));
    EXPECT_TRUE(lines[pass + 1].startsWith(StatusLog::ReceivedPrefix + "230"));
    EXPECT_TRUE(lines[cwd + 1].startsWith(StatusLog::ReceivedPrefix + "250"));
    EXPECT_EQ(lines.filter("Status:         Disconnect").size(), 2);
}

}  // namespace

#include <QTimer>

#include "FakeFtpServer.h"

namespace {

// While the component waits for the server, the window's events run (Stop, menus, the timer),
// and a greeting read in one block is one line with a marker after each reply line.
TEST(StatusLogLoginTest, WindowEventsRunWhileTheComponentWaits)
{
    // The server waits 300 ms before its greeting and sends both lines in one write.
    quendtest::FakeFtpServer srv;
    srv.Pause(300).SendRaw("220-Hello\r\n220 ready\r\n");
    clienttest::ResetState();
    TMainForm form;
    bool inCall = false;
    bool ranInside = false;
    // The timer fires after 50 ms, while ConnectToServer is still waiting. It records whether the
    // call was still in progress, which shows that events ran during it.
    QTimer::singleShot(50, [&] { ranInside = inCall; });
    form.NetFTP1->Host = "127.0.0.1";
    form.NetFTP1->Port = srv.Port();
    inCall = true;
    form.NetFTP1->ConnectToServer(false, -1);
    inCall = false;
    EXPECT_TRUE(ranInside);
    form.NetFTP1->Disconnect();
    EXPECT_TRUE(srv.Join());
    QStringList lines;
    for (int i = 0; i < form.LogLineCount(); ++i)
        lines << form.LogLine(i);
    // The two-line greeting read in one block is logged as a single line with a marker after each
    // reply.
    EXPECT_TRUE(lines.contains(StatusLog::ReceivedPrefix + "220-Hello<EOL>220 ready<EOL>")) << lines.join('\n').toStdString();
}

}  // namespace
