#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSoundPlayer;

// What the dialog needs of the main window: the engine's buffer sizes, the window's enabled
// state, and the user's boxes.
class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;
    virtual int32_t EngineRecvBufferSize() = 0;
    virtual int32_t EngineSendBufferSize() = 0;
    virtual void SetEngineBufferSizes(int32_t recvSize, int32_t sendSize) = 0;
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    virtual void ShowErrorReport(const QString& text) = 0;
};

// "Program settings": buffer sizes of the engine, the five event sounds and the tray option.
// Created once and hidden, never freed; modeless, while the main window disables itself.
class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int SoundRows = 5;

    // player: the program's one sound player (the dialog makes its own when none is given).
    explicit TSettingsForm(ISettingsHost* host = nullptr, TSoundPlayer* player = nullptr, QWidget* parent = nullptr);
    ~TSettingsForm() override;

    // Fills the controls from the settings and the engine (each time the dialog is shown).
    void FormActivate();
    // Returns whether the apply completed (a size that does not convert stops it).
    bool Apply();
    void Button1Click();  // OK
    void Button2Click();  // Cancel
    void Button3Click();  // Applay
    // The "..." of sound row 0..4: choose a file and preview it.
    void ChooseSound(int row);

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QCheckBox* SoundChecks[SoundRows] = {};   // CheckBox1..CheckBox5
    QLineEdit* SoundEdits[SoundRows] = {};    // Edit3..Edit7
    QPushButton* SoundButtons[SoundRows] = {}; // Button4..Button8
    QCheckBox* CheckBox6 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    TSoundPlayer* MediaPlayer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Message(const QString& text);
    void ErrorReport(const QString& text);

    ISettingsHost* FHost;
};

extern TSettingsForm* SettingsForm;
