#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace setupplatform {
class ISetupCredentials;
class TDirectoryListBox;
class TDriveComboBox;
}  // namespace setupplatform

// The setup window: installs the client from the folder the program was started in, or, started
// with the single argument "1", removes what an install made.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // arguments as the program got them, the program name first.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    // The credential store the uninstall removes the client's site passwords from (the user's
    // own store unless one is given here).
    void UseCredentials(std::unique_ptr<setupplatform::ISetupCredentials> credentials);

    // Copies Source to Dest in 8192-byte blocks, giving Dest Source's modification time and
    // permission bits; false on any error (a partly written Dest stays).
    static bool CopyInstallFile(const QString& Source, const QString& Dest);

    // folder + "QuendFtp/" when the folder already ends with "/" (the root), else
    // folder + "/QuendFtp/".
    static QString InstallFolderFor(const QString& folder);

    // Where the default install folder's parent lives: $HOME/.local/opt.
    static QString ProgramFilesFolder();

    // A typed install folder as the install takes it: a relative one after the current folder,
    // and one path with or without its final "/" (which it then ends with). The client's data
    // folder and the folder the uninstall cleans are this text, byte for byte.
    static QString AbsoluteInstallFolder(const QString& typed);
    // A recorded install folder as the uninstall takes it: with its final "/" (an older record
    // may lack it), empty when none is recorded.
    static QString RecordedInstallFolder(const QString& recorded);

    // The set-up, done once when the window is first shown.
    void FormActivate();

    void DriveComboBox1Change();
    void DirectoryListBox1Change();
    void Button1Click();  // install
    void Button3Click();  // uninstall

    bool UninstallMode() const { return UninstallMode_; }
    const QString& BaseDir() const { return BaseDir_; }
    const QString& WinDirBuf() const { return WinDirBuf_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Module state.
    QString BaseDir_;
    QString WinDirBuf_;
    bool UninstallMode_ = false;
    bool activated_ = false;
    std::unique_ptr<setupplatform::ISetupCredentials> credentials_;

    QFrame* Bevel1;
    QList<QFrame*> frames_;  // the other frames and lines of the install window
    setupplatform::TDriveComboBox* DriveComboBox1;
    setupplatform::TDirectoryListBox* DirectoryListBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;

    void FormCreate(const QStringList& arguments);
    QFrame* AddFrame(const char* name, int left, int top, int width, int height, bool line);
    void ShowConfirmation(const QString& text);
    void ShowPlainMessage(const QString& text);
    void ShowError(const QString& text);
};
