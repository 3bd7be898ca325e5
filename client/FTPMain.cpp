#include "FTPMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cfenv>
#include <stdexcept>
#include <vector>
#include <cmath>

#include "About.h"
#include "Connection.h"
#include "DataFiles.h"
#include "ErrorReport.h"
#include "Images.h"
#include "Settings.h"
#include "StatusLog.h"
#include "platform/CredentialStore.h"
#include "platform/RegistryPath.h"
#include "platform/Tray.h"

TMainForm* MainForm = nullptr;

namespace {

// Components whose window went while they were still connecting; see ~TMainForm.
std::vector<std::unique_ptr<TNetFTP>>& RetiredEngines()
{
    static std::vector<std::unique_ptr<TNetFTP>> engines;
    return engines;
}

}  // namespace

int RoundHalfEven(double value)
{
    // nearbyint honours the rounding mode, which is to-nearest-even unless someone changed it.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(saved);
    return static_cast<int>(r);
}

// ---- small components ----------------------------------------------------------------------

void TPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize();
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setFixedHeight(22);
    for (int i = 0; i < PanelCount; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setGeometry(PanelLeft(i), 0, PanelWidths[i], 22);
        panel->setAlignment((i == 5 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        panel->setIndent(3);
        FPanels[i] = panel;
    }
}

int TStatusBar::PanelLeft(int index)
{
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += PanelWidths[i];
    return left;
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    if (index >= 0 && index < PanelCount)
        FPanels[index]->setText(text);
}

QString TStatusBar::PanelText(int index) const
{
    return (index >= 0 && index < PanelCount) ? FPanels[index]->text() : QString();
}

void TQueueListViewRows::ClearRows()
{
    FView->clear();
}

void TQueueListViewRows::InsertRow(int index, const QStringList& columns)
{
    auto* item = new QTreeWidgetItem(columns);
    FView->insertTopLevelItem(std::clamp(index, 0, FView->topLevelItemCount()), item);
}

void TQueueListViewRows::DeleteRow(int index)
{
    if (index >= 0 && index < FView->topLevelItemCount())
        delete FView->takeTopLevelItem(index);
}

void TQueueListViewRows::ReplaceRow(int index, const QStringList& columns)
{
    if (index < 0 || index >= FView->topLevelItemCount())
        return;
    const bool selected = FView->topLevelItem(index)->isSelected();
    DeleteRow(index);
    InsertRow(index, columns);
    FView->topLevelItem(index)->setSelected(selected);
}

// ---- creation ------------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent),
      FCredentials(std::make_unique<TKeychainCredentialStore>()),
      FDataFiles(std::make_unique<TDataFiles>(AppState(), *FCredentials))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quend FTP client 1.0"));
    resize(DesignWidth, DesignHeight);

    CreateEngine();

    FTrayIcon = new TTrayIcon(this);
    FTrayIcon->setObjectName(QStringLiteral("TrayIconData"));
    connect(FTrayIcon, &TTrayIcon::LeftButtonDown, this, [this] { TrayIconMessage(true); });
    connect(FTrayIcon, &TTrayIcon::RightButtonDown, this, [this] { TrayIconMessage(false); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    BuildToolBar();
    BuildPanes();
    BuildMenus();
    BuildPopupMenus();
    FQueueRows = TQueueListViewRows(QueueListView);

    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
    const TConnectionControl* control = ExistingConnectionControl(*this);
    const bool attemptRunning = control && control->AttemptRunning();
    // The component's events point into this window: cut them before anything is torn down,
    // so closing its socket cannot call back into a half-destroyed window.
    NetAntiFreeze1.reset();
    if (NetFTP1) {
        NetFTP1->OnStatus = nullptr;
        NetFTP1->OnDisconnected = nullptr;
        NetFTP1->OnWorkBegin = nullptr;
        NetFTP1->OnWork = nullptr;
        NetFTP1->OnWorkEnd = nullptr;
        NetFTP1->Intercept.reset();
        if (attemptRunning) {
            // Freed from inside the idle hook of its own connect: cancel that, and keep the
            // component until the program ends, since the connect still unwinds through it.
            NetFTP1->Disconnect();
            RetiredEngines().push_back(std::move(NetFTP1));
        }
        NetFTP1.reset();
    }
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::CreateEngine()
{
    NetFTP1 = std::make_unique<TNetFTP>();
    NetFTP1->RecvBufferSize = 4096;
    NetFTP1->SendBufferSize = 2048;
    NetFTP1->ProxySettings().ProxyType = fpcmNone;

    NetLogEvent1 = std::make_shared<TNetLogEvent>();
    NetLogEvent1->OnSent = [this](const std::string& block) { NetLogEvent1Sent(block); };
    NetLogEvent1->OnReceived = [this](const std::string& block) { NetLogEvent1Received(block); };
    NetFTP1->Intercept = NetLogEvent1;

    NetFTP1->OnStatus = [this](TNetComponent*, TNetStatus status, const std::string& text) {
        NetFTP1Status(status, StatusLog::DisplayText(text));
    };
    NetFTP1->OnDisconnected = [this](TNetComponent*) { NetFTP1Disconnected(); };
    NetFTP1->OnWorkBegin = [this](TNetComponent*, TWorkMode mode, std::int64_t max) { NetFTP1WorkBegin(mode, max); };
    NetFTP1->OnWork = [this](TNetComponent*, TWorkMode mode, std::int64_t count) { NetFTP1Work(mode, count); };
    NetFTP1->OnWorkEnd = [this](TNetComponent*, TWorkMode mode) { NetFTP1WorkEnd(mode); };

    NetAntiFreeze1 = std::make_unique<TAntiFreeze>(20);
}

QToolButton* TMainForm::AddToolButton(const QString& name, const QString& hint, void (TMainForm::*handler)())
{
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(QIcon(Images::ToolBarImage(name)));
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(39, 38);
    button->setAutoRaise(true);
    connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    ToolBar1->addWidget(button);
    return button;
}

void TMainForm::BuildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setFixedHeight(45);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    ToolBar1->addSeparator();
    ToolButton1 = AddToolButton(QStringLiteral("ToolButton1"), QStringLiteral("Site list"), &TMainForm::ToolButton1Click);
    ToolButton2 = AddToolButton(QStringLiteral("ToolButton2"), QStringLiteral("Connect"), &TMainForm::ToolButton2Click);
    ToolButton3 = AddToolButton(QStringLiteral("ToolButton3"), QStringLiteral("DisConnect"), &TMainForm::ToolButton3Click);
    ToolButton4 = AddToolButton(QStringLiteral("ToolButton4"), QStringLiteral("ReConnect"), &TMainForm::ToolButton4Click);
    ToolBar1->addSeparator();
    ToolButton6 = AddToolButton(QStringLiteral("ToolButton6"), QStringLiteral("Upload"), &TMainForm::ToolButton6Click);
    ToolButton7 = AddToolButton(QStringLiteral("ToolButton7"), QStringLiteral("Download"), &TMainForm::ToolButton7Click);
    ToolBar1->addSeparator();
    ToolButton15 = AddToolButton(QStringLiteral("ToolButton15"), QStringLiteral("Add to queue"), &TMainForm::ToolButton15Click);
    ToolButton16 = AddToolButton(QStringLiteral("ToolButton16"), QStringLiteral("Remove from queue"), &TMainForm::ToolButton16Click);
    ToolButton8 = AddToolButton(QStringLiteral("ToolButton8"), QStringLiteral("Transfer queue"), &TMainForm::ToolButton8Click);
    ToolBar1->addSeparator();
    ToolButton10 = AddToolButton(QStringLiteral("ToolButton10"), QStringLiteral("Stop transfer"), &TMainForm::ToolButton10Click);
    ToolButton11 = AddToolButton(QStringLiteral("ToolButton11"), QStringLiteral("Refresh"), &TMainForm::ToolButton11Click);
    ToolBar1->addSeparator();
    ToolButton13 = AddToolButton(QStringLiteral("ToolButton13"), QStringLiteral("Rename"), &TMainForm::ToolButton13Click);
    ToolButton18 = AddToolButton(QStringLiteral("ToolButton18"), QStringLiteral("Delete"), &TMainForm::ToolButton18Click);
    ToolBar1->addSeparator();
    ToolButton20 = AddToolButton(QStringLiteral("ToolButton20"), QStringLiteral("Move to system tray "), &TMainForm::ToolButton20Click);

    for (QToolButton* off : {ToolButton3, ToolButton6, ToolButton7, ToolButton15, ToolButton16, ToolButton8})
        off->setEnabled(false);
}

namespace {

QListWidget* hiddenList(QWidget* parent, const QString& name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->hide();
    return list;
}

QTreeWidget* reportView(QWidget* parent, const QString& name, const QStringList& columns, const QList<int>& widths)
{
    auto* view = new QTreeWidget(parent);
    view->setObjectName(name);
    view->setColumnCount(int(columns.size()));
    view->setHeaderLabels(columns);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->header()->setStretchLastSection(false);
    for (int i = 0; i < widths.size(); ++i)
        view->setColumnWidth(i, widths[i]);
    return view;
}

}  // namespace

void TMainForm::BuildPanes()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralWidget"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    MainSplitter = new QSplitter(Qt::Vertical, central);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    MainSplitter->setChildrenCollapsible(false);
    layout->addWidget(MainSplitter);

    // The log.
    StatusPanel = new TPanel(MainSplitter);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    auto* logLayout = new QVBoxLayout(StatusPanel);
    logLayout->setContentsMargins(0, 0, 0, 0);
    StatusList = new QTextEdit(StatusPanel);
    StatusList->setObjectName(QStringLiteral("StatusList"));
    StatusList->setReadOnly(true);
    StatusList->setLineWrapMode(QTextEdit::NoWrap);
    StatusList->setUndoRedoEnabled(false);
    logLayout->addWidget(StatusList);
    StatusPanel->resize(DesignWidth, 100);

    PaneSplitter = new QSplitter(Qt::Horizontal, MainSplitter);
    PaneSplitter->setObjectName(QStringLiteral("PaneSplitter"));
    PaneSplitter->setChildrenCollapsible(false);
    const int paneHeight = DesignPaneHeight;

    // The local pane: a real folder view.
    HomeDirPanel = new TPanel(PaneSplitter);
    HomeDirPanel->setObjectName(QStringLiteral("HomeDirPanel"));
    HomeDirPanel->resize(503, paneHeight);
    HomeDirCombo = new QComboBox(HomeDirPanel);
    HomeDirCombo->setObjectName(QStringLiteral("HomeDirCombo"));
    HomeDirUpButton = new QPushButton(QStringLiteral("DirUp"), HomeDirPanel);
    HomeDirUpButton->setObjectName(QStringLiteral("HomeDirUpButton"));
    HomeDirModel = new QFileSystemModel(this);
    HomeDirModel->setObjectName(QStringLiteral("HomeDirModel"));
    HomeDirModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    HomeDirList = new QTreeView(HomeDirPanel);
    HomeDirList->setObjectName(QStringLiteral("HomeDirList"));
    HomeDirList->setModel(HomeDirModel);
    HomeDirList->setRootIsDecorated(false);
    HomeDirList->setItemsExpandable(false);
    HomeDirList->setUniformRowHeights(true);
    HomeDirList->setSortingEnabled(true);
    HomeDirList->sortByColumn(0, Qt::AscendingOrder);
    HomeDirList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HomeDirList->setSelectionBehavior(QAbstractItemView::SelectRows);
    HomeDirList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HomeDirList->setContextMenuPolicy(Qt::CustomContextMenu);
    HomeDirList->setColumnWidth(0, 220);
    FileListBox1 = hiddenList(HomeDirPanel, QStringLiteral("FileListBox1"));
    SetLocalFolder(QDir::homePath());

    // The remote pane.
    RemoteDirPanel = new TPanel(PaneSplitter);
    RemoteDirPanel->setObjectName(QStringLiteral("RemoteDirPanel"));
    RemoteDirPanel->resize(DesignWidth - 503 - PaneSplitter->handleWidth(), paneHeight);
    RemoteDirCombo = new QComboBox(RemoteDirPanel);
    RemoteDirCombo->setObjectName(QStringLiteral("RemoteDirCombo"));
    RemoteDirUpButton = new QPushButton(QStringLiteral("DirUp"), RemoteDirPanel);
    RemoteDirUpButton->setObjectName(QStringLiteral("RemoteDirUpButton"));
    RemoteDirList = reportView(RemoteDirPanel, QStringLiteral("RemoteDirList"),
                               {QStringLiteral("FileName"), QStringLiteral("Size"), QStringLiteral("Modified")},
                               {265, 90, 150});
    RemoteDirList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    RemoteDirList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RemoteDirList->setSelectionBehavior(QAbstractItemView::SelectRows);
    RemoteDirList->setIconSize(QSize(16, 16));
    ListBox1 = hiddenList(RemoteDirPanel, QStringLiteral("ListBox1"));
    TmpListBox = hiddenList(RemoteDirPanel, QStringLiteral("TmpListBox"));
    // Holds the pane's keys in the pane's own case-insensitive order: it must not sort them again.
    HostSortList = hiddenList(RemoteDirPanel, QStringLiteral("HostSortList"));

    for (QWidget* w : {static_cast<QWidget*>(HomeDirUpButton), static_cast<QWidget*>(RemoteDirUpButton)})
        w->setFixedWidth(50);
    for (QComboBox* c : {HomeDirCombo, RemoteDirCombo})
        c->setFixedHeight(c->sizeHint().height());
    for (QPushButton* b : {HomeDirUpButton, RemoteDirUpButton})
        b->setFixedHeight(HomeDirCombo->height());

    // The queue.
    QueuePanel = new TPanel(MainSplitter);
    QueuePanel->setObjectName(QStringLiteral("QueuePanel"));
    auto* queueLayout = new QVBoxLayout(QueuePanel);
    queueLayout->setContentsMargins(0, 0, 0, 0);
    QueueListView = reportView(QueuePanel, QStringLiteral("QueueListView"),
                               {QStringLiteral("Filename"), QStringLiteral("Local path"), QStringLiteral("Size"),
                                QStringLiteral("Process"), QStringLiteral("Remote path"), QStringLiteral("Status")},
                               {200, 275, 100, 60, 275, 100});
    QueueListView->setSelectionMode(QAbstractItemView::SingleSelection);
    QueueListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    QueueListView->setAllColumnsShowFocus(true);
    queueLayout->addWidget(QueueListView);
    QueueDirList = hiddenList(QueuePanel, QStringLiteral("QueueDirList"));
    QueuePanel->resize(DesignWidth, 129);

    MainSplitter->addWidget(StatusPanel);
    MainSplitter->addWidget(PaneSplitter);
    MainSplitter->addWidget(QueuePanel);
    MainSplitter->setStretchFactor(0, 0);
    MainSplitter->setStretchFactor(1, 1);
    MainSplitter->setStretchFactor(2, 0);
    MainSplitter->setSizes({100, paneHeight, 129});
    PaneSplitter->setStretchFactor(0, 0);
    PaneSplitter->setStretchFactor(1, 1);
    PaneSplitter->setSizes({503, RemoteDirPanel->width()});

    // The status bar and the progress bar over its panel 4.
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    HomeDirPanel->OnResize = [this] { HomeDirPanelResize(); };
    RemoteDirPanel->OnResize = [this] { RemoteDirPanelResize(); };

    connect(HomeDirList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { HomePopupMenu->popup(HomeDirList->viewport()->mapToGlobal(pos)); });
    connect(RemoteDirList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { HostPopupMenu->popup(RemoteDirList->viewport()->mapToGlobal(pos)); });
    connect(QueueListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { QueuePopupMenu->popup(QueueListView->viewport()->mapToGlobal(pos)); });
}

QAction* TMainForm::AddMenuItem(QMenu* menu, const QString& name, const QString& caption,
                                void (TMainForm::*handler)())
{
    auto* action = new QAction(caption, menu);
    action->setObjectName(name);
    if (handler != nullptr)
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    menu->addAction(action);
    return action;
}

void TMainForm::BuildMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    auto menu = [this](const QString& name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(name);
        return m;
    };

    File1 = menu(QStringLiteral("File1"), QStringLiteral("&File"));
    Sitelist1 = AddMenuItem(File1, QStringLiteral("Sitelist1"), QStringLiteral("&Site list"), &TMainForm::Sitelist1Click);
    ReConnect1 = AddMenuItem(File1, QStringLiteral("ReConnect1"), QStringLiteral("&ReConnect"), &TMainForm::ReConnect1Click);
    DisConnect1 = AddMenuItem(File1, QStringLiteral("DisConnect1"), QStringLiteral("&DisConnect"), &TMainForm::DisConnect1Click);
    File1->addSeparator();
    N11 = AddMenuItem(File1, QStringLiteral("N11"), QStringLiteral("&Exit"), &TMainForm::N11Click);

    Settings1 = menu(QStringLiteral("Settings1"), QStringLiteral("&Settings"));
    Main1 = AddMenuItem(Settings1, QStringLiteral("Main1"), QStringLiteral("Settings"), &TMainForm::Main1Click);

    Transfer1 = menu(QStringLiteral("Transfer1"), QStringLiteral("&Transfer"));
    Download2 = AddMenuItem(Transfer1, QStringLiteral("Download2"), QStringLiteral("&Download"), &TMainForm::Download2Click);
    Upload2 = AddMenuItem(Transfer1, QStringLiteral("Upload2"), QStringLiteral("&Upload"), &TMainForm::Upload2Click);
    ransferqueue1 = AddMenuItem(Transfer1, QStringLiteral("ransferqueue1"), QStringLiteral("&Transfer from queue"),
                                &TMainForm::ransferqueue1Click);
    Addtoqueue3 = AddMenuItem(Transfer1, QStringLiteral("Addtoqueue3"), QStringLiteral("&Add to queue"),
                              &TMainForm::Addtoqueue3Click);
    Transfer1->addSeparator();
    Stop1 = AddMenuItem(Transfer1, QStringLiteral("Stop1"), QStringLiteral("Stop"), &TMainForm::Stop1Click);

    Commands1 = menu(QStringLiteral("Commands1"), QStringLiteral("&Commands"));
    Refresh3 = AddMenuItem(Commands1, QStringLiteral("Refresh3"), QStringLiteral("&Refresh"), &TMainForm::Refresh3Click);
    Refresh3->setShortcut(QKeySequence(Qt::Key_F5));
    Rename3 = AddMenuItem(Commands1, QStringLiteral("Rename3"), QStringLiteral("Re&name"), &TMainForm::Rename3Click);
    Rename3->setShortcut(QKeySequence(Qt::Key_F6));
    Makedirectory2 = AddMenuItem(Commands1, QStringLiteral("Makedirectory2"), QStringLiteral("&Make directory"),
                                 &TMainForm::Makedirectory2Click);
    Makedirectory2->setShortcut(QKeySequence(Qt::Key_F7));
    Delete3 = AddMenuItem(Commands1, QStringLiteral("Delete3"), QStringLiteral("&Delete"), &TMainForm::Delete3Click);
    Delete3->setShortcut(QKeySequence(Qt::Key_F8));

    Queue1 = menu(QStringLiteral("Queue1"), QStringLiteral("&Queue"));
    Addtoqueue4 = AddMenuItem(Queue1, QStringLiteral("Addtoqueue4"), QStringLiteral("&Add to queue"), nullptr);
    Removefromqueue3 = AddMenuItem(Queue1, QStringLiteral("Removefromqueue3"), QStringLiteral("&Remove from queue"),
                                   &TMainForm::Removefromqueue3Click);
    Removeallfromqueue2 = AddMenuItem(Queue1, QStringLiteral("Removeallfromqueue2"),
                                      QStringLiteral("Remove &all from queue"), &TMainForm::Removeallfromqueue2Click);
    Queue1->addSeparator();
    Resetselectedststus1 = AddMenuItem(Queue1, QStringLiteral("Resetselectedststus1"),
                                       QStringLiteral("Reset selected &ststus"), &TMainForm::Resetselectedststus1Click);
    Resetallststuses2 = AddMenuItem(Queue1, QStringLiteral("Resetallststuses2"), QStringLiteral("R&eset all statuses"),
                                    &TMainForm::Resetallststuses2Click);
    Queue1->addSeparator();
    Movetotop2 = AddMenuItem(Queue1, QStringLiteral("Movetotop2"), QStringLiteral("&Move to top"), &TMainForm::Movetotop2Click);
    Moveoneup2 = AddMenuItem(Queue1, QStringLiteral("Moveoneup2"), QStringLiteral("Move one &up"), &TMainForm::Moveoneup2Click);
    Moveonedown2 = AddMenuItem(Queue1, QStringLiteral("Moveonedown2"), QStringLiteral("Move one &down"),
                               &TMainForm::Moveonedown2Click);

    Help1 = menu(QStringLiteral("Help1"), QStringLiteral("&Help"));
    Connecttohomesite1 = AddMenuItem(Help1, QStringLiteral("Connecttohomesite1"), QStringLiteral("&Connect to home site"),
                                     &TMainForm::Connecttohomesite1Click);
    Help1->addSeparator();
    About1 = AddMenuItem(Help1, QStringLiteral("About1"), QStringLiteral("&About"), &TMainForm::About1Click);

    for (QAction* off : {ReConnect1, DisConnect1, Download2, Upload2, ransferqueue1, Addtoqueue3, Stop1, Addtoqueue4})
        off->setEnabled(false);
}

void TMainForm::BuildPopupMenus()
{
    HostPopupMenu = new QMenu(this);
    HostPopupMenu->setObjectName(QStringLiteral("HostPopupMenu"));
    Download1 = AddMenuItem(HostPopupMenu, QStringLiteral("Download1"), QStringLiteral("Do&wnload"), &TMainForm::Download1Click);
    AddtoQueue1 = AddMenuItem(HostPopupMenu, QStringLiteral("AddtoQueue1"), QStringLiteral("Add to &Queue"),
                              &TMainForm::AddtoQueue1Click);
    HostPopupMenu->addSeparator();
    MakeDir1 = AddMenuItem(HostPopupMenu, QStringLiteral("MakeDir1"), QStringLiteral("&Make Directory"), &TMainForm::MakeDir1Click);
    Rename1 = AddMenuItem(HostPopupMenu, QStringLiteral("Rename1"), QStringLiteral("&Rename"), &TMainForm::Rename1Click);
    Delete1 = AddMenuItem(HostPopupMenu, QStringLiteral("Delete1"), QStringLiteral("&Delete"), &TMainForm::Delete1Click);
    HostPopupMenu->addSeparator();
    ChangeDirUp1 = AddMenuItem(HostPopupMenu, QStringLiteral("ChangeDirUp1"), QStringLiteral("Change Directory U&p"),
                               &TMainForm::ChangeDirUp1Click);
    GotoDirectory1 = AddMenuItem(HostPopupMenu, QStringLiteral("GotoDirectory1"), QStringLiteral("&Goto Directory"),
                                 &TMainForm::GotoDirectory1Click);
    Homedirectory1 = AddMenuItem(HostPopupMenu, QStringLiteral("Homedirectory1"), QStringLiteral("&Home Directory"),
                                 &TMainForm::Homedirectory1Click);
    HostPopupMenu->addSeparator();
    Refresh1 = AddMenuItem(HostPopupMenu, QStringLiteral("Refresh1"), QStringLiteral("&Refresh"), &TMainForm::Refresh1Click);

    HomePopupMenu = new QMenu(this);
    HomePopupMenu->setObjectName(QStringLiteral("HomePopupMenu"));
    Upload1 = AddMenuItem(HomePopupMenu, QStringLiteral("Upload1"), QStringLiteral("&Upload"), &TMainForm::Upload1Click);
    AddtoQueue2 = AddMenuItem(HomePopupMenu, QStringLiteral("AddtoQueue2"), QStringLiteral("Add to &Queue"),
                              &TMainForm::AddtoQueue2Click);
    HomePopupMenu->addSeparator();
    MakeDirectory1 = AddMenuItem(HomePopupMenu, QStringLiteral("MakeDirectory1"), QStringLiteral("&Make Directory"),
                                 &TMainForm::MakeDirectory1Click);
    Rename2 = AddMenuItem(HomePopupMenu, QStringLiteral("Rename2"), QStringLiteral("&Rename"), &TMainForm::Rename2Click);
    Delete2 = AddMenuItem(HomePopupMenu, QStringLiteral("Delete2"), QStringLiteral("&Delete"), &TMainForm::Delete2Click);
    HomePopupMenu->addSeparator();
    ChangeDirectoryUp1 = AddMenuItem(HomePopupMenu, QStringLiteral("ChangeDirectoryUp1"),
                                     QStringLiteral("Change Directory U&p"), &TMainForm::ChangeDirectoryUp1Click);
    GotoDirectory2 = AddMenuItem(HomePopupMenu, QStringLiteral("GotoDirectory2"), QStringLiteral("&Goto Directory"),
                                 &TMainForm::GotoDirectory2Click);
    HomePopupMenu->addSeparator();
    Refresh2 = AddMenuItem(HomePopupMenu, QStringLiteral("Refresh2"), QStringLiteral("&Refresh"), &TMainForm::Refresh2Click);

    QueuePopupMenu = new QMenu(this);
    QueuePopupMenu->setObjectName(QStringLiteral("QueuePopupMenu"));
    TransferQueue1 = AddMenuItem(QueuePopupMenu, QStringLiteral("TransferQueue1"), QStringLiteral("&Transfer Queue"),
                                 &TMainForm::TransferQueue1Click);
    TransferQueue1->setEnabled(false);
    QueuePopupMenu->addSeparator();
    RemovefromQueue1 = AddMenuItem(QueuePopupMenu, QStringLiteral("RemovefromQueue1"), QStringLiteral("&Remove from Queue"),
                                   &TMainForm::RemovefromQueue1Click);
    RemoveallFromQueue1 = AddMenuItem(QueuePopupMenu, QStringLiteral("RemoveallFromQueue1"),
                                      QStringLiteral("Remove &all items"), &TMainForm::RemoveallFromQueue1Click);
    QueuePopupMenu->addSeparator();
    ResetStetsu1 = AddMenuItem(QueuePopupMenu, QStringLiteral("ResetStetsu1"), QStringLiteral("Reset selected &statsu"),
                               &TMainForm::ResetStetsu1Click);
    Resetallststuses1 = AddMenuItem(QueuePopupMenu, QStringLiteral("Resetallststuses1"), QStringLiteral("Reset all statuses"),
                                    &TMainForm::Resetallststuses1Click);
    QueuePopupMenu->addSeparator();
    Movetotop1 = AddMenuItem(QueuePopupMenu, QStringLiteral("Movetotop1"), QStringLiteral("&Move to top"),
                             &TMainForm::Movetotop1Click);
    Moveoneup1 = AddMenuItem(QueuePopupMenu, QStringLiteral("Moveoneup1"), QStringLiteral("Move one &up"),
                             &TMainForm::Moveoneup1Click);
    Moveonedown1 = AddMenuItem(QueuePopupMenu, QStringLiteral("Moveonedown1"), QStringLiteral("Move one &down"),
                               &TMainForm::Moveonedown1Click);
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
    FTrayIcon->SetIcon(windowIcon());
    // 3.
    st.InTray = false;
    st.ChunkedUploadState = cuNone;
    // 4. The progress bar lies over panel 4, which begins at 490.
    ProgressBar1->setGeometry(491, 2, 129, StatusBar1->height() - 4);
    ProgressBar1->raise();
    // 5.
    SetDisconnectedState();
    // 6.
    st.QueueCount = 0;
    StatusBar1->SetPanelText(0, QStringLiteral("Disconnected"));
    StatusList->clear();
    FLogLines = 0;
    st.TransferActive = false;
    // 7. Against the design sizes: the splitters lay the panes out for real only when shown,
    // and from then on the resize handlers keep the heights.
    HomeDirPanel->resize(503, DesignPaneHeight);
    RemoteDirPanel->resize(DesignWidth - 503 - PaneSplitter->handleWidth(), DesignPaneHeight);
    LayOutPane(HomeDirPanel, HomeDirCombo, HomeDirUpButton, HomeDirList, true);
    LayOutPane(RemoteDirPanel, RemoteDirCombo, RemoteDirUpButton, RemoteDirList, true);
    st.IconExtCount = 1;
    st.FirstActivation = true;
}

void TMainForm::LayOutPane(TPanel* panel, QComboBox* combo, QPushButton* upButton, QWidget* list, bool atCreation)
{
    // The list is bottom-aligned: it keeps the panel's width and its height decides how much of
    // the panel it fills. The combo's width is set once, at creation.
    combo->move(atCreation ? 4 : combo->x(), 4);
    const int listHeight = std::max(0, panel->height() - combo->height() - combo->y() - 4);
    if (atCreation) {
        combo->resize(std::max(0, panel->width() - upButton->width() - 12), combo->height());
        upButton->setGeometry(combo->width() + 8, 4, upButton->width(), combo->height());
    }
    list->setGeometry(0, panel->height() - listHeight, panel->width(), listHeight);
}

void TMainForm::HomeDirPanelResize()
{
    LayOutPane(HomeDirPanel, HomeDirCombo, HomeDirUpButton, HomeDirList, false);
}

void TMainForm::RemoteDirPanelResize()
{
    LayOutPane(RemoteDirPanel, RemoteDirCombo, RemoteDirUpButton, RemoteDirList, false);
}

void TMainForm::SetDisconnectedState()
{
    Upload1->setEnabled(false);
    AddtoQueue2->setEnabled(false);
    RemoteDirList->clear();
    RemoteDirCombo->clear();
    ToolButton1->setEnabled(true);
    ToolButton2->setEnabled(true);
    RemoteDirList->setEnabled(false);
    RemoteDirCombo->setEnabled(false);
    RemoteDirUpButton->setEnabled(false);
}

QString TMainForm::LocalFolder() const
{
    QString folder = HomeDirModel->rootPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void TMainForm::SetLocalFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(folder.isEmpty() ? QDir::homePath() : folder);
    HomeDirList->setRootIndex(HomeDirModel->setRootPath(path));
    const QString shown = QDir::toNativeSeparators(path);
    if (HomeDirCombo->findText(shown) < 0)
        HomeDirCombo->insertItem(0, shown);
    HomeDirCombo->setCurrentIndex(HomeDirCombo->findText(shown));
}

// ---- first activation ----------------------------------------------------------------------

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && AppState().FirstActivation) {
        // Right after a failed load the activation is the error box's own closing: not a new one.
        if (FRetryHold.isValid() && !FRetryHold.hasExpired(500))
            return QMainWindow::event(event);
        FRetryHold.invalidate();
        QTimer::singleShot(0, this, [this] { RunFirstActivation(); });
    }
    return QMainWindow::event(event);
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Some desktops (and offscreen runs) never activate a window: the first showing counts.
    if (AppState().FirstActivation && !FActivationPosted) {
        FActivationPosted = true;
        QTimer::singleShot(0, this, [this] { RunFirstActivation(); });
    }
}

void TMainForm::RunFirstActivation()
{
    if (FActivating || !AppState().FirstActivation)
        return;
    FActivating = true;
    try {
        FormActivate();
    } catch (const std::exception& e) {
        // The box's own closing re-activates this window: that must not count as the next
        // activation, or a file that cannot be read would trap the user in error boxes.
        ShowErrorReport(QString::fromUtf8(e.what()));
        FRetryHold.start();
    }
    FActivating = false;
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
    auto select = [this] {
        const QModelIndex first = HomeDirModel->index(0, 0, HomeDirList->rootIndex());
        if (!first.isValid())
            return;
        HomeDirList->setCurrentIndex(first);
        HomeDirList->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    if (HomeDirModel->rowCount(HomeDirList->rootIndex()) > 0) {
        select();
        return;
    }
    // The folder view reads its folder in the background; its rows are in by the time it
    // reports the folder loaded.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(HomeDirModel, &QFileSystemModel::directoryLoaded, this, [this, once, select](const QString& path) {
        if (QDir(path) != QDir(HomeDirModel->rootPath()))
            return;
        disconnect(*once);
        if (HomeDirList->selectionModel()->selectedRows().isEmpty())
            select();
    });
}

void TMainForm::ShowSiteListDialog()
{
    if (FSiteListDialog == nullptr)
        return;
    setEnabled(false);
    FSiteListDialog->show();
    FSiteListDialog->raise();
    FSiteListDialog->activateWindow();
}

namespace {

void showCredentialNotice(QWidget* parent, const QString& notice)
{
    if (notice.isEmpty())
        return;
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), notice, QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("CredentialNotice"));
    box.exec();
}

}  // namespace

void TMainForm::LoadDataFiles()
{
    TClientState& st = AppState();
    const TDataFilesResult r = FDataFiles->Load(st.DataFolder, FSiteListView, &FQueueRows);
    showCredentialNotice(this, r.CredentialNotice);
    if (!r.Ok)
        throw std::runtime_error(r.Error.toStdString());
    if (r.SettingsLoaded)
        SetEngineBufferSizes(st.FTPStatus.RecvBufSize, st.FTPStatus.SendBufSize);
    if (!r.LocalFolder.isEmpty())
        SetLocalFolder(r.LocalFolder);
    StatusBar1->SetPanelText(7, r.QueueSummary);
}

void TMainForm::SaveDataFiles()
{
    const TDataFilesResult r = FDataFiles->Save(AppState().DataFolder, LocalFolder());
    showCredentialNotice(this, r.CredentialNotice);
    if (!r.Ok)
        throw std::runtime_error(r.Error.toStdString());
}

// ---- tray ----------------------------------------------------------------------------------

void TMainForm::SetTrayTip(const QString& tip)
{
    AppState().TrayIconData.Tip = CutTrayTip(tip);
    UpdateTrayIcon();
}

void TMainForm::UpdateTrayIcon()
{
    FTrayIcon->SetTip(AppState().TrayIconData.Tip);
    FTrayIcon->Modify();
}

void TMainForm::ToolButton20Click()
{
    HideToTray();
}

void TMainForm::HideToTray()
{
    // Without a tray the icon would be invisible and the hidden window lost: stay reachable.
    if (!TTrayIcon::Available()) {
        showMinimized();
        return;
    }
    FTrayIcon->SetIcon(windowIcon());
    FTrayIcon->SetTip(AppState().TrayIconData.Tip);
    AppState().InTray = true;
    hide();
    FTrayIcon->Add();
}

void TMainForm::TrayIconMessage(bool leftButton)
{
    if (leftButton) {
        AppState().InTray = false;
        FTrayIcon->Remove();
        show();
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
    if (!minimizedNow || AppState().FTPStatus.MinimizeToTray == 0 || !TTrayIcon::Available())
        return;
    // Minimize hides to the tray instead; coming back from the tray restores the old state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    HideToTray();
}

// ---- close ---------------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* event)
{
    bool canClose = false;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    event->accept();
    // A connect blocked in the engine would keep the program running, hidden, until it timed
    // out: cancel it. It unwinds after this event, and its tick finds the run ended.
    if (TConnectionControl* control = ExistingConnectionControl(*this))
        control->EndRun();
}

void TMainForm::FormCloseQuery(bool& canClose)
{
    canClose = false;
    if (AppState().TransferActive) {
        QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                        QStringLiteral("File transfer in process! Close Quend FTP client?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("CloseQuestion"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return;
        ToolButton10Click();
    }
    try {
        SaveDataFiles();
    } catch (const std::exception& e) {
        ShowErrorReport(QString::fromUtf8(e.what()));
        return;
    }
    canClose = true;
}

void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    FTrayIcon->Remove();
}

// ---- routing -------------------------------------------------------------------------------

void TMainForm::N11Click()
{
    close();
}

void TMainForm::ToolButton1Click()
{
    ShowSiteListDialog();
}

void TMainForm::Sitelist1Click()
{
    ToolButton1Click();
}

void TMainForm::Main1Click()
{
    if (SettingsForm == nullptr)
        return;
    setEnabled(false);
    SettingsForm->show();
    SettingsForm->raise();
    SettingsForm->activateWindow();
}

void TMainForm::About1Click()
{
    if (AboutForm == nullptr)
        return;
    setEnabled(false);
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int top = RoundHalfEven(area.height() / 2.0 - AboutForm->height() / 2.0);
    const int left = RoundHalfEven(area.width() / 2.0 - AboutForm->width() / 2.0);
    AboutForm->move(area.left() + left, area.top() + top);
    AboutForm->show();
    AboutForm->raise();
    AboutForm->activateWindow();
}

void TMainForm::Connecttohomesite1Click()
{
    if (AboutForm != nullptr)
        AboutForm->OpenWebPage(HomePageAddress());
}

bool TMainForm::RemoteCommandAllowed() const
{
    return NetFTP1Connected() && !AppState().TransferActive;
}

void TMainForm::ToolButton11Click()
{
    const int pane = AppState().ActivePane;
    if (pane == apLocal) {
        // The folder view watches its folder, so it is current; it keeps the selection by row.
        if (!HomeDirList->selectionModel()->selectedRows().isEmpty()) {
            const QModelIndex first = HomeDirModel->index(0, 0, HomeDirList->rootIndex());
            if (first.isValid())
                HomeDirList->selectionModel()->select(first, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        HomeDirList->setFocus();
    } else if (pane == apRemote) {
        if (!RemoteCommandAllowed())
            return;
        RefreshRemoteDir();
        // The refresh pumps events: the rows may be gone by now.
        if (RemoteDirList->topLevelItemCount() > 0) {
            QTreeWidgetItem* first = RemoteDirList->topLevelItem(0);
            RemoteDirList->setCurrentItem(first);
            first->setSelected(true);
        }
    }
}

void TMainForm::Refresh3Click()
{
    ToolButton11Click();
}

void TMainForm::ToolButton13Click()
{
    const int pane = AppState().ActivePane;
    if (pane == apLocal)
        Rename2Click();
    else if (pane == apRemote && RemoteCommandAllowed())
        Rename1Click();
}

void TMainForm::Rename3Click()
{
    ToolButton13Click();
}

void TMainForm::Makedirectory2Click()
{
    const int pane = AppState().ActivePane;
    if (pane == apLocal)
        MakeDirectory1Click();
    else if (pane == apRemote && RemoteCommandAllowed())
        MakeDir1Click();
}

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

// ---- engine --------------------------------------------------------------------------------

bool TMainForm::NetFTP1Connected() const
{
    // Connected() may find a peer that has gone and fire OnDisconnected from here.
    return NetFTP1 && NetFTP1->Connected();
}

int32_t TMainForm::EngineRecvBufferSize() const
{
    return NetFTP1->RecvBufferSize;
}

int32_t TMainForm::EngineSendBufferSize() const
{
    return NetFTP1->SendBufferSize;
}

void TMainForm::SetEngineBufferSizes(int32_t recvSize, int32_t sendSize)
{
    NetFTP1->RecvBufferSize = recvSize;
    NetFTP1->SendBufferSize = sendSize;
}

// ---- the program's windows -----------------------------------------------------------------

void CreateForms()
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quend FTP client"));
    // The main window first: its creation runs before the others exist, its first activation
    // (queued to the message loop) after all of them.
    MainForm = new TMainForm;
    // EnterDirForm, ConnectForm, AllExistsForm, RenameBox and GotoDirectoryForm, in this order;
    // ConnectForm registers itself with MainForm->SetSiteListDialog.
    CreateConnectDialogs(*MainForm);
    AboutForm = new TAboutForm;
    SettingsForm = new TSettingsForm;
}

void DestroyForms()
{
    delete SettingsForm;
    SettingsForm = nullptr;
    delete AboutForm;
    AboutForm = nullptr;
    DestroyConnectDialogs();
    delete MainForm;
    MainForm = nullptr;
}
