// The buffered file stream must behave exactly like an unbuffered file: random mixes of
// writes, reads and seeks are compared against a memory stream.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>

#include "NetException.h"
#include "NetStream.h"
#include "TestEnv.h"

namespace {

// Checks that the buffered TFileStream behaves like TMemoryStream, which acts as the model. A
// seeded random run of writes, reads and seeks goes to both streams, and after every step they
// must return the same counts, positions and sizes. slurp then reads the file back byte for byte
// for the final comparison. The other tests cover open errors that name the path, positions beyond
// 4 GiB in a sparse file, and writing at a position inside a memory stream.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileStream, RandomOperationsMatchAMemoryModel)
{
    const std::string path = quendtest::makeTempDir("stream") + "/f.bin";
    // The fixed seed makes the failing "op" number reproducible.
    std::mt19937 rng(12345);
    TMemoryStream model;
    {
        TFileStream file(path, fmCreate);
        for (int op = 0; op < 3000; ++op) {
            // Values 0 to 4 write, 5 to 7 read and 8 to 9 seek, so writes are about half of all
            // operations.
            const int kind = static_cast<int>(rng() % 10);
            // Sizes around the buffer size, so that direct and buffered paths both run.
            const std::size_t n = rng() % 3 == 0 ? (rng() % (TFileStream::BufferSize * 2)) : rng() % 5000;
            if (kind < 5) {
                std::string data(n, '\0');
                for (auto& ch : data)
                    ch = static_cast<char>(rng());
                file.Write(data.data(), static_cast<std::int64_t>(n));
                model.Write(data.data(), static_cast<std::int64_t>(n));
            } else if (kind < 8) {
                // The two buffers start with different letters, so any byte that Read does not
                // fill would differ.
                std::string a(n, 'x'), b(n, 'y');
                const auto ra = file.Read(a.data(), static_cast<std::int64_t>(n));
                const auto rb = model.Read(b.data(), static_cast<std::int64_t>(n));
                ASSERT_EQ(rb, ra) << "op " << op;
                // Only the bytes that Read reports are compared.
                ASSERT_EQ(b.substr(0, static_cast<std::size_t>(rb)), a.substr(0, static_cast<std::size_t>(ra))) << "op " << op;
            } else {
                const std::int64_t size = model.Size();
                // rng() % (size + 1) picks a target from 0 to the size, end included.
                const std::int64_t to = size == 0 ? 0 : static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(size + 1));
                ASSERT_EQ(model.Seek(to, TSeekOrigin::soBeginning), file.Seek(to, TSeekOrigin::soBeginning));
            }
            ASSERT_EQ(model.Position(), file.Position());
            if (op % 97 == 0) {
                // Size is checked every 97 steps, starting with step 0.
                ASSERT_EQ(model.Size(), file.Size());
            }
        }
        // Flush runs before the stream closes, so the file on disk holds every buffered write when
        // it is read back.
        file.Flush();
    }
    model.SetPosition(0);
    std::string all(static_cast<std::size_t>(model.Size()), '\0');
    model.Read(all.data(), model.Size());
    EXPECT_EQ(all, slurp(path));
}

TEST(FileStream, OpenErrorsNameTheFile)
{
    const std::string dir = quendtest::makeTempDir("stream-err");
    try {
        // The parent folder does not exist, so creating the file fails and the message names the
        // full path.
        TFileStream f(dir + "/missing/x.bin", fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ("Cannot create file " + dir + "/missing/x.bin: No such file or directory", std::string(e.what()));
    }
    try {
        TFileStream f(dir + "/nope.bin", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ("Cannot open file " + dir + "/nope.bin: No such file or directory", std::string(e.what()));
    }
    // Opening a folder for reading fails just as a missing file does.
    EXPECT_THROW(TFileStream(dir, fmOpenRead), EFOpenError);  // a folder is no file
}

TEST(FileStream, PositionsBeyondFourGiB)
{
    const std::string path = quendtest::makeTempDir("stream-big") + "/sparse.bin";
    // far is 5 GiB + 7 = 5368709127, past any 32-bit offset.
    const std::int64_t far = (5LL << 30) + 7;
    {
        TFileStream f(path, fmCreate);
        f.Seek(far, TSeekOrigin::soBeginning);
        f.Write("tail", 4);
        // Writing 4 bytes after a seek past the end gives the file size far + 4.
        EXPECT_EQ(far + 4, f.Size());
        f.Flush();
    }
    TFileStream r(path, fmOpenRead);
    // Seek returns the new position, which is the file size when seeking to the end.
    EXPECT_EQ(far + 4, r.Seek(0, TSeekOrigin::soEnd));
    r.Seek(far, TSeekOrigin::soBeginning);
    char buf[8] = {};
    // Only 4 bytes remain after far, so asking for 8 reads 4.
    EXPECT_EQ(4, r.Read(buf, 8));
    EXPECT_EQ(std::string("tail"), std::string(buf, 4));
}

TEST(MemoryStreams, WriteAtPositionAndGrow)
{
    TStringStream s("hello");
    s.Seek(0, TSeekOrigin::soEnd);
    s.Write(" world", 6);
    s.SetPosition(0);
    s.Write("J", 1);
    EXPECT_EQ("Jello world", s.DataString());
    s.SetPosition(20);
    s.Write("!", 1);
    // Writing at position 20 of an 11-byte stream grows it to 21 bytes.
    EXPECT_EQ(21, s.Size());
    char c = 0;
    s.SetPosition(100);
    // Reading beyond the end returns 0 and does not grow the stream.
    EXPECT_EQ(0, s.Read(&c, 1));
}

}  // namespace
