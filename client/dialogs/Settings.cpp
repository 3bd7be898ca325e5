/*
 * Program settings dialog. Each show refills the controls: the buffer sizes come from the engine
 * through the host, or from the saved status when there is no host, and the sounds and tray option
 * come from TFTPStatus. Apply stores the check boxes first, then converts the sizes and checks the
 * changed sound paths, and only then stores the sizes and paths. OK applies and then hides and
 * re-enables the main window. Cancel, Escape and close only re-enable and hide. The five sound
 * rows are driven by row-indexed tables.
 */
#include "dialogs/Settings.h"
#include "dialogs/DialogWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/ClientState.h"
#include "model/DataFiles.h"
#include "dialogs/NumberFields.h"
#include "platform/SoundPlayer.h"

TSettingsForm* SettingsForm = nullptr;

namespace {

// Captions of the sound rows, in the same order as SoundFields.
const char* const SoundCaptions[TSettingsForm::SoundRows] = {"Connected", "DisConnected", "Begin transfer",
                                                             "Transfer successful", "Transfer interupted"};

// Pairs each row's play flag with its path, so the loops can reach TFTPStatus by row through .*.
struct SoundField {
    uint8_t TFTPStatus::*Flag;
    QString TFTPStatus::*Path;
};

constexpr SoundField SoundFields[TSettingsForm::SoundRows] = {
    {&TFTPStatus::PlayConnected, &TFTPStatus::SoundConnected},
    {&TFTPStatus::PlayDisconnected, &TFTPStatus::SoundDisconnected},
    {&TFTPStatus::PlayTransferBegin, &TFTPStatus::SoundTransferBegin},
    {&TFTPStatus::PlayTransferSuccess, &TFTPStatus::SoundTransferSuccess},
    {&TFTPStatus::PlayTransferInterrupted, &TFTPStatus::SoundTransferInterrupted},
};

// Accepts 1 to 32768 inclusive. 0, a negative size or 32769 falls back to the default in Apply.
bool validBufferSize(int32_t size)
{
    return size >= 1 && size <= 32768;
}

}  // namespace

TSettingsForm::TSettingsForm(ISettingsHost* host, TSoundPlayer* player, QWidget* parent)
    : QDialog(parent, NoButtonsDialogFlags), FHost(host)
{
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Program settings"));
    setModal(false);

    // A given player is not owned by the dialog. One made here is parented to the dialog.
    MediaPlayer1 = player != nullptr ? player : new TSoundPlayer(this);
    if (player == nullptr)
        MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));

    auto* layout = new QVBoxLayout(this);

    GroupBox1 = new QGroupBox(QStringLiteral(" Transfer options "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* transfer = new QGridLayout(GroupBox1);
    Label1 = new QLabel(QStringLiteral("Recive buffer size :"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label2 = new QLabel(QStringLiteral("Send buffer size :"), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    for (QLineEdit* edit : {Edit1, Edit2}) {
        edit->setFixedWidth(90);
        // Only the buffer size fields are filtered. A refusal goes to Message, which drops it when
        // there is no host.
        NumberKeyFilter::Install(edit, [this](const QString& text) { Message(text); });
    }
    transfer->addWidget(Label1, 0, 0);
    transfer->addWidget(Edit1, 0, 1);
    transfer->addWidget(Label2, 1, 0);
    transfer->addWidget(Edit2, 1, 1);
    transfer->setColumnStretch(2, 1);
    layout->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral(" Play sound when "), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* sounds = new QGridLayout(GroupBox2);
    for (int row = 0; row < SoundRows; ++row) {
        auto* check = new QCheckBox(QString::fromLatin1(SoundCaptions[row]), GroupBox2);
        // Row 0 becomes CheckBox1, Edit3 and Button4, following Edit1, Edit2 and Button1 to
        // Button3.
        check->setObjectName(QStringLiteral("CheckBox%1").arg(row + 1));
        auto* edit = new QLineEdit(GroupBox2);
        edit->setObjectName(QStringLiteral("Edit%1").arg(row + 3));
        edit->setMinimumWidth(260);
        auto* button = new QPushButton(QStringLiteral("..."), GroupBox2);
        button->setObjectName(QStringLiteral("Button%1").arg(row + 4));
        button->setFixedWidth(30);
        button->setAutoDefault(false);
        // row is captured by value, so each "..." opens the chooser for its own row.
        connect(button, &QPushButton::clicked, this, [this, row] { ChooseSound(row); });
        sounds->addWidget(check, row, 0);
        sounds->addWidget(edit, row, 1);
        sounds->addWidget(button, row, 2);
        SoundChecks[row] = check;
        SoundEdits[row] = edit;
        SoundButtons[row] = button;
    }
    layout->addWidget(GroupBox2);

    GroupBox3 = new QGroupBox(QStringLiteral(" View options "), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* view = new QVBoxLayout(GroupBox3);
    CheckBox6 = new QCheckBox(QStringLiteral("Minimize to system tray"), GroupBox3);
    CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
    view->addWidget(CheckBox6);
    layout->addWidget(GroupBox3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("Applay"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    for (QPushButton* b : {Button1, Button2, Button3}) {
        // No button is auto-default, so Return in a field presses none of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TSettingsForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TSettingsForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TSettingsForm::Button3Click);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilter(QStringLiteral("Windows media file (*.wav)"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);

    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TSettingsForm::~TSettingsForm() = default;

void TSettingsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // This runs on every show, including a spontaneous one, so unapplied edits are replaced by the
    // stored values.
    FormActivate();
}

void TSettingsForm::FormActivate()
{
    const TFTPStatus& status = AppState().FTPStatus;
    Edit1->setText(QString::number(FHost != nullptr ? FHost->EngineRecvBufferSize() : status.RecvBufSize));
    Edit2->setText(QString::number(FHost != nullptr ? FHost->EngineSendBufferSize() : status.SendBufSize));
    for (int row = 0; row < SoundRows; ++row) {
        SoundEdits[row]->setText(status.*SoundFields[row].Path);
        // Only a flag of exactly 1 checks its box, while the tray option counts any nonzero value.
        SoundChecks[row]->setChecked(status.*SoundFields[row].Flag == 1);
    }
    CheckBox6->setChecked(status.MinimizeToTray != 0);
}

bool TSettingsForm::Apply()
{
    TFTPStatus& status = AppState().FTPStatus;
    // The flags and the tray option are stored before any check, so they stay even when the apply
    // stops below.
    for (int row = 0; row < SoundRows; ++row)
        status.*SoundFields[row].Flag = SoundChecks[row]->isChecked() ? 1 : 0;
    status.MinimizeToTray = CheckBox6->isChecked() ? 1 : 0;

    int32_t recvSize = 0;
    int32_t sendSize = 0;
    try {
        // Edit1 is converted first, so when both fields are bad, the error names its text.
        recvSize = StrToInt32(Edit1->text());
        sendSize = StrToInt32(Edit2->text());
    } catch (const EConvertError& e) {
        ErrorReport(QString::fromUtf8(e.what()));
        return false;
    }
    // Cut to its field, a path would name another file after the next start: refused whole,
    // like a number that does not convert. A path left as it was keeps the bytes it was read as.
    for (int row = 0; row < SoundRows; ++row) {
        const QString path = SoundEdits[row]->text();
        const qsizetype bytes = path.toUtf8().size();
        // The length is counted in UTF-8 bytes, so "é" counts 2. A long path that was not changed
        // still passes.
        if (bytes > SoundPathMax && path != status.*SoundFields[row].Path) {
            ErrorReport(FieldTooLongText(QStringLiteral("The sound file path"), path, bytes, SoundPathMax,
                                         QStringLiteral("settings file")));
            return false;
        }
    }
    // Out-of-range values are replaced without a word: a receive size of "0" becomes 4096, and a
    // send size of "40000" becomes 2048.
    if (!validBufferSize(recvSize))
        recvSize = 4096;
    if (!validBufferSize(sendSize))
        sendSize = 2048;
    status.RecvBufSize = recvSize;
    status.SendBufSize = sendSize;
    if (FHost != nullptr)
        FHost->SetEngineBufferSizes(recvSize, sendSize);

    // The paths are written last, only after every check has passed.
    for (int row = 0; row < SoundRows; ++row)
        status.*SoundFields[row].Path = SoundEdits[row]->text();
    return true;
}

void TSettingsForm::Button3Click()
{
    // A failure has already been reported and the dialog stays open.
    Apply();
}

void TSettingsForm::Button1Click()
{
    // On a failed apply the dialog stays shown and the main window stays disabled.
    if (!Apply())
        return;
    if (FHost != nullptr)
        FHost->SetMainWindowEnabled(true);
    hide();
}

void TSettingsForm::Button2Click()
{
    if (FHost != nullptr)
        FHost->SetMainWindowEnabled(true);
    hide();
}

// Escape or a window-manager close is a Cancel: the main window must never stay disabled
// behind a hidden dialog.
void TSettingsForm::reject()
{
    Button2Click();
}

void TSettingsForm::closeEvent(QCloseEvent* event)
{
    // A close is handled as Cancel, with unapplied edits dropped.
    Button2Click();
    event->accept();
}

void TSettingsForm::ChooseSound(int row)
{
    // A row outside 0 to 4 is ignored.
    if (row < 0 || row >= SoundRows)
        return;
    // A cancelled chooser leaves the field as it was.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    SoundEdits[row]->setText(QFileInfo(OpenDialog1->selectedFiles().first()).absoluteFilePath());
    // A preview that fails is reported, and the chosen path stays in the field.
    try {
        MediaPlayer1->SetFileName(SoundEdits[row]->text());
        MediaPlayer1->Open();
        MediaPlayer1->Play();
    } catch (const std::exception& e) {
        ErrorReport(QString::fromUtf8(e.what()));
    }
}

void TSettingsForm::Message(const QString& text)
{
    // Without a host the text is dropped.
    if (FHost != nullptr)
        FHost->ShowMessage(text);
}

void TSettingsForm::ErrorReport(const QString& text)
{
    if (FHost != nullptr)
        FHost->ShowErrorReport(text);
}
