#include "work/DataFileControl.h"

#include <QDir>

#include <stdexcept>

#include "ftp/FtpEngine.h"
#include "work/LiveQueue.h"
#include "work/Prompts.h"
#include "work/ResumeUpload.h"
#include "work/StatusLog.h"

const char* const CredentialNoticeText =
    "The desktop's password keyring cannot be reached. Site passwords you type in are kept only "
    "until Quend FTP client closes, and the passwords an older site file holds stay in that file "
    "until the keyring can take them.";

TDataFileControl::TDataFileControl(TClientState& st, TLiveQueue& live, ICredentialStore& credentials,
                                   IFtpEngine& engine, IDataFileView& view, IPrompts& prompts, IStatusLines& log,
                                   ISiteListView* siteList)
    : FState(st),
      FLive(live),
      FEngine(engine),
      FView(view),
      FPrompts(prompts),
      FLog(log),
      FSiteList(siteList),
      FDataFiles(st, credentials, live)
{
}

void TDataFileControl::CredentialsUnavailable(const TDataFilesResult& r)
{
    // The keyring's own words help whoever sets the desktop up, not the user reading the box.
    FLog.AppendErrorLine(QStringLiteral("The password keyring cannot be reached: ") + r.CredentialError);
    if (CredentialNoticeGiven(FState.DataFolder))
        return;
    RememberCredentialNotice(FState.DataFolder);
    FPrompts.ShowMessage(QString::fromLatin1(CredentialNoticeText));
}

void TDataFileControl::LoadDataFiles()
{
    // Asked at once even when no password is needed, so that a first start hears of a missing
    // keyring before the user types passwords in, not at the close.
    const bool probe = !CredentialNoticeGiven(FState.DataFolder);
    const TDataFilesResult r = FDataFiles.Load(FState.DataFolder, FSiteList, probe);
    // Like the data files' own leftovers: a resumed upload killed mid-way left its piece behind.
    RemoveLeftoverPieceFiles(QDir::tempPath());
    if (r.CredentialsUnavailable)
        CredentialsUnavailable(r);
    if (!r.Ok)
        throw std::runtime_error(r.Error.toStdString());
    if (r.SettingsLoaded)
        FEngine.SetBufferSizes(FState.FTPStatus.RecvBufSize, FState.FTPStatus.SendBufSize);
    if (!r.LocalFolder.isEmpty())
        FView.SetLocalFolder(r.LocalFolder);
    FLive.ShowSettledSummary();
}

bool TDataFileControl::SaveDataFiles()
{
    bool replaceUnread = false;
    const QStringList unread = FDataFiles.UnreadFiles();
    if (!unread.isEmpty())
        replaceUnread = FPrompts.Confirm(
            QStringLiteral("These data files were not read when Quend FTP client started: %1. Replace them with "
                           "what the program holds now? (No keeps them as they are.)")
                .arg(unread.join(QStringLiteral(", "))));
    const TDataFilesResult r = FDataFiles.Save(FState.DataFolder, FView.LocalFolder(), replaceUnread);
    if (r.CredentialsUnavailable)
        CredentialsUnavailable(r);
    if (r.Ok)
        return true;
    return FPrompts.Confirm(r.Error + QStringLiteral("\n\nClose Quend FTP client without saving?"));
}
