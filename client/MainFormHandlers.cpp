// The main window's own commands, and the handlers of its panes' events, each handing over to
// the concern that serves it. The tool buttons and menu items are connected in the
// composition root (MainWindowParts.cpp).
#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "FTPMain.h"
#include "MainWindowViews.h"
#include "dialogs/About.h"
#include "dialogs/Connect.h"
#include "dialogs/Settings.h"
#include "work/ConnectionControl.h"
#include "work/LocalPane.h"
#include "work/PaneCommands.h"
#include "work/Progress.h"
#include "work/RemoteDelete.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"
#include "work/TransferRunner.h"
#include "work/TransferQueue.h"

// ---- the window's own commands ------------------------------------------------------------

void TMainForm::Exit()
{
    // Closing the window is the whole exit command; whatever happens on close is left to the
    // window's close handling.
    close();
}

void TMainForm::ShowSettings()
{
    // The main window disables itself first, and the Settings window stays usable because it is
    // not a child of the main window. The main window stays disabled until something re-enables
    // it.
    setEnabled(false);
    FParts->Settings->show();
    FParts->Settings->raise();
    FParts->Settings->activateWindow();
}

void TMainForm::ShowAbout()
{
    // The About box is the one dialog its TKeepAbove filter does not centre, so it is placed here,
    // centred on the screen rather than over the window.
    TAboutForm* about = FParts->About;
    setEnabled(false);
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen to ask, a 1024×768 area at the origin stands in.
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    // Each offset is half the screen size minus half the box size, rounded half to even. For
    // example, a 1920×1080 screen and a 400×301 box give top = 540 − 150.5 = 389.5, which rounds
    // to 390, and left = 960 − 200 = 760.
    const int top = RoundHalfEven(area.height() / 2.0 - about->height() / 2.0);
    const int left = RoundHalfEven(area.width() / 2.0 - about->width() / 2.0);
    // The offsets are relative to the screen, so the screen's own origin is added for screens that
    // do not start at 0,0.
    about->move(area.left() + left, area.top() + top);
    about->show();
    about->raise();
    about->activateWindow();
}

void TMainForm::OpenHomePage()
{
    FParts->About->OpenWebPage(HomePageAddress());
}

// ---- connection control --------------------------------------------------------------------

void TMainForm::Timer1Timer() { FParts->Connection->Tick(); }

// ---- the remote pane -----------------------------------------------------------------------

void TMainForm::RefreshRemoteDir(const QString& directory) { FParts->RemotePane->RefreshRemoteDir(directory); }
// Each remote pane event is handed unchanged to the remote pane controller. The up button maps to
// its GoUp.
void TMainForm::RemoteDirListDblClick() { FParts->RemotePane->RemoteDirListDblClick(); }
void TMainForm::RemoteDirListClick() { FParts->RemotePane->RemoteDirListClick(); }
void TMainForm::RemoteDirListKeyUp(int key) { FParts->RemotePane->RemoteDirListKeyUp(key); }
void TMainForm::RemoteDirUpButtonClick() { FParts->RemotePane->GoUp(); }
void TMainForm::RemoteDirComboClick(const QString& chosen) { FParts->RemotePane->RemoteDirComboClick(chosen); }
void TMainForm::RemoteDirListMouseDown(bool leftButton) { FParts->RemotePane->RemoteDirListMouseDown(leftButton); }
// Whether a drag may drop on the remote list depends only on where it came from.
bool TMainForm::RemoteDirListDragOver(TDragSource source) { return RemoteListAcceptsDrag(source); }

void TMainForm::RemoteDirListDragDrop(TDragSource source)
{
    // Only a drag from the local list does anything here: it uploads. A drop from any other source
    // is ignored.
    if (source == TDragSource::LocalList)
        RunAfterDrop(Upload1);
}

// Through the command's own menu item, so a drop runs exactly what the item runs.
void TMainForm::RunAfterDrop(QAction* command)
{
    // The zero-delay timer runs the command after the drop event has returned to the event loop,
    // so the drag finishes before any dialog or transfer starts. The QPointer makes the call do
    // nothing if the action is destroyed in between.
    QTimer::singleShot(0, this, [command = QPointer<QAction>(command)] {
        if (command)
            command->trigger();
    });
}

// ---- the remote recursive delete -----------------------------------------------------------

// ---- the local pane ------------------------------------------------------------------------

void TMainForm::HomeDirUpButtonClick() { FParts->LocalPane->GoUp(); }
// The local pane's events go to the local pane controller, as the remote ones go to the remote
// pane.
void TMainForm::HomeDirListDblClick(const QString& path) { FParts->LocalPane->HomeDirListDblClick(path); }
void TMainForm::HomeDirListClick() { FParts->LocalPane->HomeDirListClick(); }
void TMainForm::HomeDirListKeyUp(int key) { FParts->LocalPane->HomeDirListKeyUp(key); }
void TMainForm::HomeDirListMouseDown(bool leftButton) { FParts->LocalPane->HomeDirListMouseDown(leftButton); }
bool TMainForm::HomeDirListDragOver(TDragSource source) { return LocalListAcceptsDrag(source); }

void TMainForm::HomeDirListDragDrop(TDragSource source)
{
    // The decision to download on a drop is taken by LocalDropRunsDownload, and the download runs
    // through the remote pop-up's Download1 item.
    if (LocalDropRunsDownload(source))
        RunAfterDrop(Download1);
}

// ---- transfer queue ------------------------------------------------------------------------

bool TMainForm::QueueListViewDragOver(TDragSource source) { return FParts->Queue->QueueListViewDragOver(source); }
// Both drag-over and drop on the queue are decided and carried out by the queue controller.
void TMainForm::QueueListViewDragDrop(TDragSource source) { FParts->Queue->QueueListViewDragDrop(source); }

// ---- the status log ------------------------------------------------------------------------

void TMainForm::NetFTP1Status(int /*status*/, const QString& statusText) { FParts->StatusLog->NetFTP1Status(statusText); }
// Sent and received protocol blocks go to the status log as they come. The status code on the
// status path above is dropped and only the text is logged.
void TMainForm::NetLogEvent1Sent(const std::string& block) { FParts->StatusLog->NetLogEvent1Sent(block); }
void TMainForm::NetLogEvent1Received(const std::string& block) { FParts->StatusLog->NetLogEvent1Received(block); }
void TMainForm::AppendLogLine(const QString& text, const QColor& colour) { FParts->StatusLog->AppendLogLine(text, colour); }
// Reading the log back goes through the views, so it returns the lines as shown in the log
// control, not the status log's own records.
int TMainForm::LogLineCount() const { return FParts->Views->LogLineCount(); }
QString TMainForm::LogLine(int index) const { return FParts->Views->LogLine(index); }
QColor TMainForm::LogLineColour(int index) const { return FParts->Views->LogLineColour(index); }

