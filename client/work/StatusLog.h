// The status log: what the command connection sends and receives, and the status texts of the
// connection and the engine, one coloured line each. Its handlers are raised synchronously from
// inside the engine's reads and writes, so they only append; they never call back into it.
#pragma once

#include <QColor>
#include <QString>
#include <exception>
#include <string>

struct TClientState;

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

// Why something failed, on one line: a refused reply with its code, the socket's own words, the
// engine's text.
QString FailureReason(const std::exception& e);

}  // namespace StatusLog

// Colours of the log's line kinds.
inline const QColor clLogStatus(0, 0, 255);
inline const QColor clLogSent(0, 128, 0);
inline const QColor clLogReceived(0, 0, 0);
// What failed and why: a connection attempt, a listing, the keyring.
inline const QColor clLogError(255, 0, 0);

class IStatusLogView {
public:
    virtual ~IStatusLogView() = default;
    virtual void AppendLogLine(const QString& text, const QColor& colour) = 0;
    virtual void RemoveOldestLogLines(int count) = 0;
};

// The lines the client writes itself, no trim and no suppression: the blue ones of connection
// control (the tries and the waits) and the red ones of a failure.
class IStatusLines {
public:
    virtual ~IStatusLines() = default;
    virtual void AppendStatusLine(const QString& text) = 0;
    virtual void AppendErrorLine(const QString& text) = 0;
};

class TStatusLog final : public IStatusLines {
public:
    TStatusLog(const TClientState& st, IStatusLogView& view) : FState(st), FView(view) {}

    // The three kinds of line: each trims first, then is left out while a resumed upload in
    // pieces keeps the log quiet.
    void NetFTP1Status(const QString& statusText);
    void NetLogEvent1Sent(const std::string& block);
    void NetLogEvent1Received(const std::string& block);
    // A line in the given colour, no trim and no suppression (the connection tries' lines).
    void AppendLogLine(const QString& text, const QColor& colour);
    void AppendStatusLine(const QString& text) override { AppendLogLine(text, clLogStatus); }
    void AppendErrorLine(const QString& text) override { AppendLogLine(text, clLogError); }
    // Start-up empties the log.
    void Clear() { FLines = 0; }
    int LineCount() const { return FLines; }

private:
    void Trim();

    const TClientState& FState;
    IStatusLogView& FView;
    int FLines = 0;
};
