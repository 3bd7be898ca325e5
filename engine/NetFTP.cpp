/*
 * Runs the FTP command connection. ConnectToServer connects (to the proxy host when a proxy type
 * and host are set) and reads the 220 greeting. With autoLogin it then runs SendLogin, the login
 * event and SYST. SendLogin picks the USER/PASS sequence by proxy type and ends with TYPE, so a
 * transfer type chosen before connecting takes effect there. Each single-reply command passes its
 * accepted codes to SendCmd. The resume probe runs once, and its answer is kept in
 * ResumeSupported.
 */
#include "NetFTP.h"

#include "NetException.h"

void TNetFtpProxySettings::Assign(const TNetFtpProxySettings& source)
{
    if (&source == this)
        return;
    ProxyType = source.ProxyType;
    Host = source.Host;
    UserName = source.UserName;
    Password = source.Password;
    Port = source.Port;
}

TNetFTP::TNetFTP()
{
    Port = 21;
}

// Owned objects go with the members; the socket closes without a command and without events
// (the handlers' owners may already be gone).
TNetFTP::~TNetFTP() = default;

void TNetFTP::SetTransferType(TNetFTPTransferType value)
{
    if (value == transferType_ || transfer_.running)
        return;
    transferType_ = value;
    if (Connected())
        SendTypeCommand();
}

void TNetFTP::ConnectToServer(bool autoLogin, int timeoutMs)
{
    bool madeConnection = false;
    std::uint64_t ourSerial = 0;
    try {
        // Host and Port point at the proxy only for Connect and are restored on both paths. This
        // keeps the site as the target, and SendLogin later names that Host to the proxy.
        const std::string host = Host;
        const int port = Port;
        if (proxySettings_.ProxyType != fpcmNone && !proxySettings_.Host.empty()) {
            Host = proxySettings_.Host;
            Port = proxySettings_.Port;
        }
        try {
            Connect(timeoutMs);
        } catch (...) {
            Host = host;
            Port = port;
            throw;
        }
        Host = host;
        Port = port;
        madeConnection = true;
        // The serial right after connecting. If the idle hook reconnects, serial_ changes, and the
        // catch below leaves that newer connection open.
        ourSerial = serial_;

        GetResponse({220});
        Greeting = LastCmdResult;
        if (autoLogin) {
            SendLogin();
            FireAfterClientLogin();
            // 500 (not understood) is accepted and recorded as "Unknown" instead of failing the
            // whole connect.
            const int code = SendCmd("SYST", {200, 215, 500});
            if (code == 500)
                SystemType = "Unknown";
            else
                SystemType = LastCmdResult.Text.empty() ? std::string() : LastCmdResult.Text.front();
            DoStatus(stFtpReady, "Connection established");
        }
    } catch (...) {
        // A connection made by a reconnect from inside the idle hook is not ours to close.
        if (!madeConnection || serial_ == ourSerial)
            Disconnect();
        throw;
    }
}

void TNetFTP::SendLogin()
{
    const TNetFtpProxySettings& ps = proxySettings_;
    // Every text the sequence will send is checked first, so a bad one sends nothing at all.
    for (const std::string* s : std::initializer_list<const std::string*>{&Username, &Password, &Host, &ps.UserName, &ps.Password})
        CheckCommandText(*s);

    auto proxyLogin = [&]() {
        if (ps.UserName.empty())
            return;
        if (SendCmd("USER " + ps.UserName, {230, 331}) == 331)
            SendCmd("PASS " + ps.Password, {230});
    };
    auto siteLogin = [&]() {
        if (SendCmd("USER " + Username, {230, 331}) == 331)
            SendCmd("PASS " + Password, {230});
    };

    switch (ps.ProxyType) {
    case fpcmNone:
        siteLogin();
        break;
    case fpcmUserSite:
        proxyLogin();
        // The proxy learns the site from the user name, as in "USER name@host".
        if (SendCmd("USER " + Username + "@" + Host, {230, 331}) == 331)
            SendCmd("PASS " + Password, {230});
        break;
    case fpcmSite:
        proxyLogin();
        // An empty code set accepts any reply, so a proxy that refuses SITE still goes on to the
        // site login.
        SendCmd("SITE " + Host, {});
        siteLogin();
        break;
    case fpcmOpen:
        proxyLogin();
        SendCmd("OPEN " + Host, {});
        siteLogin();
        break;
    case fpcmUserPass:
        // Site user, proxy user and site are joined by "@". The proxy password is appended to the
        // site password after "@" only when it is set, e.g. "PASS pw@ppw".
        if (SendCmd("USER " + Username + "@" + ps.UserName + "@" + Host, {230, 331}) == 331)
            SendCmd("PASS " + Password + (ps.Password.empty() ? std::string() : "@" + ps.Password), {230});
        break;
    case fpcmTransparent:
        proxyLogin();
        siteLogin();
        break;
    case fpcmHttpProxyWithFtp:
    default:
        throw ENetException("Command not supported.");
    }
    // Kept before TYPE is sent, because TYPE's reply replaces LastCmdResult.
    loginReply_ = LastCmdResult;
    SendTypeCommand();
}

void TNetFTP::SendTypeCommand()
{
    SendCmd(transferType_ == ftASCII ? "TYPE A" : "TYPE I", {200});
}

bool TNetFTP::CheckResumeSupport()
{
    if (resumeProbed_)
        return ResumeSupported;
    resumeProbed_ = true;
    // Any reply is taken, so a server without REST just answers no; only 350 counts as support.
    ResumeSupported = SendCommandAnyReply("REST 1") == 350;
    // Resets the restart offset the probe left, so the next transfer starts at 0; its reply is
    // ignored.
    SendCommandAnyReply("REST 0");
    return ResumeSupported;
}

void TNetFTP::MakeDirectory(const std::string& name)
{
    SendCmd("MKD " + name, {257});
}

std::string TNetFTP::QueryCurrentDirectory()
{
    SendCmd("PWD", {257});
    // The path is the quoted part of the 257 text; an empty reply text gives an empty string.
    return LastCmdResult.Text.empty() ? std::string() : ExtractQuotedText(LastCmdResult.Text.front());
}

void TNetFTP::RemoveRemoteDirectory(const std::string& name)
{
    SendCmd("RMD " + name, {250});
}

void TNetFTP::DeleteRemoteFile(const std::string& name)
{
    SendCmd("DELE " + name, {250});
}

void TNetFTP::ChangeDirectory(const std::string& path)
{
    SendCmd("CWD " + path, {200, 250});
}

void TNetFTP::ChangeToParentDirectory()
{
    SendCmd("CDUP", {200, 250});
}

void TNetFTP::RenameEntry(const std::string& oldName, const std::string& newName)
{
    CheckCommandText(newName);  // before RNFR: a refused RNTO text must not leave a half rename
    SendCmd("RNFR " + oldName, {350});
    SendCmd("RNTO " + newName, {250});
}

std::int64_t TNetFTP::QueryFileSize(const std::string& name)
{
    // A refusal is the answer "no such file"; of the positive replies only 213 can answer SIZE.
    SendCmd("SIZE " + name, {213}, true);
    return ParseSizeReply(LastCmdResult);
}

void TNetFTP::AllocateSpace(std::int64_t byteCount)
{
    // 202 ("superfluous at this site") is what most servers answer.
    SendCmd("ALLO " + std::to_string(byteCount), {200, 202});
}

int TNetFTP::SendCommandAnyReply(const std::string& command)
{
    return SendCmd(command, {});
}

void TNetFTP::FireAfterClientLogin()
{
    if (OnAfterClientLogin)
        OnAfterClientLogin(this);
}

void TNetFTP::Disconnect()
{
    // Closed first, so a running transfer's data socket does not outlive the command connection.
    CloseDataConnection();
    TNetTCPClient::Disconnect();
}
