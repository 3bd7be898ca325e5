// The main window's components as designed: the tool bar, the log, the two panes, the queue,
// the status bar, the menus, the pop-up menus, the timer and the tray icon, each an object whose
// objectName is its member name. No handler lives here: each command control is connected to
// what the window's routing gives for its name.
#pragma once

#include <QString>

#include <functional>

#include "FormWidgets.h"

class QAction;
class QComboBox;
class QFileSystemModel;
class QListWidget;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;
class TTrayIcon;

// The width a column of a report view needs to show text whole at the view's font.
int ColumnWidthFor(const QTreeWidget* view, const QString& text);

struct TMainFormComponents {
    // The design size the layout values are computed against; the window then starts maximized.
    static constexpr int DesignWidth = 1024;
    static constexpr int DesignHeight = 740;
    static constexpr int DesignPaneHeight = 400;

    // Builds every component on window. The composition root connects the commands.
    void BuildComponents(QMainWindow& window);
    // The pane's layout rule: the list is bottom-aligned, keeps the panel's width, and its
    // height decides how much of the panel it fills; the combo's width is set at creation only.
    void LayOutPane(TPanel* panel, QComboBox* combo, QPushButton* upButton, QWidget* list, bool atCreation);

    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QToolButton* ToolButton7 = nullptr;
    QToolButton* ToolButton15 = nullptr;
    QToolButton* ToolButton16 = nullptr;
    QToolButton* ToolButton8 = nullptr;
    QToolButton* ToolButton10 = nullptr;
    QToolButton* ToolButton11 = nullptr;
    QToolButton* ToolButton13 = nullptr;
    QToolButton* ToolButton18 = nullptr;
    QToolButton* ToolButton20 = nullptr;

    QSplitter* MainSplitter = nullptr;
    QSplitter* PaneSplitter = nullptr;
    TPanel* StatusPanel = nullptr;
    QTextEdit* StatusList = nullptr;
    TPanel* HomeDirPanel = nullptr;
    QComboBox* HomeDirCombo = nullptr;
    QPushButton* HomeDirUpButton = nullptr;
    QTreeView* HomeDirList = nullptr;
    QFileSystemModel* HomeDirModel = nullptr;
    QListWidget* FileListBox1 = nullptr;
    TPanel* RemoteDirPanel = nullptr;
    QComboBox* RemoteDirCombo = nullptr;
    QPushButton* RemoteDirUpButton = nullptr;
    QTreeWidget* RemoteDirList = nullptr;
    QListWidget* ListBox1 = nullptr;
    QListWidget* TmpListBox = nullptr;
    QListWidget* HostSortList = nullptr;
    TPanel* QueuePanel = nullptr;
    QTreeWidget* QueueListView = nullptr;
    QListWidget* QueueDirList = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;

    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QMenu* Settings1 = nullptr;
    QMenu* Transfer1 = nullptr;
    QMenu* Commands1 = nullptr;
    QMenu* Queue1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Sitelist1 = nullptr;
    QAction* ReConnect1 = nullptr;
    QAction* DisConnect1 = nullptr;
    QAction* N11 = nullptr;
    QAction* Main1 = nullptr;
    QAction* Download2 = nullptr;
    QAction* Upload2 = nullptr;
    QAction* ransferqueue1 = nullptr;
    QAction* Addtoqueue3 = nullptr;
    QAction* Stop1 = nullptr;
    QAction* Refresh3 = nullptr;
    QAction* Rename3 = nullptr;
    QAction* Makedirectory2 = nullptr;
    QAction* Delete3 = nullptr;
    QAction* Addtoqueue4 = nullptr;
    QAction* Removefromqueue3 = nullptr;
    QAction* Removeallfromqueue2 = nullptr;
    QAction* Resetselectedststus1 = nullptr;
    QAction* Resetallststuses2 = nullptr;
    QAction* Movetotop2 = nullptr;
    QAction* Moveoneup2 = nullptr;
    QAction* Moveonedown2 = nullptr;
    QAction* Connecttohomesite1 = nullptr;
    QAction* About1 = nullptr;

    QMenu* HostPopupMenu = nullptr;
    QAction* Download1 = nullptr;
    QAction* AddtoQueue1 = nullptr;
    QAction* MakeDir1 = nullptr;
    QAction* Rename1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* ChangeDirUp1 = nullptr;
    QAction* GotoDirectory1 = nullptr;
    QAction* Homedirectory1 = nullptr;
    QAction* Refresh1 = nullptr;

    QMenu* HomePopupMenu = nullptr;
    QAction* Upload1 = nullptr;
    QAction* AddtoQueue2 = nullptr;
    QAction* MakeDirectory1 = nullptr;
    QAction* Rename2 = nullptr;
    QAction* Delete2 = nullptr;
    QAction* ChangeDirectoryUp1 = nullptr;
    QAction* GotoDirectory2 = nullptr;
    QAction* Refresh2 = nullptr;

    QMenu* QueuePopupMenu = nullptr;
    QAction* TransferQueue1 = nullptr;
    QAction* RemovefromQueue1 = nullptr;
    QAction* RemoveallFromQueue1 = nullptr;
    QAction* ResetStetsu1 = nullptr;
    QAction* Resetallststuses1 = nullptr;
    QAction* Movetotop1 = nullptr;
    QAction* Moveoneup1 = nullptr;
    QAction* Moveonedown1 = nullptr;

    TTrayIcon* Tray = nullptr;

private:
    void BuildToolBar(QMainWindow& window);
    void BuildPanes(QMainWindow& window);
    void BuildMenus(QMainWindow& window);
    void BuildPopupMenus(QMainWindow& window);
    QToolButton* AddToolButton(const QString& name, const QString& hint);
    QAction* AddMenuItem(QMenu* menu, const QString& name, const QString& caption);
};
