// The real main window (with its dialogs) on scripted parts: the FTP engine, the prompts and the
// credential store, as a test asks for them. The parts stay owned by the window; the pointers
// here reach them while it lives.
#pragma once

#include <QList>
#include <QStringList>
#include <QTreeWidget>

#include <memory>

#include "FTPMain.h"
#include "RealFtpServer.h"
#include "ScriptedFtpEngine.h"
#include "ScriptedPrompts.h"
#include "platform/CredentialStore.h"
// The window's controllers, which the tests drive as its commands do.
#include "work/ConnectionControl.h"
#include "work/LiveQueue.h"
#include "work/LocalPane.h"
#include "work/PaneCommands.h"
#include "work/Progress.h"
#include "work/RemoteDelete.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"
#include "work/TransferQueue.h"
#include "work/TransferRunner.h"

namespace clienttest {

// The status log's lines as the window holds them, oldest first.
inline QStringList LogLines(const TMainForm& form)
{
    QStringList lines;
    for (int i = 0; i < form.LogLineCount(); ++i)
        lines << form.LogLine(i);
    return lines;
}

// Which of the status log's lines from `from` on are red (its error lines), oldest first.
inline QList<int> RedLineIndexes(const TMainForm& form, int from = 0)
{
    QList<int> red;
    for (int i = from; i < form.LogLineCount(); ++i)
        if (form.LogLineColour(i) == clLogError)
            red << i;
    return red;
}

// The remote pane's row of that name (names are unique in a listing), or null.
inline QTreeWidgetItem* RemoteRow(const TMainForm& form, const QString& name)
{
    for (int i = 0; i < form.RemoteDirList->topLevelItemCount(); ++i)
        if (form.RemoteDirList->topLevelItem(i)->text(0) == name)
            return form.RemoteDirList->topLevelItem(i);
    return nullptr;
}

// Selects exactly the remote pane's rows of those names.
inline void SelectRemoteRows(TMainForm& form, const QStringList& names)
{
    form.RemoteDirList->clearSelection();
    for (int i = 0; i < form.RemoteDirList->topLevelItemCount(); ++i)
        if (names.contains(form.RemoteDirList->topLevelItem(i)->text(0)))
            form.RemoteDirList->topLevelItem(i)->setSelected(true);
}

struct TScriptedWindow {
    TScriptedFtpEngine* Ftp = nullptr;          // null: the real engine
    TScriptedPrompts* Prompts = nullptr;        // null: the real boxes
    TMemoryCredentialStore* Credentials = nullptr;  // null: the desktop's keyring
};

struct TScriptedWindowChoice {
    bool Engine = true;
    bool Prompts = true;
    bool MemoryCredentials = true;
};

// CreateForms with the chosen scripted parts; MainForm is the new window.
inline TScriptedWindow CreateScriptedForms(TScriptedWindowChoice choice = {})
{
    TScriptedWindow w;
    TMainFormOptions options;
    if (choice.Engine) {
        auto engine = std::make_unique<TScriptedFtpEngine>();
        w.Ftp = engine.get();
        options.Engine = std::move(engine);
    }
    if (choice.Prompts) {
        auto prompts = std::make_unique<TScriptedPrompts>();
        w.Prompts = prompts.get();
        options.Prompts = std::move(prompts);
    }
    if (choice.MemoryCredentials) {
        auto store = std::make_unique<TMemoryCredentialStore>();
        w.Credentials = store.get();
        options.Credentials = std::move(store);
    }
    CreateForms(std::move(options));
    // A test that fails against a real server prints the window's side with the server's log.
    quendtest::RealFtpServer::SetFailureContext([] {
        return MainForm ? "--- the status log ---\n" + LogLines(*MainForm).join("\n").toStdString() + "\n" : std::string();
    });
    return w;
}

}  // namespace clienttest
