/*
 * Converts between calendar fields and TDateTime, which counts days since 1899-12-30. Dates go
 * through a days-since-1970 civil calendar and are shifted by EpochOffset. "Now" comes from an
 * installed clock when one is set, otherwise from the system's local time, cached for each second.
 */
#include "NetDateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::int64_t MsPerDay = 86400000;

bool IsLeapYear(unsigned y)
{
    // Gregorian rule: 1900 is no leap year, 2000 is one.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m)
{
    static constexpr unsigned Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12. IsValidDate checks the month before it calls this.
    return m == 2 && IsLeapYear(y) ? 29 : Days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's civil calendar algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March so that the leap day falls last. An era is 400 years, or
    // 146097 days.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Days from 1970-01-01 back to 1899-12-30, a negative number. Subtracting it re-bases a civil day
// count onto TDateTime, so 1899-12-30 encodes as 0.
constexpr std::int64_t EpochOffset = DaysFromCivil(1899, 12, 30);

TNetClock& Clock()
{
    // Built on first use, so SetNetClock and NetNow share one instance.
    static TNetClock clock;
    return clock;
}

TDateTime SystemNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The parsers ask for "now" once per line; the local-time conversion is redone only when the
    // second changes.
    thread_local time_t cachedSecond = -1;
    thread_local TDateTime cachedValue = 0;
    if (ts.tv_sec != cachedSecond) {
        std::tm tm{};
        localtime_r(&ts.tv_sec, &tm);
        // A leap second (tm_sec 60) is clamped to 59, since EncodeTime refuses 60.
        cachedValue = ComposeDateTime(
            EncodeDate(static_cast<unsigned>(tm.tm_year + 1900), static_cast<unsigned>(tm.tm_mon + 1),
                       static_cast<unsigned>(tm.tm_mday)),
            EncodeTime(static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                       static_cast<unsigned>(tm.tm_sec > 59 ? 59 : tm.tm_sec), 0));
        cachedSecond = ts.tv_sec;
    }
    // The sub-second part is truncated to whole milliseconds and added as a fraction of a day.
    return cachedValue + static_cast<TDateTime>(ts.tv_nsec / 1000000) / MsPerDay;
}

} // namespace

bool IsValidDate(unsigned year, unsigned month, unsigned day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

TDateTime EncodeDate(unsigned year, unsigned month, unsigned day)
{
    if (!IsValidDate(year, month, day))
        throw EConvertError("Invalid argument to date encode");
    return static_cast<TDateTime>(DaysFromCivil(year, month, day) - EpochOffset);
}

TDateTime EncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned millisecond)
{
    if (hour >= 24 || minute >= 60 || second >= 60 || millisecond >= 1000)
        throw EConvertError("Invalid argument to time encode");
    // Example: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    const std::int64_t ms = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<TDateTime>(ms) / MsPerDay;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    // Example: date -1 (1899-12-29) with time 0.25 gives -1.25, which DecodeDateTime reads back as
    // 06:00 on that day.
    return date < 0 ? date - time : date + time;
}

TNetDateTimeParts DecodeDateTime(TDateTime value)
{
    TNetDateTimeParts parts;
    // Beyond these bounds the year leaves 1..9999 (and the cast below would be undefined).
    if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0)
        return parts;
    // trunc goes toward zero and the fraction's magnitude is the time of day, matching
    // ComposeDateTime: -1.25 gives day -1 and 21600000 ms.
    std::int64_t day = static_cast<std::int64_t>(std::trunc(value));
    std::int64_t ms = std::llround(std::fabs(value - static_cast<TDateTime>(day)) * MsPerDay);
    // Rounding can reach a full day (for example x.9999999999). The carry moves the day away from
    // zero, in the same direction the time counts.
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        day += value < 0 ? -1 : 1;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(day + EpochOffset, y, m, d);
    if (y < 1 || y > 9999)
        return parts;
    parts.Year = static_cast<std::uint16_t>(y);
    parts.Month = static_cast<std::uint16_t>(m);
    parts.Day = static_cast<std::uint16_t>(d);
    parts.Hour = static_cast<std::uint16_t>(ms / 3600000);
    parts.Minute = static_cast<std::uint16_t>(ms / 60000 % 60);
    parts.Second = static_cast<std::uint16_t>(ms / 1000 % 60);
    parts.MilliSecond = static_cast<std::uint16_t>(ms % 1000);
    return parts;
}

std::string FormatNetDateTime(TDateTime value)
{
    const TNetDateTimeParts p = DecodeDateTime(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned{p.Year}, unsigned{p.Month},
                  unsigned{p.Day}, unsigned{p.Hour}, unsigned{p.Minute}, unsigned{p.Second},
                  unsigned{p.MilliSecond});
    return buf;
}

void SetNetClock(TNetClock clock)
{
    Clock() = std::move(clock);
}

TDateTime NetNow()
{
    const TNetClock& clock = Clock();
    // An empty function falls back to the system's clock.
    return clock ? clock() : SystemNow();
}
