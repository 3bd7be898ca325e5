#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "NetDateTime.h"

namespace fuzzlisting {

// "Now" taken from the input's first byte, so the year and month rules meet their edges too:
// the first and last years the dates can hold, and every month.
inline void SetClockFrom(std::uint8_t b)
{
    static const unsigned Years[] = {1, 2, 1999, 2000, 2026, 2049, 9998, 9999};
    const unsigned year = Years[b % 8];
    const unsigned month = 1u + (b / 8u) % 12u;
    const TDateTime now = ComposeDateTime(EncodeDate(year, month, 28), EncodeTime(23, 59, 59, 999));
    SetNetClock([now] { return now; });
}

inline std::string Text(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzzlisting
