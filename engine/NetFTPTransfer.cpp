// TNetFTP's data connections and transfers.

#include <cerrno>
#include <sys/stat.h>

#include "NetFTP.h"

namespace {

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void TNetFTP::CheckNoTransfer() const
{
    // A transfer started from inside another one's idle hook would replace the data connection
    // that the outer copy loop is still using.
    if (DataConnection)
        throw ENetException("A transfer is already running.");
}

void TNetFTP::CopySettingsToDataConnection()
{
    if (!DataConnection)
        return;
    DataConnection->SendBufferSize = SendBufferSize;
    DataConnection->RecvBufferSize = RecvBufferSize;
    DataConnection->OnWork = OnWork;
    DataConnection->OnWorkBegin = OnWorkBegin;
    DataConnection->OnWorkEnd = OnWorkEnd;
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
    if (Connected())
        WriteLn("ABOR");
    CloseDataConnection();
}

void TNetFTP::CloseDataConnection()
{
    if (DataConnection)
        DataConnection->CloseSocket();
}

void TNetFTP::ReadClosingReplies(std::uint64_t commandSerial)
{
    if (serial_ != commandSerial)
        throw ENetNotConnected("Not connected.");
    const int code = GetResponse({225, 226, 250, 426, 450});
    if (code == 426 || code == 450) {
        GetResponseWithin({226, 225}, AbortReplyTimeout,
                          "The server sent no closing reply after " + std::to_string(code) + " within " +
                              (AbortReplyTimeout % 1000 == 0 ? std::to_string(AbortReplyTimeout / 1000) + " seconds."
                                                             : std::to_string(AbortReplyTimeout) + " ms."));
        DoStatus(stTransferAborted, "Transfer aborted");
    }
}

TNetSimpleServer* TNetFTP::StartActiveListener()
{
    auto owned = std::make_unique<TNetSimpleServer>();
    TNetSimpleServer* listener = owned.get();
    DataConnection = std::move(owned);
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
    DataConnection = std::move(owned);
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
    DoStatus(stTransferStarting, "Starting FTP transfer");
    const std::uint64_t commandSerial = serial_;
    try {
        CheckSocket();
        dataPhase();
    } catch (...) {
        // A failed data phase owes no closing reply: none is read.
        DataConnection.reset();
        DoStatus(stFtpReady, "Transfer complete");
        throw;
    }
    // Freeing the data connection closes its socket, which ends an upload for the server.
    DataConnection.reset();
    DoStatus(stFtpReady, "Transfer complete");
    ReadClosingReplies(commandSerial);
}

void TNetFTP::ReceiveData(const std::string& command, TStream& dest, bool resume)
{
    RunTransfer(command, [&] {
        if (!Passive) {
            TNetSimpleServer* listener = StartActiveListener();
            SendPortCommand(listener->ListenerHandle());
            if (resume)
                SendCmd("REST " + std::to_string(dest.Position()), {350});
            SendCmd(command, {125, 150, 154});
            listener->Listen();
            listener->ReadStreamUntilClose(dest);
        } else {
            std::string host;
            int port = 0;
            RequestPassiveAddress(host, port);
            TNetTCPClient* client = CreatePassiveClient(port);
            client->Connect(-1);
            if (resume)
                SendCmd("REST " + std::to_string(dest.Position()), {350});
            SendCmd(command, {125, 150, 154});
            client->ReadStreamUntilClose(dest);
        }
    });
}

void TNetFTP::SendData(const std::string& command, TStream& src, bool fromBeginning)
{
    RunTransfer(command, [&] {
        if (!Passive) {
            TNetSimpleServer* listener = StartActiveListener();
            SendPortCommand(listener->ListenerHandle());
            SendCmd(command, {125, 150});
            listener->Listen();
            listener->WriteStream(src, fromBeginning);
        } else {
            std::string host;
            int port = 0;
            RequestPassiveAddress(host, port);
            // Some servers open the data port only once they have the command.
            WriteLn(command);
            TNetTCPClient* client = CreatePassiveClient(port);
            client->Connect(-1);
            GetResponse({110, 125, 150});
            try {
                client->WriteStream(src, fromBeginning);
            } catch (const ENetSocketError& e) {
                // The socket vanished under the send (closed from outside mid-call).
                if (e.LastError != ENOTSOCK && e.LastError != EBADF)
                    throw;
            }
        }
    });
}

void TNetFTP::DownloadToStream(const std::string& remoteName, TStream& dest, bool resume)
{
    ReceiveData("RETR " + remoteName, dest, resume && CheckResumeSupport());
    FireAfterGet(dest);
}

void TNetFTP::DownloadToFile(const std::string& remoteName, const std::string& localPath, bool overwrite, bool resume)
{
    CheckCommandText(remoteName);
    std::unique_ptr<TFileStream> file;
    bool effectiveResume = resume;
    if (fileExists(localPath)) {
        effectiveResume = resume && CheckResumeSupport();
        if (overwrite && !effectiveResume) {
            file = std::make_unique<TFileStream>(localPath, fmCreate);
        } else if (!overwrite && effectiveResume) {
            file = std::make_unique<TFileStream>(localPath, fmOpenWrite);
            file->Seek(0, TSeekOrigin::soEnd);
        } else {
            throw ENetFTPFileAlreadyExists("Destination file already exists.");
        }
    } else {
        file = std::make_unique<TFileStream>(localPath, fmCreate);
    }
    try {
        DownloadToStream(remoteName, *file, effectiveResume);
    } catch (...) {
        // What arrived stays in the file.
        try {
            file->Flush();
        } catch (...) {
        }
        throw;
    }
    file->Flush();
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
    CheckCommandText(remoteName);
    TFileStream file(localPath, fmOpenRead);
    UploadFromStream(file, remoteName, append);
}
