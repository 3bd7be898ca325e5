#include "work/DataFileControl.h"

#include <stdexcept>

#include "work/Prompts.h"
#include "ftp/FtpEngine.h"

TDataFileControl::TDataFileControl(TClientState& st, ICredentialStore& credentials, IFtpEngine& engine,
                                   IDataFileView& view, IPrompts& prompts, ISiteListView* siteList)
    : FState(st), FEngine(engine), FView(view), FPrompts(prompts), FSiteList(siteList), FDataFiles(st, credentials)
{
}

void TDataFileControl::ShowCredentialNotice(const QString& notice)
{
    if (!notice.isEmpty())
        FPrompts.ShowMessage(notice);
}

void TDataFileControl::LoadDataFiles()
{
    const TDataFilesResult r = FDataFiles.Load(FState.DataFolder, FSiteList, FView.QueueRows());
    ShowCredentialNotice(r.CredentialNotice);
    if (!r.Ok)
        throw std::runtime_error(r.Error.toStdString());
    if (r.SettingsLoaded)
        FEngine.SetBufferSizes(FState.FTPStatus.RecvBufSize, FState.FTPStatus.SendBufSize);
    if (!r.LocalFolder.isEmpty())
        FView.SetLocalFolder(r.LocalFolder);
    FView.SetQueueSummary(r.QueueSummary);
}

void TDataFileControl::SaveDataFiles()
{
    const TDataFilesResult r = FDataFiles.Save(FState.DataFolder, FView.LocalFolder());
    ShowCredentialNotice(r.CredentialNotice);
    if (!r.Ok)
        throw std::runtime_error(r.Error.toStdString());
}
