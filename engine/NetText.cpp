/*
 * Trims bytes up to 0x20 from either end of a view, parses a signed decimal into 64 bits, splits
 * fields off the front of a view and words a millisecond duration. The trims return views into the
 * caller's text; only NetTrimText copies.
 */
#include "NetText.h"

#include <limits>

std::string_view NetTrimLeft(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && NetIsTrimmed(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view NetTrimRight(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && NetIsTrimmed(s[n - 1]))
        --n;
    return s.substr(0, n);
}

std::string_view NetTrimView(std::string_view s)
{
    return NetTrimRight(NetTrimLeft(s));
}

std::string NetTrimText(std::string_view s)
{
    return std::string(NetTrimView(s));
}

std::optional<std::int64_t> NetParseDecimal(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // An empty text or a lone sign has no digits and is rejected.
    if (i >= s.size())
        return std::nullopt;
    // Accumulated as a negative number: the lowest value has one more in magnitude than the highest.
    constexpr std::int64_t minValue = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Checks before multiplying that value * 10 - digit stays at or above the minimum: with
        // digit 8, the limit is -922337203685477580, which reaches exactly the minimum.
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // "9223372036854775808" without a minus sign reaches the minimum, which has no positive
        // counterpart.
        if (value == minValue)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::string_view NetNextField(std::string_view& text, std::string_view separator)
{
    // An empty separator would match at position 0 every time, so it counts as no match.
    const std::size_t pos = separator.empty() ? std::string_view::npos : text.find(separator);
    std::string_view field;
    if (pos == std::string_view::npos) {
        field = text;
        text = {};
    } else {
        field = text.substr(0, pos);
        text.remove_prefix(pos + separator.size());
    }
    return field;
}

std::string NetDurationText(int ms)
{
    if (ms == 1000)
        return "1 second";
    // 2000 gives "2 seconds", 1500 gives "1500 ms" and 0 gives "0 seconds".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}
