/*
 * Takes values out of FTP reply text (quoted paths, SIZE numbers, PASV addresses), builds PORT
 * arguments and decides whether a reply code can be the answer to a given command. The functions
 * keep no state. VerbIs compares verbs for the reply checks and for CommandForMessage.
 * ReplyCanAnswer builds on IsTransferOnlyReplyTo, which falls back to IsTransferOnlyReplyCode.
 */
#include "NetFTPParse.h"

#include <algorithm>
#include <cctype>

#include "NetException.h"

std::string ExtractQuotedText(std::string_view line)
{
    const std::size_t open = line.find('"');
    if (open == std::string_view::npos)
        return {};
    std::string out;
    // Example: for 257 "/a""b" created, the scan collects /a, turns the doubled quote into one,
    // adds b, and returns /a"b at the next single quote.
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            out += line[i];
            continue;
        }
        // A quote inside the name is sent doubled (RFC 959, appendix II).
        if (i + 1 < line.size() && line[i + 1] == '"') {
            out += '"';
            ++i;
            continue;
        }
        return out;
    }
    return {};  // no closing quote
}

std::int64_t ParseSizeReply(const TNetRFCReply& reply)
{
    if (reply.NumericCode != 213)
        return -1;
    std::string text = NetTrimText(reply.JoinedText());
    // "213 1024" loses "213 " and leaves "1024"; a text with no blank is read whole.
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos)
        text.erase(0, blank + 1);
    const auto n = NetParseDecimal(text);
    // A 213 that is not a number, or is negative, still means the file exists, so it gives
    // NetSizeUnknown rather than -1.
    return n && *n >= 0 ? *n : NetSizeUnknown;
}

namespace {

int portField(std::string_view field)
{
    const std::string t = NetTrimText(field);
    const auto n = NetParseDecimal(t);
    if (!n)
        throw EConvertError("'" + std::string(field) + "' is not a valid integer value");
    // Each field is one byte of the port, so anything above 255 cannot be encoded.
    if (*n < 0 || *n > 255)
        throw ENetException("Invalid passive address: port field " + t + " is outside 0..255.");
    return static_cast<int>(*n);
}

}  // namespace

TNetPassiveAddress ParsePassiveReply(std::string_view firstTextLine)
{
    std::string line = NetTrimText(firstTextLine);
    const std::size_t open = line.find('(');
    const std::size_t close = line.find(')');
    std::string addr;
    if (open != std::string::npos && close != std::string::npos) {
        // Text between the first "(" and the first ")"; a ")" before the "(" leaves nothing.
        addr = close > open ? line.substr(open + 1, close - open - 1) : std::string();
    } else {
        const std::size_t blank = line.rfind(' ');
        addr = blank == std::string::npos ? line : line.substr(blank + 1);
    }
    TNetPassiveAddress out;
    std::string_view fields = addr;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            out.Host += '.';
        out.Host += NetNextField(fields, ",");
    }
    const int hi = portField(NetNextField(fields, ","));
    const int lo = portField(NetNextField(fields, ","));
    out.Port = hi * 256 + lo;
    return out;
}

std::string FormatPortArgument(std::string_view ipv4, int port)
{
    std::string out(ipv4);
    for (auto& c : out) {
        if (c == '.')
            c = ',';
    }
    // Port 1025 adds ",4,1", the reverse of ParsePassiveReply.
    out += ',' + std::to_string(port / 256) + ',' + std::to_string(port % 256);
    return out;
}

bool IsTransferOnlyReplyCode(int code)
{
    return code == 225 || code == 226 || code == 425 || code == 426;
}

namespace {

// The command's verb is `upper` (given in capitals), in any case.
bool VerbIs(std::string_view command, std::string_view upper)
{
    // The verb is the text before the first blank, or the whole command when there is none.
    const std::string_view verb = command.substr(0, command.find(' '));
    // The lengths must match first, so "LISTX" is not taken for LIST. Only the command's
    // characters are upper-cased, which is why upper must already be in capitals.
    return verb.size() == upper.size() && std::equal(verb.begin(), verb.end(), upper.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

}  // namespace

bool IsTransferOnlyReplyTo(std::string_view command, int code)
{
    // ABOR and the transfer commands themselves are answered with these codes: every server
    // answers an ABOR with nothing to abort 225 or 226, and a RETR or LIST without PORT or PASV
    // 425 (sent as they are, through SendCommandAnyReply).
    for (std::string_view own : {"ABOR", "RETR", "STOR", "STOU", "APPE", "LIST", "NLST", "MLSD"})
        if (VerbIs(command, own))
            return false;
    if (code == 425)
        for (std::string_view setup : {"PORT", "PASV", "EPRT", "EPSV"})
            if (VerbIs(command, setup))
                return false;
    return IsTransferOnlyReplyCode(code);
}

bool ReplyCanAnswer(std::string_view command, int code, const std::vector<int>& accepted)
{
    if (IsTransferOnlyReplyTo(command, code))
        return false;
    // A refusal (4xx or 5xx) passes no matter what accepted holds.
    return code >= 400 || NetReplyAccepted(code, accepted);
}

std::string CommandForMessage(std::string_view command)
{
    // The password is never put into a message text.
    if (VerbIs(command, "PASS"))
        return "PASS";
    return std::string(command);
}

std::string StrayReplyText(std::string_view command, const TNetRFCReply& reply)
{
    return "The server sent a reply that does not answer " + CommandForMessage(command) + ": " + NetReplyLineText(reply);
}

void CheckCommandText(std::string_view command)
{
    if (command.find_first_of("\r\n") != std::string_view::npos)
        throw ENetInvalidCommand("The command holds a line break and was not sent.");
}
