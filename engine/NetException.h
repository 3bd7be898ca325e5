#pragma once

// Exception classes of the engine. Every failure that leaves the engine derives from
// ENetException, so one catch clause covers the socket layer, the FTP replies, the stream
// and file errors and the number conversions. ClassName() gives the class name for logs
// and for the driver's "error <Class> <message>" lines.

#include <stdexcept>
#include <string>

class ENetException : public std::runtime_error {
public:
    explicit ENetException(const std::string& msg) : std::runtime_error(msg) {}
    virtual const char* ClassName() const noexcept { return "ENetException"; }
};

#define QUEND_NET_EXCEPTION(Name, Base)                                              \
    class Name : public Base {                                                       \
    public:                                                                          \
        explicit Name(const std::string& msg) : Base(msg) {}                         \
        const char* ClassName() const noexcept override { return #Name; }            \
    }

// The peer closed the connection (a read found end of stream, or a write found the
// connection closed from this side).
QUEND_NET_EXCEPTION(ENetConnClosedGracefully, ENetException);
inline constexpr const char* kNetClosedGracefullyText = "Connection Closed Gracefully.";
// A read or write on a connection that has no socket (for example after a disconnect that
// happened inside the idle hook while the call was waiting).
QUEND_NET_EXCEPTION(ENetNotConnected, ENetException);
inline constexpr const char* kNetNotConnectedText = "Not connected.";
QUEND_NET_EXCEPTION(ENetAlreadyConnected, ENetException);
QUEND_NET_EXCEPTION(ENetConnectException, ENetException);
QUEND_NET_EXCEPTION(ENetConnectTimeout, ENetException);
QUEND_NET_EXCEPTION(ENetMaxLineLengthExceeded, ENetException);
// A reply of more than a mebibyte in all ("Reply too long."): a server that never ends its reply.
QUEND_NET_EXCEPTION(ENetReplyTooLong, ENetException);
// A reply that answers no command: it came while none was waiting, it cannot be a reply at all,
// or it cannot answer the command and the command's own reply did not follow it. The connection
// is closed with it.
QUEND_NET_EXCEPTION(ENetStrayReply, ENetException);
// No reply within the connection's ReadTimeout.
QUEND_NET_EXCEPTION(ENetReadTimeout, ENetException);
QUEND_NET_EXCEPTION(ENetCouldNotBindSocket, ENetException);
// A bounded wait of the data path ran out: the server never opened the data connection, moved no
// data for ReadTimeout, or never sent the answer to ABOR.
QUEND_NET_EXCEPTION(ENetDataTimeout, ENetException);
QUEND_NET_EXCEPTION(ENetFTPFileAlreadyExists, ENetException);
// An active-mode transfer got no data connection from the server: one came from another address
// and was refused, or the server ended the transfer without opening one. The connection is in
// step (the transfer's closing reply is read).
QUEND_NET_EXCEPTION(ENetNoDataConnection, ENetException);
// A download of a known size got more bytes than that: it was stopped at the size (ABOR, the
// owed replies read), and what came up to it stays.
QUEND_NET_EXCEPTION(ENetDownloadTooLong, ENetException);
// A listing passed MaxListingLines or MaxListingBytes; the transfer was stopped and the
// connection is in step.
QUEND_NET_EXCEPTION(ENetListingTooLong, ENetException);
// A command text that holds CR or LF: it would put a second command on the wire.
QUEND_NET_EXCEPTION(ENetInvalidCommand, ENetException);
// An index outside a list ("List index out of bounds (%d)").
QUEND_NET_EXCEPTION(EListError, ENetException);
// "'%s' is not a valid integer value"
QUEND_NET_EXCEPTION(EConvertError, ENetException);
// Stream and file errors ("Cannot create file %s", "Cannot open file %s", read/write errors).
QUEND_NET_EXCEPTION(EStreamError, ENetException);
QUEND_NET_EXCEPTION(EFCreateError, EStreamError);
QUEND_NET_EXCEPTION(EFOpenError, EStreamError);
QUEND_NET_EXCEPTION(EReadError, EStreamError);
QUEND_NET_EXCEPTION(EWriteError, EStreamError);

class ENetSocketError : public ENetException {
public:
    ENetSocketError(int code, const std::string& msg) : ENetException(msg), LastError(code) {}
    const char* ClassName() const noexcept override { return "ENetSocketError"; }
    int LastError;
};

// A reply code outside the accepted set. The message is the reply's text lines, each
// followed by CR LF.
class ENetProtocolReplyError : public ENetException {
public:
    ENetProtocolReplyError(int code, const std::string& msg) : ENetException(msg), ReplyErrorCode(code) {}
    const char* ClassName() const noexcept override { return "ENetProtocolReplyError"; }
    int ReplyErrorCode;
};

#undef QUEND_NET_EXCEPTION
