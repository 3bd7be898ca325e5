#pragma once

// The text routines every reader of server text shares: the reply reader, the PASV and SIZE
// parsers and the listing parsers. One trim, one decimal parser and one field splitter, so a
// reply and a listing line that hold the same text are read the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Blanks and control characters: every byte up to 0x20.
inline bool NetIsTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view NetTrimLeft(std::string_view s);
std::string_view NetTrimRight(std::string_view s);
std::string_view NetTrimView(std::string_view s);
// NetTrimView as a string of its own.
std::string NetTrimText(std::string_view s);

// A whole signed decimal number (an optional sign, then digits, nothing else) that fits 64 bits;
// nullopt otherwise.
std::optional<std::int64_t> NetParseDecimal(std::string_view s);

// The text up to the next separator (the whole rest when the separator is empty or does not occur
// again). The field and its separator leave the text; a field beyond the end is empty.
std::string_view NetNextField(std::string_view& text, std::string_view separator);

// "120 seconds" for whole seconds, "250 ms" otherwise: the wording of the time-limit messages.
std::string NetDurationText(int ms);
