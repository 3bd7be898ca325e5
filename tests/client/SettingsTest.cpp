// The settings dialog, the number fields and the event sounds.
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ClientTestUtil.h"
#include "FTPMain.h"
#include "ScriptedWindow.h"
#include "work/EventSounds.h"
#include "dialogs/NumberFields.h"
#include "dialogs/Settings.h"
#include "TestEnv.h"
#include "platform/SoundPlayer.h"

namespace {


// Each test gets a fresh client state, the scripted forms and a shown main window. At the end the
// default locale goes back to C, because one test switches it to German to change the decimal
// separator, and the forms are destroyed.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clienttest::ResetState();
        window = clienttest::CreateScriptedForms();
        MainForm->show();
        AppState().FirstActivation = false;
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        DestroyForms();
    }
    // Opens the dialog the way the main window does. The ASSERT only leaves this helper, so a test
    // that calls it keeps running after a failure.
    void Open()
    {
        MainForm->ShowSettings();
        ASSERT_TRUE(SettingsForm->isVisible());
    }
    TSettingsForm* form() { return SettingsForm; }
    // The errors and messages that the dialog raises are read back from here, in the order they
    // came.
    clienttest::TScriptedPrompts& prompts() { return *window.Prompts; }
    clienttest::TScriptedWindow window;
};

// Each field is bounded on its own. A value from 1 to 32768 is stored as typed. Zero, a negative
// number or anything above 32768 falls back to 4096 for receive and 2048 for send. For example,
// "32769" and "40000" store 4096 and 2048, while "8192" and "1024" are kept.
TEST_F(SettingsTest, ApplyBoundsTheBufferSizes)
{
    struct Case {
        const char* recv;
        const char* send;
        int32_t recvStored;
        int32_t sendStored;
    };
    const Case cases[] = {{"0", "0", 4096, 2048},         {"32768", "32768", 32768, 32768},
                          {"32769", "40000", 4096, 2048}, {"1", "1", 1, 1},
                          {"-5", "-2147483648", 4096, 2048}, {"8192", "1024", 8192, 1024}};
    Open();
    for (const Case& c : cases) {
        form()->Edit1->setText(c.recv);
        form()->Edit2->setText(c.send);
        // Button3 is "Applay". The stored state and the engine's buffers must both take the
        // bounded value.
        form()->Button3->click();
        EXPECT_EQ(AppState().FTPStatus.RecvBufSize, c.recvStored) << c.recv;
        EXPECT_EQ(AppState().FTPStatus.SendBufSize, c.sendStored) << c.send;
        EXPECT_EQ(MainForm->Parts().Engine->RecvBufferSize(), c.recvStored);
        EXPECT_EQ(MainForm->Parts().Engine->SendBufferSize(), c.sendStored);
    }
    EXPECT_TRUE(form()->isVisible());  // "Applay" keeps the dialog open
}

// An empty receive field does not convert, so only one error is raised. The check boxes are stored
// anyway, but the typed sound path is not. The engine keeps its 4096, the dialog stays open, and
// the main window stays disabled while the dialog is up.
TEST_F(SettingsTest, AFieldThatDoesNotConvertStoresOnlyTheFlags)
{
    AppState().FTPStatus.SoundConnected = "/old.wav";
    Open();
    form()->Edit1->setText("");
    form()->SoundChecks[0]->setChecked(true);
    form()->CheckBox6->setChecked(true);
    form()->SoundEdits[0]->setText("/new.wav");
    form()->Button1->click();  // OK
    EXPECT_EQ(prompts().Errors(), QStringList({"'' is not a valid integer value"}));
    EXPECT_EQ(AppState().FTPStatus.PlayConnected, 1);
    EXPECT_EQ(AppState().FTPStatus.MinimizeToTray, 1);
    EXPECT_EQ(AppState().FTPStatus.SoundConnected, "/old.wav");
    EXPECT_EQ(MainForm->Parts().Engine->RecvBufferSize(), 4096);
    EXPECT_TRUE(form()->isVisible());
    EXPECT_FALSE(MainForm->isEnabled());

    // Each of these is refused by Apply, which returns false and names the exact text in its last
    // error: a fraction, a number past int32, a leading blank, hex, and letters.
    for (const char* bad : {"12.5", "99999999999", " 12", "0x10", "abc"}) {
        form()->Edit1->setText("4096");
        form()->Edit2->setText(bad);
        EXPECT_FALSE(form()->Apply());
        EXPECT_EQ(prompts().Errors().last(), QString("'%1' is not a valid integer value").arg(bad));
    }
}

// The settings file keeps 150 bytes of a sound path: a longer one is refused as a number that
// does not convert is, and the one at the limit, a two-byte character ending on it, is kept.
TEST_F(SettingsTest, ASoundPathLongerThanTheSettingsFileKeepsIsRefused)
{
    AppState().FTPStatus.SoundTransferBegin = "/old.wav";
    AppState().FTPStatus.RecvBufSize = 4096;
    Open();
    const QString atLimit = "/" + QString(143, 'a') + QString::fromUtf8("\u00e9") + ".wav";  // 150 bytes
    const QString over = "/" + QString(144, 'a') + QString::fromUtf8("\u00e9") + ".wav";     // 151 bytes
    // Sound row 2 is "Begin transfer", stored as SoundTransferBegin.
    form()->SoundEdits[2]->setText(over);
    form()->Edit1->setText("8192");
    form()->Button1->click();  // OK
    // One refused path stops the whole apply. The 8192 typed into the receive field is not stored
    // either.
    ASSERT_EQ(prompts().Errors().size(), 1);
    EXPECT_TRUE(prompts().Errors()[0].endsWith("is 151 bytes long; the settings file keeps at most 150."))
        << prompts().Errors()[0].toStdString();
    EXPECT_EQ(AppState().FTPStatus.SoundTransferBegin, "/old.wav");
    EXPECT_EQ(AppState().FTPStatus.RecvBufSize, 4096);
    EXPECT_TRUE(form()->isVisible());

    // Here the é takes two UTF-8 bytes: 1 + 143 + 2 + 4 = 150, exactly the limit.
    form()->SoundEdits[2]->setText(atLimit);
    form()->Button1->click();
    // The count stays at one, so the path at the limit raised no new error.
    EXPECT_EQ(prompts().Errors().size(), 1);
    EXPECT_EQ(AppState().FTPStatus.SoundTransferBegin, atLimit);
    EXPECT_EQ(AppState().FTPStatus.RecvBufSize, 8192);
    EXPECT_FALSE(form()->isVisible());
}

// Cancel stores nothing and re-enables the main window. Reopening fills the fields again from the
// stored state and the engine, not from what was typed before.
TEST_F(SettingsTest, CancelDiscardsAndReopeningShowsWhatIsStored)
{
    AppState().FTPStatus.SoundDisconnected = "/bye.wav";
    AppState().FTPStatus.PlayDisconnected = 1;
    Open();
    form()->SoundEdits[1]->setText("/typed.wav");
    form()->SoundChecks[1]->setChecked(false);
    form()->Edit1->setText("1234");
    form()->Button2->click();  // Cancel
    EXPECT_FALSE(form()->isVisible());
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_EQ(AppState().FTPStatus.SoundDisconnected, "/bye.wav");
    Open();
    EXPECT_EQ(form()->SoundEdits[1]->text(), "/bye.wav");
    EXPECT_TRUE(form()->SoundChecks[1]->isChecked());
    EXPECT_EQ(form()->Edit1->text(), "4096");  // the engine's value
    EXPECT_EQ(form()->Edit2->text(), "2048");

    form()->SoundEdits[1]->setText("/ok.wav");
    form()->Button1->click();  // OK applies and closes
    EXPECT_FALSE(form()->isVisible());
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_EQ(AppState().FTPStatus.SoundDisconnected, "/ok.wav");
}

// A stored sound flag of 2 shows unticked, but a tray flag of 2 shows ticked. Applying then writes
// back 0 for the sound and 1 for the tray.
TEST_F(SettingsTest, OnlyAFlagByteOfOneTicksASoundButAnyNonzeroTicksTheTray)
{
    AppState().FTPStatus.PlayConnected = 2;
    AppState().FTPStatus.PlayTransferBegin = 1;
    AppState().FTPStatus.MinimizeToTray = 2;
    Open();
    EXPECT_FALSE(form()->SoundChecks[0]->isChecked());
    EXPECT_TRUE(form()->SoundChecks[2]->isChecked());
    EXPECT_TRUE(form()->CheckBox6->isChecked());
    form()->Button3->click();
    EXPECT_EQ(AppState().FTPStatus.PlayConnected, 0);
    EXPECT_EQ(AppState().FTPStatus.MinimizeToTray, 1);
}

TEST_F(SettingsTest, ChoosingASoundPreviewsItAndCancelDoesNotStoreIt)
{
    const QString wav = clienttest::WriteWav(QString::fromStdString(quendtest::makeTempDir("wav")) + "/ding.wav");
    Open();
    // The next modal window is answered by this callback. It picks the wav file and accepts the
    // dialog.
    auto chooser = clienttest::AnswerNextModal(QMessageBox::NoButton, [wav](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(wav);
        // The accept is queued, so it runs from the file dialog's own event loop rather than
        // inside this callback.
        QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
    });
    // The button of row 3 fills the edit of row 3 and plays the chosen file as a preview. Cancel
    // then leaves SoundTransferSuccess unset.
    form()->SoundButtons[3]->click();
    EXPECT_EQ(chooser->objectName, "OpenDialog1");
    EXPECT_EQ(form()->SoundEdits[3]->text(), wav);
    EXPECT_EQ(form()->MediaPlayer1->OpenedFile(), wav);
    form()->Button2->click();
    EXPECT_TRUE(AppState().FTPStatus.SoundTransferSuccess.isEmpty());
}

// NumberKeyAccepted lets digits and backspace through. The locale's separator passes only while
// the field has none. For example, "." into "1.2" is refused, and "," is refused when the
// separator is ".". Signs, blanks and control characters are refused.
TEST(NumberKeyFilterTest, DigitsBackspaceAndOneLocaleSeparatorPass)
{
    const QString bs(QChar(0x08));
    struct Case {
        const char* typed;
        const char* field;
        const char* separator;
        bool accepted;
    };
    const Case cases[] = {{"0", "", ".", true},   {"9", "12", ".", true},  {"\b", "12", ".", true},
                          {".", "12", ".", true}, {".", "1.2", ".", false}, {",", "12", ".", false},
                          {",", "12", ",", true}, {",", "1,2", ",", false}, {"a", "", ".", false},
                          {"-", "", ".", false},  {"\r", "", ".", false},  {"\x16", "", ".", false},
                          {" ", "", ".", false}};
    for (const Case& c : cases)
        EXPECT_EQ(NumberKeyAccepted(QString::fromLatin1(c.typed), c.field, c.separator), c.accepted)
            << "typed '" << c.typed << "' field '" << c.field << "'";
}

// Under the German locale "," is the separator. "12," is typed in full. "x" and a second "," are
// each swallowed with a message naming them. Backspace and Left pass, leaving "12".
TEST_F(SettingsTest, TheFilterSwallowsWrongKeysWithAMessage)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Open();
    form()->Edit1->clear();
    form()->Edit1->setFocus();
    QTest::keyClicks(form()->Edit1, "12,");
    EXPECT_EQ(form()->Edit1->text(), "12,");
    QTest::keyClick(form()->Edit1, Qt::Key_X);
    EXPECT_EQ(prompts().Messages(), QStringList({"Please enter a number.  Wrong input: x"}));
    QTest::keyClick(form()->Edit1, Qt::Key_Comma);
    EXPECT_EQ(prompts().Messages().last(), "Please enter a number.  Wrong input: ,");
    QTest::keyClick(form()->Edit1, Qt::Key_Backspace);
    QTest::keyClick(form()->Edit1, Qt::Key_Left);
    EXPECT_EQ(form()->Edit1->text(), "12");
}

// NumberKeyRefusal returns the name shown for a refused key, or an empty string when the key
// passes. Tab, Return, Enter, Escape, Backspace, Delete and arrow keys pass. Control combinations
// are named like "Ctrl+A", but Ctrl+Alt+@ is named by its text alone.
TEST(NumberKeyFilterTest, DialogKeysPassAndRefusedKeysAreNamed)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* refused;  // "" when the key passes
    };
    const Case cases[] = {{Qt::Key_Tab, Qt::NoModifier, "\t", ""},
                          {Qt::Key_Backtab, Qt::ShiftModifier, "\t", ""},
                          {Qt::Key_Return, Qt::NoModifier, "\r", ""},
                          {Qt::Key_Enter, Qt::KeypadModifier, "\r", ""},
                          {Qt::Key_Escape, Qt::NoModifier, "\x1b", ""},
                          {Qt::Key_Backspace, Qt::NoModifier, "\b", ""},
                          {Qt::Key_Delete, Qt::NoModifier, "\x7f", ""},
                          {Qt::Key_Left, Qt::NoModifier, "", ""},
                          {Qt::Key_7, Qt::NoModifier, "7", ""},
                          {Qt::Key_Period, Qt::NoModifier, ".", ""},
                          {Qt::Key_X, Qt::NoModifier, "x", "x"},
                          {Qt::Key_A, Qt::ControlModifier, "\x01", "Ctrl+A"},
                          {Qt::Key_V, Qt::ControlModifier, "\x16", "Ctrl+V"},
                          {Qt::Key_Space, Qt::NoModifier, " ", "Space"},
                          {Qt::Key_1, Qt::ControlModifier, "1", "Ctrl+1"},
                          {Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@", "@"}};
    for (const Case& c : cases)
        EXPECT_EQ(NumberKeyRefusal(c.key, c.modifiers, QString::fromLatin1(c.text), "12", "."), c.refused)
            << "key " << c.key;
}

TEST_F(SettingsTest, TabShiftTabAndEscapePassTheBufferFields)
{
    Open();
    // The focus checks below need the dialog to be the active window first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
    form()->Edit1->setFocus();
    QTest::keyClick(form()->Edit1, Qt::Key_Tab);
    EXPECT_TRUE(form()->Edit2->hasFocus());
    QTest::keyClick(form()->Edit2, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(form()->Edit1->hasFocus());
    QTest::keyClick(form()->Edit1, Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A is refused with a message and does not select the text.
    EXPECT_EQ(prompts().Messages(), QStringList({"Please enter a number.  Wrong input: Ctrl+A"}));
    // Escape is Cancel: the dialog goes and the main window is usable again.
    QTest::keyClick(form()->Edit1, Qt::Key_Escape);
    EXPECT_FALSE(form()->isVisible());
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_EQ(prompts().Messages().size(), 1);
}

// TryStrToInt32 takes an optional sign and decimal digits within int32, with no blanks or
// separators. It gives no value otherwise, while StrToInt32 throws EConvertError.
TEST(StrToInt32Test, SignedDecimalOnly)
{
    EXPECT_EQ(TryStrToInt32("2147483647"), 2147483647);
    EXPECT_EQ(TryStrToInt32("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(TryStrToInt32("+7"), 7);
    for (const char* bad : {"", "-", "2147483648", "-2147483649", "1,5", "1.5", " 1", "1 "})
        EXPECT_FALSE(TryStrToInt32(bad).has_value()) << bad;
    EXPECT_THROW(StrToInt32("x"), EConvertError);
}

TEST_F(SettingsTest, EventSoundsPlayOnlyWithFlagOneAndAPathAndNeverFail)
{
    const QString wav = clienttest::WriteWav(QString::fromStdString(quendtest::makeTempDir("wav")) + "/event.wav");
    // The dialog is never opened here. Its player exists with the forms, and every event sound
    // goes through it.
    TSoundPlayer* player = form()->MediaPlayer1;
    // An empty path, or a flag of 0 or 2, plays nothing.
    MainForm->Parts().Sounds->PlayEventSound(1, "");
    MainForm->Parts().Sounds->PlayEventSound(0, wav);
    MainForm->Parts().Sounds->PlayEventSound(2, wav);
    EXPECT_TRUE(player->OpenedFile().isEmpty());
    // A missing file throws nothing and leaves the player without an opened file.
    EXPECT_NO_THROW(MainForm->Parts().Sounds->PlayEventSound(1, "/no/such/sound.wav"));
    EXPECT_TRUE(player->OpenedFile().isEmpty());
    MainForm->Parts().Sounds->PlayEventSound(1, wav);
    EXPECT_EQ(player->OpenedFile(), wav);
    // A second sound replaces the first in the one player.
    const QString other = clienttest::WriteWav(QString::fromStdString(quendtest::makeTempDir("wav")) + "/other.wav");
    MainForm->Parts().Sounds->PlayEventSound(1, other);
    EXPECT_EQ(player->OpenedFile(), other);
}

}  // namespace

namespace {

// The dialog is built on its own, without the main forms, and its texts are compared character for
// character.
TEST(SettingsCaptionsTest, TheDialogShowsItsOwnTexts)
{
    clienttest::ResetState();
    TSettingsForm form;
    EXPECT_EQ(form.windowTitle(), "Program settings");
    EXPECT_EQ(form.GroupBox1->title(), " Transfer options ");
    EXPECT_EQ(form.GroupBox2->title(), " Play sound when ");
    EXPECT_EQ(form.GroupBox3->title(), " View options ");
    EXPECT_EQ(form.Label1->text(), "Recive buffer size :");
    EXPECT_EQ(form.Label2->text(), "Send buffer size :");
    QStringList checks;
    for (QCheckBox* c : form.SoundChecks)
        checks << c->objectName() + "=" + c->text();
    EXPECT_EQ(checks, QStringList({"CheckBox1=Connected", "CheckBox2=DisConnected", "CheckBox3=Begin transfer",
                                   "CheckBox4=Transfer successful", "CheckBox5=Transfer interupted"}));
    EXPECT_EQ(form.CheckBox6->text(), "Minimize to system tray");
    EXPECT_EQ(form.Button1->text(), "OK");
    EXPECT_EQ(form.Button2->text(), "Cancel");
    EXPECT_EQ(form.Button3->text(), "Applay");
    // Row i uses the edit named Edit(i+3) and the button named Button(i+4). For example, row 0 is
    // Edit3 with Button4.
    for (int i = 0; i < TSettingsForm::SoundRows; ++i) {
        EXPECT_EQ(form.SoundEdits[i]->objectName(), QString("Edit%1").arg(i + 3));
        EXPECT_EQ(form.SoundButtons[i]->objectName(), QString("Button%1").arg(i + 4));
        EXPECT_EQ(form.SoundButtons[i]->text(), "...");
    }
    EXPECT_EQ(form.OpenDialog1->nameFilters(), QStringList({"Windows media file (*.wav)"}));
    // The close button only: without it X11 window managers add minimise and maximise.
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

}  // namespace
