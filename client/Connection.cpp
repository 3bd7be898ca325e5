#include "Connection.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QHash>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

#include "AllExists.h"
#include "Connect.h"
#include "EnterDir.h"
#include "ErrorReport.h"
#include "FTPMain.h"
#include "GotoDirForm.h"
#include "RemotePane.h"
#include "Rename.h"

namespace {

// The log's try lines stand out by their indent.
const QString TryLineIndent(20, QLatin1Char(' '));

}  // namespace

QString ConnectTryText(int32_t tryNumber, int32_t retries, const QString& label)
{
    return QStringLiteral("Try %1 of %2 to connect on FTP server ").arg(tryNumber).arg(retries) + label;
}

QString ConnectWaitingText(int32_t delay)
{
    return QStringLiteral("Waiting %1 seconds to try again ...").arg(delay);
}

int RetryIntervalMs(int32_t delay)
{
    if (delay <= 0)
        return 0;
    const int64_t ms = int64_t{delay} * 1000;
    return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

TConnectionControl::TConnectionControl(TClientState& st, IConnectionWindow& window) : FState(st), FWindow(window) {}

TConnectionControl::~TConnectionControl()
{
    *FAlive = false;
}

void TConnectionControl::StartConnectAttempts()
{
    ++FRunSerial;
    FState.ConnectTry = 0;
    FState.ConnectSoundPending = true;
    FWindow.SetStatusPanel0(QStringLiteral("Connecting"));
    if (FState.SelectedSite >= 0 && FState.SelectedSite < MaxSites) {
        const TFTPInfo& site = FState.FTPSites[FState.SelectedSite];
        FWindow.EngineSetSite(site);
        FState.SiteHomeDir = site.HomeDirectory;
    }
    // The first tick follows at once.
    FWindow.TimerStart(1);
}

void TConnectionControl::Connect()
{
    if (FWindow.EngineConnected())
        return;
    FState.ReconnectMode = false;
    FWindow.ClearRemotePane();
    StartConnectAttempts();
}

void TConnectionControl::ReConnect()
{
    // The engine's disconnect fires OnDisconnected, whose handler shows the disconnected state;
    // no Disconnected sound for a reconnect.
    if (FWindow.EngineConnected()) {
        const std::shared_ptr<bool> alive = FAlive;
        FWindow.EngineDisconnect();
        if (!*alive)
            return;
    }
    FState.ReconnectMode = true;
    FWindow.ClearRemotePane();
    StartConnectAttempts();
}

void TConnectionControl::DisConnect()
{
    if (FWindow.EngineConnected()) {
        const std::shared_ptr<bool> alive = FAlive;
        // Fires OnDisconnected, which runs this once more, nested: that run finds the
        // connection closed and shows the disconnected state only.
        FWindow.EngineDisconnect();
        if (!*alive)
            return;
        FWindow.SetStopEnabled(false);
        FWindow.TimerStop();
        FWindow.PlayEventSound(FState.FTPStatus.PlayDisconnected, FState.FTPStatus.SoundDisconnected);
    }
    FWindow.SetDisconnectedState();
    FState.ActivePane = apLocal;
    FWindow.FocusLocalList();
    FWindow.SetStatusPanel0(QStringLiteral("Disconnected"));
    FWindow.SetTrayTip(QStringLiteral("Disconnected"));
}

void TConnectionControl::EndRun()
{
    FWindow.TimerStop();
    if (!FAttemptRunning)
        return;
    FAttemptCancelled = true;
    // May fire OnDisconnected (an attempt already logging in), which shows the disconnected
    // state; the attempt itself unwinds only after the event that called this returns.
    FWindow.EngineDisconnect();
}

void TConnectionControl::Disconnected()
{
    // A row that shows "Downloading" or "Uploading" for an entry still marked "Ready" shows
    // "Ready" again; rows of aborted entries stay as they are.
    if (IQueueView* rows = FWindow.QueueRows()) {
        const int count = std::clamp(FState.QueueCount, 0, MaxQueueItems);
        for (int i = 0; i < count; ++i)
            if (FState.QueueItems[i].Status == QLatin1String("Ready"))
                rows->ReplaceRow(i, QueueRowColumns(FState.QueueItems[i], TFolderTest::BySize));
    }
    DisConnect();
}

void TConnectionControl::Tick()
{
    if (FAttemptRunning) {
        // Connect or ReConnect was pressed while an attempt blocks in the engine and re-armed
        // the timer: the component carries one attempt at a time. The attempt in progress
        // decides what follows when it returns.
        FWindow.TimerStop();
        return;
    }
    if (FState.SelectedSite < 0 || FState.SelectedSite >= MaxSites) {
        FWindow.TimerStop();
        return;
    }
    // A copy: the site list may be edited while the attempt waits.
    const TFTPInfo site = FState.FTPSites[FState.SelectedSite];
    FWindow.TimerStop();
    const int interval = RetryIntervalMs(site.Delay);

    ++FState.ConnectTry;
    const QString text = ConnectTryText(FState.ConnectTry, site.Retries, site.Label);
    FWindow.AppendStatusLine(TryLineIndent + text);
    FWindow.SetTrayTip(text);
    FWindow.SetStopEnabled(true);

    const std::shared_ptr<bool> alive = FAlive;
    const uint64_t run = FRunSerial;
    bool connected = false;
    FAttemptRunning = true;
    FAttemptCancelled = false;
    try {
        FWindow.EngineConnect();
        connected = true;
    } catch (...) {
        // Every failure of an attempt (name, refusal, time-out, greeting, login) only counts as
        // a failed try; the log already holds the engine's status texts and the traffic.
    }
    if (!*alive)
        return;
    FAttemptRunning = false;
    if (FAttemptCancelled) {
        // The window closed meanwhile: no further try, no waiting line, no refresh.
        FAttemptCancelled = false;
        FWindow.TimerStop();
        return;
    }

    if (FRunSerial != run) {
        // Connect or ReConnect started a new run while this attempt blocked. Its outcome no
        // longer counts against that run's tries: a failure hands over to the new run's first
        // tick, a success ends the new run too.
        if (!connected) {
            FWindow.TimerStart(1);
            return;
        }
        FWindow.TimerStop();
    }

    if (FState.ConnectTry == site.Retries || connected) {
        if (FState.ConnectSoundPending)
            FWindow.PlayEventSound(FState.FTPStatus.PlayConnected, FState.FTPStatus.SoundConnected);
        FState.ConnectSoundPending = false;
    } else {
        FWindow.AppendStatusLine(ConnectWaitingText(site.Delay));
        // A delay of 0 arms no timer: the run ends here, after its message.
        if (interval > 0)
            FWindow.TimerStart(interval);
    }
    if (!connected)
        return;

    FWindow.SetTrayTip(QStringLiteral("Connected"));
    FWindow.SetConnectedState();
    FState.ActivePane = apRemote;
    try {
        FWindow.RefreshRemoteDir(FState.ReconnectMode ? FState.CurrentRemoteDir : FState.SiteHomeDir);
    } catch (const std::exception& e) {
        // Not protected on purpose: a refused home directory leaves the connection up with an
        // empty pane after the error report.
        if (*alive)
            FWindow.ShowErrorReport(QString::fromUtf8(e.what()));
        return;
    }
    if (!*alive)
        return;
    if (FWindow.RemoteListHasRows() && !FState.InTray)
        FWindow.FocusFirstRemoteRow();
}

// ---- the main window's side ----------------------------------------------------------------

namespace {

void PlainMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

void Enable(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

void Enable(QAction* a, bool on)
{
    if (a)
        a->setEnabled(on);
}

// The window as connection control sees it.
class TConnectionWindow final : public IConnectionWindow {
public:
    TConnectionWindow(TMainForm& form, IFtpEngine& engine) : F(form), E(engine) {}

    bool EngineConnected() override { return E.Connected(); }
    void EngineSetSite(const TFTPInfo& site) override { E.SetSite(site); }
    void EngineConnect() override { E.ConnectToServer(); }
    void EngineDisconnect() override { E.Disconnect(); }
    void TimerStop() override { F.Timer1->stop(); }
    void TimerStart(int intervalMs) override { F.Timer1->start(intervalMs); }
    bool TimerActive() override { return F.Timer1->isActive(); }
    void AppendStatusLine(const QString& text) override { F.AppendLogLine(text, clLogStatus); }
    void SetTrayTip(const QString& tip) override { F.SetTrayTip(tip); }
    void SetStatusPanel0(const QString& text) override { F.StatusBar1->SetPanelText(0, text); }
    void SetStopEnabled(bool enabled) override
    {
        Enable(F.ToolButton10, enabled);
        Enable(F.Stop1, enabled);
    }
    void SetConnectedState() override
    {
        Enable(F.ToolButton1, false);
        Enable(F.ToolButton2, false);
        Enable(F.ToolButton3, true);
        Enable(F.ToolButton4, true);
        Enable(F.ToolButton6, false);
        for (QToolButton* b : {F.ToolButton7, F.ToolButton8, F.ToolButton15, F.ToolButton16})
            Enable(b, true);
        SetStopEnabled(false);
        Enable(F.ToolButton11, true);
        Enable(F.RemoteDirList, true);
        Enable(F.RemoteDirCombo, true);
        Enable(F.RemoteDirUpButton, true);
        for (QAction* a : {F.Upload1, F.AddtoQueue2, F.TransferQueue1, F.ReConnect1, F.DisConnect1, F.Download2,
                           F.ransferqueue1, F.Addtoqueue3, F.Addtoqueue4})
            Enable(a, true);
    }
    void SetDisconnectedState() override
    {
        Enable(F.ToolButton1, true);
        Enable(F.ToolButton2, true);
        Enable(F.ToolButton3, false);
        Enable(F.ToolButton4, true);
        Enable(F.ToolButton6, false);
        for (QToolButton* b : {F.ToolButton7, F.ToolButton8, F.ToolButton15, F.ToolButton16})
            Enable(b, false);
        ClearRemotePane();
        Enable(F.RemoteDirList, false);
        Enable(F.RemoteDirCombo, false);
        Enable(F.RemoteDirUpButton, false);
        for (QAction* a : {F.Upload1, F.AddtoQueue2, F.TransferQueue1, F.ReConnect1, F.DisConnect1, F.Download2,
                           F.ransferqueue1, F.Addtoqueue3, F.Addtoqueue4, F.Upload2})
            Enable(a, false);
    }
    void ClearRemotePane() override
    {
        F.RemoteDirList->clear();
        F.RemoteDirCombo->clear();
        F.RemoteDirCombo->clearEditText();
    }
    void FocusLocalList() override { F.HomeDirList->setFocus(); }
    void RefreshRemoteDir(const QString& directory) override { F.RefreshRemoteDir(directory); }
    bool RemoteListHasRows() override { return F.RemoteDirList->topLevelItemCount() > 0; }
    void FocusFirstRemoteRow() override
    {
        QTreeWidgetItem* first = F.RemoteDirList->topLevelItem(0);
        F.RemoteDirList->setFocus();
        F.RemoteDirList->setCurrentItem(first);
        F.RemoteDirList->clearSelection();
        first->setSelected(true);
    }
    void PlayEventSound(uint8_t flag, const QString& path) override { ::PlayEventSound(flag, path); }
    IQueueView* QueueRows() override { return F.QueueRows(); }
    void ShowErrorReport(const QString& text) override { ::ShowErrorReport(text); }

private:
    TMainForm& F;
    IFtpEngine& E;
};

class TRemoteEngineView final : public IRemoteEngine {
public:
    explicit TRemoteEngineView(IFtpEngine& engine) : E(engine) {}
    bool Connected() override { return E.Connected(); }
    void ChangeDirectory(const std::string& path) override { E.ChangeDirectory(path); }
    void ChangeToParentDirectory() override { E.ChangeToParentDirectory(); }
    std::string QueryCurrentDirectory() override { return E.QueryCurrentDirectory(); }
    void ListDirectory(std::vector<std::string>& lines) override { E.ListDirectory(lines); }
    TNetFTPListItems* ParsedListing() override { return E.ParsedListing(); }
    void ClearParsedListing() override { E.ClearParsedListing(); }

private:
    IFtpEngine& E;
};

}  // namespace

namespace {

TFtpEngineFactory& EngineFactory()
{
    static TFtpEngineFactory factory;
    return factory;
}

}  // namespace

void SetFtpEngineFactory(TFtpEngineFactory factory)
{
    EngineFactory() = std::move(factory);
}

std::unique_ptr<IFtpEngine> CreateFtpEngine(TMainForm& form)
{
    if (EngineFactory())
        return EngineFactory()(form);
    return MakeNetFtpEngine(form);
}

class TMainFormConnection final : public QObject, public IConnectHost, public IEnterDirHost, public IGotoDirectoryHost {
public:
    explicit TMainFormConnection(TMainForm& form);
    ~TMainFormConnection() override;

    TMainForm& Form;
    std::unique_ptr<IFtpEngine> Engine;
    std::unique_ptr<TConnectionWindow> Window;
    std::unique_ptr<TConnectionControl> Control;
    std::unique_ptr<TRemoteEngineView> RemoteEngine;
    std::unique_ptr<TRemotePane> Pane;

    // ---- IConnectHost ----
    void StartConnectAttempts() override { Form.StartConnectAttempts(); }
    IQueueView* QueueRows() override { return Form.QueueRows(); }
    void SetQueueSummary(const QString& text) override { Form.StatusBar1->SetPanelText(7, text); }
    void SetMainWindowEnabled(bool enabled) override { Form.setEnabled(enabled); }
    void ShowMessage(const QString& text) override { PlainMessage(QApplication::activeWindow(), text); }
    void ShowErrorReport(const QString& text) override { ::ShowErrorReport(text); }

    // ---- IEnterDirHost ----
    QString QueryCurrentDirectory() override { return RemoteNameText(Engine->QueryCurrentDirectory()); }
    void MakeDirectory(const QString& path) override { Engine->MakeDirectory(Pane->ServerName(path)); }
    void RenameEntry(const QString& oldPath, const QString& newPath) override
    {
        Engine->RenameEntry(ServerPath(oldPath), ServerPath(newPath));
    }
    void ChangeDirectory(const QString& path) override { Engine->ChangeDirectory(Pane->ServerName(path)); }
    void RefreshRemoteDir() override { Form.RefreshRemoteDir(); }
    QString LocalFolder() override { return Form.LocalFolder(); }
    void RefreshLocalList() override { Form.SetLocalFolder(Form.LocalFolder()); }
    void EnableAndShowMainWindow() override
    {
        Form.setEnabled(true);
        Form.show();
        Form.raise();
        Form.activateWindow();
    }

    // ---- IGotoDirectoryHost ----
    void SetLocalFolder(const QString& folder) override { Form.SetLocalFolder(folder); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A path of the current directory and one name: the name keeps its listing bytes.
    std::string ServerPath(const QString& path) const
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return path.left(slash + 1).toStdString() + Pane->ServerName(path.mid(slash + 1));
    }
};

namespace {

QHash<const TMainForm*, TMainFormConnection*>& Sides()
{
    static QHash<const TMainForm*, TMainFormConnection*> sides;
    return sides;
}

}  // namespace

TMainFormConnection::TMainFormConnection(TMainForm& form) : QObject(&form), Form(form)
{
    TClientState& st = AppState();
    Engine = CreateFtpEngine(form);
    Window = std::make_unique<TConnectionWindow>(form, *Engine);
    Control = std::make_unique<TConnectionControl>(st, *Window);
    RemoteEngine = std::make_unique<TRemoteEngineView>(*Engine);
    TRemotePaneWidgets w;
    w.RemoteDirList = form.RemoteDirList;
    w.RemoteDirCombo = form.RemoteDirCombo;
    w.RemoteDirUpButton = form.RemoteDirUpButton;
    w.ToolButton6 = form.ToolButton6;
    w.ToolButton7 = form.ToolButton7;
    w.ToolButton8 = form.ToolButton8;
    w.ToolButton15 = form.ToolButton15;
    w.Download2 = form.Download2;
    w.Upload2 = form.Upload2;
    w.TmpListBox = form.TmpListBox;
    w.HostSortList = form.HostSortList;
    w.SetStatusPanel0 = [&form](const QString& text) { form.StatusBar1->SetPanelText(0, text); };
    w.ShowMessage = [](const QString& text) { PlainMessage(QApplication::activeWindow(), text); };
    w.EnterDir = EnterDirForm;
    w.SetMainWindowEnabled = [&form](bool on) { form.setEnabled(on); };
    Pane = std::make_unique<TRemotePane>(st, *RemoteEngine, w);

    // The engine's disconnection, which may come from inside any of its waits.
    QPointer<TMainForm> guard(&form);
    Engine->OnDisconnected = [this, guard] {
        if (guard)
            Control->Disconnected();
    };

    // The path shows as the combo's edit text; typing into it does nothing.
    form.RemoteDirCombo->setEditable(true);
    form.RemoteDirCombo->setInsertPolicy(QComboBox::NoInsert);

    // The pane's events that the window does not route itself.
    QTreeWidget* list = form.RemoteDirList;
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { Pane->RemoteDirListDblClick(); });
    connect(list, &QTreeWidget::itemClicked, this, [this] { Pane->RemoteDirListClick(); });
    connect(form.RemoteDirUpButton, &QPushButton::clicked, this, [this] { Pane->RemoteDirUpButtonClick(); });
    connect(form.RemoteDirCombo, &QComboBox::activated, this,
            [this](int index) { Pane->RemoteDirComboClick(Form.RemoteDirCombo->itemText(index)); });
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    Sides().insert(&form, this);
}

TMainFormConnection::~TMainFormConnection()
{
    Sides().remove(&Form);
    // The dialogs outlive the window when nobody frees them first: they must not call back.
    if (ConnectForm)
        ConnectForm->SetHost(nullptr);
    if (EnterDirForm)
        EnterDirForm->SetHost(nullptr);
    if (GotoDirectoryForm)
        GotoDirectoryForm->SetHost(nullptr);
    // Controllers first: they may hold the engine's callbacks.
    Engine->OnDisconnected = nullptr;
    Pane.reset();
    Control.reset();
}

bool TMainFormConnection::eventFilter(QObject* watched, QEvent* event)
{
    QTreeWidget* list = Form.RemoteDirList;
    if (watched == list->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A drag of rows may start only from a live connection, with the left button, on a
        // list that has a current row; it begins past the drag threshold, so a click stays one.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        list->setDragEnabled(Engine->Connected() && mouse->button() == Qt::LeftButton &&
                             list->currentIndex().isValid());
        return false;
    }
    if (watched == list && event->type() == QEvent::KeyRelease) {
        Pane->RemoteDirListKeyUp(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
    if (watched == list->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            QObject* source = drag->source();
            TDragSource kind = TDragSource::Other;
            if (source == Form.HomeDirList || (source && source->parent() == Form.HomeDirList))
                kind = TDragSource::LocalList;
            else if (qobject_cast<QTreeWidget*>(source) || (source && qobject_cast<QTreeWidget*>(source->parent())))
                kind = TDragSource::ListView;
            if (RemoteListAcceptsDrag(kind))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QObject* source = drop->source();
            if (source == Form.HomeDirList || (source && source->parent() == Form.HomeDirList)) {
                drop->acceptProposedAction();
                Form.Upload1Click();
            }
            return true;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

TMainFormConnection& ConnectionSide(TMainForm& form)
{
    if (TMainFormConnection* side = Sides().value(&form))
        return *side;
    return *new TMainFormConnection(form);
}

TConnectionControl& ConnectionControlOf(TMainForm& form)
{
    return *ConnectionSide(form).Control;
}

TConnectionControl* ExistingConnectionControl(const TMainForm& form)
{
    TMainFormConnection* side = Sides().value(&form);
    return side ? side->Control.get() : nullptr;
}

TRemotePane& RemotePaneOf(TMainForm& form)
{
    return *ConnectionSide(form).Pane;
}

IFtpEngine& FtpEngineOf(TMainForm& form)
{
    return *ConnectionSide(form).Engine;
}

void CreateConnectDialogs(TMainForm& form)
{
    TClientState& st = AppState();
    TMainFormConnection& side = ConnectionSide(form);
    EnterDirForm = new TEnterDirForm(st, &side);
    ConnectForm = new TConnectForm(st, &side);
    AllExistsForm = new TAllExistsForm(st);
    RenameBox = new TRenameBox;
    GotoDirectoryForm = new TGotoDirectoryForm(&side);
    // The pane was made before the prompt existed.
    side.Pane->SetEnterDir(EnterDirForm);
    form.SetSiteListDialog(ConnectForm);
    form.SetSiteListView(ConnectForm->SiteRows());
}

void DestroyConnectDialogs()
{
    delete GotoDirectoryForm;
    GotoDirectoryForm = nullptr;
    delete RenameBox;
    RenameBox = nullptr;
    delete AllExistsForm;
    AllExistsForm = nullptr;
    delete ConnectForm;
    ConnectForm = nullptr;
    delete EnterDirForm;
    EnterDirForm = nullptr;
}

// ---- the window's handlers ------------------------------------------------------------------

void TMainForm::StartConnectAttempts()
{
    ConnectionControlOf(*this).StartConnectAttempts();
}

void TMainForm::ToolButton2Click()
{
    ConnectionControlOf(*this).Connect();
}

void TMainForm::ToolButton4Click()
{
    ConnectionControlOf(*this).ReConnect();
}

void TMainForm::ToolButton3Click()
{
    ConnectionControlOf(*this).DisConnect();
}

void TMainForm::Timer1Timer()
{
    ConnectionControlOf(*this).Tick();
}

void TMainForm::NetFTP1Disconnected()
{
    ConnectionControlOf(*this).Disconnected();
}
