// The main window. Its methods are split over files by concern: this header and FTPMain.cpp
// hold the creation, layout, routing of the commands, the tray and the close; StatusLog.cpp the
// log handlers; Sounds.cpp PlayEventSound; the other concerns live in their own files.
//
// The window object holds only its components; the state it works on is AppState()
// (ClientState.h). Every handler here may run re-entrantly from inside an engine call (the
// engine's idle hook pumps events), so none of them holds state across a call that may pump.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStatusBar>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "ClientState.h"
#include "NetFTP.h"
#include "platform/AntiFreeze.h"

class QAction;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QMenu;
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
class TDataFiles;
class ICredentialStore;

// A panel whose resize is an event of the window (HomeDirPanelResize ...).
class TPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// StatusBar1: eight panels side by side at fixed widths (the progress bar lies over panel 4).
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int PanelCount = 8;
    static constexpr int PanelWidths[PanelCount] = {120, 180, 100, 90, 130, 40, 160, 120};

    explicit TStatusBar(QWidget* parent = nullptr);
    void SetPanelText(int index, const QString& text);
    QString PanelText(int index) const;
    QLabel* Panel(int index) const { return FPanels[index]; }
    static int PanelLeft(int index);

private:
    QLabel* FPanels[PanelCount] = {};
};

// The rows of QueueListView as the state's queue copies see them.
class TQueueListViewRows : public IQueueView {
public:
    explicit TQueueListViewRows(QTreeWidget* view) : FView(view) {}
    void ClearRows() override;
    void InsertRow(int index, const QStringList& columns) override;
    void DeleteRow(int index) override;
    void ReplaceRow(int index, const QStringList& columns) override;

private:
    QTreeWidget* FView;
};

// Colours of the log's line kinds.
inline const QColor clLogStatus(0, 0, 255);
inline const QColor clLogSent(0, 128, 0);
inline const QColor clLogReceived(0, 0, 0);

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The design size the layout values are computed against; the window then starts maximized.
    static constexpr int DesignWidth = 1024;
    static constexpr int DesignHeight = 740;
    static constexpr int DesignPaneHeight = 400;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- start-up and shut-down ----
    void FormCreate();
    void FormActivate();
    void FormCloseQuery(bool& canClose);
    void FormDestroy();
    void HomeDirPanelResize();
    void RemoteDirPanelResize();
    // The data files (thin wrappers of DataFiles.h: sites, settings, stored queues).
    virtual void LoadDataFiles();
    virtual void SaveDataFiles();

    // The site list dialog (ConnectForm) once it exists: shown at the first activation and by
    // "Site list"; it re-enables the main window when it closes.
    void SetSiteListDialog(QWidget* dialog) { FSiteListDialog = dialog; }
    // The site list's rows, which the data-file reader fills (ConnectForm's FTPList).
    void SetSiteListView(ISiteListView* view) { FSiteListView = view; }
    QWidget* SiteListDialog() const { return FSiteListDialog; }

    // ---- tray ----
    void ToolButton20Click();
    void TrayIconMessage(bool leftButton);
    void HideToTray();
    // Minimize: hides to the tray when TFTPStatus::MinimizeToTray is nonzero (and a tray exists).
    void WndProc(QEvent* event);
    // The tip text kept between uses (cut to 63 characters); updates the icon when shown.
    void SetTrayTip(const QString& tip);
    void UpdateTrayIcon();
    TTrayIcon* TrayIcon() const { return FTrayIcon; }

    // ---- routing (this window's own commands) ----
    void N11Click();
    void ToolButton1Click();
    void Sitelist1Click();
    void Main1Click();
    void About1Click();
    void Connecttohomesite1Click();
    void ToolButton11Click();
    void Refresh3Click();
    void ToolButton13Click();
    void Rename3Click();
    void Makedirectory2Click();
    // Forwarders of the menus and pop-ups to the handler that serves the command.
    void ReConnect1Click();
    void DisConnect1Click();
    void Download2Click();
    void Upload2Click();
    void ransferqueue1Click();
    void Addtoqueue3Click();
    void Stop1Click();
    void Delete3Click();
    void Removefromqueue3Click();
    void Removeallfromqueue2Click();
    void Resetselectedststus1Click();
    void Resetallststuses2Click();
    void Movetotop2Click();
    void Moveoneup2Click();
    void Moveonedown2Click();
    void Download1Click();
    void Upload1Click();
    void Delete2Click();

    // ---- commands served by other concerns (connection, panes, queue, runner, progress) ----
    // (The virtual ones are where tests stand in for a server or a later concern.)
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void ToolButton6Click();
    void ToolButton7Click();
    void ToolButton8Click();
    virtual void ToolButton10Click();
    void ToolButton15Click();
    void ToolButton16Click();
    void ToolButton18Click();
    void Timer1Timer();
    void StartConnectAttempts();
    void SetDisconnectedState();
    virtual void RefreshRemoteDir(const QString& directory = QString());
    void ResetStatusBar();
    void AddtoQueue1Click();
    virtual void MakeDir1Click();
    virtual void Rename1Click();
    void Delete1Click();
    void ChangeDirUp1Click();
    void GotoDirectory1Click();
    void Homedirectory1Click();
    void Refresh1Click();
    void AddtoQueue2Click();
    virtual void MakeDirectory1Click();
    virtual void Rename2Click();
    void ChangeDirectoryUp1Click();
    void GotoDirectory2Click();
    void Refresh2Click();
    void TransferQueue1Click();
    void RemovefromQueue1Click();
    void RemoveallFromQueue1Click();
    void ResetStetsu1Click();
    void Resetallststuses1Click();
    void Movetotop1Click();
    void Moveoneup1Click();
    void Moveonedown1Click();

    // ---- status log (StatusLog.cpp) ----
    void NetFTP1Status(int status, const QString& statusText);
    void NetLogEvent1Sent(const std::string& block);
    void NetLogEvent1Received(const std::string& block);
    // A line in the given colour, no trim and no suppression (the connection tries' lines).
    void AppendLogLine(const QString& text, const QColor& colour);
    int LogLineCount() const;
    QString LogLine(int index) const;
    QColor LogLineColour(int index) const;

    // ---- engine ----
    // The engine's events, wired to NetFTP1 (work events: progress; disconnect: connection).
    void NetFTP1WorkBegin(TWorkMode workMode, std::int64_t workCountMax);
    void NetFTP1Work(TWorkMode workMode, std::int64_t workCount);
    void NetFTP1WorkEnd(TWorkMode workMode);
    void NetFTP1Disconnected();
    virtual bool NetFTP1Connected() const;
    int32_t EngineRecvBufferSize() const;
    int32_t EngineSendBufferSize() const;
    void SetEngineBufferSizes(int32_t recvSize, int32_t sendSize);

    // The queue view's rows for the state's queue copies.
    IQueueView* QueueRows() { return &FQueueRows; }
    // The folder the local pane shows, ending with "/".
    QString LocalFolder() const;
    void SetLocalFolder(const QString& folder);

    // ---- components without a window ----
    // The program's one FTP component, for the window's whole life. Its events call into this
    // window from inside its calls: see the note at the top of this file.
    std::unique_ptr<TNetFTP> NetFTP1;
    std::shared_ptr<TNetLogEvent> NetLogEvent1;
    std::unique_ptr<TAntiFreeze> NetAntiFreeze1;

    // ---- components (objectName = member name) ----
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

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateEngine();
    void BuildToolBar();
    void BuildPanes();
    void BuildMenus();
    void BuildPopupMenus();
    void LayOutPane(TPanel* panel, QComboBox* combo, QPushButton* upButton, QWidget* list, bool atCreation);
    void SelectFirstLocalItem();
    void RunFirstActivation();
    void ShowSiteListDialog();
    bool RemoteCommandAllowed() const;
    void TrimLog();
    QToolButton* AddToolButton(const QString& name, const QString& hint, void (TMainForm::*handler)());
    QAction* AddMenuItem(QMenu* menu, const QString& name, const QString& caption, void (TMainForm::*handler)());

    TTrayIcon* FTrayIcon = nullptr;
    QWidget* FSiteListDialog = nullptr;
    ISiteListView* FSiteListView = nullptr;
    std::unique_ptr<ICredentialStore> FCredentials;
    std::unique_ptr<TDataFiles> FDataFiles;
    TQueueListViewRows FQueueRows{nullptr};
    bool FActivationPosted = false;
    bool FActivating = false;
    QElapsedTimer FRetryHold;
    int FLogLines = 0;
    bool FDestroyed = false;
};

extern TMainForm* MainForm;

// Plays one event sound through the program's one player (SettingsForm's MediaPlayer1). Plays
// only when the flag byte is exactly 1 and the path is not empty; returns at once; never fails.
void PlayEventSound(uint8_t flag, const QString& path);

// The program's main block without the message loop: the application title, then the windows
// in their order, each once (main window first). DestroyForms frees them in reverse.
void CreateForms();
void DestroyForms();

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);
