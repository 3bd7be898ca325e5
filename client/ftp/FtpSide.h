// The program's one FTP component, NetFTP1, with its log intercept, the idle hook that keeps the
// window live while it waits, and its events, each handed to the one receiver the composition
// root sets. It implements the engine interfaces directly: no further layer stands between a
// controller and the component.
#pragma once

#include <memory>

#include "NetFTP.h"
#include "ftp/FtpEngine.h"
#include "platform/AntiFreeze.h"

class TFtpSide final : public IFtpEngine {
public:
    TFtpSide();
    // A component whose call is still on the stack (the window went from inside its idle hook)
    // is disconnected and kept until the program ends: the call unwinds through it.
    ~TFtpSide() override;
    TFtpSide(const TFtpSide&) = delete;
    TFtpSide& operator=(const TFtpSide&) = delete;

    TNetFTP& Component() { return *FFtp; }

    // ---- IFtpEngine ----
    void SetEvents(IFtpEvents* events) override { FEvents = events; }
    int32_t RecvBufferSize() const override { return FFtp->RecvBufferSize; }
    int32_t SendBufferSize() const override { return FFtp->SendBufferSize; }
    void SetBufferSizes(int32_t recvSize, int32_t sendSize) override;

    // ---- IRemoteEngine ----
    bool Connected() override;
    void SetSite(const TFTPInfo& site) override;
    void ConnectToServer() override;
    void Disconnect() override;
    void ChangeDirectory(const std::string& path) override;
    void ChangeToParentDirectory() override;
    std::string QueryCurrentDirectory() override;
    void MakeDirectory(const std::string& path) override;
    void RenameEntry(const std::string& oldPath, const std::string& newPath) override;
    void ListDirectory(std::vector<std::string>& lines) override;
    void ListDirectoryWithHidden(std::vector<std::string>& lines) override;
    std::shared_ptr<const TNetListingLines> ListDirectoryLines() override;
    bool LastListingStopped() override { return FListingStopped; }
    const TNetFTPListItems* ParsedListing() override;
    void ClearParsedListing() override;

    // ---- ITransferEngine ----
    void DownloadToFile(const std::string& remote, const std::string& local, bool overwrite, bool resume,
                        int64_t knownSize) override;
    void UploadFromFile(const std::string& local, const std::string& remote, bool append) override;
    int64_t QueryFileSize(const std::string& name) override;
    void AllocateSpace(int64_t bytes) override;
    bool CheckResumeSupport() override;
    void DeleteRemoteFile(const std::string& path) override;
    void RemoveRemoteDirectory(const std::string& path) override;
    void ListNames(std::vector<std::string>& names) override;
    void AbortTransfer() override;
    bool LastTransferAborted() override { return FLastTransferAborted; }

private:
    // Counts the calls on the stack, so the destructor knows whether one is still running.
    template <typename F>
    decltype(auto) Call(F&& f);

    std::unique_ptr<TNetFTP> FFtp;
    std::shared_ptr<TNetLogEvent> FIntercept;
    std::unique_ptr<TAntiFreeze> FAntiFreeze;
    IFtpEvents* FEvents = nullptr;
    // Set by the "Transfer aborted" status of the transfer in progress.
    bool FLastTransferAborted = false;
    // Set by AbortTransfer while ListDirectoryLines runs (its data connection is cut on our side,
    // so a 226 after it proves nothing about the lines that came).
    bool FListingStopped = false;
    std::shared_ptr<int> FCallsInFlight = std::make_shared<int>(0);
};
