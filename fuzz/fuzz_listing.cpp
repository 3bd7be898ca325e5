// A whole listing: split into lines, detected, optionally corrected to any format, loaded.
// Nothing may escape: a bad line only empties the collection.

#include <cstdlib>

#include "FuzzListingCommon.h"
#include "NetFTPList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    fuzzlisting::SetClockFrom(data[0]);
    const std::uint8_t correction = data[1];
    const std::string text = fuzzlisting::Text(data + 2, size - 2);

    const std::vector<std::string> lines = SplitListingText(text);
    std::shared_ptr<TNetFTPListItems> listing;
    const auto built = BuildParsedListing(listing, lines, nullptr, [correction](const std::string&, TNetFTPListFormat& f) {
        if (correction < 7)
            f = static_cast<TNetFTPListFormat>(correction);
    });
    if (built != listing || built != BuildParsedListing(listing, lines, nullptr, nullptr))
        std::abort();
    TNetFTPListItems& list = *built;
    for (int i = 0; i < list.Count(); ++i) {
        const TNetFTPListItem& item = list.ItemAt(i);
        if (item.Kind > ikSymLink || item.RawLine.empty() || IsBlankText(item.RawLine))
            std::abort();
        (void)FormatNetDateTime(item.Modified);
    }
    (void)list.DetectListFormat(text, false);
    return 0;
}
