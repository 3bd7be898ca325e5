// The block copy that installs the program and the uninstaller.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "SetupFixture.h"
#include "TestEnv.h"
#include "inst.h"

using namespace setuptest;

namespace {

// Checks that TForm1::CopyInstallFile copies bytes, modification time and permissions for sizes at
// and around multiples of 8192. It also checks that every failing case returns false and leaves
// the source intact. Pattern produces bytes whose sequence shifts every 8192 bytes, through its i
// / 8192 term, so a block written at the wrong offset would not compare equal.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 8192) & 0xff);
    return bytes;
}

class CopyInstallFileSizes : public ::testing::TestWithParam<int> {};

TEST_P(CopyInstallFileSizes, CopiesBytesTimeAndPermissions)
{
    const QString dir = QString::fromStdString(quendtest::makeTempDir("copy"));
    const QByteArray bytes = Pattern(GetParam());
    WriteFile(dir + "/src", bytes, true);
    // The time is set on the source so that the copy can be seen to carry it over.
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1400000000);
    {
        QFile src(dir + "/src");
        ASSERT_TRUE(src.open(QIODevice::ReadWrite));
        ASSERT_TRUE(src.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // An older, longer file at the destination is replaced, not overlaid.
    WriteFile(dir + "/dst", Pattern(5 * 8192 + 7));

    // The destination is longer than any source size used here, so leftover bytes would show in
    // the comparison.
    ASSERT_TRUE(TForm1::CopyInstallFile(dir + "/src", dir + "/dst"));
    EXPECT_EQ(ReadAll(dir + "/dst"), bytes);
    EXPECT_EQ(QFileInfo(dir + "/dst").lastModified(), stamp);
    EXPECT_EQ(QFileInfo(dir + "/dst").permissions(), QFileInfo(dir + "/src").permissions());
}

// The sizes cover an empty file, one byte, each side of 8192, an exact multiple and a short last
// block.
INSTANTIATE_TEST_SUITE_P(BlockEdges, CopyInstallFileSizes,
                         ::testing::Values(0, 1, 8191, 8192, 8193, 3 * 8192, 3 * 8192 + 100));

TEST(CopyInstallFile, FailsWithoutHarm)
{
    const QString dir = QString::fromStdString(quendtest::makeTempDir("copyfail"));
    WriteFile(dir + "/src", "program");
    QDir().mkdir(dir + "/folder");

    // A missing source must not leave an empty destination behind.
    EXPECT_FALSE(TForm1::CopyInstallFile(dir + "/missing", dir + "/dst1"));
    EXPECT_FALSE(QFileInfo(dir + "/dst1").exists());

    EXPECT_FALSE(TForm1::CopyInstallFile(dir + "/src", dir + "/no/such/folder/dst"));

    // A folder as source fails and creates nothing.
    EXPECT_FALSE(TForm1::CopyInstallFile(dir + "/folder", dir + "/dst2"));
    EXPECT_FALSE(QFileInfo(dir + "/dst2").exists());

    EXPECT_FALSE(TForm1::CopyInstallFile(dir + "/src", dir + "/folder"));

    // A destination that is the source under another name must not truncate it.
    ASSERT_TRUE(QFile::link(dir + "/src", dir + "/alias"));
    // The alias points at the source, and the source must still read "program" afterwards.
    EXPECT_FALSE(TForm1::CopyInstallFile(dir + "/src", dir + "/alias"));
    EXPECT_EQ(ReadAll(dir + "/src"), "program");
}

}  // namespace
