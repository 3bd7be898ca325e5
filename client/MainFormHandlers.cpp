// The main window's command handlers, each handing over to the concern that serves it. The
// menus, pop-ups and drops that only forward to another handler do nothing else.
#include <QGuiApplication>
#include <QScreen>

#include "FTPMain.h"
#include "MainWindowViews.h"
#include "dialogs/About.h"
#include "dialogs/Connect.h"
#include "dialogs/Settings.h"
#include "work/ConnectionControl.h"
#include "work/LocalPane.h"
#include "work/PaneCommands.h"
#include "work/Progress.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

// ---- the window's own commands ------------------------------------------------------------

void TMainForm::N11Click()
{
    close();
}

void TMainForm::ToolButton1Click()
{
    ShowSiteListDialog();
}

void TMainForm::Main1Click()
{
    setEnabled(false);
    FParts->Settings->show();
    FParts->Settings->raise();
    FParts->Settings->activateWindow();
}

void TMainForm::About1Click()
{
    TAboutForm* about = FParts->About;
    setEnabled(false);
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int top = RoundHalfEven(area.height() / 2.0 - about->height() / 2.0);
    const int left = RoundHalfEven(area.width() / 2.0 - about->width() / 2.0);
    about->move(area.left() + left, area.top() + top);
    about->show();
    about->raise();
    about->activateWindow();
}

void TMainForm::Connecttohomesite1Click()
{
    FParts->About->OpenWebPage(HomePageAddress());
}

// ---- the commands of the active pane -------------------------------------------------------

void TMainForm::ToolButton11Click() { FParts->PaneCommands->Refresh(); }
void TMainForm::ToolButton13Click() { FParts->PaneCommands->Rename(); }
void TMainForm::Makedirectory2Click() { FParts->PaneCommands->MakeDirectory(); }

// ---- connection control --------------------------------------------------------------------

void TMainForm::StartConnectAttempts() { FParts->Connection->StartConnectAttempts(); }
void TMainForm::ToolButton2Click() { FParts->Connection->Connect(); }
void TMainForm::ToolButton3Click() { FParts->Connection->DisConnect(); }
void TMainForm::ToolButton4Click() { FParts->Connection->ReConnect(); }
void TMainForm::Timer1Timer() { FParts->Connection->Tick(); }
void TMainForm::NetFTP1Disconnected() { FParts->Connection->Disconnected(); }
void TMainForm::SetDisconnectedState() { FParts->Views->ShowCreationState(); }

// ---- the remote pane -----------------------------------------------------------------------

void TMainForm::RefreshRemoteDir(const QString& directory) { FParts->RemotePane->RefreshRemoteDir(directory); }
void TMainForm::Refresh1Click() { FParts->RemotePane->Refresh1Click(); }
void TMainForm::Homedirectory1Click() { FParts->RemotePane->Homedirectory1Click(); }
void TMainForm::ChangeDirUp1Click() { FParts->RemotePane->RemoteDirUpButtonClick(); }
void TMainForm::MakeDir1Click() { FParts->RemotePane->MakeDir1Click(); }
void TMainForm::Rename1Click() { FParts->RemotePane->Rename1Click(); }
void TMainForm::GotoDirectory1Click() { FParts->RemotePane->GotoDirectory1Click(); }
void TMainForm::RemoteDirListDblClick() { FParts->RemotePane->RemoteDirListDblClick(); }
void TMainForm::RemoteDirListClick() { FParts->RemotePane->RemoteDirListClick(); }
void TMainForm::RemoteDirListKeyUp(int key) { FParts->RemotePane->RemoteDirListKeyUp(key); }
void TMainForm::RemoteDirUpButtonClick() { FParts->RemotePane->RemoteDirUpButtonClick(); }
void TMainForm::RemoteDirComboClick(const QString& chosen) { FParts->RemotePane->RemoteDirComboClick(chosen); }
void TMainForm::RemoteDirListMouseDown(bool leftButton) { FParts->RemotePane->RemoteDirListMouseDown(leftButton); }
bool TMainForm::RemoteDirListDragOver(TDragSource source) { return RemoteListAcceptsDrag(source); }

void TMainForm::RemoteDirListDragDrop(TDragSource source)
{
    if (source == TDragSource::LocalList)
        Upload1Click();
}

// ---- the local pane ------------------------------------------------------------------------

void TMainForm::MakeDirectory1Click() { FParts->LocalPane->MakeDirectory1Click(); }
void TMainForm::Rename2Click() { FParts->LocalPane->Rename2Click(); }

// ---- the status log ------------------------------------------------------------------------

void TMainForm::NetFTP1Status(int /*status*/, const QString& statusText) { FParts->StatusLog->NetFTP1Status(statusText); }
void TMainForm::NetLogEvent1Sent(const std::string& block) { FParts->StatusLog->NetLogEvent1Sent(block); }
void TMainForm::NetLogEvent1Received(const std::string& block) { FParts->StatusLog->NetLogEvent1Received(block); }
void TMainForm::AppendLogLine(const QString& text, const QColor& colour) { FParts->StatusLog->AppendLogLine(text, colour); }
int TMainForm::LogLineCount() const { return FParts->Views->LogLineCount(); }
QString TMainForm::LogLine(int index) const { return FParts->Views->LogLine(index); }
QColor TMainForm::LogLineColour(int index) const { return FParts->Views->LogLineColour(index); }

// ---- progress and stop ---------------------------------------------------------------------

void TMainForm::ToolButton10Click() { FParts->Progress->ToolButton10Click(); }
void TMainForm::ResetStatusBar() { FParts->Progress->ResetStatusBar(); }
void TMainForm::NetFTP1WorkBegin(TWorkMode mode, std::int64_t max) { FParts->Progress->NetFTP1WorkBegin(mode, max); }
void TMainForm::NetFTP1Work(TWorkMode mode, std::int64_t count) { FParts->Progress->NetFTP1Work(mode, count); }
void TMainForm::NetFTP1WorkEnd(TWorkMode mode) { FParts->Progress->NetFTP1WorkEnd(mode); }

// ---- forwarders ----------------------------------------------------------------------------

void TMainForm::Sitelist1Click() { ToolButton1Click(); }
void TMainForm::Refresh3Click() { ToolButton11Click(); }
void TMainForm::Rename3Click() { ToolButton13Click(); }
void TMainForm::ReConnect1Click() { ToolButton4Click(); }
void TMainForm::DisConnect1Click() { ToolButton3Click(); }
void TMainForm::Download2Click() { ToolButton7Click(); }
void TMainForm::Upload2Click() { ToolButton6Click(); }
void TMainForm::ransferqueue1Click() { ToolButton8Click(); }
void TMainForm::Addtoqueue3Click() { ToolButton15Click(); }
void TMainForm::Stop1Click() { ToolButton10Click(); }
void TMainForm::Delete3Click() { ToolButton18Click(); }
void TMainForm::Removefromqueue3Click() { RemovefromQueue1Click(); }
void TMainForm::Removeallfromqueue2Click() { RemoveallFromQueue1Click(); }
void TMainForm::Resetselectedststus1Click() { ResetStetsu1Click(); }
void TMainForm::Resetallststuses2Click() { Resetallststuses1Click(); }
void TMainForm::Movetotop2Click() { Movetotop1Click(); }
void TMainForm::Moveoneup2Click() { Moveoneup1Click(); }
void TMainForm::Moveonedown2Click() { Moveonedown1Click(); }
void TMainForm::Download1Click() { ToolButton7Click(); }
void TMainForm::Upload1Click() { ToolButton6Click(); }
void TMainForm::Delete2Click() { ToolButton18Click(); }

// ---- concerns still to be built (each takes its handlers over) -----------------------------

// Transfer runner.
void TMainForm::ToolButton6Click() {}
void TMainForm::ToolButton7Click() {}
void TMainForm::ToolButton8Click() {}
void TMainForm::TransferQueue1Click() {}

// Transfer queue.
void TMainForm::ToolButton15Click() {}
void TMainForm::ToolButton16Click() {}
void TMainForm::AddtoQueue1Click() {}
void TMainForm::AddtoQueue2Click() {}
void TMainForm::RemovefromQueue1Click() {}
void TMainForm::RemoveallFromQueue1Click() {}
void TMainForm::ResetStetsu1Click() {}
void TMainForm::Resetallststuses1Click() {}
void TMainForm::Movetotop1Click() {}
void TMainForm::Moveoneup1Click() {}
void TMainForm::Moveonedown1Click() {}

// Remote recursive delete.
void TMainForm::Delete1Click() {}

// Local pane.
void TMainForm::ToolButton18Click() {}
void TMainForm::ChangeDirectoryUp1Click() {}
void TMainForm::GotoDirectory2Click() {}
void TMainForm::Refresh2Click() {}
