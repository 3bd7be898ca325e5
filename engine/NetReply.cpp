/*
 * Turns command-connection bytes into replies. TNetLineBuffer gathers received bytes and hands out
 * LF-terminated lines. TNetReplyAssembler takes those raw lines one at a time until a reply is
 * complete, then Reply() builds the TNetRFCReply record. NetParseReplyText runs the same assembler
 * over a whole text already in memory. Once complete, an assembler keeps returning true and
 * ignores further lines, so it must be Reset before the next reply.
 */
#include "NetReply.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "NetException.h"

std::string TNetRFCReply::JoinedText() const
{
    std::string out;
    for (const auto& line : Text) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string NetReplyLineText(const TNetRFCReply& reply)
{
    // A well-formed code lost its separator to the split; a code of another shape ran straight
    // into its text ("2135", "Hello there").
    std::string out = reply.TextCode;
    for (std::size_t i = 0; i < reply.Text.size(); ++i) {
        // Text "ready" under code "220" becomes "220 ready".
        if (i > 0 || reply.TextCode.size() == 3)
            out += ' ';
        out += reply.Text[i];
    }
    out = NetTrimText(out);
    if (out.size() > MaxReplyLineText)
        out = out.substr(0, MaxReplyLineText) + "...";
    return out;
}

bool NetReplyCodeWellFormed(const TNetRFCReply& reply)
{
    const std::string& c = reply.TextCode;
    return c.size() == 3 && c[0] >= '1' && c[0] <= '5' && c[1] >= '0' && c[1] <= '9' && c[2] >= '0' && c[2] <= '9';
}

// ---------------------------------------------------------------------------------------------

void TNetLineBuffer::Append(const char* data, std::size_t len)
{
    // Consumed bytes are dropped only when the buffer is fully read, or when more than 64 KiB and
    // over half of it are consumed. This keeps erase costs in proportion to what was read.
    if (start_ > 0 && start_ == data_.size()) {
        data_.clear();
        start_ = 0;
    } else if (start_ > 65536 && start_ * 2 > data_.size()) {
        data_.erase(0, start_);
        start_ = 0;
    }
    data_.append(data, len);
}

void TNetLineBuffer::checkLength() const
{
    if (data_.size() - start_ > maxLineLength_ + 1)  // +1: room for a CR whose LF is still on the way
        throw ENetMaxLineLengthExceeded("Max line length exceeded.");
}

std::optional<std::string> TNetLineBuffer::NextLine()
{
    const std::size_t lf = data_.find('\n', start_);
    if (lf == std::string::npos) {
        checkLength();
        return std::nullopt;
    }
    std::size_t end = lf;
    // Only a CR directly before the LF is dropped, so "ab\r\n" gives "ab". A CR elsewhere stays in
    // the line.
    if (end > start_ && data_[end - 1] == '\r')
        --end;
    // The bound applies to the line without its terminator, so a line of exactly maxLineLength_
    // characters passes.
    if (end - start_ > maxLineLength_)
        throw ENetMaxLineLengthExceeded("Max line length exceeded.");
    std::string line = data_.substr(start_, end - start_);
    start_ = lf + 1;
    return line;
}

std::size_t TNetLineBuffer::TakeRaw(char* out, std::size_t len)
{
    // This copies from start_, so complete lines not yet taken by NextLine go out as raw bytes
    // too.
    const std::size_t take = std::min(len, Pending());
    std::copy_n(data_.data() + start_, take, out);
    start_ += take;
    return take;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The closing line of a multi-line reply, taken as it came (not trimmed): the opening code's three
// characters, then a blank.
bool closesReply(std::string_view rawLine, const std::string& first)
{
    // The line is untrimmed, so one that begins with blanks never closes the reply. Codes are
    // compared without regard to case.
    if (rawLine.size() < 4 || first.size() < 3 || rawLine[3] != ' ')
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::tolower(static_cast<unsigned char>(rawLine[i])) != std::tolower(static_cast<unsigned char>(first[i])))
            return false;
    }
    return true;
}

}  // namespace

bool TNetReplyAssembler::AddLine(std::string_view rawLine)
{
    if (complete_)
        return true;
    // The +2 counts a CR LF per line even when only an LF came. Skipped blank lines count too.
    bytes_ += rawLine.size() + 2;
    if (bytes_ > MaxReplyBytes)
        throw ENetReplyTooLong("Reply too long.");
    std::string line = NetTrimText(rawLine);
    if (lines_.empty()) {
        if (line.empty())
            return false;
        // "220-Welcome" opens a multi-line reply; "220 ok" or a bare "220" is complete at once.
        const bool multi = line.size() > 3 && line[3] == '-';
        lines_.push_back(std::move(line));
        complete_ = !multi;
        return complete_;
    }
    lines_.push_back(std::move(line));
    complete_ = closesReply(rawLine, lines_.front());
    return complete_;
}

TNetRFCReply TNetReplyAssembler::Reply() const
{
    TNetRFCReply r;
    if (lines_.empty())
        return r;
    const std::string& first = lines_.front();
    // "230-Hi" yields "230-", then "230"; "220 ok" yields "220".
    std::string code = NetTrimText(std::string_view(first).substr(0, std::min<std::size_t>(4, first.size())));
    if (code.size() == 4 && code.back() == '-')
        code.pop_back();
    r.TextCode = code;
    const auto n = NetParseDecimal(code);
    // A code that is not a number, or lies outside int, leaves NumericCode at 0.
    r.NumericCode = (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
        ? static_cast<int>(*n) : 0;
    for (const auto& line : lines_)
        r.Text.push_back(line.size() > 4 ? line.substr(4) : std::string());
    return r;
}

void TNetReplyAssembler::Reset()
{
    lines_.clear();
    bytes_ = 0;
    complete_ = false;
}

std::optional<TNetRFCReply> NetParseReplyText(std::string_view wire)
{
    TNetReplyAssembler a;
    std::size_t pos = 0;
    while (pos <= wire.size()) {
        const std::size_t lf = wire.find('\n', pos);
        if (lf == std::string_view::npos)
            break;  // an unterminated tail is not a line yet
        // The slice keeps any CR before the LF; AddLine gets the line raw.
        if (a.AddLine(wire.substr(pos, lf - pos)))
            return a.Reply();
        pos = lf + 1;
    }
    return std::nullopt;
}

bool NetReplyAccepted(int code, std::initializer_list<int> accepted)
{
    return accepted.size() == 0 || std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}

bool NetReplyAccepted(int code, const std::vector<int>& accepted)
{
    return accepted.empty() || std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}
