// The three data files as the window uses them: read once at the first activation, written at
// every close that goes ahead.
#pragma once

#include <QString>

#include <memory>

#include "model/DataFiles.h"

class IFtpEngine;
class IPrompts;
class IStatusLines;
class TLiveQueue;

class IDataFileView {
public:
    virtual ~IDataFileView() = default;
    virtual QString LocalFolder() = 0;
    virtual void SetLocalFolder(const QString& folder) = 0;
};

// What the user is told, once per data folder, when the credential store cannot be reached.
extern const char* const CredentialNoticeText;

class TDataFileControl {
public:
    TDataFileControl(TClientState& st, TLiveQueue& live, ICredentialStore& credentials, IFtpEngine& engine, IDataFileView& view,
                     IPrompts& prompts, IStatusLines& log, ISiteListView* siteList);

    // Sites, settings, stored queues, the current site's queue and the queue summary; the
    // buffer sizes go to the engine. Raises the reason when a file cannot be read.
    void LoadDataFiles();
    // The close's save. Returns whether the close may go ahead: everything was written, or the
    // user chose to close without saving after the failure was shown. A file the load could not
    // read is written over only when the user agrees.
    bool SaveDataFiles();

private:
    void CredentialsUnavailable(const TDataFilesResult& r);

    TClientState& FState;
    TLiveQueue& FLive;
    IFtpEngine& FEngine;
    IDataFileView& FView;
    IPrompts& FPrompts;
    IStatusLines& FLog;
    ISiteListView* FSiteList;
    TDataFiles FDataFiles;
};
