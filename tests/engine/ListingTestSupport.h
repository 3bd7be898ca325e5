/*
 * Test helpers for the listing tests: a date-time builder that defaults to noon, a scoped override
 * of the network clock, and a reader that returns a fixture's raw bytes.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "NetDateTime.h"

namespace listingtest {

inline TDateTime At(unsigned y, unsigned m, unsigned d, unsigned h = 12, unsigned mi = 0)
{
    return ComposeDateTime(EncodeDate(y, m, d), EncodeTime(h, mi, 0, 0));
}

// Fixes "now" for the parsers while it lives.
class FixedClock {
public:
    explicit FixedClock(TDateTime now) { SetNetClock([now] { return now; }); }
    ~FixedClock() { SetNetClock({}); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

inline std::string ReadFixture(const std::string& name)
{
    // Binary mode keeps CR LF line ends byte for byte, and a file that cannot be opened yields an
    // empty string.
    std::ifstream in(std::string(QUEND_SOURCE_DIR) + "/tests/engine/fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace listingtest
