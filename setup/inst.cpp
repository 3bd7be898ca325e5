#include "inst.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DesktopEntry.h"
#include "platform/FileControls.h"
#include "platform/SetupCredentials.h"
#include "platform/SetupRegistry.h"
#include "platform/ShellFolders.h"
#include "platform/UniqueFd.h"

using namespace setupplatform;

namespace {

const char* const kProgramFile = "QuendFtp";
const char* const kUninstallerFile = "QuendFtpuninstall";
const char* const kLinkFile = "QuendFtp.desktop";
const char* const kUninstallEntryFile = "QuendFtpuninstall.desktop";
const char* const kDisplayName = "QuendFtp 1.0";

// The client's data files and the resumed upload's temporary file, removed with the program:
// whatever is left keeps the folder from going.
const char* const kInstalledFiles[] = {"QuendFtp", "FTPList.dat", "FTPQueueStore.dat", "FtpStstus.dat", "0.tmp"};

QString WithSlash(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

QFont Font(const QFont& base, bool bold, bool italic, int pixels)
{
    QFont font(base);
    font.setBold(bold);
    font.setItalic(italic);
    if (pixels > 0)
        font.setPixelSize(pixels);
    return font;
}

void Colour(QWidget* widget, Qt::GlobalColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QByteArray Local(const QString& path) { return QFile::encodeName(path); }

// Reads until the block is full or the file ends, so a read cut short by a signal does not end
// the copy early.
ssize_t ReadBlock(int fd, char* buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool WriteAll(int fd, const char* buffer, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TForm1::TForm1(const QStringList& arguments, QWidget* parent) : QWidget(parent)
{
    setObjectName("Form1");
    setWindowTitle("QuendFtp 1.0 setup");
    // No system menu, minimise, maximise or close box: the window ends through its buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    const QFont bold = Font(font(), true, false, 0);
    const QFont boxFont = Font(font(), true, true, 12);
    const QFont buttonFont = Font(font(), true, false, 16);

    Bevel1 = AddFrame("Bevel1", 8, 5, 201, 310, false);
    frames_ << AddFrame("Bevel2", 8, 275, 201, 2, true) << AddFrame("Bevel3", 8, 295, 201, 2, true)
            << AddFrame("Bevel4", 228, 17, 277, 200, false) << AddFrame("Bevel5", 228, 73, 277, 2, true)
            << AddFrame("Bevel6", 228, 169, 277, 2, true);

    DirectoryListBox1 = new TDirectoryListBox(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setGeometry(12, 38, 189, 233);

    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->setObjectName("DriveComboBox1");
    DriveComboBox1->setGeometry(12, 10, 189, 19);
    {
        const QSignalBlocker quiet(DriveComboBox1);
        DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
    }

    auto label = [this](const char* name, int left, int top, const QString& text, const QFont& f) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setFont(f);
        l->move(left, top);
        l->adjustSize();
        return l;
    };
    Label2 = label("Label2", 12, 278, QString(), bold);
    Label3 = label("Label3", 12, 298, QString(), bold);
    Label1 = label("Label1", 236, 22, "Install QuendFtp 1.0 to:", bold);
    Colour(Label1, Qt::blue);
    Label4 = label("Label4", 237, 90, "Add QuendFtp 1.0 icon to :", bold);
    Colour(Label4, Qt::blue);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(232, 45, 265, 21);

    auto checkBox = [this](const char* name, int left, int top, const QString& text, const QFont& f) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(name);
        c->setFont(f);
        c->move(left, top);
        c->adjustSize();
        return c;
    };
    CheckBox1 = checkBox("CheckBox1", 245, 114, "Start menu", boxFont);
    Colour(CheckBox1, Qt::red);
    CheckBox2 = checkBox("CheckBox2", 245, 138, "Desktop", boxFont);
    Colour(CheckBox2, Qt::red);
    CheckBox3 = checkBox("CheckBox3", 237, 178, "Run QuendFtp 1.0 after installing", font());

    auto button = [this, &buttonFont](const char* name, int left, int top, int width, int height,
                                      const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setFont(buttonFont);
        b->setGeometry(left, top, width, height);
        return b;
    };
    Button1 = button("Button1", 247, 224, 122, 89, "&Install");
    Button2 = button("Button2", 383, 224, 122, 89, "&Cancel");
    Button3 = button("Button3", 8, 112, 113, 41, "Uninstall");
    Button4 = button("Button4", 128, 112, 113, 41, "Cancel");
    Button3->hide();
    Button4->hide();

    Label5 = new QLabel("If you would like to uninstall QuendFtp 1.0 click to uninstall button. "
                        "If you do not wish to uninstall click to cancel button.",
                        this);
    Label5->setObjectName("Label5");
    Label5->setFont(bold);
    Label5->setWordWrap(true);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label5->setGeometry(16, 8, 201, 121);
    Label5->hide();

    connect(DriveComboBox1, &TDriveComboBox::DriveChanged, this, &TForm1::DriveComboBox1Change);
    connect(DirectoryListBox1, &TDirectoryListBox::DirectoryChanged, this, &TForm1::DirectoryListBox1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &QWidget::close);

    setFixedSize(Button2->geometry().right() + 1 + 25, Bevel1->geometry().bottom() + 1 + 40);
    FormCreate(arguments);
}

TForm1::~TForm1() = default;

void TForm1::UseCredentials(std::unique_ptr<ISetupCredentials> credentials)
{
    credentials_ = std::move(credentials);
}

QFrame* TForm1::AddFrame(const char* name, int left, int top, int width, int height, bool line)
{
    auto* frame = new QFrame(this);
    frame->setObjectName(name);
    frame->setFrameShape(line ? QFrame::HLine : QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(left, top, width, height);
    frame->lower();
    return frame;
}

void TForm1::FormCreate(const QStringList& arguments)
{
    UninstallMode_ = arguments.size() > 1 && arguments.at(1) == "1";
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once only: the install relies on BaseDir staying the start folder and on the user's
    // choices surviving the failure message.
    if (!activated_)
        FormActivate();
}

QString TForm1::InstallFolderFor(const QString& folder)
{
    return WithSlash(folder) + "QuendFtp/";
}

QString TForm1::ProgramFilesFolder()
{
    return QDir::homePath() + "/.local/opt";
}

void TForm1::FormActivate()
{
    activated_ = true;
    WinDirBuf_ = SetupOwnFolder();

    if (UninstallMode_) {
        BaseDir_ = RecordedInstallFolder(ReadInstallPath());
        for (QWidget* w : std::initializer_list<QWidget*>{Bevel1, DriveComboBox1, DirectoryListBox1, Label1,
                                                          Label2, Label3, Label4, Edit1, CheckBox1, CheckBox2,
                                                          CheckBox3, Button1, Button2})
            w->hide();
        for (QFrame* frame : frames_)
            frame->hide();
        Button3->show();
        Button4->show();
        Label5->show();
        setWindowTitle("QuendFtp 1.0 uninstall window");
        setFixedSize(260, 200);
        return;
    }

    // The drive box's first fill.
    DriveComboBox1Change();

    setFixedSize(Button2->geometry().right() + 1 + 25, Bevel1->geometry().bottom() + 1 + 40);
    CheckBox1->setChecked(true);
    CheckBox3->setChecked(true);
    CheckBox2->setChecked(false);

    BaseDir_ = WithSlash(DirectoryListBox1->Directory());

    // Nothing is made before Install: when the user's program folder does not exist yet, the
    // list opens on the nearest folder above it that does, and the install folder still names
    // the program folder, which the install makes.
    const QString programFiles = ProgramFilesFolder();
    if (DirectoryListBox1->SetDirectory(programFiles)) {
        Edit1->setText(InstallFolderFor(DirectoryListBox1->Directory()));
    } else {
        QString above = QFileInfo(programFiles).absolutePath();
        while (!DirectoryListBox1->SetDirectory(above) && above != "/")
            above = QFileInfo(above).absolutePath();
        Edit1->setText(InstallFolderFor(programFiles));
    }
    DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
}

void TForm1::DriveComboBox1Change()
{
    const QString drive = DriveComboBox1->Drive();
    // Moving the folder list to the drive it is already on keeps its folder.
    if (!drive.isEmpty() && DirectoryListBox1->Drive() != drive)
        DirectoryListBox1->SetDirectory(drive);
    const qint64 free = FreeBytes(DirectoryListBox1->Directory());
    const qint64 megabytes = free / 1048576;  // -1 for an unreadable drive gives 0
    Label2->setText("Drive " + DirectoryListBox1->Drive() + " free space: " + QString::number(megabytes)
                    + " Mbytes");
    Label3->setText("After instalation: " + QString::number(megabytes - 1) + " Mbytes");
    Label2->adjustSize();
    Label3->adjustSize();
}

void TForm1::DirectoryListBox1Change()
{
    Edit1->setText(InstallFolderFor(DirectoryListBox1->Directory()));
}

QString TForm1::AbsoluteInstallFolder(const QString& typed)
{
    if (typed.isEmpty())
        return typed;
    // Appended to a folder typed without its "/", the names would land beside it ("<folder>QuendFtp")
    // while the client keeps its data in "<folder>/", and the uninstall would look for the data
    // files beside the folder too.
    return WithSlash(QDir::isAbsolutePath(typed) ? typed : WithSlash(QDir::currentPath()) + typed);
}

QString TForm1::RecordedInstallFolder(const QString& recorded)
{
    return recorded.isEmpty() ? recorded : WithSlash(recorded);
}

void TForm1::Button1Click()
{
    // A relative folder is made absolute first: the client reads its data folder and a launcher
    // starts its entry from elsewhere.
    const QString F = AbsoluteInstallFolder(Edit1->text());
    const QString W = WinDirBuf_;

    // The user's program folder is the one parent that may be missing (nothing is made before
    // Install); any other missing parent shows up as the failed copy below.
    const QString programFiles = WithSlash(ProgramFilesFolder());
    if (F.startsWith(programFiles) && !QFileInfo(programFiles).isDir())
        QDir().mkpath(programFiles);
    if (!QFileInfo(F).isDir())
        QDir().mkdir(F);  // a failure shows up as the failed copy below

    const QString program = F + kProgramFile;
    if (!CopyInstallFile(BaseDir_ + "file.a", program)) {
        ShowConfirmation("Can not install! Try again.");
        return;
    }

    if (!WriteInstallPath(F)) {
        ShowError("Can not record the install folder \"path\".");
        return;
    }

    TShellLink link;
    link.Name = "QuendFtp";
    link.Path = program;
    link.Arguments = QStringList{program};
    link.WorkingDirectory = F;
    if (CheckBox1->isChecked()) {
        const QString group = StartMenuProgramsFolder() + "/QuendFtp";
        QDir().mkpath(group);
        link.Save(group + "/" + kLinkFile);
    }
    if (CheckBox2->isChecked())
        link.Save(DesktopFolder() + "/" + kLinkFile);

    const QString uninstaller = W + "/command/" + kUninstallerFile;
    TShellLink uninstallEntry;
    uninstallEntry.Name = "Uninstall QuendFtp";
    uninstallEntry.Path = uninstaller;
    uninstallEntry.Arguments = QStringList{"1"};
    const QString menu = StartMenuProgramsFolder();
    QDir().mkpath(menu);
    if (!WriteUninstallRecord(kDisplayName, uninstaller + " 1")
        || !uninstallEntry.Save(menu + "/" + kUninstallEntryFile)) {
        ShowError("Can not record the uninstall entry.");
        return;
    }

    // Made here so the uninstall entry never names a file that was not copied.
    QDir().mkpath(W + "/command");
    CopyInstallFile(BaseDir_ + "setup", uninstaller);

    if (CheckBox3->isChecked())
        QProcess::startDetached(program, QStringList());

    ShowPlainMessage("Instalation completed!");
    close();
}

void TForm1::Button3Click()
{
    // Every step runs, whatever the others did; only a credential store that cannot be reached
    // is reported, at the end.
    QString unreachable;
    QString passwordsKey;
    if (!BaseDir_.isEmpty()) {
        // The passwords the client keeps for the sites of this data folder go with its files.
        // Asked while the folder still exists: the item is keyed by its canonical path.
        if (!credentials_)
            credentials_ = std::make_unique<TKeychainCredentials>();
        passwordsKey = SitePasswordsKey(BaseDir_);
        QString why;
        if (credentials_->Remove(passwordsKey, &why) == TCredentialRemoval::Unreachable)
            unreachable = why.isEmpty() ? QString("no answer") : why;
        for (const char* name : kInstalledFiles)
            QFile::remove(BaseDir_ + name);
        QDir().rmdir(BaseDir_);  // only when empty
    }

    const QString group = StartMenuProgramsFolder() + "/QuendFtp";
    QFile::remove(group + "/" + kLinkFile);
    QDir().rmdir(group);

    QFile::remove(DesktopFolder() + "/" + kLinkFile);

    DeleteInstallRecord();

    DeleteUninstallRecord();
    QFile::remove(StartMenuProgramsFolder() + "/" + kUninstallEntryFile);

    if (!unreachable.isEmpty())
        ShowError("The site passwords of QuendFtp could not be removed from the password keyring, which cannot be "
                  "reached: " + unreachable + "\nThey stay in the keyring (service \"QuendFtp\", item \""
                  + passwordsKey + "\") until it is removed there.");
    close();
}

bool TForm1::CopyInstallFile(const QString& Source, const QString& Dest)
{
    UniqueFd source(::open(Local(Source).constData(), O_RDONLY | O_CLOEXEC));
    if (!source)
        return false;
    struct stat from {};
    if (::fstat(source.get(), &from) != 0 || !S_ISREG(from.st_mode))
        return false;

    // Truncating a destination that is the source itself (a link to it) would lose the source.
    struct stat existing {};
    if (::stat(Local(Dest).constData(), &existing) == 0 && existing.st_dev == from.st_dev
        && existing.st_ino == from.st_ino)
        return false;

    UniqueFd dest(::open(Local(Dest).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!dest)
        return false;

    char block[8192];
    for (;;) {
        const ssize_t got = ReadBlock(source.get(), block, sizeof block);
        if (got < 0)
            return false;
        if (!WriteAll(dest.get(), block, static_cast<size_t>(got)))
            return false;
        if (got < static_cast<ssize_t>(sizeof block))
            break;
    }

    // The installed program keeps the source's run bit.
    if (::fchmod(dest.get(), from.st_mode & 0777) != 0)
        return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, from.st_mtim};
    if (::futimens(dest.get(), times) != 0)
        return false;
    if (!dest.close())
        return false;
    source.close();
    return true;
}

void TForm1::ShowConfirmation(const QString& text)
{
    QMessageBox box(QMessageBox::Question, "Confirm", text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::ShowPlainMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::ShowError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
    box.exec();
}
