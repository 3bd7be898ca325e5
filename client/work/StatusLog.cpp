/*
 * Turns what the command connection sends and receives, and the engine's status texts, into log
 * lines. DisplayText decodes a block as UTF-8 and otherwise reads it byte by byte; MarkLineEnds
 * and SentBlockText build on it, the latter hiding a PASS argument, and FailureReason uses it for
 * an exception's text. TStatusLog appends through the view and counts its own lines so that Trim
 * can drop the oldest in one batch. While a resumed upload runs in pieces, sent and status lines
 * are kept for the first piece only, and received lines for none.
 */
#include "work/StatusLog.h"

#include <QStringDecoder>

#include "NetException.h"
#include "model/ClientState.h"

#include <cctype>

namespace StatusLog {

namespace {

// Windows-1252 for 0x80..0x9F (0 = undefined there, shown as the replacement character).
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// True only when the first four bytes spell PASS in any case and the fifth is a space; a bare
// "PASS\r\n" has no argument to hide and is logged as it stands.
bool isPassCommand(const std::string& block)
{
    if (block.size() < 5 || block[4] != ' ')
        return false;
    std::string verb = block.substr(0, 4);
    for (char& c : verb)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return verb == "PASS";
}

}  // namespace

QString DisplayText(const std::string& bytes)
{
    // Stateless: the whole block decodes in one call, and hasError then tells whether any sequence
    // in it was not valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return decoded;
    // All or nothing: one invalid sequence makes the whole block single bytes, the valid UTF-8 in
    // it included. Each byte outside 0x80..0x9F keeps its value as its code point.
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F)
            text += QChar(Cp1252High[c - 0x80] != 0 ? Cp1252High[c - 0x80] : char16_t(0xFFFD));
        else
            text += QChar(c);
    }
    return text;
}

QString FailureReason(const std::exception& e)
{
    QString text = DisplayText(e.what());
    // The first line is dropped only when there is a second line and LastError is non-zero;
    // otherwise the whole text stays.
    if (const auto* socket = dynamic_cast<const ENetSocketError*>(&e)) {
        // "Socket Error # 111" then the system's words: the words say it.
        const qsizetype eol = text.indexOf(QLatin1Char('\n'));
        if (eol >= 0 && socket->LastError != 0)
            text = text.mid(eol + 1);
    }
    // simplified turns the newlines and runs of whitespace into single spaces, so the reason is
    // one line.
    text = text.simplified();
    // The code goes in front after simplifying: a reply code 550 with the text "No such file"
    // gives "550 No such file".
    if (const auto* reply = dynamic_cast<const ENetProtocolReplyError*>(&e))
        text = QString::number(reply->ReplyErrorCode) + QLatin1Char(' ') + text;
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

QString MarkLineEnds(const std::string& block)
{
    // Example: "a\r\nb\rc\n" gives "a<EOL>b<CR>c<LF>". The markers are ASCII, so decoding after
    // marking does not change whether the block reads as UTF-8.
    std::string out;
    out.reserve(block.size() + 16);
    for (size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (c == '\r' && i + 1 < block.size() && block[i + 1] == '\n') {
            out += "<EOL>";
            ++i;
        } else if (c == '\r') {
            out += "<CR>";
        } else if (c == '\n') {
            out += "<LF>";
        } else {
            out += c;
        }
    }
    return DisplayText(out);
}

QString SentBlockText(const std::string& block)
{
    // Case-blind: a server takes "pass" as well, and the secret must not reach the log either way.
    if (!isPassCommand(block))
        return MarkLineEnds(block);
    // Keep only the line end at the very end; whatever stands before it is the argument, even a
    // CR or LF inside it.
    size_t end = block.size();
    // Never cuts into "PASS ". "PASS x\r\n" stops at 6 and gives "PASS ********<EOL>"; an empty
    // "PASS \r\n" stops at 5 and gives the same.
    while (end > 5 && (block[end - 1] == '\r' || block[end - 1] == '\n'))
        --end;
    return MarkLineEnds(block.substr(0, 5)) + PasswordMask + MarkLineEnds(block.substr(end));
}

}  // namespace StatusLog

// Called before a line is appended: at 301 counted lines, 151 go and 150 stay, so the view peaks
// at 301. AppendStatusLine and AppendErrorLine do not trim, so they can add to that count.
void TStatusLog::Trim()
{
    if (FLines <= StatusLog::TrimAbove)
        return;
    FView.RemoveOldestLogLines(StatusLog::TrimCount);
    FLines -= StatusLog::TrimCount;
}

void TStatusLog::AppendLogLine(const QString& text, const QColor& colour)
{
    FView.AppendLogLine(text, colour);
    ++FLines;
}

void TStatusLog::NetFTP1Status(const QString& statusText)
{
    Trim();
    const int cu = FState.ChunkedUploadState;
    // Status lines are kept while the first piece runs and left out from the second piece on.
    if (cu != cuNone && cu != cuFirstPiece)
        return;
    AppendLogLine(StatusLog::StatusPrefix + statusText, clLogStatus);
}

void TStatusLog::NetLogEvent1Sent(const std::string& block)
{
    Trim();
    const int cu = FState.ChunkedUploadState;
    if (cu != cuNone && cu != cuFirstPiece)
        return;
    AppendLogLine(StatusLog::SentPrefix + StatusLog::SentBlockText(block), clLogSent);
}

void TStatusLog::NetLogEvent1Received(const std::string& block)
{
    Trim();
    // Unlike sent and status lines, replies are left out in every piece state, the first piece
    // included.
    if (FState.ChunkedUploadState != cuNone)
        return;
    AppendLogLine(StatusLog::ReceivedPrefix + StatusLog::MarkLineEnds(block), clLogReceived);
}
