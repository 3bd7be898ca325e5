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

std::string NetTrimText(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20)
        --e;
    return std::string(s.substr(b, e - b));
}

std::optional<std::int64_t> NetParseDecimal(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i >= s.size())
        return std::nullopt;
    // Accumulate as a negative number so that INT64_MIN fits.
    std::int64_t value = 0;
    constexpr std::int64_t minValue = std::numeric_limits<std::int64_t>::min();
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == minValue)
            return std::nullopt;
        value = -value;
    }
    return value;
}

// ---------------------------------------------------------------------------------------------

void TNetLineBuffer::Append(const char* data, std::size_t len)
{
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
    if (end > start_ && data_[end - 1] == '\r')
        --end;
    if (end - start_ > maxLineLength_)
        throw ENetMaxLineLengthExceeded("Max line length exceeded.");
    std::string line = data_.substr(start_, end - start_);
    start_ = lf + 1;
    return line;
}

std::size_t TNetLineBuffer::TakeRaw(char* out, std::size_t len)
{
    const std::size_t take = std::min(len, Pending());
    std::copy_n(data_.data() + start_, take, out);
    start_ += take;
    return take;
}

// ---------------------------------------------------------------------------------------------

namespace {

bool sameCodeEnd(const std::string& line, const std::string& first)
{
    // The closing line of a multi-line reply: the first line's three characters, then a blank.
    if (line.size() < 4 || first.size() < 3)
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(first[i])))
            return false;
    }
    return line[3] == ' ';
}

}  // namespace

bool TNetReplyAssembler::AddLine(std::string_view rawLine)
{
    if (complete_)
        return true;
    std::string line = NetTrimText(rawLine);
    if (line.empty())
        return false;
    lines_.push_back(std::move(line));
    const std::string& first = lines_.front();
    const bool multi = first.size() > 3 && first[3] == '-';
    if (!multi) {
        complete_ = true;
    } else if (lines_.size() > 1) {
        const std::string& last = lines_.back();
        complete_ = last.size() < 4 || sameCodeEnd(last, first);
    }
    return complete_;
}

TNetRFCReply TNetReplyAssembler::Reply() const
{
    TNetRFCReply r;
    if (lines_.empty())
        return r;
    const std::string& first = lines_.front();
    std::string code = NetTrimText(std::string_view(first).substr(0, std::min<std::size_t>(4, first.size())));
    if (code.size() == 4 && code.back() == '-')
        code.pop_back();
    r.TextCode = code;
    const auto n = NetParseDecimal(code);
    r.NumericCode = (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
        ? static_cast<int>(*n) : 0;
    for (const auto& line : lines_)
        r.Text.push_back(line.size() > 4 ? line.substr(4) : std::string());
    return r;
}

void TNetReplyAssembler::Reset()
{
    lines_.clear();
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
