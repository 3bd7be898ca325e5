#include "NetFTPList.h"

#include <limits>
#include <utility>

#include "NetFTPParse.h"
#include "NetText.h"

std::uint16_t TwoDigitYearCenturyWindow = 50;

namespace {

using sv = std::string_view;

char UpChar(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Upper(sv s)
{
    std::string r(s);
    for (char& c : r)
        c = UpChar(c);
    return r;
}

bool StartsWithUpper(sv s, sv upperPrefix)
{
    if (s.size() < upperPrefix.size())
        return false;
    for (std::size_t i = 0; i < upperPrefix.size(); ++i)
        if (UpChar(s[i]) != upperPrefix[i])
            return false;
    return true;
}

bool EqualsUpper(sv s, sv upperWord)
{
    return s.size() == upperWord.size() && StartsWithUpper(s, upperWord);
}

// Copy(s, index, count) with 1-based index: positions beyond the end are simply absent.
sv Copy(sv s, std::size_t index1, std::size_t count = sv::npos)
{
    if (index1 < 1 || index1 > s.size())
        return {};
    return s.substr(index1 - 1, count);
}

// The text up to the first blank; the word and that blank leave the work text.
sv NextWord(sv& work)
{
    return NetNextField(work, " ");
}

sv TakeWord(sv& work)
{
    const sv word = NextWord(work);
    work = NetTrimLeft(work);
    return word;
}

// A whole decimal number (optional sign, digits) within [lo, hi]; anything else gives the default.
std::int64_t ReadNumber(sv s, std::int64_t def, std::int64_t lo, std::int64_t hi)
{
    const std::optional<std::int64_t> n = NetParseDecimal(s);
    return n && *n >= lo && *n <= hi ? *n : def;
}

std::int32_t ReadInt32(sv s, std::int32_t def)
{
    return static_cast<std::int32_t>(
        ReadNumber(s, def, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t ReadInt64(sv s, std::int64_t def)
{
    return ReadNumber(s, def, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

// The working values of the date parsers keep the low 16 bits of what the text says.
std::uint16_t ReadWord16(sv s, std::uint16_t def)
{
    return static_cast<std::uint16_t>(ReadInt32(s, def));
}

bool InSet(char c, sv set)
{
    return set.find(c) != sv::npos;
}

bool IsModeString(sv upper)
{
    static constexpr sv Allowed[10] = {"-BCDLPS", "-RSTWX", "-ARSTWX", "-RSTWX", "-HRSTWX",
                                       "-RSTWX",  "-RSTWXY", "-ARSTWX", "-RSTWX", "-RSTWX"};
    if (upper.size() < 10)
        return false;
    for (std::size_t i = 0; i < 10; ++i)
        if (!InSet(upper[i], Allowed[i]))
            return false;
    return true;
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string WithoutCommas(sv s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != ',')
            r += c;
    return r;
}

// A DOS (IIS) listing line: a date whose third and sixth characters are "-" or "/" (two- or
// four-digit year), a time, then "<DIR>" or a size. The size is read as a word, not from fixed
// columns: a file of 100 MB or more, or a four-digit year, pushes it out of the columns a
// two-digit-year listing of small files has. The text -1 counts as no size.
bool IsDosLine(sv upper)
{
    const auto at = [upper](std::size_t pos1) { return pos1 <= upper.size() ? upper[pos1 - 1] : '\0'; };
    if ((at(3) != '-' && at(3) != '/') || (at(6) != '-' && at(6) != '/'))
        return false;
    sv rest = upper;
    NextWord(rest);  // the date
    rest = NetTrimLeft(rest);
    NextWord(rest);  // the time
    rest = NetTrimLeft(rest);
    const sv word = NextWord(rest);
    if (word == "<DIR>")
        return true;
    return ReadInt64(WithoutCommas(word), -1) != -1;
}

} // namespace

// ---- items and collection ----

void TNetFTPListItem::Assign(const TNetFTPListItem& ASource)
{
    if (&ASource == this)
        return;
    EntrySize = ASource.EntrySize;
    LinkCount = ASource.LinkCount;
    RawLine = ASource.RawLine;
    ItemName = ASource.ItemName;
    GroupRights = ASource.GroupRights;
    Group = ASource.Group;
    OwnerRights = ASource.OwnerRights;
    Owner = ASource.Owner;
    OtherRights = ASource.OtherRights;
    Modified = ASource.Modified;
    LinkTarget = ASource.LinkTarget;
    Kind = ASource.Kind;
}

void TNetFTPListItems::Clear()
{
    items_.clear();
    source_.reset();
    entryLines_.clear();
    entryLines_.shrink_to_fit();
}

void TNetFTPListItems::MaterializeAll()
{
    if (!source_)
        return;
    items_.resize(entryLines_.size());
    for (std::size_t i = 0; i < entryLines_.size(); ++i) {
        if (!items_[i]) {
            items_[i] = std::make_unique<TNetFTPListItem>(this);
            ParseSourceLine(entryLines_[i], *items_[i]);
        }
    }
    source_.reset();
    entryLines_.clear();
}

TNetFTPListItem& TNetFTPListItems::AddItem()
{
    MaterializeAll();
    items_.push_back(std::make_unique<TNetFTPListItem>(this));
    return *items_.back();
}

void TNetFTPListItems::ParseSourceLine(std::size_t ALine, TNetFTPListItem& AItem) const
{
    auto& self = const_cast<TNetFTPListItems&>(*this);
    AItem.RawLine.assign((*source_)[ALine]);
    // The format and the clock of the load, whatever changed since; the parsers read both from
    // the object.
    const TNetFTPListFormat kept = self.ParseFormat;
    self.ParseFormat = sourceFormat_;
    self.parseNow_ = &sourceNow_;
    struct TRestore {
        TNetFTPListItems& s;
        TNetFTPListFormat f;
        ~TRestore()
        {
            s.ParseFormat = f;
            s.parseNow_ = nullptr;
        }
    } restore {self, kept};
    self.ParseItem(sourceFormat_, AItem);
}

void TNetFTPListItems::ForEachItem(const std::function<void(const TNetFTPListItem&)>& AVisit) const
{
    if (!source_) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            AVisit(*items_[i]);
        return;
    }
    // The source is held here: a visitor that clears the collection frees nothing in use.
    const std::shared_ptr<const TNetListingLines> source = source_;
    for (std::size_t i = 0; source_ == source && i < entryLines_.size(); ++i) {
        if (i < items_.size() && items_[i]) {
            AVisit(*items_[i]);
            continue;
        }
        TNetFTPListItem item(const_cast<TNetFTPListItems*>(this));
        ParseSourceLine(entryLines_[i], item);
        AVisit(item);
    }
}

TNetFTPListItem& TNetFTPListItems::ItemAt(int AIndex)
{
    return const_cast<TNetFTPListItem&>(std::as_const(*this).ItemAt(AIndex));
}

const TNetFTPListItem& TNetFTPListItems::ItemAt(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
    const auto i = static_cast<std::size_t>(AIndex);
    if (source_) {
        if (items_.size() < entryLines_.size())
            items_.resize(entryLines_.size());
        if (!items_[i]) {
            auto item = std::make_unique<TNetFTPListItem>(const_cast<TNetFTPListItems*>(this));
            ParseSourceLine(entryLines_[i], *item);
            items_[i] = std::move(item);
        }
    }
    return *items_[i];
}

void TNetFTPListItems::LoadFromListing(const std::shared_ptr<const TNetListingLines>& ALines)
{
    Clear();
    const TNetListingLines& lines = *ALines;
    const TNetFTPListFormat format = ParseFormat;
    if (format == lfCustom || format == lfUnknown || format > lfCustom) {
        // A handler of its own may do anything per line: each is loaded once, as it always was.
        LoadFromLines(lines.ToVector());
        return;
    }
    std::size_t first = 0;
    if (format == lfUnix && !lines.empty() && StartsWithUpper(lines.front(), "TOTAL"))
        first = 1;
    source_ = ALines;
    sourceFormat_ = format;
    sourceNow_ = NetNow();
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (IsBlankText(lines[i]))
            continue;
        entryLines_.push_back(static_cast<std::uint32_t>(i));
        if (format == lfNoParse)
            continue;
        try {
            TNetFTPListItem probe(this);
            ParseSourceLine(i, probe);
        } catch (...) {
            // As LoadFromLines: a line that cannot be read discards everything before it.
            entryLines_.clear();
        }
    }
    entryLines_.shrink_to_fit();
}

void TNetFTPListItems::LoadFromLines(const std::vector<std::string>& ALines)
{
    Clear();
    std::size_t first = 0;
    if (ParseFormat == lfUnix && !ALines.empty() && StartsWithUpper(ALines.front(), "TOTAL"))
        first = 1;
    // The format is read once: a custom handler that changes it affects the next load only.
    const TNetFTPListFormat format = ParseFormat;
    // By index, and the line not held across the parse: a custom handler may replace the lines.
    for (std::size_t i = first; i < ALines.size(); ++i) {
        if (IsBlankText(ALines[i]))
            continue;
        TNetFTPListItem& item = AddItem();
        item.RawLine = ALines[i];
        if (format == lfNoParse)
            continue;
        try {
            ParseItem(format, item);
        } catch (...) {
            // A line that cannot be read discards everything before it, by design of the format
            // rules: the entries of the lines behind the last failing line are what remain.
            Clear();
        }
    }
}

TNetFTPListFormat TNetFTPListItems::DetectListFormat(std::string_view ALine, bool ADetails)
{
    if (!ADetails)
        return lfNamesOnly;
    const std::string u = Upper(ALine);
    if (IsModeString(u) || u.starts_with("TOTAL"))
        return lfUnix;
    if (u.find("DSK:") != std::string::npos)
        return lfDsk;
    if (IsDosLine(u))
        return lfDos;
    return lfUnknown;
}

void TNetFTPListItems::ParseItem(TNetFTPListFormat AFormat, TNetFTPListItem& AItem)
{
    switch (AFormat) {
    case lfNoParse:
        return;
    case lfDos:
        ParseDosLine(AItem);
        return;
    case lfUnix:
        ParseUnixLine(AItem);
        return;
    case lfDsk:
        ParseDskLine(AItem);
        return;
    case lfNamesOnly:
        AItem.ItemName = std::string(NetTrimView(AItem.RawLine));
        return;
    case lfCustom:
        ParseCustomLine(AItem);
        return;
    case lfUnknown:
        break;
    }
    // lfUnknown and any value outside the table.
    RaiseUnknownFormat();
}

void TNetFTPListItems::ParseCustomLine(TNetFTPListItem& AItem)
{
    if (!OnParseCustomListFormat)
        RaiseUnknownFormat();
    // A copy: the handler may replace itself while it runs.
    const TNetOnParseCustomListFormat handler = OnParseCustomListFormat;
    handler(&AItem);
}

void TNetFTPListItems::RaiseUnknownFormat()
{
    throw ENetInvalidFTPListingFormat("Unknown FTP listing format");
}

// ---- line parsers ----

void TNetFTPListItems::ParseDosLine(TNetFTPListItem& AItem)
{
    // The date is the first word, so a four-digit year is read whole; its separator is whatever
    // follows the first digits.
    sv rest = AItem.RawLine;
    const sv dateText = NextWord(rest);
    rest = NetTrimView(rest);
    const sv timeText = NextWord(rest);
    try {
        AItem.Modified = ComposeDateTime(ParseMonthDayYear(dateText), ParseClockTime(timeText));
    } catch (const EConvertError&) {
        AItem.Modified = 0;
    }
    rest = NetTrimView(rest);
    const std::string sizeText = WithoutCommas(NextWord(rest));
    if (EqualsUpper(sizeText, "<DIR>")) {
        AItem.Kind = ikDirectory;
        // "<DIR>" is followed by ten blanks in the column layout; the first went with the word.
        AItem.ItemName = std::string(NetTrimRight(Copy(rest, 10)));
    } else {
        AItem.Kind = ikFile;
        AItem.EntrySize = ReadInt64(sizeText, 0);
        AItem.ItemName = std::string(NetTrimRight(rest));
    }
}

void TNetFTPListItems::ParseUnixLine(TNetFTPListItem& AItem)
{
    const TNetDateTimeParts now = DecodeDateTime(parseNow_ ? *parseNow_ : NetNow());
    std::uint16_t year = now.Year, month = now.Month, day = now.Day;
    std::uint16_t hour = now.Hour, minute = now.Minute, second = now.Second, msec = now.MilliSecond;
    const std::uint16_t thisMonth = now.Month;

    // The glued-link-count rule puts text back in front of the work text, so it may need storage.
    std::string glued;
    sv work = AItem.RawLine;
    char type = '\0';
    sv ownerRights, groupRights, otherRights, links, owner, group, size;

    // mode
    {
        const sv word = TakeWord(work);
        if (!word.empty())
            type = UpChar(word[0]);
        ownerRights = Copy(word, 2, 3);
        groupRights = Copy(word, 5, 3);
        otherRights = Copy(word, 8, 3);
    }
    // links, owner, group
    bool folder = false;
    {
        const sv word = TakeWord(work);
        if (EqualsUpper(word, "FOLDER")) {
            folder = true;
        } else if (word.size() > 3 && word[0] == '0') {
            links = "0";
            glued.reserve(word.size() + work.size());
            glued.append(word.substr(1)).append(" ").append(work);
            work = glued;
        } else {
            links = word;
        }
    }
    if (!folder) {
        owner = TakeWord(work);
        group = TakeWord(work);
    }
    // size
    if (!work.empty() && IsLetter(work[0]) && ParseFormat == lfUnix) {
        size = group;
        group = owner;
        owner = {};
    } else {
        const sv word = NextWord(work);
        if (word.find(',') != sv::npos) {
            // "major, minor" of a device: the minor number goes too.
            work = NetTrimLeft(work);
            NextWord(work);
            work = NetTrimLeft(work);
        } else {
            size = word;
        }
    }
    work = NetTrimLeft(work);
    // month, day
    month = static_cast<std::uint16_t>(MonthOfName(TakeWord(work)));
    day = ReadWord16(TakeWord(work), day);
    // year or time
    {
        const sv word = NextWord(work);
        const std::size_t colon = word.find(':');
        if (colon == sv::npos) {
            year = ReadWord16(word, year);
            hour = 0;
            minute = 0;
        } else {
            // A time means within the last year: a month later than this one is last year's.
            if (thisMonth < month)
                --year;
            hour = ReadWord16(word.substr(0, colon), 0);
            minute = ReadWord16(word.substr(colon + 1), 0);
        }
        second = 0;
        msec = 999;
    }
    const sv name = work;

    AItem.Kind = type == 'D' ? ikDirectory : type == 'L' ? ikSymLink : ikFile;
    AItem.OwnerRights = std::string(ownerRights);
    AItem.GroupRights = std::string(groupRights);
    AItem.OtherRights = std::string(otherRights);
    AItem.LinkCount = ReadInt32(links, 0);
    AItem.Owner = std::string(owner);
    AItem.Group = std::string(group);
    AItem.EntrySize = ReadInt64(size, 0);
    AItem.Modified = ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
    const std::size_t arrow = AItem.Kind == ikSymLink ? name.find(" -> ") : sv::npos;
    if (arrow != sv::npos) {
        AItem.LinkTarget = std::string(name.substr(arrow + 4));
        AItem.ItemName = std::string(name.substr(0, arrow));
    } else {
        AItem.ItemName = std::string(name);
    }
}

void TNetFTPListItems::ParseDskLine(TNetFTPListItem& AItem)
{
    ParseUnixLine(AItem);
}

// ---- the component's parsed listing ----

namespace {

// The owner's handler may put an object of its own in place; else an empty one.
std::shared_ptr<TNetFTPListItems> CreateParsedListing(std::shared_ptr<TNetFTPListItems>& VListing,
                                                      const TNetFireCreateFTPList& fireCreate)
{
    if (fireCreate)
        fireCreate(VListing);
    if (!VListing)
        VListing = std::make_shared<TNetFTPListItems>();
    return VListing;
}

}  // namespace

std::shared_ptr<TNetFTPListItems> BuildParsedListing(std::shared_ptr<TNetFTPListItems>& VListing,
                                                     const std::vector<std::string>& ALines,
                                                     const TNetFireCreateFTPList& fireCreate,
                                                     const TNetFireCheckListFormat& fireCheck)
{
    if (VListing)
        return VListing;
    const std::shared_ptr<TNetFTPListItems> list = CreateParsedListing(VListing, fireCreate);
    if (!ALines.empty()) {
        const std::string first = ALines.front();
        list->ParseFormat = list->DetectListFormat(first, true);
        if (fireCheck)
            fireCheck(first, list->ParseFormat);
        list->LoadFromLines(ALines);
    }
    return list;
}

std::shared_ptr<TNetFTPListItems> BuildParsedListing(std::shared_ptr<TNetFTPListItems>& VListing,
                                                     const std::shared_ptr<const TNetListingLines>& ALines,
                                                     const TNetFireCreateFTPList& fireCreate,
                                                     const TNetFireCheckListFormat& fireCheck)
{
    if (VListing)
        return VListing;
    const std::shared_ptr<TNetFTPListItems> list = CreateParsedListing(VListing, fireCreate);
    if (ALines && !ALines->empty()) {
        const std::string first(ALines->front());
        list->ParseFormat = list->DetectListFormat(first, true);
        if (fireCheck)
            fireCheck(first, list->ParseFormat);
        list->LoadFromListing(ALines);
    }
    return list;
}

// ---- free helpers ----

std::vector<std::string> SplitListingText(std::string_view AText)
{
    const std::size_t nul = AText.find('\0');
    if (nul != sv::npos)
        AText = AText.substr(0, nul);
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = AText.size();
    while (start < n) {
        std::size_t end = start;
        while (end < n && AText[end] != '\r' && AText[end] != '\n')
            ++end;
        lines.emplace_back(AText.substr(start, end - start));
        if (end < n && AText[end] == '\r' && end + 1 < n && AText[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

std::string ListingCommand(std::string_view ASpecifier, bool ADetails)
{
    // Before the trim: a line break at the end would be trimmed away and the rest sent.
    CheckCommandText(ASpecifier);
    std::string command = ADetails ? "LIST " : "NLST ";
    command.append(ASpecifier);
    return std::string(NetTrimView(command));
}

bool IsBlankText(std::string_view AText)
{
    for (char c : AText)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

std::string FirstNonDigit(std::string_view AText)
{
    for (char c : AText)
        if (c < '0' || c > '9')
            return std::string(1, c);
    return {};
}

int MonthOfName(std::string_view AWord)
{
    static constexpr sv Names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (AWord.size() != 3)
        return 0;
    for (int i = 0; i < 12; ++i)
        if (EqualsUpper(AWord, Names[i]))
            return i + 1;
    return 0;
}

std::uint16_t ThisYear()
{
    return DecodeDateTime(NetNow()).Year;
}

std::uint16_t ExpandTwoDigitYear(std::uint16_t AYear)
{
    if (AYear >= 100)
        return AYear;
    const unsigned century = ThisYear() / 100u * 100u;
    const unsigned w = TwoDigitYearCenturyWindow;
    if (w == 0)
        return static_cast<std::uint16_t>(AYear + century);
    if (AYear > w)
        return static_cast<std::uint16_t>(AYear + century - 100u);
    return static_cast<std::uint16_t>(AYear + century);
}

TDateTime ParseMonthDayYear(std::string_view AText)
{
    const std::string sep = FirstNonDigit(AText);
    sv rest = AText;
    const std::uint16_t month = ReadWord16(NetTrimView(NetNextField(rest, sep)), 0);
    const std::uint16_t day = ReadWord16(NetTrimView(NetNextField(rest, sep)), 0);
    const std::uint16_t year = ExpandTwoDigitYear(ReadWord16(NetTrimView(NetNextField(rest, sep)), 0));
    return EncodeDate(year, month, day);
}

TDateTime ParseClockTime(std::string_view AText)
{
    std::string upper = Upper(AText);
    sv work = upper;
    bool pm = false, am = false;
    if (const std::size_t p = work.find("PM"); p != sv::npos) {
        pm = true;
        work = work.substr(0, p);
    }
    if (const std::size_t a = work.find("AM"); a != sv::npos) {
        am = true;
        work = work.substr(0, a);
    }
    work = NetTrimView(work);
    const std::string sep = FirstNonDigit(AText);
    std::uint16_t hour = ReadWord16(NetNextField(work, sep), 0);
    const std::uint16_t minute = ReadWord16(NetNextField(work, sep), 0);
    const std::uint16_t second = ReadWord16(NetNextField(work, sep), 0);
    const std::uint16_t msec = ReadWord16(NetNextField(work, sep), 0);
    if (pm && hour < 12)
        hour = static_cast<std::uint16_t>(hour + 12);
    if (am && hour == 12)
        hour = 0;
    return EncodeTime(hour, minute, second, msec);
}
