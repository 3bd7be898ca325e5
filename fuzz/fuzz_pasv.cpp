// The PASV reply parser: a malformed address raises EConvertError or ENetException, never
// anything else, and a port it returns fits in 16 bits.

#include <cstdlib>
#include <string>

#include "NetException.h"
#include "NetFTPParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    try {
        const TNetPassiveAddress a = ParsePassiveReply(line);
        if (a.Port < 0 || a.Port > 65535)
            std::abort();
    } catch (const ENetException&) {
        // EConvertError derives from it too.
    }
    return 0;
}
