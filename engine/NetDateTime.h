#pragma once

// Date-times as the engine and the client exchange them: a 64-bit floating point number of days
// since 1899-12-30 00:00, the time of day as the fraction. 0 means "no date".

#include <cstdint>
#include <functional>
#include <string>

#include "NetException.h"  // EConvertError

using TDateTime = double;

struct TNetDateTimeParts {
    std::uint16_t Year = 0, Month = 0, Day = 0;
    std::uint16_t Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsValidDate(unsigned year, unsigned month, unsigned day);
// Raise EConvertError when the fields give no date (year 1..9999) or no time of day.
TDateTime EncodeDate(unsigned year, unsigned month, unsigned day);
TDateTime EncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned millisecond);
// Date plus time of day. A date before 1899-12-30 is negative while its time still counts forward,
// so a plain sum would move such dates back by a day and mirror the clock.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
// Rounded to the millisecond; a value that is not finite or out of range gives all zeros.
TNetDateTimeParts DecodeDateTime(TDateTime value);
// "yyyy-mm-dd hh:mm:ss.zzz"
std::string FormatNetDateTime(TDateTime value);

// The clock that "now" comes from. An empty function (the default) means the local time of the
// system; tests install a fixed clock.
using TNetClock = std::function<TDateTime()>;
void SetNetClock(TNetClock clock);
TDateTime NetNow();
