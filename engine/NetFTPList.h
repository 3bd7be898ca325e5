#pragma once

// The directory listing model: the entries of a LIST reply, the detection of its format and the
// DOS, Unix and DSK line parsers. Pure text handling, no I/O; the component that fetches the lines
// (TNetFTP) plugs in through BuildParsedListing below.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NetDateTime.h"
#include "NetException.h"
#include "NetFTPCommon.h"
#include "NetListingLines.h"

enum TNetFTPItemKind : std::uint8_t { ikDirectory = 0, ikFile = 1, ikSymLink = 2 };

class ENetInvalidFTPListingFormat : public ENetException {
public:
    explicit ENetInvalidFTPListingFormat(const std::string& msg) : ENetException(msg) {}
    const char* ClassName() const noexcept override { return "ENetInvalidFTPListingFormat"; }
};

// One entry of a listing. Texts are the server's bytes, unchanged.
class TNetFTPListItem {
public:
    std::int64_t EntrySize = 0;
    std::int32_t LinkCount = 0;
    std::string RawLine;
    std::string ItemName;
    std::string GroupRights = "???";
    std::string Group = "????????";
    std::string OwnerRights = "???";
    std::string Owner = "????????";
    std::string OtherRights = "???";
    TDateTime Modified = 0;
    std::string LinkTarget;
    TNetFTPItemKind Kind = ikFile;

    explicit TNetFTPListItem(TNetFTPListItems* ACollection = nullptr) : collection_(ACollection) {}
    virtual ~TNetFTPListItem() = default;
    TNetFTPListItem(const TNetFTPListItem&) = delete;
    TNetFTPListItem& operator=(const TNetFTPListItem&) = delete;

    // Copies the twelve fields; the item stays in its own collection.
    virtual void Assign(const TNetFTPListItem& ASource);
    TNetFTPListItems* Collection() const { return collection_; }

private:
    TNetFTPListItems* collection_;
};

// The parsed listing: owns its items, which live until the collection is cleared or destroyed.
class TNetFTPListItems {
public:
    TNetFTPListFormat ParseFormat = lfUnix;
    TNetOnParseCustomListFormat OnParseCustomListFormat;

    TNetFTPListItems() = default;
    virtual ~TNetFTPListItems() = default;
    TNetFTPListItems(const TNetFTPListItems&) = delete;
    TNetFTPListItems& operator=(const TNetFTPListItems&) = delete;

    int Count() const { return static_cast<int>(source_ ? entryLines_.size() : items_.size()); }
    void Clear();
    TNetFTPListItem& AddItem();
    // Raise EListError "List index out of bounds (<index>)" outside 0..Count()-1. An item lives
    // until the collection is cleared or destroyed.
    TNetFTPListItem& ItemAt(int AIndex);
    const TNetFTPListItem& ItemAt(int AIndex) const;
    // Every item in order, without keeping one that was not kept already: of a large listing
    // this holds one parsed entry at a time, not all of them.
    void ForEachItem(const std::function<void(const TNetFTPListItem&)>& AVisit) const;

    // A line that fails to parse empties the collection; loading goes on behind it and nothing is raised.
    void LoadFromLines(const std::vector<std::string>& ALines);
    // The same rules on shared lines. For the built-in formats the lines are parsed once to find
    // the entries and again as each item is read (with the clock of the load): the collection
    // keeps a line number per entry, not the entries. A custom format is loaded item by item.
    void LoadFromListing(const std::shared_ptr<const TNetListingLines>& ALines);
    virtual TNetFTPListFormat DetectListFormat(std::string_view ALine, bool ADetails);
    void ParseItem(TNetFTPListFormat AFormat, TNetFTPListItem& AItem);
    virtual void ParseCustomLine(TNetFTPListItem& AItem);
    [[noreturn]] void RaiseUnknownFormat();

    void ParseDosLine(TNetFTPListItem& AItem);
    void ParseUnixLine(TNetFTPListItem& AItem);
    void ParseDskLine(TNetFTPListItem& AItem);

private:
    // Parses line i of the source into AItem with the format and clock of the load.
    void ParseSourceLine(std::size_t ALine, TNetFTPListItem& AItem) const;
    // Turns a listing read from shared lines into items of its own (before AddItem).
    void MaterializeAll();

    // Eager: the items. From shared lines: the items read so far (null for the others).
    mutable std::vector<std::unique_ptr<TNetFTPListItem>> items_;
    std::shared_ptr<const TNetListingLines> source_;
    std::vector<std::uint32_t> entryLines_;  // the source's line of each entry
    TNetFTPListFormat sourceFormat_ = lfUnix;
    TDateTime sourceNow_ = 0;
    // The clock a parse reads "now" from; none: NetNow().
    const TDateTime* parseNow_ = nullptr;
};

// The first read of a component's parsed listing. When VListing holds an object it is returned
// unchanged. Otherwise fireCreate may store an object of its own in VListing (else a new one is made),
// and when ALines is not empty the format is detected from the first line, fireCheck may correct it
// (VListFormat is the object's own ParseFormat), and the lines are loaded. An exception of a handler reaches the caller; an object made before it
// stays in VListing without entries. The object is returned as a shared owner, so a handler that
// drops the component's listing meanwhile frees nothing that is still being filled.
using TNetFireCreateFTPList = std::function<void(std::shared_ptr<TNetFTPListItems>& VFTPList)>;
using TNetFireCheckListFormat = std::function<void(const std::string& ALine, TNetFTPListFormat& VListFormat)>;
std::shared_ptr<TNetFTPListItems> BuildParsedListing(std::shared_ptr<TNetFTPListItems>& VListing,
                                                     const std::vector<std::string>& ALines,
                                                     const TNetFireCreateFTPList& fireCreate,
                                                     const TNetFireCheckListFormat& fireCheck);
// The same on shared lines, loaded with LoadFromListing.
std::shared_ptr<TNetFTPListItems> BuildParsedListing(std::shared_ptr<TNetFTPListItems>& VListing,
                                                     const std::shared_ptr<const TNetListingLines>& ALines,
                                                     const TNetFireCreateFTPList& fireCreate,
                                                     const TNetFireCheckListFormat& fireCheck);

// The text of a listing cut into lines at CR, LF and CR LF; a last line without a line end counts,
// the text ends at its first NUL, an empty text gives no lines.
std::vector<std::string> SplitListingText(std::string_view AText);
// "LIST spec" or "NLST spec", trimmed at both ends. Raises ENetInvalidCommand when the specifier
// holds a line break: a typed name must never add a command of its own.
std::string ListingCommand(std::string_view ASpecifier, bool ADetails);

// Text and date routines of the listing parsers.
bool IsBlankText(std::string_view AText);
std::string FirstNonDigit(std::string_view AText);
// 1..12 for JAN..DEC in any letter case, compared whole; 0 for anything else.
int MonthOfName(std::string_view AWord);

// The two-digit-year window of the process: 51..99 -> last century, 0..50 -> this one; 0 turns the
// century rule off.
extern std::uint16_t TwoDigitYearCenturyWindow;
std::uint16_t ThisYear();
std::uint16_t ExpandTwoDigitYear(std::uint16_t AYear);
// Both raise EConvertError when the fields give no valid date or time.
TDateTime ParseMonthDayYear(std::string_view AText);
TDateTime ParseClockTime(std::string_view AText);
