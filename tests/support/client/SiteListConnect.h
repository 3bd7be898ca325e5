// The first activation of a scripted window: it opens the site list, where a new site on the
// loopback host is added and connected to, the way a user starts.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "FTPMain.h"
#include "ScriptedFtpEngine.h"
#include "WaitUntil.h"
#include "dialogs/Connect.h"

namespace clienttest {

// Returns with the scripted engine up and the remote pane showing remoteRows rows (the caller
// asserts them: a test that could not connect stops there).
inline void AddSiteAndConnect(TMainForm& form, TScriptedFtpEngine& ftp, int remoteRows)
{
    form.show();
    WaitUntil([] { return ConnectForm->isVisible(); });
    ConnectForm->Button3->click();
    ConnectForm->LabeledEdit1->selectAll();
    QTest::keyClicks(ConnectForm->LabeledEdit1, "site");
    QTest::keyClicks(ConnectForm->LabeledEdit2, "127.0.0.1");
    ConnectForm->Button1->click();
    WaitUntil([&] { return ftp.Up && form.RemoteDirList->topLevelItemCount() == remoteRows; });
}

}  // namespace clienttest
