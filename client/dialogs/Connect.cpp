/*
 * The site manager: a list of site labels on the left, and on the right the fields of the site
 * that list row stands for. List row i always shows FTPSites[i], and QueueStores[i] is kept beside
 * it: adding, deleting and sorting move both arrays together. Each user edit is written at once
 * into FTPSites[SelectedSite]. FFilling is set while the code fills fields or the list itself, so
 * those changes are not written back or taken as clicks. Closing by any route passes through done
 * into FormClose, which sorts the sites by label, rebuilds the list and finds the selected site
 * again by its label. Connect starts the host's attempts and loads that site's queue into the live
 * queue. Each showing first saves the live queue to its store.
 */
#include "dialogs/Connect.h"
#include "dialogs/DialogWindow.h"

#include "dialogs/NumberFields.h"

#include <QCollator>
#include <QEvent>
#include <QShowEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

#include "model/DataFiles.h"
#include "work/LiveQueue.h"

TConnectForm* ConnectForm = nullptr;

namespace {

// The login name of anonymous FTP (RFC 1635), which also goes into the password field.
const QString AnonymousUser = QStringLiteral("anonymous");
// Every added site starts with this label, so several may share it until they are renamed.
const QString NewSiteLabel = QStringLiteral("New Site");

// Each field takes two grid rows in one column: the caption at row*2 and the edit below it at
// row*2+1.
QLineEdit* AddLabeledEdit(QWidget* parent, QGridLayout* grid, int row, const QString& name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    label->setBuddy(edit);
    grid->addWidget(label, row * 2, 0);
    grid->addWidget(edit, row * 2 + 1, 0);
    return edit;
}

QRadioButton* AddRadio(QGroupBox* box, const QString& name, const QString& caption)
{
    auto* radio = new QRadioButton(caption, box);
    radio->setObjectName(name);
    box->layout()->addWidget(radio);
    return radio;
}

QPushButton* AddButton(QWidget* parent, QLayout* layout, const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Not tab stops: Tab walks the fields only.
    button->setFocusPolicy(Qt::ClickFocus);
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

}  // namespace

// ---- helpers without I/O -------------------------------------------------------------------

QString NotAnIntegerText(const QString& text)
{
    // Example: "12a" gives '12a' is not a valid integer value.
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// Element i of the result is the old index of the site that goes to position i. The count is
// LastSiteIndex+1 clamped to 0..MaxSites, so an empty list (LastSiteIndex -1) gives an empty
// order. stable_sort keeps labels that compare equal in their present order.
std::vector<int> SortedSiteOrder(const TClientState& st)
{
    const int count = std::clamp(st.LastSiteIndex + 1, 0, MaxSites);
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QString& la = st.FTPSites[a].Label;
        const QString& lb = st.FTPSites[b].Label;
        int c = collator.compare(la, lb);
        // A collation that ranks only by case (or not at all) must still not split "a" and "A".
        if (c != 0 && la.compare(lb, Qt::CaseInsensitive) == 0)
            c = 0;
        return c < 0;
    });
    return order;
}

namespace {

// Puts sites and stores in `order` (element i = old position of the new site i). The stores are
// large, so they are moved by swapping along the permutation's cycles, never copied.
void ApplySiteOrder(TClientState& st, const std::vector<int>& order)
{
    // Example: for order [2,0,1] on sites [A,B,C], swapping 0 with 2 gives [C,B,A], and swapping 2
    // with 1 gives [C,A,B]. At pos 1, order[1] is 0, the start, so the cycle ends: new 0 = old 2,
    // new 1 = old 0, new 2 = old 1.
    const int n = static_cast<int>(order.size());
    std::vector<bool> done(static_cast<size_t>(n), false);
    for (int start = 0; start < n; ++start) {
        if (done[start])
            continue;
        // Position start receives old order[start], which receives old order[order[start]] ...
        int pos = start;
        while (true) {
            done[pos] = true;
            const int from = order[pos];
            if (from == start)
                break;
            std::swap(st.FTPSites[pos], st.FTPSites[from]);
            std::swap(st.QueueStores[pos], st.QueueStores[from]);
            pos = from;
        }
    }
}

}  // namespace

// ---- the site rows -------------------------------------------------------------------------

void TConnectForm::TSiteRows::ClearRows()
{
    // Works on the owning form's list directly, without setting FFilling.
    FForm->FTPList->clear();
}

void TConnectForm::TSiteRows::AppendRow(const QString& label)
{
    FForm->FTPList->addItem(label);
}

// ---- the dialog ----------------------------------------------------------------------------

TConnectForm::TConnectForm(TClientState& st, IConnectHost* host, QWidget* parent)
    : QDialog(parent, NoButtonsDialogFlags), FState(st), FHost(host)
{
    setObjectName(QStringLiteral("ConnectForm"));
    setWindowTitle(QStringLiteral("Connect to FTP Site"));
    setModal(false);

    auto* top = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    FTPList = new QListWidget(this);
    FTPList->setObjectName(QStringLiteral("FTPList"));
    FTPList->setSelectionMode(QAbstractItemView::SingleSelection);
    FTPList->setSortingEnabled(false);
    left->addWidget(FTPList, 1);
    auto* buttons = new QGridLayout;
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    Button1 = AddButton(this, row1, QStringLiteral("Button1"), QStringLiteral("&Connect"));
    Button2 = AddButton(this, row1, QStringLiteral("Button2"), QStringLiteral("E&xit"));
    Button3 = AddButton(this, row2, QStringLiteral("Button3"), QStringLiteral("&Add Site"));
    Button4 = AddButton(this, row2, QStringLiteral("Button4"), QStringLiteral("&Delete Site"));
    Button1->setDefault(true);
    buttons->addLayout(row1, 0, 0);
    buttons->addLayout(row2, 1, 0);
    left->addLayout(buttons);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* fields = new QGridLayout;
    LabeledEdit1 = AddLabeledEdit(this, fields, 0, QStringLiteral("LabeledEdit1"), QStringLiteral("Label for FTP Site :"));
    LabeledEdit2 = AddLabeledEdit(this, fields, 1, QStringLiteral("LabeledEdit2"), QStringLiteral("FTP Host Addrese"));
    LabeledEdit3 = AddLabeledEdit(this, fields, 2, QStringLiteral("LabeledEdit3"), QStringLiteral("UserName for FTP site:"));
    LabeledEdit4 = AddLabeledEdit(this, fields, 3, QStringLiteral("LabeledEdit4"), QStringLiteral("PassWord for ftp Site:"));
    LabeledEdit5 = AddLabeledEdit(this, fields, 4, QStringLiteral("LabeledEdit5"),
                                  QStringLiteral("FTP Site Connection port (21 default):"));
    LabeledEdit6 = AddLabeledEdit(this, fields, 5, QStringLiteral("LabeledEdit6"),
                                  QStringLiteral("FTP Site HomeDirectory (/ default):"));
    right->addLayout(fields);

    GroupBox1 = new QGroupBox(QStringLiteral("FTP Site Connection Options"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* options = new QGridLayout(GroupBox1);
    LabeledEdit7 = AddLabeledEdit(GroupBox1, options, 0, QStringLiteral("LabeledEdit7"), QStringLiteral("Connection Retries:"));
    LabeledEdit8 = AddLabeledEdit(GroupBox1, options, 1, QStringLiteral("LabeledEdit8"),
                                  QStringLiteral("Delay Between Retries (s):"));
    right->addWidget(GroupBox1);

    auto* choices = new QHBoxLayout;
    GroupBox2 = new QGroupBox(QStringLiteral("FTP Site Login Type"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    new QVBoxLayout(GroupBox2);
    RadioButton1 = AddRadio(GroupBox2, QStringLiteral("RadioButton1"), QStringLiteral("Normal"));
    RadioButton2 = AddRadio(GroupBox2, QStringLiteral("RadioButton2"), QStringLiteral("Anonymous"));
    RadioButton3 = AddRadio(GroupBox2, QStringLiteral("RadioButton3"), QStringLiteral("Double"));
    GroupBox3 = new QGroupBox(QStringLiteral("Transfer Mode"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    new QVBoxLayout(GroupBox3);
    RadioButton4 = AddRadio(GroupBox3, QStringLiteral("RadioButton4"), QStringLiteral("ASCII"));
    RadioButton5 = AddRadio(GroupBox3, QStringLiteral("RadioButton5"), QStringLiteral("Binary"));
    RadioButton6 = AddRadio(GroupBox3, QStringLiteral("RadioButton6"), QStringLiteral("Auto Dettect"));
    choices->addWidget(GroupBox2);
    choices->addWidget(GroupBox3);
    right->addLayout(choices);
    right->addStretch(1);
    top->addLayout(right, 1);

    SetPasswordMasked(true);

    // A mouse click and a keyboard move both reach FTPListClick. Row changes made by the code are
    // kept out while FFilling is set.
    connect(FTPList, &QListWidget::itemClicked, this, [this] { FTPListClick(); });
    connect(FTPList, &QListWidget::currentRowChanged, this, [this](int) {
        if (!FFilling)
            FTPListClick();
    });
    connect(FTPList, &QListWidget::itemDoubleClicked, this, [this] { FTPListDblClick(); });

    // textEdited fires only for the user's typing, not for setText, so filling the fields writes
    // nothing back.
    for (QLineEdit* edit : {LabeledEdit1, LabeledEdit2, LabeledEdit3, LabeledEdit4, LabeledEdit6})
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) { WriteText(edit, text); });
    // Port, retries and delay are parsed as numbers rather than stored as text.
    for (QLineEdit* edit : {LabeledEdit5, LabeledEdit7, LabeledEdit8})
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) { WriteNumber(edit, text); });
    // The key filter the settings dialog's number fields have too; its box goes through the host.
    for (QLineEdit* edit : {LabeledEdit7, LabeledEdit8})
        NumberKeyFilter::Install(edit, [this](const QString& text) { Message(text); });

    // toggled fires for the button turned off as well, so only the one turned on is acted on.
    const std::pair<QRadioButton*, char16_t> loginTypes[] = {
        {RadioButton1, ltNormal}, {RadioButton2, ltAnonymous}, {RadioButton3, ltDouble}};
    for (const auto& [radio, type] : loginTypes)
        connect(radio, &QRadioButton::toggled, this, [this, type = type](bool on) {
            if (on && !FFilling)
                LoginTypeChosen(type);
        });
    // The modes are stored as exactly these strings, and ShowSite compares against the same three.
    const std::pair<QRadioButton*, const char*> modes[] = {
        {RadioButton4, "ftASCII"}, {RadioButton5, "ftBinary"}, {RadioButton6, "ftAvto"}};
    for (const auto& [radio, mode] : modes)
        connect(radio, &QRadioButton::toggled, this, [this, mode = QString::fromLatin1(mode)](bool on) {
            if (on && !FFilling)
                TransferModeChosen(mode);
        });

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

int TConnectForm::SelectedRow() const
{
    // The selection, not the current row, decides: with nothing selected the result is -1, even if
    // a current row exists.
    const QList<QListWidgetItem*> selected = FTPList->selectedItems();
    return selected.isEmpty() ? -1 : FTPList->row(selected.first());
}

bool TConnectForm::HasCurrentSite() const
{
    // A write needs both a selected row and a SelectedSite inside the used slots and inside the
    // array.
    return SelectedRow() >= 0 && FState.SelectedSite >= 0 && FState.SelectedSite <= FState.LastSiteIndex &&
           FState.SelectedSite < MaxSites;
}

void TConnectForm::SelectRow(int row)
{
    // FFilling keeps currentRowChanged from running FTPListClick, so the caller decides whether
    // the site is shown.
    FFilling = true;
    FTPList->setCurrentRow(row);
    if (QListWidgetItem* item = FTPList->item(row))
        item->setSelected(true);
    FFilling = false;
}

void TConnectForm::SetPasswordMasked(bool masked)
{
    LabeledEdit4->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void TConnectForm::ShowSite(int index)
{
    // An index outside the used slots leaves the fields untouched.
    if (index < 0 || index > FState.LastSiteIndex || index >= MaxSites)
        return;
    const TFTPInfo& site = FState.FTPSites[index];
    FFilling = true;
    // A value outside the known ones leaves the buttons as they were.
    if (site.LoginType == QString(QChar(ltNormal)))
        RadioButton1->setChecked(true);
    else if (site.LoginType == QString(QChar(ltAnonymous)))
        RadioButton2->setChecked(true);
    else if (site.LoginType == QString(QChar(ltDouble)))
        RadioButton3->setChecked(true);
    if (site.TransferMode == QLatin1String("ftASCII"))
        RadioButton4->setChecked(true);
    else if (site.TransferMode == QLatin1String("ftBinary"))
        RadioButton5->setChecked(true);
    else if (site.TransferMode == QLatin1String("ftAvto"))
        RadioButton6->setChecked(true);
    LabeledEdit1->setText(site.Label);
    LabeledEdit2->setText(site.Host);
    LabeledEdit3->setText(site.UserName);
    LabeledEdit4->setText(site.Password);
    LabeledEdit5->setText(QString::number(site.Port));
    LabeledEdit6->setText(site.HomeDirectory);
    LabeledEdit7->setText(QString::number(site.Retries));
    LabeledEdit8->setText(QString::number(site.Delay));
    // The password is shown in clear only for anonymous login, where it holds the login name.
    SetPasswordMasked(site.LoginType != QString(QChar(ltAnonymous)));
    FFilling = false;
}

void TConnectForm::FTPListClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The row can be taken as the site index because the list is always built, added to and shrunk
    // in index order.
    FState.SelectedSite = row;
    ShowSite(row);
}

void TConnectForm::WriteText(QLineEdit* edit, const QString& text)
{
    if (FFilling || !HasCurrentSite())
        return;
    const int i = FState.SelectedSite;
    TFTPInfo& site = FState.FTPSites[i];
    // The site file keeps 100 bytes of each: cut, a host, a user or a folder would be another
    // after the next start, and labels that differ only past the cut would become one. The site
    // keeps its value and the field shows it again.
    const std::tuple<QLineEdit*, TSiteField, QString TFTPInfo::*> stored[] = {
        {LabeledEdit1, sfLabel, &TFTPInfo::Label},
        {LabeledEdit2, sfHost, &TFTPInfo::Host},
        {LabeledEdit3, sfUserName, &TFTPInfo::UserName},
        {LabeledEdit6, sfHomeDirectory, &TFTPInfo::HomeDirectory}};
    for (const auto& [field, which, member] : stored) {
        if (field != edit)
            continue;
        const qsizetype bytes = FieldBytes(text, site.Stored, which).size();
        if (bytes > SiteTextMax) {
            FFilling = true;
            // setText does not emit textEdited, so putting the old value back cannot call this
            // method again.
            edit->setText(site.*member);
            FFilling = false;
            Message(FieldTooLongText(QStringLiteral("The text"), text, bytes, SiteTextMax, QStringLiteral("site file")));
            return;
        }
    }
    if (edit == LabeledEdit1) {
        // The owner of the live queue follows by identity, so a rename keeps its queue with it.
        site.Label = text;
        FState.QueueStores[i].Name = text;
        // The list row with the same index is renamed, which again relies on rows and indexes
        // being aligned.
        if (QListWidgetItem* item = FTPList->item(i))
            item->setText(text);
    } else if (edit == LabeledEdit2) {
        site.Host = text;
    } else if (edit == LabeledEdit3) {
        site.UserName = text;
    } else if (edit == LabeledEdit4) {
        site.Password = text;
    } else if (edit == LabeledEdit6) {
        site.HomeDirectory = text;
    }
}

void TConnectForm::WriteNumber(QLineEdit* edit, const QString& text)
{
    if (FFilling || !HasCurrentSite())
        return;
    const std::optional<int32_t> converted = TryStrToInt32(text);
    if (!converted) {
        // The site keeps its value and the field keeps what the user typed.
        ErrorReport(NotAnIntegerText(text));
        return;
    }
    const int32_t value = *converted;
    TFTPInfo& site = FState.FTPSites[FState.SelectedSite];
    if (edit == LabeledEdit5)
        site.Port = value;
    else if (edit == LabeledEdit7)
        site.Retries = value;
    else if (edit == LabeledEdit8)
        site.Delay = value;
}

void TConnectForm::LoginTypeChosen(char16_t type)
{
    // The masking follows the choice even when no site is current, and the stored value then stays
    // unchanged.
    SetPasswordMasked(type != ltAnonymous);
    if (!HasCurrentSite())
        return;
    FState.FTPSites[FState.SelectedSite].LoginType = QString(QChar(type));
    if (type == ltAnonymous) {
        // Filled as if typed, so both go through their own write rule.
        LabeledEdit3->setText(AnonymousUser);
        // setText alone would write nothing, because it emits no textEdited, so WriteText is
        // called by hand after it.
        WriteText(LabeledEdit3, AnonymousUser);
        LabeledEdit4->setText(AnonymousUser);
        WriteText(LabeledEdit4, AnonymousUser);
    }
}

void TConnectForm::TransferModeChosen(const QString& mode)
{
    if (!HasCurrentSite())
        return;
    FState.FTPSites[FState.SelectedSite].TransferMode = mode;
}

void TConnectForm::Button3Click()
{
    // Slots run from 0 to MaxSites-1, so the list is full once LastSiteIndex reaches MaxSites-1.
    if (FState.LastSiteIndex + 1 >= MaxSites) {
        Message(QStringLiteral("The site list is full: it holds at most %1 sites.").arg(MaxSites));
        return;
    }
    const int n = FState.LastSiteIndex + 1;
    // Fields of the record that are not set below keep what NewSiteRecord gave them.
    TFTPInfo site = NewSiteRecord(FState);
    site.Label = NewSiteLabel;
    site.Host.clear();
    site.UserName.clear();
    site.Password.clear();
    site.LoginType = QString(QChar(ltNormal));
    site.TransferMode = QStringLiteral("ftAvto");
    site.Port = 21;
    site.HomeDirectory = QStringLiteral("/");
    site.Retries = 0;
    site.Delay = 0;
    FState.FTPSites[n] = site;
    FState.QueueStores[n].Name = NewSiteLabel;
    FState.QueueStores[n].Count = 0;
    FState.SelectedSite = n;
    FState.LastSiteIndex = n;
    // Guarded in case adding a row changes the current row, which would otherwise show a site too
    // early.
    FFilling = true;
    FTPList->addItem(NewSiteLabel);
    FFilling = false;
    SelectRow(n);
    // SelectRow suppressed FTPListClick, so the new site is shown here directly.
    ShowSite(n);
    LabeledEdit1->setFocus();
}

void TConnectForm::Button4Click()
{
    const int row = SelectedRow();
    if (row < 0 || row > FState.LastSiteIndex) {
        Message(QStringLiteral("Select FTP site to delete!"));
        return;
    }
    FState.SelectedSite = row;
    const int last = FState.LastSiteIndex;
    // The deleted site moves to the last slot by swaps, and the others keep their order. Example:
    // with LastSiteIndex 3, deleting row 1 swaps slots 1 and 2, then 2 and 3, so the deleted site
    // ends in slot 3 and LastSiteIndex becomes 2.
    for (int i = row; i < last; ++i) {
        std::swap(FState.FTPSites[i], FState.FTPSites[i + 1]);
        std::swap(FState.QueueStores[i], FState.QueueStores[i + 1]);
    }
    // The freed slot carries no meaning; clearing it keeps a deleted site's identity (and so
    // the live queue's owner) from turning up again.
    FState.FTPSites[last] = TFTPInfo{};
    FState.QueueStores[last].Name.clear();
    FState.QueueStores[last].Count = 0;
    FState.LastSiteIndex = last - 1;
    FFilling = true;
    delete FTPList->takeItem(row);
    FTPList->clearSelection();
    FFilling = false;
    // After a delete, the first site becomes current. If none are left, SelectedSite is 0 with
    // LastSiteIndex -1, which Connect's check turns away.
    if (FTPList->count() > 0) {
        SelectRow(0);
        FTPListClick();
    } else {
        FState.SelectedSite = 0;
    }
}

void TConnectForm::Button1Click()
{
    Connect();
}

void TConnectForm::FTPListDblClick()
{
    if (SelectedRow() < 0)
        return;
    FTPListClick();
    Connect();
}

void TConnectForm::Connect()
{
    // With no site there is nothing to connect to: the current-site slot holds no site.
    if (FState.LastSiteIndex < 0 || FState.SelectedSite < 0 || FState.SelectedSite > FState.LastSiteIndex)
        return;
    // The label is copied before the host is called, and the queue is loaded by that label, not by
    // index.
    const QString label = FState.FTPSites[FState.SelectedSite].Label;
    // Cleared before the attempts start.
    FState.ReconnectMode = false;
    if (FHost)
        FHost->StartConnectAttempts();
    if (FHost)
        FHost->LiveQueue().LoadFromStore(label);
    // Closing runs FormClose through done. That sort comes after the queue was loaded by label, so
    // moving the site does not affect the queue.
    close();
}

void TConnectForm::Button2Click()
{
    close();
}

// The live queue goes to its store before the user can rename, reorder or delete the sites the
// stores belong to.
void TConnectForm::FormShow()
{
    if (FHost)
        FHost->LiveQueue().SaveToStore();
}

void TConnectForm::FormActivate()
{
    // Cleared first, so later activations, such as a message box closing, leave the fields alone.
    FActivationPending = false;
    FTPList->setFocus();
    // The remembered site is selected and shown again, provided it still has a row.
    if (FTPList->count() > 0 && FState.SelectedSite >= 0 && FState.SelectedSite < FTPList->count()) {
        SelectRow(FState.SelectedSite);
        FTPListClick();
    }
}

void TConnectForm::FormClose()
{
    // The current label is taken before sorting, because the indexes change with it.
    const bool hadSite = FState.LastSiteIndex >= 0 && FState.SelectedSite >= 0 && FState.SelectedSite <= FState.LastSiteIndex;
    const QString current = hadSite ? FState.FTPSites[FState.SelectedSite].Label : QString();

    const std::vector<int> order = SortedSiteOrder(FState);
    ApplySiteOrder(FState, order);
    FFilling = true;
    FTPList->clear();
    for (int i = 0; i <= FState.LastSiteIndex && i < MaxSites; ++i)
        FTPList->addItem(FState.FTPSites[i].Label);
    FFilling = false;

    // With duplicate labels the last match wins, so a duplicated current label may select a
    // different slot than before.
    if (hadSite)
        for (int i = 0; i <= FState.LastSiteIndex && i < MaxSites; ++i)
            if (FState.FTPSites[i].Label == current)
                FState.SelectedSite = i;

    // The main window is enabled again only after the list and selection are settled.
    if (FHost) {
        FHost->LiveQueue().ShowSettledSummary();
        FHost->SetMainWindowEnabled(true);
    }
}

void TConnectForm::done(int result)
{
    // Every way of closing (Exit, Esc, Connect, a close from outside) ends here exactly once.
    if (!FClosing && isVisible()) {
        // FClosing stops a second FormClose if a host call closes the dialog again. A done on a
        // hidden dialog skips FormClose altogether.
        FClosing = true;
        FormClose();
        FClosing = false;
    }
    QDialog::done(result);
}

void TConnectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window-system show, such as a restore, neither saves the queue nor refills the fields.
    if (event->spontaneous())
        return;
    FormShow();
    FActivationPending = true;
    // Not every window system activates a shown window (offscreen does not reliably): the first
    // pass of the event loop stands in for it.
    QTimer::singleShot(0, this, [this] {
        if (FActivationPending && isVisible())
            FormActivate();
    });
}

bool TConnectForm::event(QEvent* event)
{
    // Only the activation that follows a showing counts: a message box closing over the dialog
    // activates it again and must not refill the fields the user is typing in.
    if (event->type() == QEvent::WindowActivate && FActivationPending)
        FormActivate();
    return QDialog::event(event);
}

void TConnectForm::Message(const QString& text)
{
    // With no host, messages and error reports are dropped.
    if (FHost)
        FHost->ShowMessage(text);
}

void TConnectForm::ErrorReport(const QString& text)
{
    if (FHost)
        FHost->ShowErrorReport(text);
}
