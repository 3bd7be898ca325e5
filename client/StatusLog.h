#pragma once

#include <QString>
#include <string>

// Text rules of the status log, free of widgets.
namespace StatusLog {

inline constexpr int TrimAbove = 300;  // more lines than this: trim
inline constexpr int TrimCount = 151;  // the oldest lines removed by one trim

inline const QString StatusPrefix = QStringLiteral("Status:         ");
inline const QString SentPrefix = QStringLiteral("Command:   ");
inline const QString ReceivedPrefix = QString(20, QLatin1Char(' '));
// What stands in place of a password: the same for every password, the empty one included.
inline const QString PasswordMask = QStringLiteral("********");

// A block as one line: CR LF becomes "<EOL>", then a lone CR "<CR>" and a lone LF "<LF>".
// Bytes that are not UTF-8 are shown as Windows-1252.
QString MarkLineEnds(const std::string& block);

// A sent block as the log shows it: a PASS command keeps only its verb and its line-end
// markers, its argument becomes PasswordMask.
QString SentBlockText(const std::string& block);

// The bytes of a block as text for display (UTF-8, else Windows-1252).
QString DisplayText(const std::string& bytes);

}  // namespace StatusLog
