// Names and the current directory travel back to the server as the bytes it sent: the window
// with its real name prompt on the scripted engine, and the exact bytes of RNFR, MKD and CWD.
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "ScriptedWindow.h"
#include "dialogs/EnterDir.h"
#include "work/RemotePane.h"

namespace {

using clienttest::UnixLine;

const std::string latin1Cafe = "caf\xe9";
const std::string utf8Cafe = "caf\xc3\xa9";

class RemoteNameBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        form = MainForm;
        ftp = window.Ftp;
        ftp->Up = true;
        ftp->Dirs["/"] = {UnixLine('d', 4096, latin1Cafe), UnixLine('d', 4096, utf8Cafe), UnixLine('-', 1, " lead"),
                          UnixLine('-', 1, "lead"), UnixLine('-', 1, "name with   many spaces.txt")};
        ftp->Dirs["/" + latin1Cafe] = {};
        ftp->Dirs["/" + latin1Cafe + "/sub"] = {};
        ftp->Dirs["/" + utf8Cafe] = {};
        form->RefreshRemoteDir();
    }
    void TearDown() override { DestroyForms(); }

    TRemotePane& Pane() { return *form->Parts().RemotePane; }
    // The one row whose listed bytes are raw.
    void SelectRaw(const std::string& raw)
    {
        form->RemoteDirList->clearSelection();
        for (int r = 0; r < form->RemoteDirList->topLevelItemCount(); ++r)
            if (Pane().RowRawName(r) == raw) {
                form->RemoteDirList->topLevelItem(r)->setSelected(true);
                return;
            }
        FAIL() << "no row " << raw;
    }
    // The name prompt's OK with text in its field.
    void AnswerNamePrompt(const QString& text)
    {
        ASSERT_TRUE(EnterDirForm->isVisible());
        EnterDirForm->Edit1->setText(text);
        EnterDirForm->Button1->click();
        EXPECT_FALSE(EnterDirForm->isVisible());
    }

    clienttest::TScriptedWindow window;
    TMainForm* form = nullptr;
    clienttest::TScriptedFtpEngine* ftp = nullptr;
};

TEST_F(RemoteNameBytesTest, RowsKeepEveryBlankAndRenameSendsTheChosenRowsBytes)
{
    QStringList captions;
    for (int r = 0; r < form->RemoteDirList->topLevelItemCount(); ++r)
        captions << form->RemoteDirList->topLevelItem(r)->text(0);
    EXPECT_EQ(captions, QStringList({QString::fromUtf8("café"), QString::fromUtf8("café"), " lead", "lead",
                                     "name with   many spaces.txt"}));

    SelectRaw(" lead");
    form->Parts().RemotePane->RenameSelected();
    EXPECT_EQ(EnterDirForm->Edit1->text(), " lead");
    AnswerNamePrompt("new");
    EXPECT_EQ(ftp->LastCommand("RNFR"), "RNFR / lead");
    EXPECT_EQ(ftp->LastCommand("RNTO"), "RNTO /new");

    SelectRaw("name with   many spaces.txt");
    form->Parts().RemotePane->RenameSelected();
    AnswerNamePrompt("x.txt");
    EXPECT_EQ(ftp->LastCommand("RNFR"), "RNFR /name with   many spaces.txt");

    // Two names that look alike: each rename names its own bytes.
    for (const std::string& raw : {latin1Cafe, utf8Cafe}) {
        SelectRaw(raw);
        form->Parts().RemotePane->RenameSelected();
        AnswerNamePrompt("other");
        EXPECT_EQ(ftp->LastCommand("RNFR"), "RNFR /" + raw);
    }
}

TEST_F(RemoteNameBytesTest, TheCurrentDirectoryGoesBackAsThePwdAnswersBytes)
{
    for (const std::string& raw : {utf8Cafe, latin1Cafe}) {
        SelectRaw(raw);
        form->RemoteDirListDblClick();
        EXPECT_EQ(ftp->LastCommand("CWD"), "CWD " + raw);
        EXPECT_EQ(ftp->Cwd, "/" + raw);
        if (raw == utf8Cafe)
            form->RemoteDirUpButtonClick();
    }
    EXPECT_EQ(AppState().CurrentRemoteDir, QString::fromUtf8("/café/"));
    EXPECT_EQ(Pane().CurrentDirBytes(), "/" + latin1Cafe + "/");

    // Make directory: the prompt's path is the PWD answer, and it goes out as its bytes.
    form->Parts().RemotePane->MakeDirectory();
    AnswerNamePrompt("new");
    EXPECT_EQ(ftp->LastCommand("MKD"), "MKD /" + latin1Cafe + "/new");

    // Change directory from the offered path.
    form->Parts().RemotePane->GoToDirectory();
    EXPECT_EQ(EnterDirForm->Edit1->text(), QString::fromUtf8("/café/"));
    AnswerNamePrompt(EnterDirForm->Edit1->text() + "sub");
    EXPECT_EQ(ftp->LastCommand("CWD"), "CWD /" + latin1Cafe + "/sub");

    // A reconnect goes back to the shown directory: its bytes.
    form->RefreshRemoteDir(AppState().CurrentRemoteDir);
    EXPECT_EQ(ftp->LastCommand("CWD"), "CWD /" + latin1Cafe + "/sub/");

    // A typed path that is not below it goes as typed.
    form->RefreshRemoteDir(QString::fromUtf8("/café"));
    EXPECT_EQ(ftp->LastCommand("CWD"), "CWD /" + latin1Cafe);
    form->RefreshRemoteDir("/");
    form->RefreshRemoteDir(QString::fromUtf8("/café"));
    EXPECT_EQ(ftp->LastCommand("CWD"), "CWD /" + utf8Cafe);
}

}  // namespace
