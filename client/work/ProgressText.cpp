#include "work/ProgressText.h"

#include <QLocale>

#include <cmath>

namespace {

QString TwoDigits(int64_t field)
{
    const QString text = QString::number(field);
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

// Nearest integer, a half going to the even neighbour.
int64_t RoundHalfEven64(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    int64_t r = static_cast<int64_t>(floor);
    if (diff > 0.5 || (diff == 0.5 && (r % 2 != 0)))
        ++r;
    return r;
}

}  // namespace

double AverageSpeed(int64_t bytes, double seconds)
{
    if (seconds <= 0)
        return 0;
    return static_cast<double>(bytes) / 1024.0 / seconds;
}

QString SpeedText(double speedKBs, TWorkMode mode)
{
    // The "0.00" pattern: the user's decimal separator, but never the locale's thousands groups
    // ("1,975.31"), which neither the pattern nor the panel's width has room for.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const QString number = locale.toString(speedKBs, 'f', 2) + QStringLiteral(" KB/s");
    return (mode == wkWrite ? QStringLiteral("Uploade speed ") : QStringLiteral("Download speed ")) + number;
}

int64_t PercentDone(int64_t base, int64_t count, int64_t size)
{
    const double done = static_cast<double>(base) + static_cast<double>(count);
    return RoundHalfEven64(done / static_cast<double>(size) * 100.0);
}

QString PercentText(int64_t percent)
{
    return QString::number(percent) + QStringLiteral(" %");
}

QString ElapsedText(int64_t elapsedMs)
{
    const int64_t seconds = elapsedMs / 1000;
    return TwoDigits(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds / 60 % 60) + QLatin1Char(':') +
           TwoDigits(seconds % 60) + QStringLiteral(" Elapsed");
}

int64_t SecondsLeft(int64_t size, int64_t done, double speedKBs)
{
    if (speedKBs <= 0)
        return 0;
    return RoundHalfEven64(static_cast<double>(size - done) / (speedKBs * 1024.0));
}

QString TimeLeftText(int64_t secondsLeft)
{
    // Truncating division: a negative count shows its sign in the field it reaches.
    return TwoDigits(secondsLeft / 3600) + QLatin1Char(':') + TwoDigits(secondsLeft / 60 % 60) + QLatin1Char(':') +
           TwoDigits(secondsLeft % 60) + QStringLiteral(" Left");
}

QString ProgressTrayTip(const QString& speed, const QString& percent)
{
    return speed + QLatin1Char(' ') + percent + QStringLiteral(" done.");
}
