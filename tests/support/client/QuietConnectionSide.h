// What connection control needs from the window and the remote pane, answering nothing: for
// tests of the parts that only hold a TConnectionControl to reconnect through.
#pragma once

#include <QString>

#include <string>

#include "work/ConnectionControl.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

namespace clienttest {

struct TQuietConnectionSide : IConnectionView, IStatusLines, IRemoteListing {
    QString Panel0;

    void TimerStop() override {}
    void TimerStart(int) override {}
    bool TimerActive() override { return false; }
    void SetTrayTip(const QString&) override {}
    void SetStatusPanel0(const QString& text) override { Panel0 = text; }
    void ShowStopEnabled(bool) override {}
    void ShowConnectAttempts(bool) override {}
    void ShowConnectedState() override {}
    void ShowDisconnectedState() override {}
    void ClearRemotePane() override {}
    void FocusLocalList() override {}
    void AppendStatusLine(const QString&) override {}
    void AppendErrorLine(const QString&) override {}
    void OpenDirectory(const QString&, const std::string&) override {}
    std::string CurrentDirBytes() const override { return {}; }
    bool RemoteListHasRows() override { return false; }
    void FocusFirstRemoteRow() override {}
};

}  // namespace clienttest
