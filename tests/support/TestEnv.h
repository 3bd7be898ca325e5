#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace quendtest {

// A private HOME and XDG tree for the whole test process, so no test touches the real user's
// files or settings. Created once, on first use; removed at exit.
void ensurePrivateEnvironment();

// A fresh empty folder below the private tree; lives as long as the process.
std::string makeTempDir(const std::string& tag);

// n bytes of a fixed pseudo-random sequence for seed.
std::string RandomBytes(std::size_t n, unsigned seed);

// The whole of a file's bytes (none where it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

// The system's temporary folder, as it was before the private tree took TMPDIR over: for what
// other users must reach (the real servers' roots).
std::string systemTempDir();

}  // namespace quendtest
