#pragma once

// TNetFTP: the FTP client component. The command connection with its greeting and login
// (also through FTP proxies), the transfer type, the resume probe, the single-reply commands,
// and the data connections of transfers (active: the client listens and sends PORT; passive:
// PASV and the client connects).
//
// Every operation blocks until the server has answered; while it waits, the idle hook of
// TNetAntiFreeze runs (see NetTCP.h). A reply outside the accepted set raises
// ENetProtocolReplyError with the reply's text. No QUIT is ever sent: Disconnect() only closes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetFTPCommon.h"
#include "NetListingLines.h"
#include "NetFTPParse.h"
#include "NetStream.h"
#include "NetTCP.h"

// The listing model lives in NetFTPList.h; its event types and enums in NetFTPCommon.h.

enum TNetFtpProxyType : std::uint8_t {
    fpcmNone = 0,
    fpcmUserSite = 1,
    fpcmSite = 2,
    fpcmOpen = 3,
    fpcmUserPass = 4,
    fpcmTransparent = 5,
    fpcmHttpProxyWithFtp = 6,
};

class TNetFtpProxySettings {
public:
    std::string Host;
    std::string UserName;
    std::string Password;
    TNetFtpProxyType ProxyType = fpcmNone;
    int Port = 0;

    void Assign(const TNetFtpProxySettings& source);
};

class TNetFTP : public TNetTCPClient {
public:
    TNetFTP();
    ~TNetFTP() override;

    // --- properties -----------------------------------------------------------------------
    bool Passive = false;
    TNetFTPTransferType TransferType() const { return transferType_; }
    // Ignored when equal to the current value or while a transfer runs (a TYPE between its
    // replies would take one of them); sent at once when connected, otherwise with the next login.
    void SetTransferType(TNetFTPTransferType value);
    TNetFtpProxySettings& ProxySettings() { return proxySettings_; }
    const TNetFtpProxySettings& ProxySettings() const { return proxySettings_; }
    void SetProxySettings(const TNetFtpProxySettings& value) { proxySettings_.Assign(value); }

    TNetFtpNotifyEvent OnAfterClientLogin;
    TNetCheckListFormat OnCheckListFormat;
    TNetCreateFTPList OnCreateFTPList;
    TNetFtpAfterGet OnAfterGet;
    // OnParseCustomListFormat is kept in the listing object (NetFTPList).

    // --- state ----------------------------------------------------------------------------
    bool ResumeSupported = false;  // cached answer of the resume probe
    std::string SystemType;        // first text line of the SYST reply, or "Unknown"
    // The raw lines of the last listing; the shared form for a holder that keeps them (no copy).
    const TNetListingLines& ListingLines() const { return *listingLines_; }
    std::shared_ptr<const TNetListingLines> SharedListingLines() const { return listingLines_; }
    // The bounds of one listing: one that passes them is stopped (ABOR, then the replies read, so
    // the connection is in step) and raises ENetListingTooLong "The listing is too long: ...".
    std::int64_t MaxListingLines = TNetListingLines::DefaultMaxLines;
    std::int64_t MaxListingBytes = TNetListingLines::DefaultMaxBytes;
    // The last reply of the login sequence.
    const TNetRFCReply& LoginReply() const { return loginReply_; }
    // The resume probe has run; nothing resets it.
    bool ResumeProbed() const { return resumeProbed_; }
    // The data connection while a transfer runs (a TNetSimpleServer in active mode, a
    // TNetTCPClient in passive mode); none otherwise. Only the transfer that made it frees it.
    const TNetTCPConnection* DataConnection() const { return dataConnection_.get(); }

    // Bounds of the data path's waits (ms): the server's connection in active mode; the answer
    // to ABOR that follows a stopped transfer's 426 or 450; and the replies still owed after an ABOR
    // (its answer) or after a data phase that failed on this side (the closing reply).
    int DataAcceptTimeout = 60000;
    int AbortReplyTimeout = 60000;
    int AbortAnswerTimeout = 5000;

    // --- connection and commands ------------------------------------------------------------
    // Connects (through the proxy host when one is set), reads the 220 greeting and, with
    // autoLogin, logs in, fires OnAfterClientLogin, sends SYST and reports status 7. Any
    // failure disconnects and raises the same exception.
    void ConnectToServer(bool autoLogin = true, int timeoutMs = -1);
    void SendLogin();
    void SendTypeCommand();
    // REST 1 / REST 0, once in the component's life; true when REST 1 was answered 350.
    bool CheckResumeSupport();
    void MakeDirectory(const std::string& name);
    std::string QueryCurrentDirectory();
    void RemoveRemoteDirectory(const std::string& name);
    void DeleteRemoteFile(const std::string& name);
    void ChangeDirectory(const std::string& path);
    void ChangeToParentDirectory();
    void RenameEntry(const std::string& oldName, const std::string& newName);
    // The size from a 213 reply; -1 for a refusal (no such file), NetSizeUnknown (-2) for a 213
    // whose text is no number (the file is there, its size unknown).
    std::int64_t QueryFileSize(const std::string& name);
    // ALLO; 200 and 202 are success.
    void AllocateSpace(std::int64_t byteCount);
    // The text as it is; any reply; the reply code.
    int SendCommandAnyReply(const std::string& command);
    void FireAfterClientLogin();
    // Closes the data connection of a running transfer too, then the command connection.
    void Disconnect() override;

    // --- transfers --------------------------------------------------------------------------
    // A data-receiving command (RETR, LIST, NLST ...) into dest from its position; with resume,
    // "REST <position>" first.
    void ReceiveData(const std::string& command, TStream& dest, bool resume);
    // A data-sending command (STOR, STOU, APPE) from src: from 0 with fromBeginning, else from
    // its position, to its end.
    void SendData(const std::string& command, TStream& src, bool fromBeginning);
    void DownloadToStream(const std::string& remoteName, TStream& dest, bool resume);
    // An existing file is replaced (overwrite), appended to (resume on a resuming server) or
    // refused ("Destination file already exists."). A replaced file is emptied only once the
    // server has accepted RETR, so a refused download leaves it as it was. With a knownSize (the
    // remote file's, 0 or more) the file never grows past it: bytes beyond stop the transfer
    // there (ABOR, the owed replies read) and raise ENetDownloadTooLong.
    void DownloadToFile(const std::string& remoteName, const std::string& localPath, bool overwrite, bool resume,
                        std::int64_t knownSize = -1);
    // Empty remote name: STOU; append: APPE from the stream's position; else STOR of it all.
    void UploadFromStream(TStream& src, const std::string& remoteName, bool append);
    void UploadFromFile(const std::string& localPath, const std::string& remoteName, bool append);
    void SendPortCommand(int listenerHandle);
    void RequestPassiveAddress(std::string& host, int& port);
    void CopySettingsToDataConnection();
    virtual void FireAfterGet(TStream& stream);
    // Stops the running transfer: writes ABOR once (its answer is read by the transfer) and
    // closes the data connection, which ends a wait for the server's connection or for data at
    // its next step; an upload's is reset, also while its closing reply is awaited, and the
    // upload raises "Connection Closed Gracefully.". Meant for OnWork or the idle hook during a
    // transfer; outside one it does nothing, since an ABOR nobody waits for would answer the
    // next command.
    virtual void AbortTransfer();
    virtual void CloseDataConnection();

    // --- listing (NetFTPListDirectory.cpp; the model and its parsers are NetFTPList.h) -------
    // LIST (details) or NLST of the specifier through ReceiveData; the received lines go into
    // ListingLines() and, when given, into dest; the parsed object is dropped. A failed transfer
    // (a listing past the bounds too) leaves the lines, dest and the parsed object as they were.
    void ListDirectory(std::vector<std::string>* dest, const std::string& specifier, bool details);
    // The parsed form of ListingLines(), built on the first read after ListDirectory (through
    // OnCreateFTPList and OnCheckListFormat) and returned unchanged until the next one.
    TNetFTPListItems& ParsedListing() { return GetParsedListing(); }
    TNetFTPListItems& GetParsedListing();
    // A listing object when there is none: the one OnCreateFTPList stores, else a new one.
    void PrepareListing();
    void FireCreateFTPList();
    void FireCheckListFormat(const std::string& line);
    // Kept in the current listing object; both first read ParsedListing (so they build it).
    TNetOnParseCustomListFormat GetOnParseCustomListFormat();
    void SetOnParseCustomListFormat(TNetOnParseCustomListFormat handler);

private:
    // Where the running transfer stands, for what the server still owes when it ends.
    struct TTransferState {
        bool running = false;          // inside RunTransfer
        std::uint64_t commandSerial = 0;  // the command connection it runs on
        bool abortRequested = false;   // AbortTransfer came
        bool abortSent = false;        // ABOR went out: its answer is owed
        bool awaitingReply = false;    // the transfer command went out, its reply has not come
        bool preliminary = false;      // its 1xx came: a closing reply is owed
        bool finalTaken = false;       // the closing (or ending) reply has been read
        int closingCode = 0;           // its code
        bool upload = false;           // the data goes to the server
    };

    void CheckNoTransfer() const;
    // The frame of every transfer and listing: status 6, the data phase, the data connection
    // freed and status 7 whatever happened, then the replies the server owes: the closing ones
    // after a data phase that ended without an exception; after one that failed, what is still
    // due (bounded), or the command connection closed when that cannot be known.
    void RunTransfer(const std::string& command, const std::function<void()>& dataPhase);
    // Reads the closing replies, unless the command connection was replaced meanwhile (a
    // disconnect and reconnect from inside the idle hook or a work event): the new connection
    // owes no closing reply, and waiting for one would hang.
    void ReadClosingReplies(std::uint64_t commandSerial);
    void SettleAfterFailure(std::uint64_t commandSerial, bool timeLimit);
    void ReadOwedReplies(bool afterFailure);
    // The transfer command and its 1xx reply; `accepted` runs once the server has accepted it.
    void SendTransferCommand(const std::string& command, const std::vector<int>& codes, const std::function<void()>& accepted);
    void ReadTransferReply(const std::vector<int>& codes, const std::function<void()>& accepted);
    // Connects the passive data client; false when a stop cancelled the connect.
    bool ConnectDataClient(TNetTCPClient& client);
    // The command connection's side of a data phase (the data connection's Watch).
    void WatchCommandConnection(bool readable);
    // A 426, 450 or 451 that ends a transfer nobody stopped: the server's own end of it.
    bool EndedByTheServer(int code) const;
    void Receive(const std::string& command, TStream& dest, bool resume, const std::function<void()>& accepted);
    void Download(const std::string& remoteName, TStream& dest, bool resume, const std::function<void()>& accepted);
    // The data connection of one transfer, owned through dataConnection_, with the settings
    // copied. Active: listening, accepting only the command connection's peer. Passive: not yet
    // connected, aimed at that peer whatever host the PASV reply named.
    TNetSimpleServer* StartActiveListener();
    TNetTCPClient* CreatePassiveClient(int port);

    TNetFTPTransferType transferType_ = ftBinary;
    TNetFtpProxySettings proxySettings_;
    std::shared_ptr<const TNetListingLines> listingLines_ = std::make_shared<TNetListingLines>();
    TNetRFCReply loginReply_;
    bool resumeProbed_ = false;
    std::unique_ptr<TNetTCPConnection> dataConnection_;
    TTransferState transfer_;
    // The listing object or none; OnCreateFTPList may store one of its own here.
    std::shared_ptr<TNetFTPListItems> parsedListing_;
};
