// The main window's FTP component (NetFTP1) behind IFtpEngine. The window owns the component
// with its status, log and work handlers and the idle hook; this only forwards, so connection
// control and the remote pane are tested on scripted engines with the same code.
//
// Every call may pump window events, and a handler run meanwhile may close the window: each call
// fetches the component afresh and raises when the window is gone.
#include "Connection.h"

#include <QPointer>

#include <stdexcept>

#include "FTPMain.h"
#include "NetFTP.h"
#include "NetFTPList.h"

namespace {

class TMainFormEngine final : public IFtpEngine {
public:
    explicit TMainFormEngine(TMainForm& form) : FForm(&form) {}

    bool Connected() override { return FForm && FForm->NetFTP1Connected(); }
    void SetSite(const TFTPInfo& site) override
    {
        TNetFTP& ftp = Ftp();
        ftp.Host = site.Host.toStdString();
        ftp.Username = site.UserName.toStdString();
        ftp.Password = site.Password.toStdString();
        ftp.Port = site.Port;
    }
    void ConnectToServer() override { Ftp().ConnectToServer(true, -1); }
    void Disconnect() override { Ftp().Disconnect(); }
    void ChangeDirectory(const std::string& path) override { Ftp().ChangeDirectory(path); }
    void ChangeToParentDirectory() override { Ftp().ChangeToParentDirectory(); }
    std::string QueryCurrentDirectory() override { return Ftp().QueryCurrentDirectory(); }
    void MakeDirectory(const std::string& path) override { Ftp().MakeDirectory(path); }
    void RenameEntry(const std::string& oldPath, const std::string& newPath) override
    {
        Ftp().RenameEntry(oldPath, newPath);
    }
    void ListDirectory(std::vector<std::string>& lines) override { Ftp().ListDirectory(&lines, std::string(), true); }
    TNetFTPListItems* ParsedListing() override { return &Ftp().ParsedListing(); }
    void ClearParsedListing() override { Ftp().ParsedListing().Clear(); }

private:
    TNetFTP& Ftp()
    {
        if (!FForm || !FForm->NetFTP1)
            throw std::runtime_error("The FTP component is gone.");
        return *FForm->NetFTP1;
    }

    QPointer<TMainForm> FForm;
};

}  // namespace

std::unique_ptr<IFtpEngine> MakeNetFtpEngine(TMainForm& form)
{
    return std::make_unique<TMainFormEngine>(form);
}
