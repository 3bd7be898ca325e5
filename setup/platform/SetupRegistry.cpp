#include "SetupRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace setupplatform {
namespace {

const char* const kUninstallGroup = "Uninstall/QuendFtp";

QSettings ClientRecord() { return QSettings("QuendFtp", "QuendFtp"); }
QSettings SetupRecord() { return QSettings("QuendFtpSetup", "QuendFtpSetup"); }

// A deleted registry key leaves nothing behind; an emptied ini file would. Remove the file and
// its folder when nothing else is in them. The file is emptied through QSettings first so the
// process-wide settings cache agrees with the disk.
void DropWhenEmpty(QSettings& settings)
{
    settings.sync();
    if (!settings.allKeys().isEmpty())
        return;
    const QString file = settings.fileName();
    if (QFileInfo(file).isFile() && QFileInfo(file).size() == 0) {
        QFile::remove(file);
        QDir().rmdir(QFileInfo(file).absolutePath());
    }
}

}  // namespace

bool WriteInstallPath(const QString& folder)
{
    QSettings settings = ClientRecord();
    settings.setValue("path", folder);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString ReadInstallPath()
{
    QSettings settings = ClientRecord();
    return settings.value("path").toString();
}

void DeleteInstallRecord()
{
    QSettings settings = ClientRecord();
    settings.clear();
    DropWhenEmpty(settings);
}

bool WriteUninstallRecord(const QString& displayName, const QString& uninstallString)
{
    QSettings settings = SetupRecord();
    settings.beginGroup(kUninstallGroup);
    settings.setValue("DisplayName", displayName);
    settings.setValue("UninstallString", uninstallString);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString ReadUninstallValue(const QString& name)
{
    QSettings settings = SetupRecord();
    return settings.value(QString(kUninstallGroup) + "/" + name).toString();
}

void DeleteUninstallRecord()
{
    QSettings settings = SetupRecord();
    settings.remove(kUninstallGroup);
    DropWhenEmpty(settings);
}

}  // namespace setupplatform
