// The three data files as the window uses them: read once at the first activation, written at
// every close that goes ahead.
#pragma once

#include <QString>

#include <memory>

#include "model/DataFiles.h"

class IFtpEngine;
class IPrompts;

class IDataFileView {
public:
    virtual ~IDataFileView() = default;
    virtual QString LocalFolder() = 0;
    virtual void SetLocalFolder(const QString& folder) = 0;
    virtual void SetQueueSummary(const QString& text) = 0;
    virtual IQueueView* QueueRows() = 0;
};

class TDataFileControl {
public:
    TDataFileControl(TClientState& st, ICredentialStore& credentials, IFtpEngine& engine, IDataFileView& view,
                     IPrompts& prompts, ISiteListView* siteList);

    // Sites, settings, stored queues, the current site's queue and the queue summary; the
    // buffer sizes go to the engine. Raises the reason when a file cannot be read.
    void LoadDataFiles();
    // Raises the reason when a file cannot be written.
    void SaveDataFiles();

private:
    void ShowCredentialNotice(const QString& notice);

    TClientState& FState;
    IFtpEngine& FEngine;
    IDataFileView& FView;
    IPrompts& FPrompts;
    ISiteListView* FSiteList;
    TDataFiles FDataFiles;
};
