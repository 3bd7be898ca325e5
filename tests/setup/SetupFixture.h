#pragma once

#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

class TForm1;

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace setuptest {

QByteArray ReadAll(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false);

// Answers every message box that comes up modally with OK, keeping what it said.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer();
    QStringList texts;
    QList<QMessageBox::Icon> icons;

private:
    QTimer timer_;
};

// Each test gets its own HOME, XDG data and config folders, settings path and start folder
// ("dist", holding a fake "file.a" and "setup").
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points HOME / XDG_* and QSettings at fresh folders below root.
    void UseEnvironment(const QString& home, const QString& data, const QString& config);

    // A shown window started from dist with the given arguments after the program name.
    std::unique_ptr<TForm1> Open(const QStringList& arguments = {});

    QString root, home, data, config, dist, desktop;
    QString applications() const { return data + "/applications"; }
    QString commandFolder() const { return data + "/QuendFtpSetup/command"; }
    QByteArray program = "#!/bin/sh\nexit 0\n";
    QByteArray setupBytes = QByteArray("setup program bytes ") .repeated(1000);

private:
    QString savedCurrent_;
    QByteArray savedEnv_[4];
};

}  // namespace setuptest
