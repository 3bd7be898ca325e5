#pragma once

// The reply record of a command connection and the pure, I/O-free pieces of reply reading:
// splitting received bytes into lines and assembling the lines of one reply (multi-line rules,
// code parsing, the size bound). The socket layer feeds them; tests and fuzz targets call them
// directly.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NetText.h"

struct TNetRFCReply {
    int NumericCode = 0;            // 0 when the code is not a number
    std::string TextCode;           // the code as text
    std::vector<std::string> Text;  // the reply's lines from their fifth character on

    void Clear() { NumericCode = 0; TextCode.clear(); Text.clear(); }
    // The text lines, each followed by CR LF (the message of a reply error).
    std::string JoinedText() const;
};

// The reply on one line as the server wrote it, for messages: its code, then its text lines
// joined by blanks; cut after MaxReplyLineText characters.
inline constexpr std::size_t MaxReplyLineText = 300;
std::string NetReplyLineText(const TNetRFCReply& reply);

// True when the code is one a reply can carry at all: three digits, the first 1 to 5. Anything
// else means the connection is no longer reading replies where they begin.
bool NetReplyCodeWellFormed(const TNetRFCReply& reply);

// Collects received bytes and hands out complete lines (LF-terminated; a CR before the LF
// is dropped). A pending line longer than maxLineLength without its terminator raises
// ENetMaxLineLengthExceeded "Max line length exceeded.".
class TNetLineBuffer {
public:
    explicit TNetLineBuffer(std::size_t maxLineLength = 16384) : maxLineLength_(maxLineLength) {}
    void Append(const char* data, std::size_t len);
    // The next complete line without its terminator, or nullopt when none is complete yet.
    std::optional<std::string> NextLine();
    // Bytes held that do not yet form a complete line (or lines not yet taken).
    std::size_t Pending() const { return data_.size() - start_; }
    bool Empty() const { return Pending() == 0; }
    // Takes up to len raw bytes out of the buffer (for a connection that switches from lines to
    // raw data); returns how many were copied.
    std::size_t TakeRaw(char* out, std::size_t len);
    void Clear() { data_.clear(); start_ = 0; }
    std::size_t MaxLineLength() const { return maxLineLength_; }
    void SetMaxLineLength(std::size_t n) { maxLineLength_ = n; }

private:
    void checkLength() const;
    std::string data_;
    std::size_t start_ = 0;
    std::size_t maxLineLength_;
};

// Assembles one reply from raw lines (as they come off the wire, untrimmed).
//
// A first line whose fourth character is "-" opens a multi-line reply, and only a line that
// begins with the opening code followed by a blank ends it (RFC 959, 4.2). Every other line,
// empty and short ones included, is part of its text: a banner with an empty line or a line
// such as "ok" must not end early, or the rest of it would be read as the next command's reply.
// A line that begins with blanks is text too, which is how servers quote a code inside a reply.
// Blank lines before the first line belong to no reply and are skipped.
class TNetReplyAssembler {
public:
    // A reply is refused beyond this many bytes in all (its line ends and any blank lines before
    // it counted): a server that never ends a reply must not fill the memory.
    static constexpr std::size_t MaxReplyBytes = 1 << 20;

    // Takes one line; returns true when the reply is complete with it. Raises ENetReplyTooLong
    // "Reply too long." once the reply passes MaxReplyBytes.
    bool AddLine(std::string_view rawLine);
    bool Complete() const { return complete_; }
    // Nothing taken since the last Reset (blank lines included).
    bool Empty() const { return bytes_ == 0; }
    // At least the first line of a reply has come.
    bool HasLines() const { return !lines_.empty(); }
    // The reply; valid once Complete().
    TNetRFCReply Reply() const;
    void Reset();

private:
    std::vector<std::string> lines_;  // trimmed
    std::size_t bytes_ = 0;
    bool complete_ = false;
};

// Parses a reply out of a whole received text (lines separated by LF or CR LF); nullopt when
// the text does not hold a complete reply; ENetReplyTooLong past the bound. For tests and fuzzing.
std::optional<TNetRFCReply> NetParseReplyText(std::string_view wire);

// Accepted-set check: an empty set accepts every code.
bool NetReplyAccepted(int code, std::initializer_list<int> accepted);
bool NetReplyAccepted(int code, const std::vector<int>& accepted);
