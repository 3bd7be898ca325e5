// The pure pieces of reply reading and of the FTP command layer.

#include <gtest/gtest.h>

#include "NetException.h"
#include "NetFTPParse.h"
#include "NetReply.h"

namespace {

// Tests the text-level parts of the FTP client, which need no socket. NetParseReplyText turns raw
// wire text into one reply, with its numeric code, its code text and one text entry per line, or
// returns nothing while the reply is unfinished. TNetLineBuffer and TNetReplyAssembler are the
// per-line and per-reply steps beneath it, and both enforce a size bound. The FTP helpers read
// PWD, SIZE and PASV replies, build PORT arguments, and decide whether a reply can answer the
// command that is pending. Each case here goes through one call and compares every field it
// returns.
struct ReplyCase {
    const char* name;
    std::string wire;
    bool complete;
    int code;
    std::string textCode;
    std::vector<std::string> text;
};

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, AssemblesOneReply)
{
    const ReplyCase& c = GetParam();
    // The result is an optional, and it is empty exactly when the case is marked incomplete.
    const auto r = NetParseReplyText(c.wire);
    ASSERT_EQ(c.complete, r.has_value());
    // Returning here keeps the field checks from dereferencing an empty optional.
    if (!r)
        return;
    // For a letter code such as "abc", NumericCode is 0 while TextCode keeps the characters.
    EXPECT_EQ(c.code, r->NumericCode);
    EXPECT_EQ(c.textCode, r->TextCode);
    EXPECT_EQ(c.text, r->Text);
}

// Each row gives the wire bytes, whether they form a full reply, and the expected code, code text
// and text lines. For example, "230-a\r\n230-b\r\n230 c\r\n" ends at the line whose code is
// followed by a blank. "230-a\r\n230-b\r\n" has no such line, so it yields nothing. "230 ok" is
// not ended by a line break, so it yields nothing either.
INSTANTIATE_TEST_SUITE_P(
    Wire, ReplyTable,
    ::testing::Values(
        ReplyCase {"single", "220 ready\r\n", true, 220, "220", {"ready"}},
        ReplyCase {"bare_lf_and_trim", "  230 ok  \t\n", true, 230, "230", {"ok"}},
        ReplyCase {"three_lines", "230-a\r\n230-b\r\n230 c\r\n", true, 230, "230", {"a", "b", "c"}},
        // Blank lines before a reply belong to none; inside one they are text.
        ReplyCase {"blank_lines", "\r\n\r\n230-a\r\n\r\n  \r\n230 c\r\n", true, 230, "230", {"a", "", "", "c"}},
        ReplyCase {"short_line_is_text", "230-a\r\nok\r\n230 c\r\n", true, 230, "230", {"a", "", "c"}},
        ReplyCase {"feat_list", "211-Features:\r\n EPRT\r\n SIZE\r\n211 End\r\n", true, 211, "211", {"Features:", "", "", "End"}},
        ReplyCase {"code_without_blank_is_text", "211-Features:\r\n SIZE\r\n211\r\n211-\r\n211 \r\n", true, 211, "211",
                   {"Features:", "", "", "", ""}},
        // A code quoted inside the text is padded, so it does not end the reply.
        ReplyCase {"padded_code_is_text", "220-hello\r\n 220 quoted\r\n220 end\r\n", true, 220, "220",
                   {"hello", "quoted", "end"}},
        ReplyCase {"case_insensitive_end", "abc-x\r\nABC y\r\n", true, 0, "abc", {"x", "y"}},
        ReplyCase {"other_code_inside", "220-hello\r\n230 not the end\r\n220 end\r\n", true, 220, "220",
                   {"hello", "not the end", "end"}},
        ReplyCase {"pure_ftpd_greeting",
                   "220---------- Welcome to Pure-FTPd [privsep] ----------\r\n220-You are user number 1 of 50.\r\n"
                   "220-Local time is now 13:00. Server port: 21.\r\n220-IPv6 connections are also welcome.\r\n"
                   "220-You will be disconnected after 15 minutes of inactivity.\r\n220 bye\r\n",
                   true, 220, "220",
                   {"--------- Welcome to Pure-FTPd [privsep] ----------", "You are user number 1 of 50.",
                    "Local time is now 13:00. Server port: 21.", "IPv6 connections are also welcome.",
                    "You will be disconnected after 15 minutes of inactivity.", "bye"}},
        ReplyCase {"code_not_a_number", "abc hello\r\n", true, 0, "abc", {"hello"}},
        ReplyCase {"short_code", "22\r\n", true, 22, "22", {""}},
        ReplyCase {"incomplete_multi", "230-a\r\n230-b\r\n", false, 0, "", {}},
        ReplyCase {"unterminated", "230 ok", false, 0, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The buffer keeps partial input between Append calls and hands out complete lines one by one.
TEST(LineBuffer, SplitsAcrossAppendsAndLimitsLength)
{
    // 10 is the largest line this buffer accepts, not counting its line end.
    TNetLineBuffer b(10);
    b.Append("12", 2);
    // "12" has no line end yet, so no line is ready.
    EXPECT_FALSE(b.NextLine());
    b.Append("3\r", 2);
    // A lone "\r" does not end a line; only the "\n" that follows it does.
    EXPECT_FALSE(b.NextLine());
    b.Append("\nab\nc", 5);
    // The CRLF is removed. The "c" after the second line stays buffered until its own line end
    // arrives.
    EXPECT_EQ("123", *b.NextLine());
    EXPECT_EQ("ab", *b.NextLine());
    EXPECT_FALSE(b.NextLine());

    TNetLineBuffer exact(4);
    exact.Append("abcd\r\n", 6);
    // A line of exactly the limit, 4 characters before its CRLF, is still accepted.
    EXPECT_EQ("abcd", *exact.NextLine());

    TNetLineBuffer over(4);
    over.Append("abcdef", 6);
    // Six characters with no line end already exceed 4, so NextLine throws before any end arrives.
    EXPECT_THROW(over.NextLine(), ENetMaxLineLengthExceeded);
    TNetLineBuffer overWithEnd(4);
    // Five characters exceed the limit even though the line is properly ended.
    overWithEnd.Append("abcde\n", 6);
    try {
        overWithEnd.NextLine();
        FAIL();
    } catch (const ENetMaxLineLengthExceeded& e) {
        EXPECT_STREQ("Max line length exceeded.", e.what());
    }
}

TEST(FtpParse, ExtractQuotedText)
{
    // The result is the text between the first quote and its closing quote, with the rest of the
    // line dropped.
    EXPECT_EQ("/home/x", ExtractQuotedText("\"/home/x\" is the current directory"));
    EXPECT_EQ("", ExtractQuotedText("no quotes here"));
    EXPECT_EQ("", ExtractQuotedText("only \" one"));
    // Only the first quoted section counts, so the later "c" is ignored.
    EXPECT_EQ("a b", ExtractQuotedText("x \"a b\" \"c\""));
    EXPECT_EQ("", ExtractQuotedText("\"\""));
    // Doubled quotes inside the name (vsftpd, proftpd, pyftpdlib).
    EXPECT_EQ("/a\"b", ExtractQuotedText("\"/a\"\"b\" is current directory"));
    EXPECT_EQ("/work/dir with \"quotes\" and spaces",
              ExtractQuotedText("\"/work/dir with \"\"quotes\"\" and spaces\" is the current directory"));
    // Four quotes are an opening quote, a doubled quote that stands for one '"', and a closing
    // quote, which gives a single '"'.
    EXPECT_EQ("\"", ExtractQuotedText("\"\"\"\" x"));
    // The doubled quote does not close the name, so there is no closing quote at all and the
    // result is empty.
    EXPECT_EQ("", ExtractQuotedText("\"/a\"\"b"));  // no closing quote
}

TEST(ReplyAssembler, RefusesAReplyOverAMebibyte)
{
    // Each continuation line of 1000 characters counts toward one reply's size bound.
    TNetReplyAssembler a;
    const std::string line(1000, 'x');
    // A "230-" line starts a multi-line reply, so AddLine reports that the reply is not complete.
    EXPECT_FALSE(a.AddLine("230-start"));
    std::size_t fed = 0;
    try {
        for (;;) {
            EXPECT_FALSE(a.AddLine(line));
            fed += line.size();
            // This caps the loop at 2u << 20, which is 2,097,152 bytes, so a missing bound fails
            // the test instead of looping forever.
            ASSERT_LT(fed, 2u << 20) << "no bound";
        }
    } catch (const ENetReplyTooLong& e) {
        EXPECT_STREQ("Reply too long.", e.what());
    }
    // More than a million bytes are accepted before ENetReplyTooLong is thrown.
    EXPECT_GT(fed, 1000000u);
    // Reset clears the running count, so a new single-line reply completes at once.
    a.Reset();
    EXPECT_TRUE(a.AddLine("230 fresh"));  // the bound is per reply
}

TEST(FtpParse, SizeReply)
{
    // The lambda builds a reply that has only its code and text lines set, which is all that
    // ParseSizeReply reads.
    auto reply = [](int code, std::vector<std::string> text) {
        TNetRFCReply r;
        r.NumericCode = code;
        r.Text = std::move(text);
        return r;
    };
    EXPECT_EQ(1234, ParseSizeReply(reply(213, {"1234"})));
    // 5368709120 is 5 GiB, so sizes beyond 32 bits come back whole.
    EXPECT_EQ(5368709120LL, ParseSizeReply(reply(213, {"5368709120"})));
    // 2147483648 is one above INT32_MAX.
    EXPECT_EQ(2147483648LL, ParseSizeReply(reply(213, {"2147483648"})));
    // The part up to the first blank is dropped, and "77" is then read as the size.
    EXPECT_EQ(77, ParseSizeReply(reply(213, {"bytes 77"})));  // up to the first blank dropped
    // A 213 says the file is there, whatever its number: never "no such file".
    for (const char* unreadable : {"File size: 77", "12x", "99999999999999999999999", "-1", "-5", ""})
        EXPECT_EQ(NetSizeUnknown, ParseSizeReply(reply(213, {unreadable}))) << unreadable;
    // A 213 with no text lines at all is also an unknown size.
    EXPECT_EQ(NetSizeUnknown, ParseSizeReply(reply(213, {})));
    // -1 comes only from a code other than 213, here 550. It is never the result for an unreadable
    // 213.
    EXPECT_EQ(-1, ParseSizeReply(reply(550, {"1234"})));
}

TEST(FtpParse, WhatAStrayReplyIsAndHowAMessageQuotesIt)
{
    // A transfer's code answers no other command; a positive one answers only where accepted.
    EXPECT_FALSE(ReplyCanAnswer("PWD", 226, {257}));
    EXPECT_FALSE(ReplyCanAnswer("NOOP", 225, {}));
    EXPECT_FALSE(ReplyCanAnswer("CWD d", 426, {200, 250}));
    // 257 is a positive code that SIZE does not list, so it is stray.
    EXPECT_FALSE(ReplyCanAnswer("SIZE f", 257, {213}));
    EXPECT_TRUE(ReplyCanAnswer("CWD d", 250, {200, 250}));
    // With an empty accepted list, a positive code that is not a transfer code such as 213 is
    // taken as the answer.
    EXPECT_TRUE(ReplyCanAnswer("SITE x", 213, {}));
    // Negative codes such as 550 answer any command, whatever it accepts.
    EXPECT_TRUE(ReplyCanAnswer("MKD d", 550, {257}));
    EXPECT_TRUE(ReplyCanAnswer("SIZE f", 421, {213}));
    // A 425 refuses the setting up of a data connection; to anything else it is a transfer's.
    EXPECT_FALSE(IsTransferOnlyReplyTo("PASV", 425));
    // The command word is matched case-insensitively and without its argument, so "port ..." is
    // treated as PORT.
    EXPECT_FALSE(IsTransferOnlyReplyTo("port 127,0,0,1,4,1", 425));
    EXPECT_TRUE(IsTransferOnlyReplyTo("PWD", 425));
    EXPECT_TRUE(IsTransferOnlyReplyTo("PASV", 226));
    // ABOR and the transfer commands are answered with these codes themselves.
    EXPECT_TRUE(ReplyCanAnswer("ABOR", 225, {}));
    // "abor" matches ABOR regardless of case.
    EXPECT_TRUE(ReplyCanAnswer("abor", 226, {}));
    EXPECT_TRUE(ReplyCanAnswer("RETR a.txt", 425, {}));
    EXPECT_TRUE(ReplyCanAnswer("LIST", 426, {}));
    // "ABORT" is a different word from ABOR, so 225 stays transfer-only for it.
    EXPECT_TRUE(IsTransferOnlyReplyTo("ABORT", 225));

    // The lambda parses wire text and renders it as the single line that messages quote.
    auto quoted = [](std::string_view wire) { return NetReplyLineText(*NetParseReplyText(wire)); };
    EXPECT_EQ("213 6", quoted("213 6\r\n"));
    // "2135" has no separator after its code and is quoted as it stands.
    EXPECT_EQ("2135", quoted("2135\r\n"));
    // A multi-line reply keeps its code once and joins its text lines with blanks.
    EXPECT_EQ("226 Transfer complete. 0.1 seconds", quoted("226-Transfer complete.\r\n226 0.1 seconds\r\n"));
    const std::string cut = quoted("220 " + std::string(1000, 'x') + "\r\n");
    // The 1000 x's are cut to MaxReplyLineText characters, and "..." adds 3 more.
    EXPECT_EQ(MaxReplyLineText + 3, cut.size());
    EXPECT_EQ("220 xxx", cut.substr(0, 7));
    EXPECT_EQ("x...", cut.substr(cut.size() - 4));

    const TNetRFCReply late = *NetParseReplyText("226 Transfer complete.\r\n");
    EXPECT_EQ("The server sent a reply that does not answer SIZE a.txt: 226 Transfer complete.",
              StrayReplyText("SIZE a.txt", late));
    // The password is never part of a message.
    EXPECT_EQ("The server sent a reply that does not answer PASS: 226 Transfer complete.", StrayReplyText("PASS secret", late));
    // Only the word "PASS" is kept, in upper case, and the argument is dropped.
    EXPECT_EQ("PASS", CommandForMessage("pass secret"));
    // "PASSIVE" is not PASS, so its argument stays.
    EXPECT_EQ("PASSIVE x", CommandForMessage("PASSIVE x"));
}

TEST(FtpParse, PassiveReply)
{
    const auto a = ParsePassiveReply("Entering Passive Mode (127,0,0,1,19,137).");
    EXPECT_EQ("127.0.0.1", a.Host);
    // The port is 19 * 256 + 137 = 5001.
    EXPECT_EQ(5001, a.Port);
    const auto b = ParsePassiveReply("Entering Passive Mode 10,1,2,3,0,21");  // no parentheses
    EXPECT_EQ("10.1.2.3", b.Host);
    EXPECT_EQ(21, b.Port);
    // With no blank, the numbers are read from the whole line, and 255 * 256 + 255 = 65535.
    const auto c = ParsePassiveReply("=127,0,0,1,255,255");  // no blank: the whole line
    EXPECT_EQ(65535, c.Port);
    // 256 does not fit in a port byte, so the reply is rejected.
    EXPECT_THROW(ParsePassiveReply("Entering Passive Mode (127,0,0,1,256,0)"), ENetException);
    EXPECT_THROW(ParsePassiveReply("Entering Passive Mode (127,0,0,1,1,-1)"), ENetException);
    try {
        ParsePassiveReply("Entering Passive Mode (127,0,0,1,x,1)");
        FAIL();
    } catch (const EConvertError& e) {
        // A field that is not a number gives EConvertError, and its message quotes the field.
        EXPECT_STREQ("'x' is not a valid integer value", e.what());
    }
    EXPECT_THROW(ParsePassiveReply("garbage"), EConvertError);  // missing port fields
}

TEST(FtpParse, PortArgumentAndCommandText)
{
    // 5001 splits back into 19 and 137, with the dots of the host turned into commas.
    EXPECT_EQ("127,0,0,1,19,137", FormatPortArgument("127.0.0.1", 5001));
    EXPECT_EQ("10,0,0,2,0,21", FormatPortArgument("10.0.0.2", 21));
    EXPECT_NO_THROW(CheckCommandText("RETR a b"));
    // Embedded line breaks are refused, so one call cannot send two commands.
    EXPECT_THROW(CheckCommandText("RETR a\r\nDELE b"), ENetInvalidCommand);
    EXPECT_THROW(CheckCommandText("x\n"), ENetInvalidCommand);
}

TEST(FtpParse, DecimalNumbers)
{
    EXPECT_EQ(0, *NetParseDecimal("0"));
    EXPECT_EQ(-12, *NetParseDecimal("-12"));
    EXPECT_EQ(INT64_MAX, *NetParseDecimal("9223372036854775807"));
    // One past INT64_MAX overflows, so no value is returned.
    EXPECT_FALSE(NetParseDecimal("9223372036854775808"));
    EXPECT_FALSE(NetParseDecimal(""));
    EXPECT_FALSE(NetParseDecimal("-"));
    // A leading blank is not skipped; the whole text must be digits with at most one leading minus
    // sign.
    EXPECT_FALSE(NetParseDecimal(" 1"));
    EXPECT_EQ(INT64_MIN, *NetParseDecimal("-9223372036854775808"));
    EXPECT_FALSE(NetParseDecimal("1,000"));
}

TEST(NetText, TrimAndFields)
{
    // Both ends are trimmed of blanks, tabs, CR and the control character \x01.
    EXPECT_EQ("a b", NetTrimText("\t a b \r\x01"));
    EXPECT_EQ("", NetTrimText(" \t "));
    std::string_view text = "1,2,,3";
    // Each call returns the text up to the separator and removes it, together with the separator,
    // from the view.
    EXPECT_EQ("1", NetNextField(text, ","));
    EXPECT_EQ("2", NetNextField(text, ","));
    // The empty field between ",," is returned as "".
    EXPECT_EQ("", NetNextField(text, ","));
    EXPECT_EQ("3", NetNextField(text, ","));
    EXPECT_EQ("", NetNextField(text, ","));  // beyond the end
    std::string_view whole = "a-b";
    // An empty separator returns the whole remaining text as one field.
    EXPECT_EQ("a-b", NetNextField(whole, ""));
    // 120000 ms is shown as "120 seconds", while 250 ms stays in milliseconds.
    EXPECT_EQ("120 seconds", NetDurationText(120000));
    EXPECT_EQ("250 ms", NetDurationText(250));
}

}  // namespace
