/*
 * Reads one LIST reply line by walking its blank-separated words, and picks the Unix or the DOS
 * reading from the first and the third word. The name is cut out of the raw line at the position
 * the word walker reports, never rebuilt from words, so blanks inside and after it stay. Both
 * readers end in Finish, which decides whether the line names an entry. The size is read apart, on
 * demand, by walking to its word again.
 */
#include "work/RawListLine.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Walks the words of a line: runs of blanks separate them.
class TWords {
public:
    explicit TWords(std::string_view line) : FLine(line) {}

    std::string_view Next()
    {
        // Skips the blanks, then takes the run of non-blanks; an empty view means the line is used
        // up.
        while (FPos < FLine.size() && FLine[FPos] == ' ')
            ++FPos;
        const std::size_t start = FPos;
        while (FPos < FLine.size() && FLine[FPos] != ' ')
            ++FPos;
        return FLine.substr(start, FPos - start);
    }
    // Where the last word ended (a blank, or the end of the line).
    std::size_t Position() const { return FPos; }

private:
    std::string_view FLine;
    std::size_t FPos = 0;
};

bool StartsWithTotal(std::string_view line)
{
    // Compares the first five characters with ASCII case folding, so "TOTAL 24" matches, as does
    // any line that merely begins with those letters.
    static constexpr std::string_view total = "total";
    if (line.size() < total.size())
        return false;
    for (std::size_t i = 0; i < total.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != total[i])
            return false;
    }
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int64_t ReadCount(std::string_view digits)
{
    if (digits.empty())
        return -1;
    int64_t value = 0;
    for (const char c : digits) {
        if (!IsDigit(c))
            return -1;
        const int d = c - '0';
        // Stops before value * 10 + d passes the int64 maximum: 922337203685477580 followed by 8
        // gives -1, followed by 7 gives the maximum.
        if (value > (std::numeric_limits<int64_t>::max() - d) / 10)
            return -1;
        value = value * 10 + d;
    }
    return value;
}

TRawListLine Finish(TRawListLine entry)
{
    entry.Entry = !entry.Name.empty() && entry.Name != "." && entry.Name != "..";
    return entry;
}

TRawListLine ReadUnixLine(std::string_view line, std::string_view mode)
{
    TRawListLine entry;
    // The mode is never empty here: only a word of 10 or 11 checked characters reaches this
    // reader.
    entry.IsDirectory = mode.front() == 'd';
    TWords words(line);
    // mode, links, owner, group, size, month, day, time or year; a device's "major, minor"
    // size is two words.
    int fields = 8;
    for (int k = 0; k < fields; ++k) {
        const std::string_view word = words.Next();
        if (word.empty())
            return entry;
        // A fifth word ending in a comma is a device's major number, so the minor takes one more
        // field before the name.
        if (k == 4 && word.back() == ',')
            fields = 9;
    }
    const std::size_t blank = words.Position();
    // With no character after the last field's blank, the line has no name and Entry stays false.
    if (blank >= line.size())
        return entry;
    // Exactly one blank is skipped, so a name's own leading blanks stay.
    std::string_view name = line.substr(blank + 1);
    if (mode.front() == 'l') {
        // The link's target is no part of its name.
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos)
            name = name.substr(0, arrow);
    }
    entry.Name = std::string(name);
    return Finish(std::move(entry));
}

TRawListLine ReadDosLine(std::string_view line, bool isDirectory)
{
    TRawListLine entry;
    entry.DosLayout = true;
    entry.IsDirectory = isDirectory;
    TWords words(line);
    for (int k = 0; k < 3; ++k)
        words.Next();
    // Unlike the Unix reader, every blank after the third word is skipped.
    std::size_t start = words.Position();
    while (start < line.size() && line[start] == ' ')
        ++start;
    entry.Name = std::string(line.substr(std::min(start, line.size())));
    return Finish(std::move(entry));
}

}  // namespace

bool IsUnixModeString(std::string_view word)
{
    if (word.size() != 10 && word.size() != 11)
        return false;
    if (std::string_view("-dlcbps").find(word[0]) == std::string_view::npos)
        return false;
    for (std::size_t i = 1; i < 10; ++i)
        if (std::string_view("-rwxsStTlL").find(word[i]) == std::string_view::npos)
            return false;
    // The optional eleventh character must be '+', '.' or '@'.
    return word.size() == 10 || std::string_view("+.@").find(word[10]) != std::string_view::npos;
}

TRawListLine ParseRawListLine(std::string_view line)
{
    if (line.empty() || StartsWithTotal(line))
        return {};
    TWords words(line);
    const std::string_view first = words.Next();
    // The mode word must also start the line: one after leading blanks is not read as Unix.
    if (IsUnixModeString(first) && line.substr(0, first.size()) == first)
        return ReadUnixLine(line, first);
    words.Next();
    const std::string_view third = words.Next();
    if (third == "<DIR>")
        return ReadDosLine(line, true);
    if (!third.empty() && IsDigit(third.front()))
        return ReadDosLine(line, false);
    return {};
}

int64_t ReadRawListSize(std::string_view line, bool dosLayout)
{
    TWords words(line);
    std::string_view word;
    // A device's fifth word ends in a comma, which ReadCount refuses, giving -1.
    for (int k = 0; k < (dosLayout ? 3 : 5); ++k)
        word = words.Next();
    if (!dosLayout)
        return ReadCount(word);
    // A DOS size's thousands commas are dropped first; "<DIR>" still fails and gives -1.
    std::string digits;
    for (const char c : word)
        if (c != ',')
            digits += c;
    return ReadCount(digits);
}
