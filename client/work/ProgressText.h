// The arithmetic and the texts of the transfer display, free of widgets and clocks.
#pragma once

#include <QString>

#include <cstdint>

#include "NetTCP.h"

// The speed in KB/s of bytes moved over seconds; 0 while no time has passed.
double AverageSpeed(int64_t bytes, double seconds);

// "Download speed 12.50 KB/s" (reads and listings) or "Uploade speed 12.50 KB/s" (writes): two
// decimals after a ".", no grouping of the thousands, whatever the locale.
QString SpeedText(double speedKBs, TWorkMode mode);

// (base + count) / size × 100, rounded half to even; size > 0.
int64_t PercentDone(int64_t base, int64_t count, int64_t size);
// "40 %".
QString PercentText(int64_t percent);

// "00:03:07 Elapsed": hours, minutes and seconds of the time since the transfer began.
QString ElapsedText(int64_t elapsedMs);

// The seconds left at this speed until done reaches size, rounded half to even (0 without a
// speed); may be negative when more came than the size said.
int64_t SecondsLeft(int64_t size, int64_t done, double speedKBs);
// "01:02:03 Left", "100:00:00 Left", "00:00:-3 Left": each field gets one leading "0" when its
// text has one character.
QString TimeLeftText(int64_t secondsLeft);

// The tray tip while the window is in the tray: "<speed text> <percent text> done.".
QString ProgressTrayTip(const QString& speed, const QString& percent);
