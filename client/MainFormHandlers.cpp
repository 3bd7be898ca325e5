// The main window's command handlers, each handing over to the concern that serves it. The
// menus, pop-ups and drops that only forward to another handler do nothing else.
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

// ---- routing ---------------------------------------------------------------------------------

namespace {

using THandler = void (TMainForm::*)();

// The routing of every command control of the window: tool buttons, main menu, pop-up menus.
// The Queue menu's "&Add to queue" has no handler.
const std::pair<const char*, THandler> CommandRouting[] = {
    {"ToolButton1", &TMainForm::ToolButton1Click},
    {"ToolButton2", &TMainForm::ToolButton2Click},
    {"ToolButton3", &TMainForm::ToolButton3Click},
    {"ToolButton4", &TMainForm::ToolButton4Click},
    {"ToolButton6", &TMainForm::ToolButton6Click},
    {"ToolButton7", &TMainForm::ToolButton7Click},
    {"ToolButton15", &TMainForm::ToolButton15Click},
    {"ToolButton16", &TMainForm::ToolButton16Click},
    {"ToolButton8", &TMainForm::ToolButton8Click},
    {"ToolButton10", &TMainForm::ToolButton10Click},
    {"ToolButton11", &TMainForm::ToolButton11Click},
    {"ToolButton13", &TMainForm::ToolButton13Click},
    {"ToolButton18", &TMainForm::ToolButton18Click},
    {"ToolButton20", &TMainForm::HideToTray},
    {"Sitelist1", &TMainForm::Sitelist1Click},
    {"ReConnect1", &TMainForm::ReConnect1Click},
    {"DisConnect1", &TMainForm::DisConnect1Click},
    {"N11", &TMainForm::N11Click},
    {"Main1", &TMainForm::ShowSettings},
    {"Download2", &TMainForm::Download2Click},
    {"Upload2", &TMainForm::Upload2Click},
    {"ransferqueue1", &TMainForm::ransferqueue1Click},
    {"Addtoqueue3", &TMainForm::Addtoqueue3Click},
    {"Stop1", &TMainForm::Stop1Click},
    {"Refresh3", &TMainForm::Refresh3Click},
    {"Rename3", &TMainForm::Rename3Click},
    {"Makedirectory2", &TMainForm::Makedirectory2Click},
    {"Delete3", &TMainForm::Delete3Click},
    {"Removefromqueue3", &TMainForm::Removefromqueue3Click},
    {"Removeallfromqueue2", &TMainForm::Removeallfromqueue2Click},
    {"Resetselectedststus1", &TMainForm::Resetselectedststus1Click},
    {"Resetallststuses2", &TMainForm::Resetallststuses2Click},
    {"Movetotop2", &TMainForm::Movetotop2Click},
    {"Moveoneup2", &TMainForm::Moveoneup2Click},
    {"Moveonedown2", &TMainForm::Moveonedown2Click},
    {"Connecttohomesite1", &TMainForm::OpenHomePage},
    {"About1", &TMainForm::ShowAbout},
    {"Download1", &TMainForm::Download1Click},
    {"AddtoQueue1", &TMainForm::AddtoQueue1Click},
    {"MakeDir1", &TMainForm::MakeDir1Click},
    {"Rename1", &TMainForm::Rename1Click},
    {"Delete1", &TMainForm::Delete1Click},
    {"ChangeDirUp1", &TMainForm::ChangeDirUp1Click},
    {"GotoDirectory1", &TMainForm::GotoDirectory1Click},
    {"Homedirectory1", &TMainForm::Homedirectory1Click},
    {"Refresh1", &TMainForm::Refresh1Click},
    {"Upload1", &TMainForm::Upload1Click},
    {"AddtoQueue2", &TMainForm::AddtoQueue2Click},
    {"MakeDirectory1", &TMainForm::MakeDirectory1Click},
    {"Rename2", &TMainForm::Rename2Click},
    {"Delete2", &TMainForm::Delete2Click},
    {"ChangeDirectoryUp1", &TMainForm::ChangeDirectoryUp1Click},
    {"GotoDirectory2", &TMainForm::GotoDirectory2Click},
    {"Refresh2", &TMainForm::Refresh2Click},
    {"TransferQueue1", &TMainForm::TransferQueue1Click},
    {"RemovefromQueue1", &TMainForm::RemovefromQueue1Click},
    {"RemoveallFromQueue1", &TMainForm::RemoveallFromQueue1Click},
    {"ResetStetsu1", &TMainForm::ResetStetsu1Click},
    {"Resetallststuses1", &TMainForm::Resetallststuses1Click},
    {"Movetotop1", &TMainForm::Movetotop1Click},
    {"Moveoneup1", &TMainForm::Moveoneup1Click},
    {"Moveonedown1", &TMainForm::Moveonedown1Click},
};

}  // namespace

std::function<void()> TMainForm::CommandFor(const QString& objectName)
{
    for (const auto& [name, handler] : CommandRouting)
        if (objectName == QLatin1String(name))
            return [this, handler = handler] { Guarded(handler); };
    return {};
}

// ---- the window's own commands ------------------------------------------------------------

void TMainForm::N11Click()
{
    close();
}

void TMainForm::ToolButton1Click()
{
    ShowSiteListDialog();
}

void TMainForm::ShowSettings()
{
    setEnabled(false);
    FParts->Settings->show();
    FParts->Settings->raise();
    FParts->Settings->activateWindow();
}

void TMainForm::ShowAbout()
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

void TMainForm::OpenHomePage()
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
void TMainForm::ToolButton3Click() { FParts->Connection->UserDisConnect(); }
void TMainForm::ToolButton4Click() { FParts->Connection->ReConnect(); }
void TMainForm::Timer1Timer() { FParts->Connection->Tick(); }
void TMainForm::NetFTP1Disconnected() { FParts->Connection->Disconnected(); }
void TMainForm::SetDisconnectedState() { FParts->Views->ShowCreationState(); }

// ---- the remote pane -----------------------------------------------------------------------

void TMainForm::RefreshRemoteDir(const QString& directory) { FParts->RemotePane->RefreshRemoteDir(directory); }
void TMainForm::Refresh1Click() { FParts->RemotePane->RefreshPane(); }
void TMainForm::Homedirectory1Click() { FParts->RemotePane->GoHome(); }
void TMainForm::ChangeDirUp1Click() { FParts->RemotePane->GoUp(); }
void TMainForm::MakeDir1Click() { FParts->RemotePane->MakeDirectory(); }
void TMainForm::Rename1Click() { FParts->RemotePane->RenameSelected(); }
void TMainForm::GotoDirectory1Click() { FParts->RemotePane->GoToDirectory(); }
void TMainForm::RemoteDirListDblClick() { FParts->RemotePane->RemoteDirListDblClick(); }
void TMainForm::RemoteDirListClick() { FParts->RemotePane->RemoteDirListClick(); }
void TMainForm::RemoteDirListKeyUp(int key) { FParts->RemotePane->RemoteDirListKeyUp(key); }
void TMainForm::RemoteDirUpButtonClick() { FParts->RemotePane->GoUp(); }
void TMainForm::RemoteDirComboClick(const QString& chosen) { FParts->RemotePane->RemoteDirComboClick(chosen); }
void TMainForm::RemoteDirListMouseDown(bool leftButton) { FParts->RemotePane->RemoteDirListMouseDown(leftButton); }
bool TMainForm::RemoteDirListDragOver(TDragSource source) { return RemoteListAcceptsDrag(source); }

void TMainForm::RemoteDirListDragDrop(TDragSource source)
{
    if (source == TDragSource::LocalList)
        RunAfterDrop(Upload1);
}

// Through the command's own menu item, so a drop runs exactly what the item runs.
void TMainForm::RunAfterDrop(QAction* command)
{
    QTimer::singleShot(0, this, [command = QPointer<QAction>(command)] {
        if (command)
            command->trigger();
    });
}

// ---- the remote recursive delete -----------------------------------------------------------

void TMainForm::Delete1Click() { FParts->RemoteDelete->DeleteSelected(); }
void TMainForm::ToolButton18Click() { FParts->PaneCommands->Delete(); }

// ---- the local pane ------------------------------------------------------------------------

void TMainForm::MakeDirectory1Click() { FParts->LocalPane->MakeDirectory(); }
void TMainForm::Rename2Click() { FParts->LocalPane->RenameSelected(); }
void TMainForm::HomeDirUpButtonClick() { FParts->LocalPane->GoUp(); }
void TMainForm::ChangeDirectoryUp1Click() { FParts->LocalPane->GoUp(); }
void TMainForm::GotoDirectory2Click() { FParts->LocalPane->GoToDirectory(); }
void TMainForm::Refresh2Click() { FParts->LocalPane->RefreshLocalList(); }
void TMainForm::HomeDirListDblClick(const QString& path) { FParts->LocalPane->HomeDirListDblClick(path); }
void TMainForm::HomeDirListClick() { FParts->LocalPane->HomeDirListClick(); }
void TMainForm::HomeDirListKeyUp(int key) { FParts->LocalPane->HomeDirListKeyUp(key); }
void TMainForm::HomeDirListMouseDown(bool leftButton) { FParts->LocalPane->HomeDirListMouseDown(leftButton); }
bool TMainForm::HomeDirListDragOver(TDragSource source) { return LocalListAcceptsDrag(source); }
// The combo box and the list follow each other by themselves.
void TMainForm::HomeDirComboClick() {}

void TMainForm::HomeDirListDragDrop(TDragSource source)
{
    if (LocalDropRunsDownload(source))
        RunAfterDrop(Download1);
}

// ---- transfer queue ------------------------------------------------------------------------

void TMainForm::ToolButton15Click() { FParts->Queue->AddActivePaneSelection(); }
void TMainForm::ToolButton16Click() { FParts->Queue->RemoveSelected(TQueueTotal::Keep); }
void TMainForm::AddtoQueue1Click() { FParts->Queue->AddRemoteSelection(); }
void TMainForm::AddtoQueue2Click() { FParts->Queue->AddLocalSelection(); }
void TMainForm::RemovefromQueue1Click() { FParts->Queue->RemoveSelected(TQueueTotal::Update); }
void TMainForm::RemoveallFromQueue1Click() { FParts->Queue->RemoveAll(); }
void TMainForm::ResetStetsu1Click() { FParts->Queue->ResetSelectedStatus(); }
void TMainForm::Resetallststuses1Click() { FParts->Queue->ResetAllStatuses(); }
void TMainForm::Movetotop1Click() { FParts->Queue->MoveToTop(); }
void TMainForm::Moveoneup1Click() { FParts->Queue->MoveUp(); }
void TMainForm::Moveonedown1Click() { FParts->Queue->MoveDown(); }
bool TMainForm::QueueListViewDragOver(TDragSource source) { return FParts->Queue->QueueListViewDragOver(source); }
void TMainForm::QueueListViewDragDrop(TDragSource source) { FParts->Queue->QueueListViewDragDrop(source); }

// ---- the status log ------------------------------------------------------------------------

void TMainForm::NetFTP1Status(int /*status*/, const QString& statusText) { FParts->StatusLog->NetFTP1Status(statusText); }
void TMainForm::NetLogEvent1Sent(const std::string& block) { FParts->StatusLog->NetLogEvent1Sent(block); }
void TMainForm::NetLogEvent1Received(const std::string& block) { FParts->StatusLog->NetLogEvent1Received(block); }
void TMainForm::AppendLogLine(const QString& text, const QColor& colour) { FParts->StatusLog->AppendLogLine(text, colour); }
int TMainForm::LogLineCount() const { return FParts->Views->LogLineCount(); }
QString TMainForm::LogLine(int index) const { return FParts->Views->LogLine(index); }
QColor TMainForm::LogLineColour(int index) const { return FParts->Views->LogLineColour(index); }

// ---- the transfer runner ---------------------------------------------------------------------

void TMainForm::ToolButton6Click() { FParts->Runner->Upload(); }
void TMainForm::ToolButton7Click() { FParts->Runner->Download(); }
void TMainForm::ToolButton8Click() { FParts->Runner->RunQueue(); }
void TMainForm::TransferQueue1Click() { FParts->Runner->RunQueue(); }

// ---- progress and stop ---------------------------------------------------------------------

void TMainForm::ToolButton10Click() { FParts->Progress->Stop(); }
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



