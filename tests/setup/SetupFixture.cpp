/*
 * Builds the isolated world each setup test runs in: its own temporary root, HOME and XDG folders,
 * QSettings paths, and a "dist" start folder holding the fake program and setup files. SetUp saves
 * the four environment variables and the current folder, and TearDown puts them back, so tests
 * cannot leak into one another. UseEnvironment can be called again in the middle of a test to move
 * HOME elsewhere. MessageBoxAnswerer lets code that raises modal message boxes run unattended.
 */
#include "SetupFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "TestEnv.h"
#include "inst.h"

namespace setuptest {

// Returns an empty array when the file cannot be opened, the same result as for an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A failed ASSERT here returns only from WriteFile, not from the calling test.
void WriteFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

MessageBoxAnswerer::MessageBoxAnswerer()
{
    // A modal box runs its own event loop, which still fires this timer, so polling every 5 ms
    // finds each box while it is open.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        texts << box->text();
        icons << box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    timer_.start();
}

namespace {
// The order here matches savedEnv_; SetUp and TearDown index both arrays in step.
const char* const kEnvNames[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"};
}

void SetupTest::SetUp()
{
    // Otherwise closing a test's last window would quit the shared application.
    QApplication::setQuitOnLastWindowClosed(false);
    // These are saved before UseEnvironment overwrites them.
    for (int i = 0; i < 4; ++i)
        savedEnv_[i] = qgetenv(kEnvNames[i]);
    savedCurrent_ = QDir::currentPath();

    root = QString::fromStdString(quendtest::makeTempDir("setup"));
    UseEnvironment(root + "/home", root + "/home/.local/share", root + "/home/.config");
    dist = root + "/dist";
    WriteFile(dist + "/file.a", program, true);
    WriteFile(dist + "/setup", setupBytes, true);
    ASSERT_TRUE(QDir::setCurrent(dist));
}

void SetupTest::UseEnvironment(const QString& h, const QString& d, const QString& c)
{
    home = h;
    data = d;
    config = c;
    desktop = home + "/Desktop";
    QDir().mkpath(desktop);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // Unset so that no desktop folder setting from the outer session reaches the test.
    qunsetenv("XDG_DESKTOP_DIR");
    // QSettings reads XDG_CONFIG_HOME once per process; point it at this test's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

void SetupTest::TearDown()
{
    QDir::setCurrent(savedCurrent_);
    for (int i = 0; i < 4; ++i) {
        // qgetenv gives a null array for an unset variable, which keeps "unset" apart from "set
        // but empty".
        if (savedEnv_[i].isNull())
            qunsetenv(kEnvNames[i]);
        else
            qputenv(kEnvNames[i], savedEnv_[i]);
    }
}

std::unique_ptr<TForm1> SetupTest::Open(const QStringList& arguments)
{
    // "setup" takes the program-name slot, so the test's arguments start at index 1.
    auto form = std::make_unique<TForm1>(QStringList{"setup"} + arguments);
    form->show();
    return form;
}

}  // namespace setuptest
