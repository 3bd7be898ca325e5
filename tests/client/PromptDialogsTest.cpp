// The name prompt in its five modes, the target-exists question, the rename box and the go-to
// dialog.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

#include "dialogs/AllExists.h"
#include "dialogs/EnterDir.h"
#include "dialogs/GotoDirForm.h"
#include "dialogs/Rename.h"
#include "StateTestRecorders.h"
#include "TestEnv.h"

namespace {

// The engine side as a script: what PWD answers, which command fails with which reply.
struct TEnterDirHostRecorder final : IEnterDirHost {
    // The directory QueryCurrentDirectory answers with; the remote make-dir and rename modes join
    // the typed name to it, so "/pub" and "new" give "MKD /pub/new" and an empty answer gives "MKD
    // /new".
    QString Pwd = "/pub";
    QString FailOn;       // "PWD", "MKD", "RNFR", "CWD", "LIST"
    QStringList Calls;    // in order
    QStringList Messages;
    QStringList Errors;
    QString Local;
    // Counts the calls that give the main window back; the tests read a rise of one as the prompt
    // having finished, by success or by Cancel, and no rise as the prompt still being open.
    int MainShown = 0;

    // Throws a std::runtime_error whose text looks like a server reply, "550 MKD refused." for
    // "MKD"; the failure test expects exactly this text in the error report, so the form has to
    // pass the exception's message through unchanged.
    void Fail(const char* what)
    {
        if (FailOn == QLatin1String(what))
            throw std::runtime_error(std::string("550 ") + what + " refused.");
    }
    // Each handler records its command before it may throw, so Calls also shows a command that
    // failed.
    QString QueryCurrentDirectory() override
    {
        Calls << "PWD";
        Fail("PWD");
        return Pwd;
    }
    void MakeDirectory(const QString& path) override
    {
        Calls << "MKD " + path;
        Fail("MKD");
    }
    // RNFR and RNTO are both recorded before the failure check, which is scripted under the single
    // word "RNFR".
    void RenameEntry(const QString& oldPath, const QString& newPath) override
    {
        Calls << "RNFR " + oldPath << "RNTO " + newPath;
        Fail("RNFR");
    }
    void ChangeDirectory(const QString& path) override
    {
        Calls << "CWD " + path;
        Fail("CWD");
    }
    // Leases come from the recorder's own Sequence, declared below; RefreshRemoteDir then receives
    // the lease this returned.
    std::optional<TRemoteSequence::TLease> BeginRemoteSequence() override { return Sequence.TryBegin(); }
    // Recorded as "refresh"; a failing refresh is scripted under "LIST".
    void RefreshRemoteDir(const TRemoteSequence::TLease&) override
    {
        Calls << "refresh";
        Fail("LIST");
    }
    TRemoteSequence Sequence;
    QString LocalFolder() override { return Local; }
    void RefreshLocalList() override { Calls << "local refresh"; }
    void EnableAndShowMainWindow() override { ++MainShown; }
    void ShowMessage(const QString& text) override { Messages << text; }
    void ShowErrorReport(const QString& text) override { Errors << text; }
};

class EnterDirTest : public ::testing::Test {
protected:
    // The mode and old name are set on the shared state before the form is shown, and the events
    // that showing posts are handled before the test clicks anything.
    void Open(int32_t mode, const QString& text, const QString& oldName = QString())
    {
        st->EnterDirMode = mode;
        st->EnterDirOldName = oldName;
        form.Edit1->setText(text);
        form.show();
        QApplication::processEvents();
    }

    std::unique_ptr<TClientState> st = NewState();
    TEnterDirHostRecorder host;
    // Declared after st and host, so both are already built when the form is constructed with
    // them.
    TEnterDirForm form{*st, &host};
};

TEST_F(EnterDirTest, RemoteModesSendTheirCommandsRefreshAndClose)
{
    struct Case {
        int32_t mode;
        const char* pwd;
        const char* typed;
        QStringList calls;
    };
    // Rename joins the old name "a.txt" to PWD, and "/pub/" gives the same paths as "/pub", so no
    // doubled slash; change-dir asks for no PWD and sends the typed text as it stands, even two
    // blanks.
    const Case cases[] = {
        {edRemoteMakeDir, "/pub", "new", {"PWD", "MKD /pub/new", "refresh"}},
        {edRemoteMakeDir, "", "new", {"PWD", "MKD /new", "refresh"}},
        {edRemoteRename, "/pub", "b.txt", {"PWD", "RNFR /pub/a.txt", "RNTO /pub/b.txt", "refresh"}},
        {edRemoteRename, "/pub/", "b.txt", {"PWD", "RNFR /pub/a.txt", "RNTO /pub/b.txt", "refresh"}},
        {edRemoteChangeDir, "/pub", "sub/dir", {"CWD sub/dir", "refresh"}},
        {edRemoteChangeDir, "/pub", "  ", {"CWD   ", "refresh"}},
    };
    for (const Case& c : cases) {
        host.Calls.clear();
        host.Pwd = c.pwd;
        const int shown = host.MainShown;
        // Every case passes "a.txt" as the old name; only the rename mode uses it.
        Open(c.mode, c.typed, "a.txt");
        form.Button1->click();
        EXPECT_EQ(host.Calls, c.calls) << c.mode << " " << c.typed;
        EXPECT_FALSE(form.isVisible());
        // Each successful command closes the prompt and gives the main window back exactly once.
        EXPECT_EQ(host.MainShown, shown + 1);
    }
    EXPECT_TRUE(host.Errors.isEmpty());
    EXPECT_TRUE(host.Messages.isEmpty());
}

// Only the remote make-dir and rename modes ask the server first, so they record "PWD" even though
// the name is empty; blanks pass the check, as the change-dir case above shows, while an empty
// text does not.
TEST_F(EnterDirTest, AnEmptyNameAsksForOneInEveryModeAfterTheServersDirectory)
{
    for (int32_t mode : {edLocalMakeDir, edLocalRename, edRemoteMakeDir, edRemoteRename, edRemoteChangeDir}) {
        host.Calls.clear();
        host.Messages.clear();
        Open(mode, "");
        form.Button1->click();
        EXPECT_EQ(host.Messages, QStringList({"Enter directory name"})) << mode;
        EXPECT_TRUE(form.isVisible());
        const bool asksServer = mode == edRemoteMakeDir || mode == edRemoteRename;
        EXPECT_EQ(host.Calls, asksServer ? QStringList({"PWD"}) : QStringList()) << mode;
        // Cancel ends each round, which is why five modes leave MainShown at 5.
        form.Button2->click();
    }
    EXPECT_EQ(host.MainShown, 5);
}

TEST_F(EnterDirTest, AServerFailureGoesToTheErrorReportAndKeepsThePromptOpen)
{
    // A failure at the PWD, at the MKD or at the refresh after it keeps the form open and does not
    // give the main window back.
    for (const char* fail : {"PWD", "MKD", "LIST"}) {
        host.FailOn = fail;
        host.Errors.clear();
        Open(edRemoteMakeDir, "x");
        form.Button1->click();
        EXPECT_EQ(host.Errors, QStringList({QString("550 %1 refused.").arg(fail)}));
        EXPECT_TRUE(form.isVisible()) << fail;
        EXPECT_EQ(host.MainShown, 0);
    }
    // Cancel then closes it and gives the main window back.
    QTest::keyClick(form.Edit1, Qt::Key_Escape);
    // Esc acts as Cancel: the prompt closes and the main window is given back, the first time in
    // this test.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(host.MainShown, 1);
}

TEST_F(EnterDirTest, LocalModesMakeAndRenameInTheLocalFolderThenRefreshIt)
{
    const QString dir = QString::fromStdString(quendtest::makeTempDir("enterdir"));
    host.Local = dir;  // without the trailing separator
    // The local modes work on disk in the host's folder and then call RefreshLocalList; no server
    // command is recorded.
    Open(edLocalMakeDir, "made");
    form.Button1->click();
    EXPECT_TRUE(QFileInfo(dir + "/made").isDir());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(host.Calls, QStringList({"local refresh"}));

    Open(edLocalRename, "renamed", "made");
    form.Button1->click();
    EXPECT_TRUE(QFileInfo(dir + "/renamed").isDir());
    EXPECT_FALSE(QFileInfo(dir + "/made").exists());

    // A failing local step says nothing and refreshes all the same.
    Open(edLocalRename, "again", "missing");
    // "missing" does not exist, so the rename fails quietly; the form still closes and refreshes,
    // which makes three "local refresh" entries.
    form.Button1->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(host.Calls.size(), 3);
    EXPECT_TRUE(host.Messages.isEmpty() && host.Errors.isEmpty());

    // An unknown mode does nothing.
    Open(5, "x");
    form.Button1->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(host.Calls.size(), 3);
}

TEST_F(EnterDirTest, EnterPressesOkAndTheFieldHasTheFocus)
{
    // Return in the field acts as OK, so the change-dir command runs without a button click.
    Open(edRemoteChangeDir, "/x");
    QApplication::processEvents();
    form.activateWindow();
    QApplication::processEvents();
    EXPECT_TRUE(form.Edit1->hasFocus());
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    EXPECT_EQ(host.Calls, QStringList({"CWD /x", "refresh"}));
    // The close button only: without it X11 window managers add minimise and maximise.
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

// Ticking the box adds 4 to the button's code: Rename with the box ticked gives eaRename + 4,
// which the dialog test below expects as eaRenameAll.
TEST(AllExistsForm, EachButtonGivesItsCodeAndTheAllCodeWhenTicked)
{
    auto st = NewState();
    TAllExistsForm form(*st);
    EXPECT_EQ(form.windowTitle(), "File allready exists.");
    struct Case {
        QPushButton* button;
        int32_t single;
    };
    for (const Case& c : {Case{form.Button1, eaOverwrite}, Case{form.Button3, eaResume},
                          Case{form.Button2, eaRename}, Case{form.Button4, eaSkip}}) {
        for (bool all : {false, true}) {
            // exec runs its own loop and returns only when the dialog closes, so the answer is
            // scripted with a zero-delay single shot that fires inside that loop; the box is
            // checked as unticked before it is set, so every showing must clear it again.
            QTimer::singleShot(0, &form, [&] {
                EXPECT_FALSE(form.CheckBox1->isChecked());  // unticked at every showing
                form.CheckBox1->setChecked(all);
                c.button->click();
            });
            form.exec();
            EXPECT_EQ(st->ExistsAnswer, all ? c.single + 4 : c.single) << c.button->text().toStdString();
        }
    }
    // Esc is Skip.
    QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    // Esc closes the dialog with the Skip code.
    form.exec();
    EXPECT_EQ(st->ExistsAnswer, eaSkip);
    // Enter picks nothing: no default button.
    for (QPushButton* b : {form.Button1, form.Button2, form.Button3, form.Button4})
        EXPECT_FALSE(b->isDefault() || b->autoDefault());
}

// OK with the old name in another case ("report.txt" for "Report.TXT") or with an empty field
// keeps the box open; Cancel closes it and empties the field, while an accepted name closes it and
// stays in the field.
TEST(RenameBox, OkNeedsANewNameInAnyCaseAndCancelEmptiesTheField)
{
    TRenameBox box;
    int results = 0;
    auto run = [&](const QString& typed, bool cancel) {
        box.Edit1->setText("Report.TXT");
        QTimer::singleShot(0, &box, [&, typed, cancel] {
            // RenameOldName holds the field's text from before the box was shown, the name that
            // any new one is compared with.
            EXPECT_EQ(RenameOldName, "Report.TXT");
            box.Edit1->setText(typed);
            box.Button1->click();
            // Counts the scripted runs, which shows that the single shot fired in all three exec
            // calls.
            ++results;
            if (box.isVisible()) {
                // Still open: Esc does nothing either, only Cancel ends it.
                QTest::keyClick(box.Edit1, Qt::Key_Escape);
                EXPECT_TRUE(box.isVisible());
                if (cancel)
                    box.Button2->click();
            }
        });
        box.exec();
    };
    run("report.txt", true);
    EXPECT_EQ(box.Edit1->text(), "");
    run("", true);
    EXPECT_EQ(box.Edit1->text(), "");
    run("report2.txt", false);
    EXPECT_EQ(box.Edit1->text(), "report2.txt");
    EXPECT_EQ(results, 3);
}

TEST(RenameBox, OnlyLettersAToZIgnoreCase)
{
    // Only the letters A to Z are compared without case: "REPORT.txt" against "report.TXT" is
    // refused, "ä.txt" against "Ä.txt" counts as different, and an empty name is refused.
    EXPECT_FALSE(RenameAccepts("REPORT.txt", "report.TXT"));
    EXPECT_TRUE(RenameAccepts(QString::fromUtf8("ä.txt"), QString::fromUtf8("Ä.txt")));
    EXPECT_FALSE(RenameAccepts("", "a"));
    EXPECT_EQ(UpperCaseAscii(QString::fromUtf8("abz-äß")), QString::fromUtf8("ABZ-äß"));
}

// Records what the go-to form hands to its host.
struct TGotoHostRecorder final : IGotoDirectoryHost {
    QStringList Folders;
    QStringList Messages;
    void SetLocalFolder(const QString& folder) override { Folders << folder; }
    void ShowMessage(const QString& text) override { Messages << text; }
};

TEST(GotoDirectoryForm, OkOpensAnExistingFolderAndRefusesAFile)
{
    const QString dir = QString::fromStdString(quendtest::makeTempDir("goto"));
    QFile file(dir + "/plain.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TGotoHostRecorder host;
    TGotoDirectoryForm form(&host);
    EXPECT_EQ(form.windowTitle(), "Goto directory");
    form.show();
    form.Edit1->setText(dir + "/plain.txt");
    // A path that names a file is refused with a message, and the form stays open.
    form.Button1->click();
    EXPECT_EQ(host.Messages, QStringList({"Directory " + dir + "/plain.txt does not exists"}));
    EXPECT_TRUE(form.isVisible());
    form.Edit1->setText(dir);
    // Return acts as OK: the existing folder reaches SetLocalFolder exactly as typed, and the form
    // closes.
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    EXPECT_EQ(host.Folders, QStringList({dir}));
    EXPECT_FALSE(form.isVisible());
}

}  // namespace

#include <QMessageBox>

#include "ClientTestUtil.h"
#include "dialogs/DialogPrompts.h"
#include "work/TransferSteps.h"

namespace {

// The prompts as the program shows them: each one on its own box or dialog, found by name.
TEST(DialogPrompts, EachPromptShowsItsBoxAndGivesTheAnswer)
{
    auto st = NewState();
    QWidget window;
    TAllExistsForm exists(*st);
    TRenameBox rename;
    // The prompts get the owner window and the two dialogs that they show for the exists question
    // and the new name.
    TDialogPrompts prompts(&window, &exists, &rename);

    // AnswerNextModal arranges an answer for the next modal box and records its object name and
    // text; the name tells which kind of box was shown.
    auto message = clienttest::AnswerNextModal(QMessageBox::Ok);
    prompts.ShowMessage("plain");
    EXPECT_EQ(message->objectName, "MessageBox");
    EXPECT_EQ(message->text, "plain");

    auto error = clienttest::AnswerNextModal(QMessageBox::Ok);
    prompts.ShowErrorReport("550 refused.");
    EXPECT_EQ(error->objectName, "ErrorReport");
    EXPECT_EQ(error->text, "550 refused.");

    // Confirm gives true for Yes and false for No.
    for (const auto& [button, answer] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
        auto confirm = clienttest::AnswerNextModal(button);
        EXPECT_EQ(prompts.Confirm("Delete?"), answer);
        EXPECT_EQ(confirm->objectName, "Confirmation");
    }

    // With NoButton the callback drives the dialog itself; the labels show the name and both
    // sizes, and the question's false fourth field leaves Resume (Button3) disabled.
    auto asked = clienttest::AnswerNextModal(QMessageBox::NoButton, [&](QWidget* modal) {
        EXPECT_EQ(modal, &exists);
        EXPECT_EQ(exists.Label4->text(), "a.txt");
        EXPECT_EQ(exists.Label6->text(), "10 bytes");
        EXPECT_EQ(exists.Label7->text(), "20 bytes");
        EXPECT_FALSE(exists.Button3->isEnabled());
        exists.CheckBox1->setChecked(true);
        exists.Button2->click();
    });
    EXPECT_EQ(prompts.AskExists({"a.txt", "10 bytes", "20 bytes", false}), eaRenameAll);
    EXPECT_TRUE(asked->seen);

    // Declared out here so that the expectation armed inside the callback can still be checked
    // after AskNewName returns.
    std::shared_ptr<clienttest::ModalAnswer> why;
    auto named = clienttest::AnswerNextModal(QMessageBox::NoButton, [&](QWidget* modal) {
        EXPECT_EQ(modal, &rename);
        EXPECT_EQ(rename.Edit1->text(), "a.txt");
        // The offered name is the one that exists: the box stays, and says so.
        rename.Edit1->setText("A.TXT");
        // Armed before the click, so the refusal box that the click opens is answered and the
        // click returns.
        why = clienttest::AnswerNextModal(QMessageBox::Ok);
        rename.Button1->click();
        EXPECT_TRUE(rename.isVisible());
        rename.Edit1->setText("b.txt");
        rename.Button1->click();
    });
    EXPECT_EQ(prompts.AskNewName("a.txt"), "b.txt");
    EXPECT_TRUE(named->seen);
    ASSERT_TRUE(why && why->seen);
    EXPECT_EQ(why->objectName, "MessageBox");
    EXPECT_EQ(why->text, NameTakenText("a.txt"));
}

TEST(DialogPrompts, AFailureAtAHandlersBoundaryEndsInTheErrorReport)
{
    // Only the error report is recorded; the other prompts answer with fixed values.
    struct TRecorder final : IPrompts {
        QStringList Errors;
        void ShowMessage(const QString&) override {}
        void ShowErrorReport(const QString& text) override { Errors << text; }
        bool Confirm(const QString&) override { return false; }
        int32_t AskExists(const TExistsQuestion&) override { return eaSkip; }
        QString AskNewName(const QString&) override { return {}; }
    } prompts;
    // RunGuarded reports a std::exception's message, any other thrown value as "Unknown error",
    // and nothing when the handler returns normally.
    RunGuarded(prompts, [] { throw std::runtime_error("550 No such directory."); });
    RunGuarded(prompts, [] { throw 42; });
    RunGuarded(prompts, [] {});
    EXPECT_EQ(prompts.Errors, QStringList({"550 No such directory.", "Unknown error"}));
}

}  // namespace
