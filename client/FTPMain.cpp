#include "FTPMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>

#include <cfenv>
#include <cmath>
#include <exception>

#include "Images.h"
#include "MainWindowViews.h"
#include "dialogs/Connect.h"
#include "dialogs/ErrorReport.h"
#include "ftp/FtpSide.h"
#include "platform/RegistryPath.h"
#include "platform/Tray.h"
#include "work/ConnectionControl.h"
#include "work/DataFileControl.h"
#include "work/LocalPane.h"
#include "work/StatusLog.h"
#include "work/TransferRunner.h"

TMainForm* MainForm = nullptr;

int RoundHalfEven(double value)
{
    // nearbyint honours the rounding mode, which is to-nearest-even unless someone changed it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(saved);
    return static_cast<int>(r);
}

// ---- creation ------------------------------------------------------------------------------

TMainForm::TMainForm(TMainFormOptions options) : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quend FTP client 1.0"));
    resize(DesignWidth, DesignHeight);

    Tray = new TTrayIcon(this);
    Tray->setObjectName(QStringLiteral("TrayIconData"));
    connect(Tray, &TTrayIcon::LeftButtonDown, this, [this] { TrayIconMessage(true); });
    connect(Tray, &TTrayIcon::RightButtonDown, this, [this] { TrayIconMessage(false); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded(&TMainForm::Timer1Timer); });

    BuildComponents(*this);

    // The panes' and the remote list's own events.
    HomeDirPanel->OnResize = [this] { HomeDirPanelResize(); };
    RemoteDirPanel->OnResize = [this] { RemoteDirPanelResize(); };
    connect(RemoteDirList, &QTreeWidget::itemDoubleClicked, this,
            [this] { RemoteCommand([this] { RemoteDirListDblClick(); }); });
    // RemoteDirListClick comes from the viewport's filter: a click below the rows counts too.
    connect(RemoteDirUpButton, &QPushButton::clicked, this,
            [this] { RemoteCommand([this] { RemoteDirUpButtonClick(); }); });
    connect(RemoteDirCombo, &QComboBox::activated, this, [this](int index) {
        const QString chosen = RemoteDirCombo->itemText(index);
        RemoteCommand([this, chosen] { RemoteDirComboClick(chosen); });
    });
    RemoteDirList->installEventFilter(this);
    RemoteDirList->viewport()->installEventFilter(this);
    // Rows and items dropped onto the queue view are added to the queue.
    QueueListView->setAcceptDrops(true);
    QueueListView->viewport()->setAcceptDrops(true);
    QueueListView->viewport()->installEventFilter(this);
    connect(HomeDirUpButton, &QPushButton::clicked, this, [this] { Guarded(&TMainForm::HomeDirUpButtonClick); });
    connect(HomeDirList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const QString path = FParts->Views->LocalPathAt(index);
        RunGuarded(*FParts->Prompts, [this, path] { HomeDirListDblClick(path); });
    });
    HomeDirList->installEventFilter(this);
    HomeDirList->viewport()->installEventFilter(this);
    FLocalClicks.List = HomeDirList;
    FLocalClicks.Renames = true;
    FRemoteClicks.List = RemoteDirList;
    for (TListClicks* clicks : {&FLocalClicks, &FRemoteClicks}) {
        clicks->RenameTimer = new QTimer(this);
        clicks->RenameTimer->setSingleShot(true);
        connect(clicks->RenameTimer, &QTimer::timeout, this, [this, clicks] { StartPendingRename(*clicks); });
    }

    FParts = std::make_unique<TMainWindowParts>(*this, *this, *this, std::move(options));
    if (FParts->Side != nullptr)
        NetFTP1 = &FParts->Side->Component();

    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
    // Events still delivered while the children go must not reach the parts.
    RemoteDirList->removeEventFilter(this);
    RemoteDirList->viewport()->removeEventFilter(this);
    QueueListView->viewport()->removeEventFilter(this);
    HomeDirList->removeEventFilter(this);
    HomeDirList->viewport()->removeEventFilter(this);
    // A connect blocked in the engine unwinds through the FTP side, which keeps its component.
    if (FParts->Connection->AttemptRunning())
        FParts->Connection->EndRun();
    FParts.reset();
    NetFTP1 = nullptr;
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::HomeDirPanelResize()
{
    LayOutPane(HomeDirPanel, HomeDirCombo, HomeDirUpButton, HomeDirList, false);
}

void TMainForm::RemoteDirPanelResize()
{
    LayOutPane(RemoteDirPanel, RemoteDirCombo, RemoteDirUpButton, RemoteDirList, false);
}

void TMainForm::Guarded(void (TMainForm::*handler)())
{
    if (!FParts)
        return;
    RunGuarded(*FParts->Prompts, [this, handler] { (this->*handler)(); });
}

void TMainForm::RemoteCommand(const std::function<void()>& command)
{
    if (!FParts)
        return;
    FParts->Views->EndFailureNotice();
    RunGuarded(*FParts->Prompts, command);
}

void TMainForm::FormCreate()
{
    TClientState& st = AppState();
    // 1. The data folder the setup program recorded, else the per-user one.
    st.DataFolder = RegistryPath::DataFolderFor(RegistryPath::ReadDataPath());
    // 2. The application's icon is the window's (and the tray's).
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(Images::ApplicationIcon());
    setWindowIcon(QApplication::windowIcon());
    Tray->SetIcon(windowIcon());
    // 3.
    st.InTray = false;
    st.ChunkedUploadState = cuNone;
    // 4. The progress bar lies over panel 4 (at the design widths it begins at 490; wider panels
    // before it for a larger font move it along).
    auto placeProgressBar = [this] {
        ProgressBar1->setGeometry(StatusBar1->PanelLeft(4) + 1, 2, StatusBar1->PanelWidth(4) - 1, StatusBar1->height() - 4);
        ProgressBar1->raise();
    };
    placeProgressBar();
    StatusBar1->OnLayout = placeProgressBar;
    // 5. The controls' states at creation, with the remote pane disconnected.
    FParts->Views->ShowCreationState();
    // 6. (The live queue starts empty.)
    StatusBar1->SetPanelText(0, QStringLiteral("Disconnected"));
    FParts->Views->ClearLog();
    FParts->StatusLog->Clear();
    st.TransferActive = false;
    // 7. Against the design sizes: the splitters lay the panes out for real only when shown,
    // and from then on the resize handlers keep the heights.
    HomeDirPanel->resize(503, DesignPaneHeight);
    RemoteDirPanel->resize(DesignWidth - 503 - PaneSplitter->handleWidth(), DesignPaneHeight);
    LayOutPane(HomeDirPanel, HomeDirCombo, HomeDirUpButton, HomeDirList, true);
    LayOutPane(RemoteDirPanel, RemoteDirCombo, RemoteDirUpButton, RemoteDirList, true);
    // Until the settings name a folder (never, at the first start) the pane shows the home
    // folder, with the combo box showing it too; the folder view alone would show the root.
    FParts->LocalPane->SetLocalFolder(QString());
    st.IconExtCount = 1;
    st.FirstActivation = true;
}

QString TMainForm::LocalFolder()
{
    return FParts->LocalPane->LocalFolder();
}

void TMainForm::SetLocalFolder(const QString& folder)
{
    FParts->LocalPane->SetLocalFolder(folder);
}

// ---- first activation ----------------------------------------------------------------------

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && AppState().FirstActivation) {
        // Right after a failed load the activation is the error box's own closing: not a new one.
        if (FRetryHold.isValid() && !FRetryHold.hasExpired(500))
            return QMainWindow::event(event);
        FRetryHold.invalidate();
        PostFirstActivation();
    }
    return QMainWindow::event(event);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FClosed = false;
    // Some desktops (and offscreen runs) never activate a window: the showing counts too.
    if (AppState().FirstActivation)
        PostFirstActivation();
}

void TMainForm::PostFirstActivation()
{
    // One at a time: the showing and the activation come together, and a failing load must not
    // report its error twice.
    if (FActivationPending)
        return;
    FActivationPending = true;
    QTimer::singleShot(0, this, [this] { RunFirstActivation(); });
}

void TMainForm::RunFirstActivation()
{
    FActivationPending = false;
    // The keyring's wait runs the event loop: inside the load itself, or inside the close's save,
    // the load must not start (again).
    if (FActivating || FClosing || FClosed || !AppState().FirstActivation)
        return;
    FActivating = true;
    try {
        FormActivate();
    } catch (const std::exception& e) {
        // The box's own closing re-activates this window: that must not count as the next
        // activation, or a file that cannot be read would trap the user in error boxes.
        FParts->Prompts->ShowErrorReport(QString::fromUtf8(e.what()));
        FRetryHold.start();
    }
    FActivating = false;
    if (FCloseAfterActivation) {
        FCloseAfterActivation = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TMainForm::FormActivate()
{
    TClientState& st = AppState();
    if (!st.FirstActivation)
        return;
    st.ActivePane = apLocal;
    LoadDataFiles();
    SetTrayTip(QStringLiteral("Disconnected"));
    SelectFirstLocalItem();
    ShowSiteListDialog();
    st.FirstActivation = false;
}

void TMainForm::SelectFirstLocalItem()
{
    FParts->LocalPane->SelectFirstLocalItem();
}

void TMainForm::ShowSiteListDialog()
{
    setEnabled(false);
    FParts->Connect->show();
    FParts->Connect->raise();
    FParts->Connect->activateWindow();
}

void TMainForm::LoadDataFiles()
{
    FParts->DataFiles->LoadDataFiles();
}

bool TMainForm::SaveDataFiles()
{
    return FParts->DataFiles->SaveDataFiles();
}

// ---- tray ----------------------------------------------------------------------------------

void TMainForm::SetTrayTip(const QString& tip)
{
    FParts->Views->SetTrayTip(tip);
}

void TMainForm::HideToTray()
{
    // Without a tray the icon would be invisible and the hidden window lost: stay reachable.
    if (!TTrayIcon::Available()) {
        showMinimized();
        return;
    }
    Tray->SetIcon(windowIcon());
    Tray->SetTip(AppState().TrayIconData.Tip);
    AppState().InTray = true;
    // Kept before the window goes: a window manager drops a hidden window's state (maximized),
    // and the window would come back at its normal size.
    FStateBeforeTray = windowState() & ~Qt::WindowMinimized;
    hide();
    Tray->Add();
}

void TMainForm::TrayIconMessage(bool leftButton)
{
    if (leftButton) {
        AppState().InTray = false;
        Tray->Remove();
        // Back as it went.
        if (FStateBeforeTray.testFlag(Qt::WindowFullScreen))
            showFullScreen();
        else if (FStateBeforeTray.testFlag(Qt::WindowMaximized))
            showMaximized();
        else
            showNormal();  // also ends a minimize that took the window to the tray
        raise();
        activateWindow();
    } else {
        SetTrayTip(AppState().TrayIconData.Tip + QStringLiteral(" da"));
    }
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    WndProc(event);
}

// The window's minimize is taken over after the fact: Qt reports it as a state change.
void TMainForm::WndProc(QEvent* event)
{
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool minimizedNow = windowState().testFlag(Qt::WindowMinimized) &&
                              !change->oldState().testFlag(Qt::WindowMinimized);
    // Once hidden, the window manager's late word on the minimize (its state of the window
    // arrives after the hide) is no second minimize.
    if (!minimizedNow || AppState().InTray || !isVisible() || AppState().FTPStatus.MinimizeToTray == 0 ||
        !TTrayIcon::Available())
        return;
    // Minimize hides to the tray instead; coming back from the tray restores the old state
    // (a window manager may have dropped its maximized flag with the minimize). The minimized
    // flag is left to the restore: told to be normal now, the window would ask the window
    // manager to map it again, and that map can come after the hide.
    // Hidden from the event loop, not from inside the state change: showMinimized() shows the
    // window again right after it has delivered this event.
    const Qt::WindowStates before = change->oldState() | (windowState() & ~Qt::WindowMinimized);
    QMetaObject::invokeMethod(
        this,
        [this, before] {
            if (AppState().InTray || !isVisible() || !windowState().testFlag(Qt::WindowMinimized))
                return;
            HideToTray();
            FStateBeforeTray = before;
        },
        Qt::QueuedConnection);
}

// ---- close ---------------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The keyring's wait inside the save runs the event loop: a close that arrives then is the
    // same close, not a second one.
    if (FClosing) {
        event->ignore();
        return;
    }
    // Half loaded, the files would be saved over with half of their state: the close waits for
    // the load to end.
    if (FActivating) {
        FCloseAfterActivation = true;
        event->ignore();
        return;
    }
    FClosing = true;
    bool canClose = false;
    FormCloseQuery(canClose);
    FClosing = false;
    if (!canClose) {
        event->ignore();
        return;
    }
    FClosed = true;
    event->accept();
    // A connect blocked in the engine would keep the program running, hidden, until it timed
    // out: cancel it. It unwinds after this event, and its tick finds the run ended.
    FParts->Connection->EndRun();
    if (AppState().QueueRunActive) {
        // The run is still on the stack below this event: it ends at its next step and starts no
        // further transfer. A connection that does not let go of it is cut after a while.
        FParts->Runner->WindowClosing();
        QTimer::singleShot(CloseCutMs, this, [this] {
            if (AppState().QueueRunActive)
                FParts->Engine->Disconnect();
        });
    }
}

void TMainForm::FormCloseQuery(bool& canClose)
{
    canClose = false;
    IPrompts& prompts = *FParts->Prompts;
    if (AppState().TransferActive) {
        if (!prompts.Confirm(QStringLiteral("File transfer in process! Close Quend FTP client?")))
            return;
        FParts->Progress->Stop();
    }
    canClose = SaveDataFiles();
}

void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    Tray->Remove();
}

// ---- the remote list's mouse, keys, drags and drops ---------------------------------------

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (!FParts)
        return QMainWindow::eventFilter(watched, event);
    // Qt reports Shift+Tab as a key of its own; for the panes it is the Tab key as well.
    auto paneKey = [](QEvent* e) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        return key == Qt::Key_Backtab ? int(Qt::Key_Tab) : key;
    };
    if (watched == HomeDirList && event->type() == QEvent::KeyRelease) {
        HomeDirListKeyUp(paneKey(event));
        return false;
    }
    if (watched == HomeDirList && event->type() == QEvent::KeyPress)
        return LocalListRenameKey(static_cast<QKeyEvent*>(event));
    if (watched == HomeDirList->viewport()) {
        ListClickEvent(FLocalClicks, event);
        return LocalListEvent(event) || QMainWindow::eventFilter(watched, event);
    }
    if (watched == RemoteDirList && event->type() == QEvent::KeyRelease) {
        RemoteDirListKeyUp(paneKey(event));
        return false;
    }
    if (watched == QueueListView->viewport()) {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        return RowsDropEvent(event, &TMainForm::QueueListViewDragOver, &TMainForm::QueueListViewDragDrop);
    }
    if (watched != RemoteDirList->viewport())
        return QMainWindow::eventFilter(watched, event);
    ListClickEvent(FRemoteClicks, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        RemoteDirListMouseDown(static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
        return false;
    case QEvent::MouseButtonRelease:
        // On a row or below the rows (an empty folder has nothing else): the list was clicked.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            Guarded(&TMainForm::RemoteDirListClick);
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return RowsDropEvent(event, &TMainForm::RemoteDirListDragOver, &TMainForm::RemoteDirListDragDrop);
    default:
        return QMainWindow::eventFilter(watched, event);
    }
}

// ---- the click rules of the pane lists ------------------------------------------------------

void TMainForm::ListClickEvent(TListClicks& clicks, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return;
    QAbstractItemView* list = clicks.List;
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex hit = list->indexAt(mouse->position().toPoint());
    const QModelIndex row = hit.isValid() ? hit.siblingAtColumn(0) : QModelIndex();
    if (type == QEvent::MouseButtonDblClick) {
        // The second half of a double click opens, never renames.
        clicks.RenameTimer->stop();
        clicks.LastClick.invalidate();
        return;
    }
    if (type == QEvent::MouseButtonPress) {
        clicks.RenameTimer->stop();
        const Qt::KeyboardModifiers mods = mouse->modifiers();
        clicks.Press = {};
        clicks.Press.OnRow = row.isValid();
        clicks.Press.Plain = !(mods & (Qt::ControlModifier | Qt::ShiftModifier));
        clicks.Press.SelectedBefore = selection ? int(selection->selectedRows().size()) : 0;
        clicks.Press.RowSelectedBefore = selection && row.isValid() && selection->isRowSelected(row.row(), row.parent());
        clicks.Press.MsSincePreviousClick =
            clicks.LastClick.isValid() && row.isValid() && clicks.LastClickRow == row ? clicks.LastClick.elapsed() : -1;
        clicks.PressedRow = row;
        return;
    }
    const bool sameRow = row.isValid() && clicks.PressedRow == row;
    if (selection && ListClicks::SelectsRowAlone(clicks.Press, sameRow))
        selection->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (clicks.Renames && ListClicks::StartsRename(clicks.Press, sameRow, QApplication::doubleClickInterval())) {
        clicks.RenameRow = row;
        clicks.RenameTimer->start(QApplication::doubleClickInterval());
    }
    if (sameRow) {
        clicks.LastClickRow = row;
        clicks.LastClick.start();
    } else {
        clicks.LastClick.invalidate();
    }
    clicks.PressedRow = QPersistentModelIndex();
}

void TMainForm::StartPendingRename(TListClicks& clicks)
{
    const QModelIndex row = clicks.RenameRow;
    clicks.RenameRow = QPersistentModelIndex();
    QItemSelectionModel* selection = clicks.List->selectionModel();
    // The selection may have changed meanwhile (keys, a refresh): only the one selected row.
    if (!row.isValid() || !selection || selection->selectedRows().size() != 1 ||
        !selection->isRowSelected(row.row(), row.parent()) || !clicks.List->isEnabled())
        return;
    clicks.List->setCurrentIndex(row);
    clicks.List->edit(row);
}

bool TMainForm::LocalListRenameKey(QKeyEvent* key)
{
    if (key->key() != Qt::Key_F2)
        return false;
    QItemSelectionModel* selection = HomeDirList->selectionModel();
    const QModelIndex current = HomeDirList->currentIndex().siblingAtColumn(0);
    const int selected = selection ? int(selection->selectedRows().size()) : 0;
    const bool currentSelected = selection && current.isValid() && selection->isRowSelected(current.row(), current.parent());
    if (ListClicks::KeyStartsRename(key->key(), key->modifiers(), selected, currentSelected))
        HomeDirList->edit(current);
    // Taken either way: the list itself would edit the current row of a multi-selection.
    return true;
}

// ---- drags and drops of rows onto the remote list and the queue view ---------------------

bool TMainForm::RowsDropEvent(QEvent* event, bool (TMainForm::*over)(TDragSource),
                              void (TMainForm::*dropped)(TDragSource))
{
    auto* drag = static_cast<QDropEvent*>(event);
    const TDragSource source = FParts->Views->DragSourceOf(drag->source());
    const bool taken = (this->*over)(source);
    if (taken)
        drag->acceptProposedAction();
    else if (event->type() != QEvent::Drop)
        drag->ignore();
    if (event->type() == QEvent::Drop)
        RunGuarded(*FParts->Prompts, [this, dropped, source] { (this->*dropped)(source); });
    return true;
}

// ---- the local list's mouse, drags and drops ---------------------------------------------

bool TMainForm::LocalListEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        HomeDirListMouseDown(static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
        return false;
    case QEvent::MouseButtonRelease:
        // Any click in the list, on an item or below the last one.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            HomeDirListClick();
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Every drop is taken here, never by the folder model. A copy, never a move: a list
        // view whose drag ends in a move takes the dragged rows out of itself.
        auto* drag = static_cast<QDropEvent*>(event);
        const TDragSource source = FParts->Views->DragSourceOf(drag->source());
        if (!HomeDirListDragOver(source)) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        if (event->type() == QEvent::Drop)
            RunGuarded(*FParts->Prompts, [this, source] { HomeDirListDragDrop(source); });
        return true;
    }
    default:
        return false;
    }
}

// ---- the program's windows -----------------------------------------------------------------

void CreateForms(TMainFormOptions options)
{
    // The application title names the program's boxes. It is not Qt's display name, which the
    // platform would append to every window title.
    SetApplicationTitle(QStringLiteral("Quend FTP client"));
    // The main window first; it makes EnterDirForm, ConnectForm, AllExistsForm, RenameBox,
    // GotoDirectoryForm, AboutForm and SettingsForm in this order. Its first activation is
    // queued to the message loop, so it runs after all of them exist.
    MainForm = new TMainForm(std::move(options));
}

void DestroyForms()
{
    delete MainForm;
    MainForm = nullptr;
}
