#pragma once

#include <cstdint>

enum TNetFTPTransferType : std::uint8_t { ftASCII = 0, ftBinary = 1 };
