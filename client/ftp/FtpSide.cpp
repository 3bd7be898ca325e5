#include "ftp/FtpSide.h"

#include <vector>

#include "NetFTPList.h"
#include "model/ClientState.h"

namespace {

// Components whose window went while one of their calls was still on the stack.
std::vector<std::unique_ptr<TNetFTP>>& RetiredComponents()
{
    static std::vector<std::unique_ptr<TNetFTP>> components;
    return components;
}

}  // namespace

TFtpSide::TFtpSide() : FFtp(std::make_unique<TNetFTP>()), FIntercept(std::make_shared<TNetLogEvent>())
{
    TNetFTP& ftp = *FFtp;
    ftp.RecvBufferSize = 4096;
    ftp.SendBufferSize = 2048;
    ftp.ProxySettings().ProxyType = fpcmNone;
    // A server that stops answering must not hold an unattended queue run for ever: the wait
    // ends, the connection closes, and the usual failure handling (retries, the runner's
    // reconnect) takes over.
    ftp.ReadTimeout = 120000;

    // Each event is read through FEvents at the moment it fires: the receiver may be set or
    // cleared after the component was made.
    FIntercept->OnSent = [this](const std::string& block) {
        if (FEvents)
            FEvents->FtpSent(block);
    };
    FIntercept->OnReceived = [this](const std::string& block) {
        if (FEvents)
            FEvents->FtpReceived(block);
    };
    ftp.Intercept = FIntercept;
    ftp.OnStatus = [this](TNetComponent*, TNetStatus status, const std::string& text) {
        if (status == stTransferAborted)
            FLastTransferAborted = true;
        if (FEvents)
            FEvents->FtpStatus(status, text);
    };
    ftp.OnDisconnected = [this](TNetComponent*) {
        if (FEvents)
            FEvents->FtpDisconnected();
    };
    ftp.OnWorkBegin = [this](TNetComponent*, TWorkMode mode, std::int64_t max) {
        if (FEvents)
            FEvents->FtpWorkBegin(mode, max);
    };
    ftp.OnWork = [this](TNetComponent*, TWorkMode mode, std::int64_t count) {
        if (FEvents)
            FEvents->FtpWork(mode, count);
    };
    ftp.OnWorkEnd = [this](TNetComponent*, TWorkMode mode) {
        if (FEvents)
            FEvents->FtpWorkEnd(mode);
    };

    FAntiFreeze = std::make_unique<TAntiFreeze>(20);
}

TFtpSide::~TFtpSide()
{
    FEvents = nullptr;
    FAntiFreeze.reset();
    // The events point into this object: cut them before the socket is closed.
    FFtp->OnStatus = nullptr;
    FFtp->OnDisconnected = nullptr;
    FFtp->OnWorkBegin = nullptr;
    FFtp->OnWork = nullptr;
    FFtp->OnWorkEnd = nullptr;
    FFtp->Intercept.reset();
    if (*FCallsInFlight > 0) {
        // The waiting call fails at its next step, and unwinds through a component that still
        // exists.
        FFtp->Disconnect();
        RetiredComponents().push_back(std::move(FFtp));
    }
}

template <typename F>
decltype(auto) TFtpSide::Call(F&& f)
{
    // The counter is shared with the guard: this object may be gone by the time the call returns
    // (the component itself is then retired, so the reference stays good).
    struct TInFlight {
        std::shared_ptr<int> count;
        explicit TInFlight(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
        ~TInFlight() { --*count; }
    };
    TInFlight inFlight(FCallsInFlight);
    TNetFTP& ftp = *FFtp;
    return f(ftp);
}

void TFtpSide::SetBufferSizes(int32_t recvSize, int32_t sendSize)
{
    FFtp->RecvBufferSize = recvSize;
    FFtp->SendBufferSize = sendSize;
}

bool TFtpSide::Connected()
{
    return Call([](TNetFTP& ftp) { return ftp.Connected(); });
}

void TFtpSide::SetSite(const TFTPInfo& site)
{
    // As the site file holds them: a name or a password it holds in Windows-1252 goes to the
    // server as its own bytes, not as their UTF-8 reading.
    FFtp->Host = SiteServerBytes(site, site.Host, sfHost);
    FFtp->Username = SiteServerBytes(site, site.UserName, sfUserName);
    FFtp->Password = SiteServerBytes(site, site.Password, sfPassword);
    FFtp->Port = site.Port;
}

void TFtpSide::ConnectToServer()
{
    Call([](TNetFTP& ftp) { ftp.ConnectToServer(true, -1); });
}

void TFtpSide::Disconnect()
{
    Call([](TNetFTP& ftp) { ftp.Disconnect(); });
}

void TFtpSide::ChangeDirectory(const std::string& path)
{
    Call([&](TNetFTP& ftp) { ftp.ChangeDirectory(path); });
}

void TFtpSide::ChangeToParentDirectory()
{
    Call([](TNetFTP& ftp) { ftp.ChangeToParentDirectory(); });
}

std::string TFtpSide::QueryCurrentDirectory()
{
    return Call([](TNetFTP& ftp) { return ftp.QueryCurrentDirectory(); });
}

void TFtpSide::MakeDirectory(const std::string& path)
{
    Call([&](TNetFTP& ftp) { ftp.MakeDirectory(path); });
}

void TFtpSide::RenameEntry(const std::string& oldPath, const std::string& newPath)
{
    Call([&](TNetFTP& ftp) { ftp.RenameEntry(oldPath, newPath); });
}

void TFtpSide::ListDirectory(std::vector<std::string>& lines)
{
    Call([&](TNetFTP& ftp) { ftp.ListDirectory(&lines, std::string(), true); });
}

void TFtpSide::ListDirectoryWithHidden(std::vector<std::string>& lines)
{
    Call([&](TNetFTP& ftp) { ftp.ListDirectory(&lines, "-a", true); });
}

std::shared_ptr<const TNetListingLines> TFtpSide::ListDirectoryLines()
{
    FListingStopped = false;
    return Call([](TNetFTP& ftp) {
        ftp.ListDirectory(nullptr, std::string(), true);
        return ftp.SharedListingLines();
    });
}

const TNetFTPListItems* TFtpSide::ParsedListing()
{
    return &FFtp->ParsedListing();
}

void TFtpSide::ClearParsedListing()
{
    FFtp->ParsedListing().Clear();
}

void TFtpSide::DownloadToFile(const std::string& remote, const std::string& local, bool overwrite, bool resume,
                              int64_t knownSize)
{
    FLastTransferAborted = false;
    Call([&](TNetFTP& ftp) { ftp.DownloadToFile(remote, local, overwrite, resume, knownSize); });
}

void TFtpSide::UploadFromFile(const std::string& local, const std::string& remote, bool append)
{
    FLastTransferAborted = false;
    Call([&](TNetFTP& ftp) { ftp.UploadFromFile(local, remote, append); });
}

int64_t TFtpSide::QueryFileSize(const std::string& name)
{
    return Call([&](TNetFTP& ftp) { return ftp.QueryFileSize(name); });
}

void TFtpSide::AllocateSpace(int64_t bytes)
{
    Call([&](TNetFTP& ftp) { ftp.AllocateSpace(bytes); });
}

bool TFtpSide::CheckResumeSupport()
{
    return Call([](TNetFTP& ftp) { return ftp.CheckResumeSupport(); });
}

void TFtpSide::DeleteRemoteFile(const std::string& path)
{
    Call([&](TNetFTP& ftp) { ftp.DeleteRemoteFile(path); });
}

void TFtpSide::RemoveRemoteDirectory(const std::string& path)
{
    Call([&](TNetFTP& ftp) { ftp.RemoveRemoteDirectory(path); });
}

void TFtpSide::ListNames(std::vector<std::string>& names)
{
    Call([&](TNetFTP& ftp) { ftp.ListDirectory(&names, std::string(), false); });
}

void TFtpSide::AbortTransfer()
{
    FListingStopped = true;
    Call([](TNetFTP& ftp) { ftp.AbortTransfer(); });
}
