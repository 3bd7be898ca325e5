// One DOS line, and the date and time routines it uses. The DOS parser never raises; the date
// routines raise EConvertError only.

#include <cstdlib>

#include "FuzzListingCommon.h"
#include "NetFTPList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzzlisting::SetClockFrom(data[0]);
    const std::string line = fuzzlisting::Text(data + 1, size - 1);

    TNetFTPListItems list;
    TNetFTPListItem& item = list.AddItem();
    item.RawLine = line;
    list.ParseDosLine(item);
    if (item.Kind == ikDirectory && item.EntrySize != 0)
        std::abort();
    (void)FormatNetDateTime(item.Modified);
    try {
        (void)ParseMonthDayYear(line);
    } catch (const EConvertError&) {
    }
    try {
        (void)ParseClockTime(line);
    } catch (const EConvertError&) {
    }
    return 0;
}
