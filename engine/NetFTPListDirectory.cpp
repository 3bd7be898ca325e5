// The listing operations of TNetFTP: fetching the lines and building the parsed object on first
// read. The model and its parsers live in NetFTPList, which needs nothing of the component.

#include "NetFTP.h"
#include "NetFTPList.h"

void TNetFTP::ListDirectory(std::vector<std::string>* dest, const std::string& specifier, bool details)
{
    const std::string command = ListingCommand(specifier, details);
    // The lines are cut as they arrive: no text of the whole listing beside them.
    auto lines = std::make_shared<TNetListingLines>(MaxListingLines, MaxListingBytes);
    // Past a bound the transfer is stopped as a Stop would stop it: ABOR, the data connection
    // closed, the replies the server owes read; the connection stays in step.
    TNetListingSink sink(*lines, [this] { AbortTransfer(); });
    ReceiveData(command, sink, false);
    if (lines->Overflowed())
        throw ENetListingTooLong(lines->OverflowText());
    lines->Finish();
    // Only a completed transfer replaces what the last listing left.
    parsedListing_.reset();
    if (dest)
        *dest = lines->ToVector();
    listingLines_ = std::move(lines);
}

TNetFTPListItems& TNetFTP::GetParsedListing()
{
    if (parsedListing_)
        return *parsedListing_;
    // The builder holds its own owner while the handlers run, so a handler that lists anew
    // (and so drops the field) frees nothing that is still being filled.
    const std::shared_ptr<TNetFTPListItems> built = BuildParsedListing(
        parsedListing_, listingLines_, [this](std::shared_ptr<TNetFTPListItems>&) { PrepareListing(); },
        // The format handed in is the object's own, which FireCheckListFormat corrects in place.
        [this](const std::string& line, TNetFTPListFormat&) { FireCheckListFormat(line); });
    if (parsedListing_ != built)
        throw ENetException("The listing was replaced while it was being read.");
    return *parsedListing_;
}

void TNetFTP::PrepareListing()
{
    if (parsedListing_)
        return;
    FireCreateFTPList();
    if (!parsedListing_)
        parsedListing_ = std::make_shared<TNetFTPListItems>();
}

void TNetFTP::FireCreateFTPList()
{
    if (OnCreateFTPList)
        OnCreateFTPList(this, parsedListing_);
}

void TNetFTP::FireCheckListFormat(const std::string& line)
{
    if (!OnCheckListFormat || !parsedListing_)
        return;
    const std::shared_ptr<TNetFTPListItems> list = parsedListing_;
    TNetFTPListFormat format = list->ParseFormat;
    OnCheckListFormat(this, line, format);
    list->ParseFormat = format;
}

TNetOnParseCustomListFormat TNetFTP::GetOnParseCustomListFormat()
{
    return GetParsedListing().OnParseCustomListFormat;
}

void TNetFTP::SetOnParseCustomListFormat(TNetOnParseCustomListFormat handler)
{
    GetParsedListing().OnParseCustomListFormat = std::move(handler);
}
