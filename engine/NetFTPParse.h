#pragma once

// Pure helpers of the FTP command layer: what is taken out of replies and what is put into
// commands. No I/O, so tests and fuzz targets call them directly.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "NetReply.h"

// The quoted path of a line ("PWD" and "MKD" results): what follows the first double quote, up
// to the next one that is not doubled, with each doubled quote inside turned into one
// (RFC 959: 257 "/a""b" names /a"b). Empty when there is no closing quote.
std::string ExtractQuotedText(std::string_view line);

// A 213 answer to SIZE whose number cannot be read: the file is there all the same. Callers
// that took every negative size for "no such file" appended onto it.
inline constexpr std::int64_t NetSizeUnknown = -2;

// The size in a 213 reply to SIZE: the text lines joined and trimmed, everything up to and
// including the first blank removed, the rest a 64-bit decimal. -1 for any other code;
// NetSizeUnknown for a 213 whose text is no number, a negative one or one out of range.
std::int64_t ParseSizeReply(const TNetRFCReply& reply);

struct TNetPassiveAddress {
    std::string Host;  // as the reply names it; the engine connects to the control peer instead
    int Port = 0;
};

// The address of a 227 reply's first text line: the part between the first "(" and the first
// ")" when both are there, else the text after the last blank; four host fields and two port
// fields separated by ",". A port field that is no number raises EConvertError
// "'<field>' is not a valid integer value"; a port field outside 0..255 raises ENetException.
TNetPassiveAddress ParsePassiveReply(std::string_view firstTextLine);

// "a,b,c,d,p1,p2" for a PORT command: the dotted address with "." turned into ",", then the port
// divided by 256 and the port modulo 256.
std::string FormatPortArgument(std::string_view ipv4, int port);

// The codes only a data transfer (or the ABOR of one) is answered with: 225 and 226 end one, 425
// and 426 fail one. To any other command they are a transfer's late reply, not its answer.
bool IsTransferOnlyReplyCode(int code);

// IsTransferOnlyReplyCode for a reply to `command`, but ABOR and the transfer commands (RETR,
// STOR, STOU, APPE, LIST, NLST, MLSD) take these codes as their own answers, and a 425 to the
// commands that set up a data connection (PORT, PASV, EPRT, EPSV) is their own refusal ("Can't
// open passive connection"), as some servers send it.
bool IsTransferOnlyReplyTo(std::string_view command, int code);

// Whether a well-formed final reply can be the answer to `command`, which accepts `accepted`
// (empty: any code): another transfer's code never is (IsTransferOnlyReplyTo), nor is a positive
// code (2xx, 3xx) that the command does not accept, such as PWD's 257 to a SIZE. Refusals (4xx,
// 5xx) can answer anything.
bool ReplyCanAnswer(std::string_view command, int code, const std::vector<int>& accepted);

// The command as a message may name it: a PASS command by its verb alone.
std::string CommandForMessage(std::string_view command);

// "The server sent a reply that does not answer <command>: <reply>".
std::string StrayReplyText(std::string_view command, const TNetRFCReply& reply);

// Raises ENetInvalidCommand when the text holds CR or LF: such a text would put a second
// command on the command connection.
void CheckCommandText(std::string_view command);
