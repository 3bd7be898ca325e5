// The main window: its components, their layout, the tray, the first activation and the close.
// Every tool button and menu item is connected to the method that serves it by the composition
// root (MainWindowParts.h), which builds the controllers and the dialogs; the window's own
// commands and its events' handlers are in MainFormHandlers.cpp; and
// only the views (MainWindowViews.h) touch the components besides this file.
//
// The window object holds only its components; the state it works on is AppState()
// (model/ClientState.h). Every handler may run re-entrantly from inside an engine call (the
// engine's idle hook pumps events), so none of them holds state across a call that may pump.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QStatusBar>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "ListClicks.h"
#include "MainFormComponents.h"
#include "MainWindowParts.h"
#include "NetTCP.h"
#include "model/ClientState.h"
#include "work/RemoteListing.h"

class QAbstractItemView;
class QKeyEvent;
class QTimer;
class TNetFTP;

class TMainForm : public QMainWindow, public TMainFormComponents, public IWindowCommands {
    Q_OBJECT
public:
    explicit TMainForm(TMainFormOptions options = {});
    // How long a queue run may take to let go after the window closed before its connection is
    // cut.
    static constexpr int CloseCutMs = 5000;
    ~TMainForm() override;

    // The parts the window was built with.
    TMainWindowParts& Parts() { return *FParts; }

    // ---- start-up and shut-down ----
    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void FormDestroy();
    void HomeDirPanelResize();
    void RemoteDirPanelResize();
    // The data files: sites, settings, stored queues.
    void LoadDataFiles();
    // Whether the close may go ahead (saved, or the user chose to close without saving).
    bool SaveDataFiles();

    // ---- tray ----
    void TrayIconMessage(bool leftButton);
    void HideToTray() override;
    // Minimize: hides to the tray when TFTPStatus::MinimizeToTray is nonzero (and a tray exists).
    void WndProc(QEvent* event);
    // The tip text kept between uses (cut to 63 characters); updates the icon when shown.
    void SetTrayTip(const QString& tip);
    TTrayIcon* TrayIcon() const { return Tray; }

    // ---- the window's own commands (IWindowCommands) ----
    void Exit() override;
    void ShowSiteListDialog() override;
    void ShowSettings() override;
    void ShowAbout() override;
    void OpenHomePage() override;
    void Timer1Timer();
    void RefreshRemoteDir(const QString& directory = QString());
    // The remote pane's own events.
    void RemoteDirListDblClick();
    void RemoteDirListClick();
    void RemoteDirListKeyUp(int key);
    void RemoteDirUpButtonClick();
    void RemoteDirComboClick(const QString& chosen);
    void RemoteDirListMouseDown(bool leftButton);
    bool RemoteDirListDragOver(TDragSource source);
    void RemoteDirListDragDrop(TDragSource source);
    // Drags and drops onto the queue view.
    bool QueueListViewDragOver(TDragSource source);
    void QueueListViewDragDrop(TDragSource source);
    // The local pane's own events.
    void HomeDirUpButtonClick();
    void HomeDirListDblClick(const QString& path);
    void HomeDirListClick();
    void HomeDirListKeyUp(int key);
    void HomeDirListMouseDown(bool leftButton);
    bool HomeDirListDragOver(TDragSource source);
    void HomeDirListDragDrop(TDragSource source);

    // ---- status log ----
    void NetFTP1Status(int status, const QString& statusText);
    void NetLogEvent1Sent(const std::string& block);
    void NetLogEvent1Received(const std::string& block);
    // A line in the given colour, no trim and no suppression (the connection tries' lines).
    void AppendLogLine(const QString& text, const QColor& colour);
    int LogLineCount() const;
    QString LogLine(int index) const;
    QColor LogLineColour(int index) const;

    // The folder the local pane shows, ending with "/".
    QString LocalFolder();
    void SetLocalFolder(const QString& folder);

    // ---- components without a window ----
    // The program's one FTP component (owned by the FTP side of the parts; none when the window
    // runs on another engine).
    TNetFTP* NetFTP1 = nullptr;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A command that a drop starts runs once the drop has ended: it may wait for the server
    // for long, and the drag's own loop must not wait with it.
    void RunAfterDrop(QAction* command);
    // The local list's mouse and drag events; true when the event is taken.
    bool LocalListEvent(QEvent* event);
    // The click rules of one pane list (ListClicks.h) on its viewport's mouse events: a plain
    // click selects the clicked row alone; with `renames`, a second slow click on the only
    // selected row opens the in-place editor once the double-click time has passed.
    struct TListClicks {
        QAbstractItemView* List = nullptr;
        bool Renames = false;
        ListClicks::TPress Press;
        QPersistentModelIndex PressedRow;
        QPersistentModelIndex LastClickRow;
        QElapsedTimer LastClick;
        QPersistentModelIndex RenameRow;
        QTimer* RenameTimer = nullptr;
    };
    void ListClickEvent(TListClicks& clicks, QEvent* event);
    void StartPendingRename(TListClicks& clicks);
    // F2 in the local list: the in-place editor on the one selected row only.
    bool LocalListRenameKey(QKeyEvent* key);
    TListClicks FLocalClicks;
    TListClicks FRemoteClicks;
    void SelectFirstLocalItem();
    void PostFirstActivation();
    void RunFirstActivation();
    // A drag over, or a drop of rows onto, the remote list or the queue view: taken where `over`
    // says so; a drop is handed to `dropped` either way.
    bool RowsDropEvent(QEvent* event, bool (TMainForm::*over)(TDragSource), void (TMainForm::*dropped)(TDragSource));
    // A handler at the boundary of an event: its failures end in the error report.
    void Guarded(void (TMainForm::*handler)());
    // A command of the remote pane's own controls: like the tool bar's, it ends the notice of a
    // failed run, which would otherwise keep the log on that run's line above the new ones.
    void RemoteCommand(const std::function<void()>& command);
    std::unique_ptr<TMainWindowParts> FParts;
    bool FActivationPending = false;  // a first activation is posted and has not run yet
    bool FActivating = false;
    bool FClosing = false;            // the close is being decided (its question, its save)
    bool FClosed = false;             // the close went ahead (until the window shows again)
    bool FCloseAfterActivation = false;
    QElapsedTimer FRetryHold;
    // The window's state when it went to the tray.
    Qt::WindowStates FStateBeforeTray;
    bool FDestroyed = false;
};

extern TMainForm* MainForm;

// The program's main block without the message loop: the application title, then the windows
// in their order, each once (main window first, which makes the other seven). DestroyForms
// frees them in reverse.
void CreateForms(TMainFormOptions options = {});
void DestroyForms();

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);
