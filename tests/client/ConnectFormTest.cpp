// The site list dialog: live editing, add, delete, connect, the sort on close and the number
// fields' key filter and conversion.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/Connect.h"
#include "StateTestRecorders.h"
#include "work/LiveQueue.h"

namespace {

// Stands in for both the dialog's host and the live queue's view, counting calls and keeping texts
// so that a test can check what the dialog asked for and in what amount.
struct TConnectHostRecorder final : IConnectHost, ILiveQueueView {
    TClientState* State = nullptr;
    int Starts = 0;
    int StartedSite = -1;
    QString StartedHome;
    QStringList Messages;
    QStringList Errors;
    QString Summary;
    int Enables = 0;
    TQueueViewRecorder Queue;
    std::unique_ptr<TLiveQueue> Live;
    bool Quiet = false;   // the live queue changes with no rows or summary shown
    // Records the selected site and its home folder at the moment of the call, so a test can check
    // which site the dialog made current before it started the run.
    void StartConnectAttempts() override
    {
        ++Starts;
        StartedSite = State->SelectedSite;
        StartedHome = State->FTPSites[State->SelectedSite].HomeDirectory;
    }
    TLiveQueue& LiveQueue() override { return *Live; }
    // While Quiet is set, the live queue gets no rows view, so rows pushed or loaded by the
    // fixture never reach Queue.Rows and only the dialog's own changes are recorded.
    IQueueView* QueueRows() override { return Quiet ? nullptr : &Queue; }
    void SetQueueSummary(const QString& text) override
    {
        if (!Quiet)
            Summary = text;
    }
    // Only enabling is counted and disabling is ignored, so Enables equal to 1 means the main
    // window was enabled exactly once.
    void SetMainWindowEnabled(bool enabled) override { Enables += enabled ? 1 : 0; }
    void ShowMessage(const QString& text) override { Messages << text; }
    void ShowErrorReport(const QString& text) override { Errors << text; }
};

class ConnectFormTest : public ::testing::Test {
protected:
    // Order matters: host.State must point at the state before anything calls
    // StartConnectAttempts, and the live queue needs the host as its view before the form, which
    // takes both, is built.
    void SetUp() override
    {
        host.State = st.get();
        host.Live = std::make_unique<TLiveQueue>(*st, host);
        form = std::make_unique<TConnectForm>(*st, &host);
    }
    // The live queue as it stood before the dialog: made or changed with nothing shown.
    bool LoadQuietly(const QString& label)
    {
        host.Quiet = true;
        const bool loaded = host.Live->LoadFromStore(label);
        // Quiet is cleared again so that whatever the dialog does to the live queue afterwards is
        // recorded.
        host.Quiet = false;
        return loaded;
    }
    void PushQuietly(const TQueueInfo& e)
    {
        host.Quiet = true;
        PushLive(*host.Live, e);
        host.Quiet = false;
    }
    // Two tests switch the default locale to German; resetting it here keeps the comma separator
    // from reaching the tests that follow.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Sites as the data files leave them, then the dialog shown and activated.
    void Open()
    {
        // Rows are rebuilt from FTPSites 0..LastSiteIndex, so a LastSiteIndex of -1 shows an empty
        // list.
        form->SiteRows()->ClearRows();
        for (int i = 0; i <= st->LastSiteIndex; ++i)
            form->SiteRows()->AppendRow(st->FTPSites[i].Label);
        form->show();
        // Lets the show and the activation run before the test acts on the dialog.
        QApplication::processEvents();
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < form->FTPList->count(); ++i)
            rows << form->FTPList->item(i)->text();
        return rows;
    }
    // Clicks the centre of the item's rectangle on the viewport, so the selection goes through the
    // list's own mouse handling, as a user's click would.
    void ClickRow(int row)
    {
        QListWidgetItem* item = form->FTPList->item(row);
        QTest::mouseClick(form->FTPList->viewport(), Qt::LeftButton, {},
                          form->FTPList->visualItemRect(item).center());
    }
    // Focus comes first and the text goes in as key presses, so each character passes the edit's
    // key handling and any key filter, unlike setText.
    static void TypeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // Members are built in this order and destroyed in reverse, so the form goes before the host
    // and the state it refers to.
    std::unique_ptr<TClientState> st = NewState();
    TConnectHostRecorder host;
    std::unique_ptr<TConnectForm> form;
};

// Button3 adds a site and makes it current; two clicks give indexes 0 and 1, each with the
// defaults checked below and a store of the same name.
TEST_F(ConnectFormTest, AddTwiceGivesTwoFreshSitesThatStayInStepOnClose)
{
    Open();
    form->Button3->click();
    form->Button3->click();
    ASSERT_EQ(st->LastSiteIndex, 1);
    EXPECT_EQ(st->SelectedSite, 1);
    EXPECT_EQ(Rows(), QStringList({"New Site", "New Site"}));
    for (int i = 0; i < 2; ++i) {
        const TFTPInfo& s = st->FTPSites[i];
        EXPECT_EQ(s.Label, "New Site");
        EXPECT_TRUE(s.Host.isEmpty() && s.UserName.isEmpty() && s.Password.isEmpty());
        EXPECT_EQ(s.LoginType, QString(QChar(ltNormal)));
        EXPECT_EQ(s.TransferMode, "ftAvto");
        EXPECT_EQ(s.Port, 21);
        EXPECT_EQ(s.HomeDirectory, "/");
        EXPECT_EQ(s.Retries, 0);
        EXPECT_EQ(s.Delay, 0);
        EXPECT_EQ(st->QueueStores[i].Name, "New Site");
        EXPECT_EQ(st->QueueStores[i].Count, 0);
    }
    EXPECT_NE(st->FTPSites[0].SiteId, st->FTPSites[1].SiteId);
    EXPECT_TRUE(form->RadioButton1->isChecked());
    EXPECT_TRUE(form->RadioButton6->isChecked());
    EXPECT_EQ(form->LabeledEdit4->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->LabeledEdit5->text(), "21");
    EXPECT_EQ(form->LabeledEdit6->text(), "/");
    EXPECT_EQ(form->LabeledEdit7->text(), "0");
    EXPECT_EQ(form->LabeledEdit8->text(), "0");

    // The cursor is at the end of "New Site", so the typed "b" is appended, giving "New Siteb",
    // and the rename reaches the site and its store at once.
    TypeInto(form->LabeledEdit1, "b");
    form->Button2->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Rows(), QStringList({"New Site", "New Siteb"}));
    EXPECT_EQ(st->FTPSites[1].Label, "New Siteb");
    EXPECT_EQ(st->QueueStores[1].Name, "New Siteb");
    EXPECT_EQ(st->SelectedSite, 1);
    // Button2 closes the dialog: it is hidden, the main window is enabled once and the empty live
    // queue's summary is shown.
    EXPECT_EQ(host.Enables, 1);
    EXPECT_EQ(host.Summary, "Queue: 0   B in 0 file(s)");
}

TEST_F(ConnectFormTest, EveryFieldIsWrittenAsItIsTypedAndTheRenamedSiteKeepsItsQueue)
{
    AddSite(*st, "one");
    AddSite(*st, "two");
    PushStore(*st, 1, FileEntry("a.txt", 10));
    // The live queue is loaded from the store of "two", which holds a.txt, before the dialog
    // opens.
    ASSERT_TRUE(LoadQuietly("two"));
    Open();
    ClickRow(1);
    EXPECT_EQ(st->SelectedSite, 1);
    EXPECT_EQ(form->LabeledEdit1->text(), "two");

    // selectAll before typing makes the typed text replace the field rather than extend it.
    form->LabeledEdit1->selectAll();
    TypeInto(form->LabeledEdit1, "zwei");
    // The host is cleared because the added site already has one; the checks on the other site
    // show it as 127.0.0.1.
    form->LabeledEdit2->clear();
    TypeInto(form->LabeledEdit2, "ftp.example");
    TypeInto(form->LabeledEdit3, "joe");
    TypeInto(form->LabeledEdit4, "secret");
    form->LabeledEdit5->selectAll();
    TypeInto(form->LabeledEdit5, "2121");
    form->LabeledEdit6->selectAll();
    TypeInto(form->LabeledEdit6, "/pub");
    form->LabeledEdit7->selectAll();
    TypeInto(form->LabeledEdit7, "3");
    form->LabeledEdit8->selectAll();
    TypeInto(form->LabeledEdit8, "5");
    // Going by the checks below, RadioButton3 selects the ltDouble login type and RadioButton4 the
    // ftASCII transfer mode.
    form->RadioButton3->click();
    form->RadioButton4->click();

    const TFTPInfo& s = st->FTPSites[1];
    EXPECT_EQ(s.Label, "zwei");
    EXPECT_EQ(form->FTPList->item(1)->text(), "zwei");
    EXPECT_EQ(st->QueueStores[1].Name, "zwei");
    EXPECT_EQ(s.Host, "ftp.example");
    EXPECT_EQ(s.UserName, "joe");
    EXPECT_EQ(s.Password, "secret");
    EXPECT_EQ(s.Port, 2121);
    EXPECT_EQ(s.HomeDirectory, "/pub");
    EXPECT_EQ(s.Retries, 3);
    EXPECT_EQ(s.Delay, 5);
    EXPECT_EQ(s.LoginType, QString(QChar(ltDouble)));
    EXPECT_EQ(s.TransferMode, "ftASCII");
    EXPECT_TRUE(host.Errors.isEmpty()) << host.Errors.join("|").toStdString();
    // The other site is untouched.
    EXPECT_EQ(st->FTPSites[0].Label, "one");
    EXPECT_TRUE(st->FTPSites[0].Host == "127.0.0.1");

    // The live queue still belongs to the renamed site: storing it reaches its store.
    PushQuietly(FileEntry("b.txt", 20));
    host.Live->SaveToStore();
    // Two items: a.txt loaded from the store plus b.txt pushed afterwards, both saved under the
    // renamed site's index 1, while site 0's store stays empty.
    EXPECT_EQ(st->QueueStores[1].Count, 2);
    EXPECT_EQ(st->QueueStores[0].Count, 0);
}

// An anonymous site shows its stored user and an unmasked password without writing them back; a
// login type of "x" matches no button, and the transfer mode "ftNone" is also kept as stored.
TEST_F(ConnectFormTest, ShowingASiteWritesNothingAndAnOddLoginTypeLeavesTheButtons)
{
    AddSite(*st, "anon");
    st->FTPSites[0].LoginType = QString(QChar(ltAnonymous));
    st->FTPSites[0].UserName = "me";
    st->FTPSites[0].Password = "pw";
    AddSite(*st, "odd");
    st->FTPSites[1].LoginType = QStringLiteral("x");
    st->FTPSites[1].TransferMode = QStringLiteral("ftNone");
    Open();
    EXPECT_EQ(form->LabeledEdit3->text(), "me");
    EXPECT_EQ(form->LabeledEdit4->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(st->FTPSites[0].UserName, "me");
    EXPECT_EQ(st->FTPSites[0].Password, "pw");
    ClickRow(1);
    // RadioButton2 is still checked from the anonymous site shown first, since "x" checks no
    // button of its own.
    EXPECT_TRUE(form->RadioButton2->isChecked());
    EXPECT_EQ(st->FTPSites[1].LoginType, "x");
    EXPECT_EQ(st->FTPSites[1].TransferMode, "ftNone");
}

// RadioButton2 overwrites user and password with "anonymous" and unmasks the password; a password
// typed afterwards survives moving to another row and back.
TEST_F(ConnectFormTest, AnonymousFillsUserAndPasswordAndATypedPasswordStays)
{
    AddSite(*st, "s");
    st->FTPSites[0].UserName = "joe";
    st->FTPSites[0].Password = "pw";
    AddSite(*st, "t");
    Open();
    form->RadioButton2->click();
    EXPECT_EQ(form->LabeledEdit3->text(), "anonymous");
    EXPECT_EQ(form->LabeledEdit4->text(), "anonymous");
    EXPECT_EQ(form->LabeledEdit4->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(st->FTPSites[0].UserName, "anonymous");
    EXPECT_EQ(st->FTPSites[0].Password, "anonymous");
    EXPECT_EQ(st->FTPSites[0].LoginType, QString(QChar(ltAnonymous)));

    form->LabeledEdit4->clear();
    TypeInto(form->LabeledEdit4, "me@host");
    ClickRow(1);
    // Site 1 has a normal login, so the password field is masked again while it is shown.
    EXPECT_EQ(form->LabeledEdit4->echoMode(), QLineEdit::Password);
    ClickRow(0);
    EXPECT_EQ(form->LabeledEdit4->text(), "me@host");
    EXPECT_EQ(st->FTPSites[0].Password, "me@host");

    // Normal masks again and keeps what is stored; choosing it again changes nothing.
    form->RadioButton1->click();
    form->RadioButton1->click();
    EXPECT_EQ(form->LabeledEdit4->echoMode(), QLineEdit::Password);
    EXPECT_EQ(st->FTPSites[0].UserName, "anonymous");
    EXPECT_EQ(st->FTPSites[0].Password, "me@host");
    EXPECT_EQ(st->FTPSites[0].LoginType, QString(QChar(ltNormal)));
}

// Deleting index 1 of three moves "c" and its store, with its c.bin item, up to index 1; the first
// row is then selected and shown.
TEST_F(ConnectFormTest, DeleteInTheMiddleMovesSitesAndStoresUpAndShowsTheFirst)
{
    AddSite(*st, "a");
    AddSite(*st, "b");
    AddSite(*st, "c");
    PushStore(*st, 2, FileEntry("c.bin", 5));
    Open();
    ClickRow(1);
    form->Button4->click();
    EXPECT_EQ(st->LastSiteIndex, 1);
    EXPECT_EQ(Rows(), QStringList({"a", "c"}));
    EXPECT_EQ(st->FTPSites[1].Label, "c");
    EXPECT_EQ(st->QueueStores[1].Name, "c");
    ASSERT_EQ(st->QueueStores[1].Count, 1);
    EXPECT_EQ(st->QueueStores[1].Items[0].FileName, "c.bin");
    EXPECT_EQ(st->SelectedSite, 0);
    EXPECT_EQ(form->LabeledEdit1->text(), "a");
    EXPECT_TRUE(form->FTPList->item(0)->isSelected());
    EXPECT_TRUE(host.Messages.isEmpty());

    // Each deletion selects row 0, so two more clicks remove "a" and then "c", leaving
    // LastSiteIndex at -1 while SelectedSite stays 0.
    form->Button4->click();
    form->Button4->click();
    EXPECT_EQ(st->LastSiteIndex, -1);
    EXPECT_EQ(form->FTPList->count(), 0);
    EXPECT_EQ(st->SelectedSite, 0);
    EXPECT_TRUE(host.Messages.isEmpty());

    // With nothing selected: the message, and nothing changes.
    form->Button4->click();
    EXPECT_EQ(host.Messages, QStringList({"Select FTP site to delete!"}));
    EXPECT_EQ(st->LastSiteIndex, -1);
}

// After the owner "a" is deleted, "b" moves to index 0, and saving the live queue leaves that
// store empty, so the queue lands in no other site's store.
TEST_F(ConnectFormTest, DeletingTheQueueOwnerLeavesNoStoreToReceiveTheLiveQueue)
{
    AddSite(*st, "a");
    AddSite(*st, "b");
    ASSERT_TRUE(LoadQuietly("a"));
    PushQuietly(FileEntry("x", 1));
    Open();
    ClickRow(0);
    form->Button4->click();
    host.Live->SaveToStore();
    EXPECT_EQ(st->QueueStores[0].Name, "b");
    EXPECT_EQ(st->QueueStores[0].Count, 0);
}

// Sites are added as beta, Alpha, gamma with stores of 1, 0 and 2 items; closing sorts them as
// Alpha, beta, gamma, and each store moves with its site.
TEST_F(ConnectFormTest, CloseSortsCaseInsensitivelyAndKeepsTheCurrentSite)
{
    AddSite(*st, "beta");
    AddSite(*st, "Alpha");
    AddSite(*st, "gamma");
    PushStore(*st, 0, FileEntry("b1", 1));
    PushStore(*st, 2, FileEntry("g1", 1));
    PushStore(*st, 2, FileEntry("g2", 1));
    ASSERT_TRUE(LoadQuietly("beta"));
    st->SelectedSite = 0;
    Open();
    EXPECT_EQ(form->LabeledEdit1->text(), "beta");
    form->Button2->click();
    EXPECT_EQ(Rows(), QStringList({"Alpha", "beta", "gamma"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(st->QueueStores[i].Name, st->FTPSites[i].Label);
    EXPECT_EQ(st->QueueStores[1].Count, 1);
    EXPECT_EQ(st->QueueStores[1].Items[0].FileName, "b1");
    EXPECT_EQ(st->QueueStores[2].Count, 2);
    EXPECT_EQ(st->QueueStores[0].Count, 0);
    // The current site follows its label: "beta" was at 0 and is at 1 after the sort.
    EXPECT_EQ(st->SelectedSite, 1);

    // A row added later is appended, not sorted in.
    Open();
    // The row added after the sort goes to the end and is not sorted in.
    form->Button3->click();
    EXPECT_EQ(Rows().last(), "New Site");
}

TEST_F(ConnectFormTest, SortOrderHelperIsStableForEqualLabels)
{
    // Labels b, A, a, B, c at indexes 0 to 4, compared without case, form the groups {A, a}, {b,
    // B} and {c}; a stable sort keeps each group in index order, giving 1, 2, 0, 3, 4.
    for (const char* l : {"b", "A", "a", "B", "c"})
        AddSite(*st, l);
    const std::vector<int> order = SortedSiteOrder(*st);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 3, 4}));
}

// Connect clears ReconnectMode, starts the run for the clicked site, loads that site's store into
// the live queue, shows its rows and summary, and closes the dialog.
TEST_F(ConnectFormTest, ConnectStartsTheRunLoadsTheSitesQueueAndCloses)
{
    AddSite(*st, "home");
    AddSite(*st, "work");
    st->FTPSites[1].HomeDirectory = "/w";
    PushStore(*st, 1, FileEntry("a", 1000));
    PushStore(*st, 1, FileEntry("b", 2000));
    PushStore(*st, 1, FolderEntry("dir"));
    ASSERT_TRUE(LoadQuietly("home"));
    st->ReconnectMode = true;
    Open();
    ClickRow(1);
    form->Button1->click();
    EXPECT_EQ(host.Starts, 1);
    EXPECT_EQ(host.StartedSite, 1);
    EXPECT_FALSE(st->ReconnectMode);
    EXPECT_EQ(host.Live->Count(), 3);
    // 1000 + 2000 bytes; the folder entry adds nothing to the total but is counted in the three
    // items.
    EXPECT_EQ(host.Live->TotalSize(), 3000);
    EXPECT_EQ(host.Queue.Rows.size(), 3);
    // In the folder's row the third column reads "File Folder".
    EXPECT_EQ(host.Queue.Rows[2][2], "File Folder");
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(host.Summary, "Queue: 2 KB in 3 file(s)");
    EXPECT_EQ(host.Enables, 1);
}

TEST_F(ConnectFormTest, DoubleClickMakesTheRowCurrentAndConnectsEnterToo)
{
    AddSite(*st, "a");
    AddSite(*st, "b");
    Open();
    QListWidgetItem* item = form->FTPList->item(1);
    const QPoint at = form->FTPList->visualItemRect(item).center();
    // The single click selects row 1 first, so the double click on the same point acts on the
    // current row.
    QTest::mouseClick(form->FTPList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form->FTPList->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(host.Starts, 1);
    EXPECT_EQ(host.StartedSite, 1);
    EXPECT_FALSE(form->isVisible());

    // Enter presses Connect.
    Open();
    QTest::keyClick(form->FTPList, Qt::Key_Return);
    EXPECT_EQ(host.Starts, 2);
    // An empty list connects nothing.
    st->LastSiteIndex = -1;
    Open();
    form->Button1->click();
    EXPECT_EQ(host.Starts, 2);
}

// Escape closes the dialog the same way Exit does: the rows are sorted and the main window is
// enabled.
TEST_F(ConnectFormTest, EscClosesWithTheSortAndEnablesTheMainWindow)
{
    AddSite(*st, "b");
    AddSite(*st, "a");
    Open();
    QTest::keyClick(form->FTPList, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Rows(), QStringList({"a", "b"}));
    EXPECT_EQ(host.Enables, 1);
}

// Showing the dialog saves the live queue into its owner's store at index 0, even though site 1 is
// the one selected and shown.
TEST_F(ConnectFormTest, ShowingStoresTheLiveQueueInItsOwnersStoreOnly)
{
    AddSite(*st, "owner");
    AddSite(*st, "other");
    ASSERT_TRUE(LoadQuietly("owner"));
    PushQuietly(FileEntry("q", 7));
    st->SelectedSite = 1;
    Open();
    EXPECT_EQ(st->QueueStores[0].Count, 1);
    EXPECT_EQ(st->QueueStores[1].Count, 0);
    EXPECT_EQ(form->LabeledEdit1->text(), "other");
}

// MaxSites - 1 sites plus one add fill the table, which the test's name gives as 201; a further
// add is refused with a message naming 201, and the list keeps MaxSites rows.
TEST_F(ConnectFormTest, TheTableHoldsAtMost201Sites)
{
    for (int i = 0; i < MaxSites - 1; ++i)
        AddSite(*st, QString::number(i));
    Open();
    form->Button3->click();
    EXPECT_EQ(st->LastSiteIndex, MaxSites - 1);
    EXPECT_TRUE(host.Messages.isEmpty());
    form->Button3->click();
    EXPECT_EQ(st->LastSiteIndex, MaxSites - 1);
    EXPECT_EQ(form->FTPList->count(), MaxSites);
    ASSERT_EQ(host.Messages.size(), 1);
    EXPECT_TRUE(host.Messages[0].contains("201"));
}

// The site file keeps 100 bytes of a label, a host, a user and a home folder: typing past that
// is refused with a message, the site keeps its value; 100 bytes, a two-byte character ending
// on the last, are kept.
TEST_F(ConnectFormTest, TextsLongerThanTheSiteFileKeepsAreRefusedWhereTheyAreTyped)
{
    AddSite(*st, "s");
    Open();
    // 98 ASCII bytes plus é, which takes two bytes in UTF-8, make exactly 100 bytes; one more
    // typed "y" makes 101.
    const QString full = QString(98, 'x') + QString::fromUtf8("\u00e9");  // 100 bytes
    for (QLineEdit* edit : {form->LabeledEdit1, form->LabeledEdit2, form->LabeledEdit3, form->LabeledEdit6}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        host.Messages.clear();
        edit->selectAll();
        // insert replaces the selection in one step, as a paste does, so the 100-byte text is
        // checked as a whole and kept.
        edit->insert(full);  // as a paste
        EXPECT_TRUE(host.Messages.isEmpty());
        EXPECT_EQ(edit->text(), full);
        TypeInto(edit, "y");
        ASSERT_EQ(host.Messages.size(), 1);
        EXPECT_TRUE(host.Messages[0].endsWith("is 101 bytes long; the site file keeps at most 100."))
            << host.Messages[0].toStdString();
        EXPECT_EQ(edit->text(), full);
    }
    const TFTPInfo& site = st->FTPSites[0];
    // std::tie compares all four fields at once; the label's store and list row carry the same
    // text.
    EXPECT_EQ(std::tie(site.Label, site.Host, site.UserName, site.HomeDirectory), std::tie(full, full, full, full));
    EXPECT_EQ(st->QueueStores[0].Name, full);
    EXPECT_EQ(form->FTPList->item(0)->text(), full);
    // The password lives in the credential store, whole.
    TypeInto(form->LabeledEdit4, QString(150, 'p'));
    EXPECT_EQ(site.Password.size(), 150);
}

// Each keystroke is converted on its own: clearing the port reports the empty text and keeps 21
// while the field shows "".
TEST_F(ConnectFormTest, NumberFieldsReportTextsThatDoNotConvertAndKeepTheValue)
{
    AddSite(*st, "s");
    Open();
    form->LabeledEdit5->selectAll();
    QTest::keyClick(form->LabeledEdit5, Qt::Key_Backspace);
    EXPECT_EQ(host.Errors, QStringList({"'' is not a valid integer value"}));
    EXPECT_EQ(st->FTPSites[0].Port, 21);
    EXPECT_EQ(form->LabeledEdit5->text(), "");
    // Typed digit by digit, "999999999" (nine digits) still fits an int and is stored; the tenth
    // and eleventh digits exceed 2147483647, so they are reported and the nine-digit value stays.
    TypeInto(form->LabeledEdit5, "99999999999");
    EXPECT_EQ(host.Errors.last(), "'99999999999' is not a valid integer value");
    EXPECT_EQ(st->FTPSites[0].Port, 999999999);
}

TEST_F(ConnectFormTest, KeyFilterWithACommaSeparator)
{
    // In the German locale the decimal separator is a comma, so the key filter lets "," through.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AddSite(*st, "s");
    st->FTPSites[0].Retries = 7;
    Open();
    form->LabeledEdit7->selectAll();
    // "1" converts and sets Retries to 1; "1," and "1,5" both fail conversion, each reported as an
    // error, while the field keeps the text.
    TypeInto(form->LabeledEdit7, "1,5");
    EXPECT_EQ(form->LabeledEdit7->text(), "1,5");
    EXPECT_EQ(st->FTPSites[0].Retries, 1);
    EXPECT_EQ(host.Errors, QStringList({"'1,' is not a valid integer value", "'1,5' is not a valid integer value"}));
    EXPECT_TRUE(host.Messages.isEmpty());
    // A second comma is stopped by the key filter: it is named in a message and the text does not
    // change.
    TypeInto(form->LabeledEdit7, ",");
    EXPECT_EQ(form->LabeledEdit7->text(), "1,5");
    EXPECT_EQ(host.Messages, QStringList({"Please enter a number.  Wrong input: ,"}));
}

TEST_F(ConnectFormTest, KeyFilterRefusesLettersAndADotWhereTheSeparatorIsAComma)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AddSite(*st, "s");
    Open();
    // The letter and the dot (not the separator in this locale) are both refused by the key
    // filter, so the field keeps "0" and two messages name them.
    TypeInto(form->LabeledEdit8, "x.");
    EXPECT_EQ(form->LabeledEdit8->text(), "0");
    EXPECT_EQ(host.Messages,
              QStringList({"Please enter a number.  Wrong input: x", "Please enter a number.  Wrong input: ."}));
    // The port field has no key filter.
    form->LabeledEdit5->selectAll();
    // The port field has no key filter, so "x" gets in and fails only at conversion, adding an
    // error but no message.
    TypeInto(form->LabeledEdit5, "x");
    EXPECT_EQ(host.Messages.size(), 2);
    EXPECT_EQ(host.Errors.last(), "'x' is not a valid integer value");
}

// The keys that move the focus or press the dialog's buttons pass the number fields' filter; a
// refused key is named so that it can be seen.
TEST_F(ConnectFormTest, TabShiftTabReturnAndEscapePassTheNumberFieldsAndOtherKeysAreNamed)
{
    AddSite(*st, "s");
    Open();
    // Focus moves only inside an active window, so hasFocus checks would fail before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->LabeledEdit7->setFocus();
    QTest::keyClick(form->LabeledEdit7, Qt::Key_Tab);
    EXPECT_TRUE(form->LabeledEdit8->hasFocus());
    QTest::keyClick(form->LabeledEdit8, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(form->LabeledEdit7->hasFocus());
    EXPECT_TRUE(host.Messages.isEmpty());

    // Refused keys are named by their key text, "Ctrl+A" and "Space", and neither changes the
    // field.
    QTest::keyClick(form->LabeledEdit7, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->LabeledEdit7, Qt::Key_Space);
    EXPECT_EQ(host.Messages, QStringList({"Please enter a number.  Wrong input: Ctrl+A",
                                          "Please enter a number.  Wrong input: Space"}));
    EXPECT_EQ(form->LabeledEdit7->text(), "0");

    // Return is the dialog's Connect, Escape its Exit.
    QTest::keyClick(form->LabeledEdit7, Qt::Key_Return);
    EXPECT_EQ(host.Starts, 1);
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->LabeledEdit8->setFocus();
    QTest::keyClick(form->LabeledEdit8, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    // Escape also passes the filter and closes the dialog, adding no third message.
    EXPECT_EQ(host.Messages.size(), 2);
}

// With no site, no row is selected: typed text, a number and a login type are written to no site,
// and the number field reports no error.
TEST_F(ConnectFormTest, EditsWithNoSelectedRowAreWrittenNowhere)
{
    Open();
    TypeInto(form->LabeledEdit1, "lost");
    TypeInto(form->LabeledEdit7, "4");
    form->RadioButton2->click();
    EXPECT_EQ(st->LastSiteIndex, -1);
    EXPECT_TRUE(st->FTPSites[0].Label.isEmpty());
    EXPECT_TRUE(host.Errors.isEmpty());
}

}  // namespace
