/*
 * Sets up, once per process, a private temporary tree under the system temp folder, points HOME,
 * the XDG folders and TMPDIR into it, and removes the tree at exit unless QUEND_KEEP_TEST_FILES is
 * set. rootDir and systemTemp hold that state in function-local statics, and an empty rootDir
 * means the tree has not been made yet. makeTempDir calls ensurePrivateEnvironment first, so the
 * tree exists before any folder is made under it. systemTempDir keeps giving the temp folder that
 * was found before TMPDIR was redirected.
 */
#include "TestEnv.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quendtest {
namespace {

std::string& rootDir()
{
    static std::string root;
    return root;
}

std::string& systemTemp()
{
    static std::string temp;
    return temp;
}

void removeRoot()
{
    std::error_code ec;
    if (!rootDir().empty() && std::getenv("QUEND_KEEP_TEST_FILES") == nullptr)
        fs::remove_all(rootDir(), ec);
}

}  // namespace

void ensurePrivateEnvironment()
{
    if (!rootDir().empty())
        return;
    // Recorded before TMPDIR is changed below, since temp_directory_path reads TMPDIR; a later
    // call would see the private folder instead.
    systemTemp() = fs::temp_directory_path().string();
    std::string pattern = (fs::path(systemTemp()) / "quendtest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why the pattern's own buffer is
    // passed and then kept as the root.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    rootDir() = pattern;
    const fs::path root(pattern);
    const fs::path home = root / "home";
    const fs::path runtime = root / "runtime";
    // A temporary folder of each test process's own: the tests that look for the files a
    // process leaves there (and clear them first) must not see another process's.
    const fs::path temp = root / "temp";
    for (const auto& p : {home, home / ".config", home / ".local" / "share", home / ".cache", runtime, temp})
        fs::create_directories(p);
    ::setenv("TMPDIR", temp.c_str(), 1);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Registered only on the first successful call, because every later call returns early.
    std::atexit(removeRoot);
}

std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    // Each byte is the low 8 bits of one 32-bit draw, so the same n and seed always give the same
    // bytes.
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string systemTempDir()
{
    // Before the private tree exists TMPDIR is still the system's own.
    return systemTemp().empty() ? fs::temp_directory_path().string() : systemTemp();
}

std::string makeTempDir(const std::string& tag)
{
    ensurePrivateEnvironment();
    static std::atomic<int> counter{0};
    // The process-wide counter keeps names apart even for repeated tags, e.g. "data-0" then
    // "data-1", all under the root's "tmp" folder until removeRoot runs.
    const fs::path dir = fs::path(rootDir()) / "tmp" / (tag + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    return dir.string();
}

}  // namespace quendtest
