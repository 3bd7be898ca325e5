// Commands of the main window whose work belongs to other concerns (connection control, the
// remote and local panes, the queue, the transfer runner, progress and stop). They are routed
// already, so every menu item and button reaches its handler; each one does nothing until its
// own file takes it over. Whoever implements one removes it here.
#include "FTPMain.h"

// Transfer runner.
void TMainForm::ToolButton6Click() {}
void TMainForm::ToolButton7Click() {}
void TMainForm::ToolButton8Click() {}
void TMainForm::TransferQueue1Click() {}

// Progress and stop.
void TMainForm::ToolButton10Click() {}
void TMainForm::ResetStatusBar() {}
void TMainForm::NetFTP1WorkBegin(TWorkMode, std::int64_t) {}
void TMainForm::NetFTP1Work(TWorkMode, std::int64_t) {}
void TMainForm::NetFTP1WorkEnd(TWorkMode) {}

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
void TMainForm::MakeDirectory1Click() {}
void TMainForm::Rename2Click() {}
void TMainForm::ChangeDirectoryUp1Click() {}
void TMainForm::GotoDirectory2Click() {}
void TMainForm::Refresh2Click() {}
