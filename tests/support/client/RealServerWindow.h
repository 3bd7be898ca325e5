// The real main window connected to a real server on loopback, as the tests and the benchmarks
// of the window's transfers use it: a fresh state, the window on scripted prompts and a
// credential store in memory, one site for the server, Connect, and the wait until the site's
// home directory is listed.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "FTPMain.h"
#include "RealFtpServer.h"
#include "ScriptedWindow.h"
#include "TestEnv.h"
#include "WaitUntil.h"
#include "model/ClientState.h"

namespace clienttest {

// Makes the window (MainForm) with localFolder in the local pane and connects it to srv with home
// as the site's home directory ("/" or "/pub"). True once that directory is listed.
inline bool ConnectRealServerWindow(TScriptedWindow& window, const quendtest::RealFtpServer& srv,
                                    const std::string& localFolder, const QString& home)
{
    auto fresh = std::make_unique<TClientState>();
    AppState() = std::move(*fresh);
    window = CreateScriptedForms({.Engine = false, .Prompts = true, .MemoryCredentials = true});
    TClientState& st = AppState();
    st.DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    st.FirstActivation = false;
    MainForm->SetLocalFolder(QString::fromStdString(localFolder));
    st.LastSiteIndex = 0;
    st.FTPSites[0] = NewSiteRecord(st);
    TFTPInfo& site = st.FTPSites[0];
    site.Label = "real";
    site.Host = "127.0.0.1";
    site.Port = srv.Port();
    site.UserName = QString::fromStdString(srv.User());
    site.Password = QString::fromStdString(srv.Password());
    site.HomeDirectory = home;
    site.Retries = 1;
    st.QueueStores[0].Name = "real";
    MainForm->show();
    MainForm->Parts().Connection->Connect();
    const QString listed = home.endsWith('/') ? home : home + "/";
    WaitUntil([&] { return AppState().CurrentRemoteDir == listed; }, 20000);
    return AppState().CurrentRemoteDir == listed;
}

}  // namespace clienttest
