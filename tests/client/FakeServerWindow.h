// The real window with its real FTP component, connected to a scripted server (FakeFtpServer)
// whose script starts with clienttest::ScriptLogin: a queue of entries in "/", a Stop pressed at
// a chosen moment of the server's script, and a watchdog that cuts a run which does not end.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "FakeFtpServer.h"
#include "MainWindowParts.h"
#include "ScriptedWindow.h"
#include "StalledServer.h"
#include "TestEnv.h"
#include "WaitUntil.h"
#include "ftp/FtpEngine.h"
#include "work/LiveQueue.h"

namespace clienttest {

inline int CountOf(const quendtest::FakeFtpServer& fake, const std::string& command)
{
    const std::vector<std::string> commands = fake.Commands();
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

class TFakeServerWindow {
public:
    // Connects and waits until "/" shows `rows` entries (none: no wait).
    explicit TFakeServerWindow(quendtest::FakeFtpServer& fake, int rows = 2) : Fake(fake)
    {
        ResetState();
        Window = CreateScriptedForms({.Engine = false, .Prompts = true, .MemoryCredentials = true});
        TClientState& st = AppState();
        st.DataFolder = QString::fromStdString(quendtest::makeTempDir("data")) + "/";
        st.FirstActivation = false;
        Local = quendtest::makeTempDir("local") + "/";
        MainForm->SetLocalFolder(QString::fromStdString(Local));
        UseStalledSite(st, fake.Port());
        MainForm->show();
        MainForm->Parts().Connection->Connect();
        if (rows > 0)
            WaitUntil([rows] { return MainForm->RemoteDirList->topLevelItemCount() == rows; }, 10000);
    }
    ~TFakeServerWindow() { DestroyForms(); }

    void Queue(const std::string& name, int64_t size, const QString& process, bool folder)
    {
        TQueueInfo e;
        e.FileName = QString::fromStdString(name);
        e.LocalPath = QString::fromStdString(Local);
        e.Size = folder ? -1 : size;
        e.IsFolder = folder;
        e.Process = process;
        e.RemotePath = "/";
        e.Status = TQueueStatus::Ready;
        MainForm->Parts().Live->Insert(e, -1);
    }

    // Runs `work` (which returns when the run has ended); a run still going after watchdogMs is
    // cut (WatchdogFired), so a test fails instead of stalling.
    void RunGuarded(const std::function<void()>& work, int watchdogMs)
    {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            WatchdogFired = true;
            MainForm->Parts().Engine->Disconnect();
        });
        watchdog.start(watchdogMs);
        work();
        watchdog.stop();
    }

    // Presses Stop pressDelayMs after the server has seen `command` for the n-th time, runs
    // `work` guarded, and gives the time from the press to the run's end (-1: never pressed).
    int64_t StopDuring(const std::string& command, int n, int pressDelayMs, const std::function<void()>& work,
                       int watchdogMs = 20000)
    {
        QTimer watch;
        bool armed = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (armed || CountOf(Fake, command) < n)
                return;
            armed = true;
            QTimer::singleShot(pressDelayMs, MainForm, [this] {
                StopWasEnabled = MainForm->ToolButton10->isEnabled();
                Pressed.start();
                PressedAt = std::chrono::steady_clock::now();
                MainForm->Parts().Progress->Stop();
            });
        });
        watch.start(10);
        RunGuarded(work, watchdogMs);
        watch.stop();
        return Pressed.isValid() ? Pressed.elapsed() : -1;
    }

    // Waits (ms at most) until the connection is up again and "/" shows `rows` entries; tells
    // whether it came to that.
    bool WaitReconnected(int rows, int ms) const
    {
        const auto reconnected = [rows] {
            return MainForm->Parts().Engine->Connected() && MainForm->RemoteDirList->topLevelItemCount() == rows;
        };
        WaitUntil(reconnected, ms);
        return reconnected();
    }

    QString Log() const { return LogLines(*MainForm).join("\n"); }

    quendtest::FakeFtpServer& Fake;
    TScriptedWindow Window;
    std::string Local;
    QElapsedTimer Pressed;
    std::chrono::steady_clock::time_point PressedAt {};
    bool StopWasEnabled = false;
    bool WatchdogFired = false;
};

}  // namespace clienttest
