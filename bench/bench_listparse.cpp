// Listing parse speed: a generated 100,000-line Unix listing and DOS listing, parsed the way the
// first read of the parsed listing does it, next to merely cutting the same text into lines.
// Prints figures; never fails on speed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "NetFTPList.h"

namespace {

// Each listing comes to this many lines: the Unix one is a "total" header plus LineCount - 1
// entries, and the DOS one is LineCount entries with no header.
constexpr int LineCount = 100000;
// Each figure is the fastest of this many rounds, not their median, so a round slowed by the
// scheduler does not count.
constexpr int Rounds = 7;

const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A mix like a real server's: files, directories, links, times and years, names with blanks.
std::string UnixListing()
{
    std::string text = "total 400000\r\n";
    char line[256];
    for (int i = 0; i < LineCount - 1; ++i) {
        // Every tenth line is a directory and, of the others, every seventeenth a link; the
        // tenth-line test comes first, so i = 17 gives a link but i = 170 a directory.
        const char* mode = i % 10 == 0 ? "drwxr-xr-x" : i % 17 == 0 ? "lrwxrwxrwx" : "-rw-r--r--";
        // Sizes reach just under 6e9, past 32 bits, so the parser's size field is exercised beyond
        // int; i = 1000 gives 7,919,000.
        const long long size = (static_cast<long long>(i) * 7919) % 6000000000LL;
        const char* month = Months[i % 12];
        char when[16];
        // Every third line shows a year in five columns (" 1990" for i = 0) in place of the time
        // of day, as ls does for older files.
        if (i % 3 == 0)
            std::snprintf(when, sizeof when, " %4d", 1990 + i % 35);
        else
            std::snprintf(when, sizeof when, "%02d:%02d", i % 24, i % 60);
        if (mode[0] == 'l')
            std::snprintf(line, sizeof line, "%s    1 ftpuser  ftpgroup %10lld %s %2d %s link%06d -> target/file%06d\r\n",
                          mode, size, month, 1 + i % 28, when, i, i);
        else
            std::snprintf(line, sizeof line, "%s    1 ftpuser  ftpgroup %10lld %s %2d %s name %06d of the bench.dat\r\n",
                          mode, size, month, 1 + i % 28, when, i);
        text += line;
    }
    return text;
}

std::string DosListing()
{
    std::string text;
    char line[256];
    for (int i = 0; i < LineCount; ++i) {
        const int hour = 1 + i % 12;
        const char* ampm = i % 2 ? "PM" : "AM";
        // Every tenth line is a <DIR> entry and the rest carry a size in 20 columns; the two-digit
        // year is i % 100 and AM/PM alternates with the line's parity.
        if (i % 10 == 0)
            std::snprintf(line, sizeof line, "%02d-%02d-%02d  %02d:%02d%s       <DIR>          folder %06d\r\n",
                          1 + i % 12, 1 + i % 28, i % 100, hour, i % 60, ampm, i);
        else
            std::snprintf(line, sizeof line, "%02d-%02d-%02d  %02d:%02d%s %20d file %06d.txt\r\n", 1 + i % 12,
                          1 + i % 28, i % 100, hour, i % 60, ampm, (i * 7919) % 99999999, i);
        text += line;
    }
    return text;
}

// Runs f Rounds times and returns the shortest wall time in seconds; whatever f assigns is left
// from its last round.
template <class F>
double BestSeconds(F&& f)
{
    double best = 1e30;
    for (int r = 0; r < Rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

void Run(const char* label, const std::string& text, TNetFTPListFormat expected)
{
    std::size_t lines = 0;
    // Cutting alone is the floor the other figures are measured against, and its line count is the
    // one every rate below divides by.
    const double split = BestSeconds([&] { lines = SplitListingText(text).size(); });

    // Cut once, outside the timing, so the parse figure holds detection and loading only.
    const std::vector<std::string> cut = SplitListingText(text);
    int entries = 0;
    TNetFTPListFormat format = lfUnknown;
    const double parse = BestSeconds([&] {
        TNetFTPListItems list;
        // Detection sees just the first line, which for the Unix listing is its "total" header;
        // the detected format is kept to check it against expected.
        list.ParseFormat = format = list.DetectListFormat(cut.front(), true);
        list.LoadFromLines(cut);
        entries = list.Count();
    });

    // Splitting included, through BuildParsedListing; its entry count is printed next to the
    // direct one so the two paths can be compared.
    int viaListing = 0;
    const double whole = BestSeconds([&] {
        const std::vector<std::string> lines = SplitListingText(text);
        std::shared_ptr<TNetFTPListItems> listing;
        viaListing = BuildParsedListing(listing, lines, nullptr, nullptr)->Count();
    });

    // The ratios divide by the split's time: a 40 ms parse over a 5 ms split prints 8.0x.
    const double n = static_cast<double>(lines);
    std::printf("%s listing: %zu lines, %.1f MB, format %s, %d entries (%d as the first read builds them)\n", label, lines,
                static_cast<double>(text.size()) / 1e6, format == expected ? "as expected" : "WRONG", entries,
                viaListing);
    std::printf("  split into lines     %8.2f ms  %12.0f lines/s\n", split * 1e3, n / split);
    std::printf("  parse (detect+load)  %8.2f ms  %12.0f lines/s  %.1fx the split (goal: within 10x)\n", parse * 1e3,
                n / parse, parse / split);
    std::printf("  split + parse        %8.2f ms  %12.0f lines/s  %.1fx the split\n", whole * 1e3, n / whole,
                whole / split);
}

}  // namespace

int main()
{
    std::printf("listing parse benchmark: best of %d rounds, local-time clock\n", Rounds);
    Run("Unix", UnixListing(), lfUnix);
    Run("DOS", DosListing(), lfDos);
    return 0;
}
