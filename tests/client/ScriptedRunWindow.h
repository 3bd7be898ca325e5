// The window on the scripted engine, connected, as the tests of the runner and of the folder
// transfers start it: a data folder of its own, the local pane on localFolder, "/" and "/pub"
// on the server, and real begin and success sounds (the one player tells which it opened last).
#pragma once

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ClientTestUtil.h"
#include "MainWindowViews.h"
#include "ScriptedWindow.h"
#include "TestEnv.h"

namespace clienttest {

inline TScriptedWindow OpenScriptedRunWindow(const QString& localFolder)
{
    ResetState();
    TScriptedWindow window = CreateScriptedForms();
    TClientState& st = AppState();
    st.DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
    st.FirstActivation = false;
    MainForm->SetLocalFolder(localFolder);
    MainForm->show();
    window.Ftp->Dirs["/"] = {};
    window.Ftp->Dirs["/pub"] = {};
    window.Ftp->Up = true;
    MainForm->Parts().Views->ShowConnectedState();
    const QString sounds = QString::fromStdString(quendtest::makeTempDir("sounds"));
    st.FTPStatus.PlayTransferBegin = 1;
    st.FTPStatus.SoundTransferBegin = WriteWav(sounds + "/begin.wav");
    st.FTPStatus.PlayTransferSuccess = 1;
    st.FTPStatus.SoundTransferSuccess = WriteWav(sounds + "/success.wav");
    return window;
}

// A test on that window, on a local folder of its own; the forms go at the end of each test.
class ScriptedRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        local = QString::fromStdString(quendtest::makeTempDir("local")) + "/";
        window = OpenScriptedRunWindow(local);
        ftp = window.Ftp;
        prompts = window.Prompts;
        form = MainForm;
    }
    void TearDown() override { DestroyForms(); }

    // A file on the server, listed in its directory.
    void ServerFile(const std::string& dir, const std::string& name, const std::string& content)
    {
        ftp->Files[(dir == "/" ? "/" : dir + "/") + name] = content;
        ftp->Dirs[dir].push_back(UnixLine('-', static_cast<int64_t>(content.size()), name));
    }
    void LocalFile(const QString& name, const std::string& content)
    {
        std::ofstream(QFile::encodeName(local + name).toStdString(), std::ios::binary) << content;
    }
    // A queue entry as an add makes it, without a listing; its local side is the test's folder
    // unless localPath names another.
    void Queue(const QString& name, int64_t size, const QString& process,
               TQueueStatus status = TQueueStatus::Ready, const QString& remotePath = "/pub/",
               const QString& localPath = {})
    {
        TQueueInfo e;
        e.FileName = name;
        e.LocalPath = localPath.isEmpty() ? local : localPath;
        e.Size = size;
        e.Process = process;
        e.RemotePath = remotePath;
        e.Status = status;
        MainForm->Parts().Live->Insert(e, -1);
    }

    QString local;
    TScriptedWindow window;
    TScriptedFtpEngine* ftp = nullptr;
    TScriptedPrompts* prompts = nullptr;
    TMainForm* form = nullptr;
};

}  // namespace clienttest
