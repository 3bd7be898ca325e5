#pragma once

// Runs the engine driver (tests/tools/netftp-drive) with a script and collects its output, so
// that every real-server scenario is a script that can be replayed by hand against any server.

#include <string>
#include <vector>

namespace quendtest {

struct DriverResult {
    std::vector<std::string> lines;  // standard output, one entry per line
    std::string log;                 // standard error (the --log output)
    int exitCode = -1;
};

// One operation per entry; fields are joined with TABs by the caller (see Op()).
DriverResult RunDriver(const std::vector<std::string>& args, const std::vector<std::string>& operations,
                       int timeoutMs = 120000);

// Joins the fields of one driver operation with TABs.
std::string Op(std::initializer_list<std::string> fields);

}  // namespace quendtest
