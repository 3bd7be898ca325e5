// The raw listing-line reader: one line of a LIST reply, as the server sent it, read for the
// walks over a remote tree (the recursive delete, the folder transfers). It works on the line's
// bytes and never on the engine's parsed listing, so a name keeps every byte and blank the
// server gave it. Pure: no I/O, no state.
//
// A line that begins with a Unix mode string ("drwxr-xr-x", "-rw-r--r--", "lrwxrwxrwx",
// "crw-rw-rw-" ...) is a Unix line: mode, links, owner, group, size, month, day, time or year,
// and the name starts after the one blank that follows the eighth field (leading blanks of a
// name are the name's own). A device's size is "major, minor", two words. Owners and groups may
// be names or numbers; only the mode decides the layout.
//
// Otherwise the third word decides: "<DIR>" makes a DOS directory line, a word that begins with
// a digit a DOS file line (date, time, "<DIR>" or size, then the name). Anything else is no entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TRawListLine {
    // False for a line that names no entry: empty, a block count ("total 24" in any letter
    // case), a line without a name, and the names "." and "..".
    bool Entry = false;
    std::string Name;
    bool IsDirectory = false;
    bool DosLayout = false;
};

TRawListLine ParseRawListLine(std::string_view line);

// The size of a file entry: the fifth word of a Unix line, the third of a DOS line (its commas
// dropped), as a 64-bit count; -1 when it cannot be read (a device, a directory, no number, a
// number beyond 64 bits).
int64_t ReadRawListSize(std::string_view line, bool dosLayout);

// "drwxr-xr-x", "-rw-r--r--+", "lrwxrwxrwx" ...: a type letter, nine permission letters and
// at most one mark of an access list or security label.
bool IsUnixModeString(std::string_view word);
