#pragma once

// What the component (NetFTP.h) and the listing model (NetFTPList.h) both name: the enums and the
// event types of the listing, declared here once so neither header needs the other.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TNetFTP;
class TNetFTPListItem;
class TNetFTPListItems;
class TStream;

enum TNetFTPTransferType : std::uint8_t { ftASCII = 0, ftBinary = 1 };

enum TNetFTPListFormat : std::uint8_t {
    lfNoParse = 0,
    lfDos = 1,
    lfUnix = 2,
    lfDsk = 3,
    lfNamesOnly = 4,
    lfUnknown = 5,
    lfCustom = 6,
};

// Parses one line of a custom listing (the handler reads RawLine and fills the fields).
using TNetOnParseCustomListFormat = std::function<void(TNetFTPListItem* AItem)>;
// The handler may store a listing object of its own (a subclass) in VFTPList.
using TNetCreateFTPList = std::function<void(TNetFTP* ASender, std::shared_ptr<TNetFTPListItems>& VFTPList)>;
// The handler may correct the format detected from the listing's first line.
using TNetCheckListFormat = std::function<void(TNetFTP* ASender, const std::string& ALine, TNetFTPListFormat& VListFormat)>;
using TNetFtpAfterGet = std::function<void(TNetFTP* ASender, TStream& VStream)>;
using TNetFtpNotifyEvent = std::function<void(TNetFTP* ASender)>;
