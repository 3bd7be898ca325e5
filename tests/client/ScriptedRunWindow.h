// The window on the scripted engine, connected, as the tests of the runner and of the folder
// transfers start it: a data folder of its own, the local pane on localFolder, "/" and "/pub"
// on the server, and real begin and success sounds (the one player tells which it opened last).
#pragma once

#include <QString>
#include <gtest/gtest.h>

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

    QString local;
    TScriptedWindow window;
    TScriptedFtpEngine* ftp = nullptr;
    TScriptedPrompts* prompts = nullptr;
    TMainForm* form = nullptr;
};

}  // namespace clienttest
