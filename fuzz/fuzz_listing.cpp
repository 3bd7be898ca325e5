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

    // The lines cut as they arrive (here in two pieces) are the split lines, and the entries
    // parsed as they are read are the entries loaded one by one.
    const std::size_t cut = text.size() / 3;
    auto arrived = std::make_shared<TNetListingLines>();
    if (!arrived->Feed(text.data(), cut) || !arrived->Feed(text.data() + cut, text.size() - cut))
        std::abort();
    arrived->Finish();
    if (!(*arrived == lines))
        std::abort();
    std::shared_ptr<TNetFTPListItems> lazyListing;
    const auto lazy = BuildParsedListing(lazyListing, std::shared_ptr<const TNetListingLines>(arrived), nullptr,
                                         [correction](const std::string&, TNetFTPListFormat& f) {
                                             if (correction < 7)
                                                 f = static_cast<TNetFTPListFormat>(correction);
                                         });
    if (lazy->Count() != list.Count())
        std::abort();
    int visited = 0;
    lazy->ForEachItem([&](const TNetFTPListItem& item) {
        const TNetFTPListItem& eager = list.ItemAt(visited++);
        if (item.RawLine != eager.RawLine || item.ItemName != eager.ItemName || item.EntrySize != eager.EntrySize ||
            item.Kind != eager.Kind || item.LinkTarget != eager.LinkTarget)
            std::abort();
    });
    for (int i = 0; i < lazy->Count(); ++i)
        if (lazy->ItemAt(i).ItemName != list.ItemAt(i).ItemName)
            std::abort();
    return 0;
}
