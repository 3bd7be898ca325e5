// TNetFTP's data connections and transfers.

#include <sys/stat.h>

#include "NetFTP.h"

namespace {

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A stopped upload ends as the server would end it: the data connection is gone.
[[noreturn]] void raiseUploadStopped()
{
    throw ENetConnClosedGracefully(kNetClosedGracefullyText);
}

}  // namespace

void TNetFTP::CheckNoTransfer() const
{
    // A transfer started from inside another one's idle hook would replace the data connection
    // that the outer copy loop is still using, and take the outer transfer's replies.
    if (transfer_.running)
        throw ENetException("A transfer is already running.");
}

void TNetFTP::CopySettingsToDataConnection()
{
    if (!dataConnection_)
        return;
    dataConnection_->SendBufferSize = SendBufferSize;
    dataConnection_->RecvBufferSize = RecvBufferSize;
    dataConnection_->ReadTimeout = ReadTimeout;
    dataConnection_->OnWork = OnWork;
    dataConnection_->OnWorkBegin = OnWorkBegin;
    dataConnection_->OnWorkEnd = OnWorkEnd;
    // Only the command connection the transfer began on: one a handler reconnected meanwhile
    // owes this transfer nothing.
    dataConnection_->Watch = {[this] { return serial_ == transfer_.commandSerial ? ReplyWatchFd() : -1; },
                              [this](bool readable) { WatchCommandConnection(readable); },
                              [this] { return serial_ == transfer_.commandSerial && reply_.Complete(); }};
}

bool TNetFTP::EndedByTheServer(int code) const
{
    return !transfer_.abortSent && (code == 426 || code == 450 || code == 451);
}

void TNetFTP::WatchCommandConnection(bool readable)
{
    if (serial_ != transfer_.commandSerial)
        return;
    try {
        CheckReplyDuringData(readable);
    } catch (const ENetProtocolReplyError& e) {
        // 425, 426, 451, 550 ... while data was awaited: that was the command's last word.
        transfer_.finalTaken = true;
        if (EndedByTheServer(e.ReplyErrorCode))
            ExpectLateClosingReply();
        throw;
    }
}

void TNetFTP::SendPortCommand(int listenerHandle)
{
    const TNetSockName name = NetLocalName(listenerHandle);
    SendCmd("PORT " + FormatPortArgument(name.Address, name.Port), {200});
}

void TNetFTP::RequestPassiveAddress(std::string& host, int& port)
{
    SendCmd("PASV", {227});
    const TNetPassiveAddress a = ParsePassiveReply(LastCmdResult.Text.empty() ? std::string() : LastCmdResult.Text.front());
    host = a.Host;
    port = a.Port;
}

void TNetFTP::FireAfterGet(TStream& stream)
{
    if (OnAfterGet)
        OnAfterGet(this, stream);
}

void TNetFTP::AbortTransfer()
{
    if (!transfer_.running)
        return;
    transfer_.abortRequested = true;
    // One ABOR only: each one is answered, and the transfer reads one answer. Written straight
    // to the line writer, past the check for unread replies: the transfer's own may be waiting.
    if (!transfer_.abortSent && Connected()) {
        WriteLn("ABOR");
        transfer_.abortSent = true;
    }
    CloseDataConnection();
}

void TNetFTP::CloseDataConnection()
{
    if (dataConnection_)
        dataConnection_->CloseSocket();
}

void TNetFTP::SendTransferCommand(const std::string& command, const std::vector<int>& codes,
                                  const std::function<void()>& accepted)
{
    WriteCommand(command);
    ReadTransferReply(codes, accepted);
}

void TNetFTP::ReadTransferReply(const std::vector<int>& codes, const std::function<void()>& accepted)
{
    transfer_.awaitingReply = true;
    try {
        GetResponse(codes);
    } catch (const ENetProtocolReplyError&) {
        transfer_.awaitingReply = false;  // refused: that reply was its last
        transfer_.finalTaken = true;
        throw;
    }
    transfer_.awaitingReply = false;
    transfer_.preliminary = true;
    if (accepted)
        accepted();
}

bool TNetFTP::ConnectDataClient(TNetTCPClient& client)
{
    try {
        client.Connect(-1);
    } catch (const ENetConnectException&) {
        if (transfer_.abortRequested)
            return false;  // the stop closed it while it was connecting
        throw;
    }
    return !transfer_.abortRequested;
}

void TNetFTP::ReadClosingReplies(std::uint64_t commandSerial)
{
    if (serial_ != commandSerial)
        throw ENetNotConnected(kNetNotConnectedText);
    ReadOwedReplies(false);
}

void TNetFTP::ReadOwedReplies(bool afterFailure)
{
    // After a data phase that failed on this side the server may be halfway through anything:
    // what it owes is read within a short bound, whatever its code, just to be in step again.
    int code = 0;
    bool refused = false;
    bool endedPreliminary = false;
    if (transfer_.preliminary && !transfer_.finalTaken) {
        // Once this side has cut the data connection (a stop, a failure here) the transfer may end
        // under a preliminary code: pure-ftpd ends such a download with its rate line under the
        // 150 it began with ("150 0.001 seconds (measured here), ..."); after ABOR its answer
        // to ABOR follows.
        const bool cutHere = afterFailure || transfer_.abortSent;
        code = afterFailure ? GetResponseWithin({}, AbortAnswerTimeout,
                                                "The server sent no closing reply within " + NetDurationText(AbortAnswerTimeout) + ".",
                                                cutHere)
                            : GetResponse({}, cutHere);
        endedPreliminary = code < 200;
        transfer_.finalTaken = true;
        transfer_.closingCode = code;
        // Some servers send their 226 after such a 426 all the same, late: the next command
        // must not take it for its own answer.
        if (EndedByTheServer(code))
            ExpectLateClosingReply();
        const bool closing = code == 225 || code == 226 || code == 250 || code == 426 || code == 450;
        // After ABOR any end is the stop's doing (425 when it came before the data connection).
        refused = !closing && !afterFailure && !transfer_.abortSent;
    }
    const TNetRFCReply closingReply = LastCmdResult;
    // 225 after ABOR ("no transfer in progress") is the answer to ABOR itself: the server dropped
    // a transfer that had not begun and sends nothing for the command (pyftpdlib does so when
    // the stop comes before the first byte).
    const bool aborAnswered = transfer_.abortSent && code == 225;
    if (!afterFailure && transfer_.abortSent && (code == 426 || code == 450)) {
        // The stop's 426 or 450 is followed by the answer to ABOR. Without an ABOR the 426 (450,
        // 451) was the command's final reply: waiting for another would hold the command
        // connection for nothing, and the next command goes at once.
        GetResponseWithin({226, 225}, AbortReplyTimeout,
                          "The server sent no closing reply after " + std::to_string(code) + " within " +
                              NetDurationText(AbortReplyTimeout) + ".");
    } else if (transfer_.abortSent && !aborAnswered) {
        // The transfer had ended before the ABOR reached the server, or ended with something
        // else: the answer to ABOR is still on its way, and the next command must not read it.
        GetResponseWithin({}, AbortAnswerTimeout,
                          "The server sent no answer to ABOR within " + NetDurationText(AbortAnswerTimeout) + ".");
    }
    if (code == 426 || code == 450 || (transfer_.abortSent && (code >= 400 || aborAnswered || endedPreliminary)))
        DoStatus(stTransferAborted, "Transfer aborted");
    if (refused) {
        LastCmdResult = closingReply;
        throw ENetProtocolReplyError(code, closingReply.JoinedText());
    }
}

void TNetFTP::SettleAfterFailure(std::uint64_t commandSerial, bool timeLimit)
{
    if (serial_ != commandSerial || !socket_.Valid())
        return;  // closed or replaced meanwhile: nothing is owed on this connection
    if (timeLimit || transfer_.awaitingReply) {
        // A data-path wait ran out, or the command went out and its reply never came: how far
        // the server has got is unknown, so the connection cannot be brought back in step.
        Disconnect();
        return;
    }
    try {
        ReadOwedReplies(true);
    } catch (const ENetException&) {
        // The failure that ended the data phase is what the caller is told; a wait that ran out
        // here has closed the connection.
    }
}

TNetSimpleServer* TNetFTP::StartActiveListener()
{
    auto owned = std::make_unique<TNetSimpleServer>();
    TNetSimpleServer* listener = owned.get();
    dataConnection_ = std::move(owned);
    CopySettingsToDataConnection();
    listener->BoundIP = LocalName().Address;
    listener->BoundPort = 0;
    listener->AcceptFromIP = PeerName().Address;
    listener->ListenTimeout = DataAcceptTimeout;
    listener->BeginListening();
    return listener;
}

TNetTCPClient* TNetFTP::CreatePassiveClient(int port)
{
    auto owned = std::make_unique<TNetTCPClient>();
    TNetTCPClient* client = owned.get();
    dataConnection_ = std::move(owned);
    CopySettingsToDataConnection();
    // The reply's host is not trusted: the data goes to the server we are talking to.
    client->Host = PeerName().Address;
    client->Port = port;
    return client;
}

void TNetFTP::RunTransfer(const std::string& command, const std::function<void()>& dataPhase)
{
    CheckCommandText(command);
    CheckNoTransfer();
    CheckDataBufferSizes();
    DoStatus(stTransferStarting, "Starting FTP transfer");
    const std::uint64_t commandSerial = serial_;
    transfer_ = TTransferState {};
    transfer_.running = true;
    transfer_.commandSerial = commandSerial;
    struct EndOfTransfer {
        TTransferState& state;
        ~EndOfTransfer() { state = TTransferState {}; }
    } endOfTransfer {transfer_};
    // Freed first, which resets an upload cut short: the server must not take it for whole.
    const auto abandon = [&](bool timeLimit) {
        dataConnection_.reset();
        DoStatus(stFtpReady, "Transfer complete");
        SettleAfterFailure(commandSerial, timeLimit);
    };
    try {
        CheckSocket();
        dataPhase();
    } catch (const ENetDataTimeout&) {
        abandon(true);
        throw;
    } catch (...) {
        abandon(false);
        throw;
    }
    // An upload's data connection stays open until its closing reply (its end of data went out
    // as a shutdown): a Stop while the server still reads resets it, and the kernel drops what
    // it holds. Freed without the server's word that all arrived, it is reset too.
    DoStatus(stFtpReady, "Transfer complete");
    try {
        ReadClosingReplies(commandSerial);
    } catch (...) {
        dataConnection_.reset();
        throw;
    }
    const bool stopped = transfer_.upload && transfer_.abortRequested;
    const int closing = transfer_.closingCode;
    if (dataConnection_ && !stopped && (closing == 225 || closing == 226 || closing == 250))
        dataConnection_->UploadArrived();
    dataConnection_.reset();
    if (stopped)
        raiseUploadStopped();  // stopped while the server read its end: what it has is a part
}

void TNetFTP::ReceiveData(const std::string& command, TStream& dest, bool resume)
{
    Receive(command, dest, resume, nullptr);
}

void TNetFTP::Receive(const std::string& command, TStream& dest, bool resume, const std::function<void()>& accepted)
{
    RunTransfer(command, [&] {
        // A stop before the command went out leaves nothing to fetch: the download just ends.
        if (!Passive) {
            TNetSimpleServer* listener = StartActiveListener();
            SendPortCommand(listener->ListenerHandle());
            if (resume)
                SendCmd("REST " + std::to_string(dest.Position()), {350});
            if (transfer_.abortRequested)
                return;
            SendTransferCommand(command, {125, 150, 154}, accepted);
            if (listener->Listen())
                listener->ReadStreamUntilClose(dest);
        } else {
            std::string host;
            int port = 0;
            RequestPassiveAddress(host, port);
            if (transfer_.abortRequested)
                return;
            TNetTCPClient* client = CreatePassiveClient(port);
            if (!ConnectDataClient(*client))
                return;
            if (resume)
                SendCmd("REST " + std::to_string(dest.Position()), {350});
            if (transfer_.abortRequested)
                return;
            SendTransferCommand(command, {125, 150, 154}, accepted);
            client->ReadStreamUntilClose(dest);
        }
    });
}

void TNetFTP::SendData(const std::string& command, TStream& src, bool fromBeginning)
{
    RunTransfer(command, [&] {
        transfer_.upload = true;
        if (!Passive) {
            TNetSimpleServer* listener = StartActiveListener();
            SendPortCommand(listener->ListenerHandle());
            if (transfer_.abortRequested)
                raiseUploadStopped();
            SendTransferCommand(command, {125, 150}, nullptr);
            if (!listener->Listen())
                raiseUploadStopped();
            listener->WriteStream(src, fromBeginning);
        } else {
            std::string host;
            int port = 0;
            RequestPassiveAddress(host, port);
            if (transfer_.abortRequested)
                raiseUploadStopped();
            // Some servers open the data port only once they have the command.
            WriteCommand(command);
            transfer_.awaitingReply = true;
            TNetTCPClient* client = CreatePassiveClient(port);
            if (!ConnectDataClient(*client))
                raiseUploadStopped();
            ReadTransferReply({110, 125, 150}, nullptr);
            client->WriteStream(src, fromBeginning);
        }
    });
}

void TNetFTP::DownloadToStream(const std::string& remoteName, TStream& dest, bool resume)
{
    Download(remoteName, dest, resume, nullptr);
}

void TNetFTP::Download(const std::string& remoteName, TStream& dest, bool resume, const std::function<void()>& accepted)
{
    Receive("RETR " + remoteName, dest, resume && CheckResumeSupport(), accepted);
    FireAfterGet(dest);
}

void TNetFTP::DownloadToFile(const std::string& remoteName, const std::string& localPath, bool overwrite, bool resume,
                             std::int64_t knownSize)
{
    // Up front: the resume probe and the local file come before the command would be refused.
    CheckCommandText(remoteName);
    std::unique_ptr<TFileStream> file;
    bool effectiveResume = resume;
    bool emptyWhenAccepted = false;
    if (fileExists(localPath)) {
        effectiveResume = resume && CheckResumeSupport();
        if (overwrite && !effectiveResume) {
            file = std::make_unique<TFileStream>(localPath, fmCreateKeep);
            emptyWhenAccepted = true;
        } else if (!overwrite && effectiveResume) {
            file = std::make_unique<TFileStream>(localPath, fmOpenWrite);
            file->Seek(0, TSeekOrigin::soEnd);
        } else {
            throw ENetFTPFileAlreadyExists("Destination file already exists.");
        }
    } else {
        file = std::make_unique<TFileStream>(localPath, fmCreate);
    }
    TFileStream& f = *file;
    // A server that sends on past the size would fill the disk: stopped there, as a Stop would.
    TBoundedStream bounded(f, knownSize, [this] { AbortTransfer(); });
    TStream& dest = knownSize >= 0 ? static_cast<TStream&>(bounded) : f;
    try {
        Download(remoteName, dest, effectiveResume, emptyWhenAccepted ? std::function<void()>([&f] { f.SetSize(0); }) : nullptr);
    } catch (...) {
        // What arrived stays in the file.
        try {
            f.Flush();
        } catch (...) {
        }
        throw;
    }
    f.Flush();
    if (bounded.Overflowed())
        throw ENetDownloadTooLong("The server sent more than the " + std::to_string(knownSize) + " bytes of " + remoteName +
                                  "; the download was stopped there.");
}

void TNetFTP::UploadFromStream(TStream& src, const std::string& remoteName, bool append)
{
    if (remoteName.empty())
        SendData("STOU ", src, true);
    else if (append)
        SendData("APPE " + remoteName, src, false);
    else
        SendData("STOR " + remoteName, src, true);
}

void TNetFTP::UploadFromFile(const std::string& localPath, const std::string& remoteName, bool append)
{
    TFileStream file(localPath, fmOpenRead);
    UploadFromStream(file, remoteName, append);
}
