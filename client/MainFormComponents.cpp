/*
 * Creates the main window's widgets and stores them in the members of TMainFormComponents.
 * BuildComponents runs four builders in order: tool bar, panes with the status bar, menu bar, then
 * context menus. Every object is parented to the window or one of its children, so Qt frees them
 * with it. The context-menu lambdas set up in BuildPanes read the popup menu members only when a
 * request arrives, so BuildPopupMenus must have run before the first right-click. LayOutPane is a
 * separate step that places a pane's combo, up button and list within its panel whenever the owner
 * calls it.
 */
#include "MainFormComponents.h"

#include <QMainWindow>

#include <QAction>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "Images.h"

// The button's object name also selects its picture in Images::ToolBarImage. A fixed 39 x 38 frame
// surrounds the 32 x 32 icon. Buttons appear in call order, between the separators added by the
// caller.
QToolButton* TMainFormComponents::AddToolButton(const QString& name, const QString& hint)
{
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(QIcon(Images::ToolBarImage(name)));
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(39, 38);
    button->setAutoRaise(true);
    ToolBar1->addWidget(button);
    return button;
}

void TMainFormComponents::BuildToolBar(QMainWindow& window)
{
    ToolBar1 = new QToolBar(&window);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    // A height of 45 leaves room for the 38-pixel buttons plus the bar's own margins.
    ToolBar1->setFixedHeight(45);
    // Keeps right-clicks on the bar from reaching the main window, which would otherwise open its
    // menu for toggling tool bars.
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    window.addToolBar(Qt::TopToolBarArea, ToolBar1);

    // A separator before the first group and between each pair of groups splits the buttons
    // visually.
    ToolBar1->addSeparator();
    ToolButton1 = AddToolButton(QStringLiteral("ToolButton1"), QStringLiteral("Site list"));
    ToolButton2 = AddToolButton(QStringLiteral("ToolButton2"), QStringLiteral("Connect"));
    ToolButton3 = AddToolButton(QStringLiteral("ToolButton3"), QStringLiteral("DisConnect"));
    ToolButton4 = AddToolButton(QStringLiteral("ToolButton4"), QStringLiteral("ReConnect"));
    ToolBar1->addSeparator();
    ToolButton6 = AddToolButton(QStringLiteral("ToolButton6"), QStringLiteral("Upload"));
    ToolButton7 = AddToolButton(QStringLiteral("ToolButton7"), QStringLiteral("Download"));
    ToolBar1->addSeparator();
    ToolButton15 = AddToolButton(QStringLiteral("ToolButton15"), QStringLiteral("Add to queue"));
    ToolButton16 = AddToolButton(QStringLiteral("ToolButton16"), QStringLiteral("Remove from queue"));
    ToolButton8 = AddToolButton(QStringLiteral("ToolButton8"), QStringLiteral("Transfer queue"));
    ToolBar1->addSeparator();
    ToolButton10 = AddToolButton(QStringLiteral("ToolButton10"), QStringLiteral("Stop transfer"));
    ToolButton11 = AddToolButton(QStringLiteral("ToolButton11"), QStringLiteral("Refresh"));
    ToolBar1->addSeparator();
    ToolButton13 = AddToolButton(QStringLiteral("ToolButton13"), QStringLiteral("Rename"));
    ToolButton18 = AddToolButton(QStringLiteral("ToolButton18"), QStringLiteral("Delete"));
    ToolBar1->addSeparator();
    ToolButton20 = AddToolButton(QStringLiteral("ToolButton20"), QStringLiteral("Move to system tray "));

}

namespace {

// The list is parented so it is freed with its parent. It is never put in a layout and stays
// hidden.
QListWidget* hiddenList(QWidget* parent, const QString& name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->hide();
    return list;
}

// Builds a flat report table: no tree decoration, no in-place editing, and right-clicks emitted as
// a signal. The last section does not stretch, so each column keeps the width given. Widths apply
// to the first widths.size() columns only.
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

// Width needed to show text whole in a column. If the style reports a focus-frame margin of 2, the
// margin is 3, and a 70-pixel advance needs 70 + 6 + 2 = 78.
int ColumnWidthFor(const QTreeWidget* view, const QString& text)
{
    // The item delegate keeps this margin on either side of a cell's text.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
}

void TMainFormComponents::BuildPanes(QMainWindow& window)
{
    auto* central = new QWidget(&window);
    central->setObjectName(QStringLiteral("CentralWidget"));
    auto* layout = new QVBoxLayout(central);
    // No margins or spacing, so the splitter fills the whole central area.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    window.setCentralWidget(central);

    MainSplitter = new QSplitter(Qt::Vertical, central);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    // No section can be dragged down to nothing, so the log, the panes and the queue always stay
    // reachable.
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
    // Sets only a starting size. The real section heights come from setSizes once all three
    // sections exist.
    StatusPanel->resize(DesignWidth, 100);

    PaneSplitter = new QSplitter(Qt::Horizontal, MainSplitter);
    PaneSplitter->setObjectName(QStringLiteral("PaneSplitter"));
    PaneSplitter->setChildrenCollapsible(false);
    // One height shared by both pane panels and the splitter's middle section, so they agree.
    const int paneHeight = DesignPaneHeight;

    // The local pane: a real folder view.
    HomeDirPanel = new TPanel(PaneSplitter);
    HomeDirPanel->setObjectName(QStringLiteral("HomeDirPanel"));
    HomeDirPanel->resize(503, paneHeight);
    HomeDirCombo = new QComboBox(HomeDirPanel);
    HomeDirCombo->setObjectName(QStringLiteral("HomeDirCombo"));
    HomeDirUpButton = new QPushButton(QStringLiteral("DirUp"), HomeDirPanel);
    HomeDirUpButton->setObjectName(QStringLiteral("HomeDirUpButton"));
    // Owned by the window rather than the list, and shared by the list below through setModel.
    HomeDirModel = new QFileSystemModel(&window);
    HomeDirModel->setObjectName(QStringLiteral("HomeDirModel"));
    // Folders, other files and hidden items; captions edited in place rename the item.
    HomeDirModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs | QDir::Hidden | QDir::System);
    HomeDirModel->setReadOnly(false);
    HomeDirList = new QTreeView(HomeDirPanel);
    HomeDirList->setObjectName(QStringLiteral("HomeDirList"));
    HomeDirList->setModel(HomeDirModel);
    HomeDirList->setRootIsDecorated(false);
    HomeDirList->setItemsExpandable(false);
    HomeDirList->setUniformRowHeights(true);
    HomeDirList->setSortingEnabled(true);
    // The local list starts sorted by name, ascending. Clicking a header re-sorts it.
    HomeDirList->sortByColumn(0, Qt::AscendingOrder);
    HomeDirList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HomeDirList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Captions are edited in place on F2 and on a second slow click of the one selected row; the
    // window applies those rules itself (ListClicks.h), Qt's own triggers would also edit a row
    // of a multi-selection.
    HomeDirList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Drops are the window's to judge (its event filter takes them all): the writable folder
    // model would otherwise move the dropped files itself.
    HomeDirList->setAcceptDrops(true);
    // Item views receive drag events on their viewport, so the viewport must accept drops as well
    // as the view.
    HomeDirList->viewport()->setAcceptDrops(true);
    HomeDirCombo->setMaxVisibleItems(8);
    // With click-only focus, Tab skips the path combo and the up button and moves between the
    // lists.
    HomeDirCombo->setFocusPolicy(Qt::ClickFocus);
    HomeDirUpButton->setFocusPolicy(Qt::ClickFocus);
    HomeDirList->setContextMenuPolicy(Qt::CustomContextMenu);
    HomeDirList->setColumnWidth(0, 220);
    FileListBox1 = hiddenList(HomeDirPanel, QStringLiteral("FileListBox1"));

    // The remote pane.
    RemoteDirPanel = new TPanel(PaneSplitter);
    RemoteDirPanel->setObjectName(QStringLiteral("RemoteDirPanel"));
    // The remote pane takes what is left of the design width after the local pane's 503 and the
    // splitter handle. For example, with a handle 5 wide it gets DesignWidth - 508.
    RemoteDirPanel->resize(DesignWidth - 503 - PaneSplitter->handleWidth(), paneHeight);
    RemoteDirCombo = new QComboBox(RemoteDirPanel);
    RemoteDirCombo->setObjectName(QStringLiteral("RemoteDirCombo"));
    RemoteDirUpButton = new QPushButton(QStringLiteral("DirUp"), RemoteDirPanel);
    RemoteDirUpButton->setObjectName(QStringLiteral("RemoteDirUpButton"));
    RemoteDirList = reportView(RemoteDirPanel, QStringLiteral("RemoteDirList"),
                               {QStringLiteral("FileName"), QStringLiteral("Size"), QStringLiteral("Modified")},
                               {265, 90, 150});
    // Right-aligns the Size column's caption.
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
    // A design width is the least width: "Process" and "Status" show their longest words whole.
    const std::pair<int, QStringList> fitted[] = {
        {3, {QStringLiteral("Download"), QStringLiteral("Upload"), QStringLiteral("Process")}},
        {5, {QStringLiteral("Downloading"), QStringLiteral("Uploading"), QStringLiteral("Aborted"),
             QStringLiteral("Ready"), QStringLiteral("Status")}}};
    // Each listed column starts at its design width and widens to its longest word, then to the
    // header's own size hint. For example, a 60 design width becomes 72 if "Download" needs 72.
    for (const auto& [column, texts] : fitted) {
        int w = QueueListView->columnWidth(column);
        for (const QString& text : texts)
            w = std::max(w, ColumnWidthFor(QueueListView, text));
        // Makes sure the header caption itself is never cut, even when the words in the cells are
        // shorter.
        w = std::max(w, QueueListView->header()->sectionSizeHint(column));
        QueueListView->setColumnWidth(column, w);
    }
    // Only one queue row can be selected at a time, and the whole row is highlighted.
    QueueListView->setSelectionMode(QAbstractItemView::SingleSelection);
    QueueListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    QueueListView->setAllColumnsShowFocus(true);
    queueLayout->addWidget(QueueListView);
    QueueDirList = hiddenList(QueuePanel, QStringLiteral("QueueDirList"));
    QueuePanel->resize(DesignWidth, 129);

    MainSplitter->addWidget(StatusPanel);
    MainSplitter->addWidget(PaneSplitter);
    MainSplitter->addWidget(QueuePanel);
    // Only the middle section with the two panes grows or shrinks with the window. The log and the
    // queue keep their heights.
    MainSplitter->setStretchFactor(0, 0);
    MainSplitter->setStretchFactor(1, 1);
    MainSplitter->setStretchFactor(2, 0);
    // The sizes follow the order in which the sections were added: log, panes, queue.
    MainSplitter->setSizes({100, paneHeight, 129});
    PaneSplitter->setStretchFactor(0, 0);
    // Extra width goes to the remote pane; the local pane keeps its 503.
    PaneSplitter->setStretchFactor(1, 1);
    PaneSplitter->setSizes({503, RemoteDirPanel->width()});

    // The status bar and the progress bar over its panel 4.
    StatusBar1 = new TStatusBar(&window);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    window.setStatusBar(StatusBar1);
    // The bar is a child of the status bar but is not added to it, so QStatusBar does not lay it
    // out. Its geometry is left to the owner, through OnLayout.
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // customContextMenuRequested on an item view gives viewport coordinates, hence the viewport's
    // mapToGlobal. HomePopupMenu is read when the signal arrives, so it must already exist.
    QObject::connect(HomeDirList, &QWidget::customContextMenuRequested, &window,
                     [this](const QPoint& pos) { HomePopupMenu->popup(HomeDirList->viewport()->mapToGlobal(pos)); });
    // Same pattern for the remote list, which needs HostPopupMenu from BuildPopupMenus.
    QObject::connect(RemoteDirList, &QWidget::customContextMenuRequested, &window,
                     [this](const QPoint& pos) { HostPopupMenu->popup(RemoteDirList->viewport()->mapToGlobal(pos)); });
    // Same pattern for the queue, which needs QueuePopupMenu.
    QObject::connect(QueueListView, &QWidget::customContextMenuRequested, &window,
                     [this](const QPoint& pos) { QueuePopupMenu->popup(QueueListView->viewport()->mapToGlobal(pos)); });
    // The path shows as the combo's edit text; typing into it does nothing.
    RemoteDirCombo->setEditable(true);
    // Enter in the editable combo does not add the typed text as a new item.
    RemoteDirCombo->setInsertPolicy(QComboBox::NoInsert);
    // As with the local list, both the view and its viewport must accept drops for drag events to
    // arrive.
    RemoteDirList->setAcceptDrops(true);
    RemoteDirList->viewport()->setAcceptDrops(true);
}

QAction* TMainFormComponents::AddMenuItem(QMenu* menu, const QString& name, const QString& caption)
{
    // The action is parented to its menu, so it is freed with it.
    auto* action = new QAction(caption, menu);
    action->setObjectName(name);
    menu->addAction(action);
    return action;
}

void TMainFormComponents::BuildMenus(QMainWindow& window)
{
    MainMenu1 = window.menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Each call appends a menu to the bar, so the order of the calls below is the order shown.
    auto menu = [this](const QString& name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(name);
        return m;
    };

    File1 = menu(QStringLiteral("File1"), QStringLiteral("&File"));
    Sitelist1 = AddMenuItem(File1, QStringLiteral("Sitelist1"), QStringLiteral("&Site list"));
    ReConnect1 = AddMenuItem(File1, QStringLiteral("ReConnect1"), QStringLiteral("&ReConnect"));
    DisConnect1 = AddMenuItem(File1, QStringLiteral("DisConnect1"), QStringLiteral("&DisConnect"));
    N11 = AddMenuItem(File1, QStringLiteral("N11"), QStringLiteral("&Exit"));

    Settings1 = menu(QStringLiteral("Settings1"), QStringLiteral("&Settings"));
    Main1 = AddMenuItem(Settings1, QStringLiteral("Main1"), QStringLiteral("Settings"));

    Transfer1 = menu(QStringLiteral("Transfer1"), QStringLiteral("&Transfer"));
    Download2 = AddMenuItem(Transfer1, QStringLiteral("Download2"), QStringLiteral("&Download"));
    Upload2 = AddMenuItem(Transfer1, QStringLiteral("Upload2"), QStringLiteral("&Upload"));
    ransferqueue1 = AddMenuItem(Transfer1, QStringLiteral("ransferqueue1"), QStringLiteral("&Transfer from queue"));
    Addtoqueue3 = AddMenuItem(Transfer1, QStringLiteral("Addtoqueue3"), QStringLiteral("&Add to queue"));
    Stop1 = AddMenuItem(Transfer1, QStringLiteral("Stop1"), QStringLiteral("Stop"));

    Commands1 = menu(QStringLiteral("Commands1"), QStringLiteral("&Commands"));
    Refresh3 = AddMenuItem(Commands1, QStringLiteral("Refresh3"), QStringLiteral("&Refresh"));
    // Shortcuts on these menu bar actions work whenever the main window is active, not only while
    // the menu is open.
    Refresh3->setShortcut(QKeySequence(Qt::Key_F5));
    Rename3 = AddMenuItem(Commands1, QStringLiteral("Rename3"), QStringLiteral("Re&name"));
    Rename3->setShortcut(QKeySequence(Qt::Key_F6));
    Makedirectory2 = AddMenuItem(Commands1, QStringLiteral("Makedirectory2"), QStringLiteral("&Make directory"));
    Makedirectory2->setShortcut(QKeySequence(Qt::Key_F7));
    Delete3 = AddMenuItem(Commands1, QStringLiteral("Delete3"), QStringLiteral("&Delete"));
    Delete3->setShortcut(QKeySequence(Qt::Key_F8));

    Queue1 = menu(QStringLiteral("Queue1"), QStringLiteral("&Queue"));
    Addtoqueue4 = AddMenuItem(Queue1, QStringLiteral("Addtoqueue4"), QStringLiteral("&Add to queue"));
    // Separators split the queue menu into add, remove, reset and reorder groups.
    Queue1->addSeparator();
    Removefromqueue3 = AddMenuItem(Queue1, QStringLiteral("Removefromqueue3"), QStringLiteral("&Remove from queue"));
    Removeallfromqueue2 = AddMenuItem(Queue1, QStringLiteral("Removeallfromqueue2"), QStringLiteral("Remove &all from queue"));
    Queue1->addSeparator();
    Resetselectedststus1 = AddMenuItem(Queue1, QStringLiteral("Resetselectedststus1"), QStringLiteral("Reset selected &ststus"));
    Resetallststuses2 = AddMenuItem(Queue1, QStringLiteral("Resetallststuses2"), QStringLiteral("R&eset all statuses"));
    Queue1->addSeparator();
    Movetotop2 = AddMenuItem(Queue1, QStringLiteral("Movetotop2"), QStringLiteral("&Move to top"));
    Moveoneup2 = AddMenuItem(Queue1, QStringLiteral("Moveoneup2"), QStringLiteral("Move one &up"));
    Moveonedown2 = AddMenuItem(Queue1, QStringLiteral("Moveonedown2"), QStringLiteral("Move one &down"));

    Help1 = menu(QStringLiteral("Help1"), QStringLiteral("&Help"));
    Connecttohomesite1 = AddMenuItem(Help1, QStringLiteral("Connecttohomesite1"), QStringLiteral("&Connect to home site"));
    About1 = AddMenuItem(Help1, QStringLiteral("About1"), QStringLiteral("&About"));
}

void TMainFormComponents::BuildPopupMenus(QMainWindow& window)
{
    // The three popups are parented to the window but added to no menu bar. They are shown only by
    // the lambdas connected in BuildPanes.
    HostPopupMenu = new QMenu(&window);
    HostPopupMenu->setObjectName(QStringLiteral("HostPopupMenu"));
    Download1 = AddMenuItem(HostPopupMenu, QStringLiteral("Download1"), QStringLiteral("Do&wnload"));
    AddtoQueue1 = AddMenuItem(HostPopupMenu, QStringLiteral("AddtoQueue1"), QStringLiteral("Add to &Queue"));
    HostPopupMenu->addSeparator();
    MakeDir1 = AddMenuItem(HostPopupMenu, QStringLiteral("MakeDir1"), QStringLiteral("&Make Directory"));
    Rename1 = AddMenuItem(HostPopupMenu, QStringLiteral("Rename1"), QStringLiteral("&Rename"));
    Delete1 = AddMenuItem(HostPopupMenu, QStringLiteral("Delete1"), QStringLiteral("&Delete"));
    HostPopupMenu->addSeparator();
    ChangeDirUp1 = AddMenuItem(HostPopupMenu, QStringLiteral("ChangeDirUp1"), QStringLiteral("Change Directory U&p"));
    GotoDirectory1 = AddMenuItem(HostPopupMenu, QStringLiteral("GotoDirectory1"), QStringLiteral("&Goto Directory"));
    Homedirectory1 = AddMenuItem(HostPopupMenu, QStringLiteral("Homedirectory1"), QStringLiteral("&Home Directory"));
    HostPopupMenu->addSeparator();
    Refresh1 = AddMenuItem(HostPopupMenu, QStringLiteral("Refresh1"), QStringLiteral("&Refresh"));

    HomePopupMenu = new QMenu(&window);
    HomePopupMenu->setObjectName(QStringLiteral("HomePopupMenu"));
    Upload1 = AddMenuItem(HomePopupMenu, QStringLiteral("Upload1"), QStringLiteral("&Upload"));
    AddtoQueue2 = AddMenuItem(HomePopupMenu, QStringLiteral("AddtoQueue2"), QStringLiteral("Add to &Queue"));
    HomePopupMenu->addSeparator();
    MakeDirectory1 = AddMenuItem(HomePopupMenu, QStringLiteral("MakeDirectory1"), QStringLiteral("&Make Directory"));
    Rename2 = AddMenuItem(HomePopupMenu, QStringLiteral("Rename2"), QStringLiteral("&Rename"));
    Delete2 = AddMenuItem(HomePopupMenu, QStringLiteral("Delete2"), QStringLiteral("&Delete"));
    HomePopupMenu->addSeparator();
    ChangeDirectoryUp1 = AddMenuItem(HomePopupMenu, QStringLiteral("ChangeDirectoryUp1"), QStringLiteral("Change Directory U&p"));
    GotoDirectory2 = AddMenuItem(HomePopupMenu, QStringLiteral("GotoDirectory2"), QStringLiteral("&Goto Directory"));
    HomePopupMenu->addSeparator();
    Refresh2 = AddMenuItem(HomePopupMenu, QStringLiteral("Refresh2"), QStringLiteral("&Refresh"));

    QueuePopupMenu = new QMenu(&window);
    QueuePopupMenu->setObjectName(QStringLiteral("QueuePopupMenu"));
    TransferQueue1 = AddMenuItem(QueuePopupMenu, QStringLiteral("TransferQueue1"), QStringLiteral("&Transfer Queue"));
    QueuePopupMenu->addSeparator();
    RemovefromQueue1 = AddMenuItem(QueuePopupMenu, QStringLiteral("RemovefromQueue1"), QStringLiteral("&Remove from Queue"));
    RemoveallFromQueue1 = AddMenuItem(QueuePopupMenu, QStringLiteral("RemoveallFromQueue1"), QStringLiteral("Remove &all items"));
    QueuePopupMenu->addSeparator();
    ResetStetsu1 = AddMenuItem(QueuePopupMenu, QStringLiteral("ResetStetsu1"), QStringLiteral("Reset selected &statsu"));
    Resetallststuses1 = AddMenuItem(QueuePopupMenu, QStringLiteral("Resetallststuses1"), QStringLiteral("Reset all statuses"));
    QueuePopupMenu->addSeparator();
    Movetotop1 = AddMenuItem(QueuePopupMenu, QStringLiteral("Movetotop1"), QStringLiteral("&Move to top"));
    Moveoneup1 = AddMenuItem(QueuePopupMenu, QStringLiteral("Moveoneup1"), QStringLiteral("Move one &up"));
    Moveonedown1 = AddMenuItem(QueuePopupMenu, QStringLiteral("Moveonedown1"), QStringLiteral("Move one &down"));
}

// Places a pane's controls. The combo sits 4 pixels from the top, and the list fills the panel's
// full width from 4 pixels below the combo to the bottom. For a panel 300 high with a 24-high
// combo at y = 4, the list is 268 high at y = 32. At creation the combo takes the panel's width
// less the button and 12 pixels: in a 503-wide panel with a 50-wide button it is 441 wide, and the
// button sits at x = 449, ending 4 short of the edge. Later calls keep the combo's x and width.
void TMainFormComponents::LayOutPane(TPanel* panel, QComboBox* combo, QPushButton* upButton, QWidget* list, bool atCreation)
{
    // The list is bottom-aligned: it keeps the panel's width and its height decides how much of
    // the panel it fills. The combo's width is set once, at creation.
    combo->move(atCreation ? 4 : combo->x(), 4);
    // Clamped at 0, so a panel shorter than the combo area gives an empty list rather than a
    // negative height.
    const int listHeight = std::max(0, panel->height() - combo->height() - combo->y() - 4);
    if (atCreation) {
        combo->resize(std::max(0, panel->width() - upButton->width() - 12), combo->height());
        upButton->setGeometry(combo->width() + 8, 4, upButton->width(), combo->height());
    }
    list->setGeometry(0, panel->height() - listHeight, panel->width(), listHeight);
}



// Popups are built after the panes. That is acceptable because the pane lambdas read the popup
// members only when a right-click arrives.
void TMainFormComponents::BuildComponents(QMainWindow& window)
{
    BuildToolBar(window);
    BuildPanes(window);
    BuildMenus(window);
    BuildPopupMenus(window);
}
