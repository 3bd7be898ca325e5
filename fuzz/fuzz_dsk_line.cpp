// One line through the DSK parser: it may raise EConvertError (a bad date or time) and nothing else.

#include <cstdlib>

#include "FuzzListingCommon.h"
#include "NetFTPList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzzlisting::SetClockFrom(data[0]);

    TNetFTPListItems list;
    list.ParseFormat = lfDsk;
    TNetFTPListItem& item = list.AddItem();
    item.RawLine = fuzzlisting::Text(data + 1, size - 1);
    try {
        list.ParseDskLine(item);
    } catch (const EConvertError&) {
        return 0;
    }
    // A line that parsed carries a real date.
    if (item.Kind > ikSymLink || DecodeDateTime(item.Modified).Year == 0)
        std::abort();
    return 0;
}
