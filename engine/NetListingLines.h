#pragma once

// The raw lines of a listing, kept compactly: the bytes of all lines in large blocks, one view
// per line into them, nothing per line besides. A listing of a million entries costs about its
// own bytes, not a string object per line (and so no second and third copy of every line on the
// way from the data connection to the parsed entries). Lines are cut as the data arrives, at
// CR, LF and CR LF; the text ends at its first NUL. Pure text handling, no I/O.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NetStream.h"

class TNetListingLines {
public:
    // The bounds of one listing: a listing beyond them is refused, not held.
    static constexpr std::int64_t DefaultMaxLines = 1000000;
    static constexpr std::int64_t DefaultMaxBytes = 256LL * 1024 * 1024;

    TNetListingLines() = default;
    TNetListingLines(std::int64_t maxLines, std::int64_t maxBytes) : maxLines_(maxLines), maxBytes_(maxBytes) {}
    TNetListingLines(const TNetListingLines&) = delete;
    TNetListingLines& operator=(const TNetListingLines&) = delete;

    // The lines of a text as SplitListingText cuts them (tests, the scripted engine).
    static std::shared_ptr<TNetListingLines> FromText(std::string_view text);
    static std::shared_ptr<TNetListingLines> FromLines(const std::vector<std::string>& lines);

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    std::string_view operator[](std::size_t i) const { return lines_[i]; }
    std::string_view front() const { return lines_.front(); }
    std::vector<std::string_view>::const_iterator begin() const { return lines_.begin(); }
    std::vector<std::string_view>::const_iterator end() const { return lines_.end(); }
    std::vector<std::string> ToVector() const;

    // Feeds received bytes; false once the listing has passed a bound (the rest is dropped).
    bool Feed(const char* data, std::size_t count);
    // Ends the text: a last line without a line end counts.
    void Finish();
    bool Overflowed() const { return overflowed_; }
    // "The listing is too long: more than 1000000 lines." (or bytes).
    std::string OverflowText() const;

private:
    void BeginLine();
    void EndLine();
    void Append(char c);

    std::int64_t maxLines_ = DefaultMaxLines;
    std::int64_t maxBytes_ = DefaultMaxBytes;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* fill_ = nullptr;       // next free byte of the last block
    char* blockEnd_ = nullptr;
    char* lineStart_ = nullptr;  // the line being received
    std::vector<std::string_view> lines_;
    std::int64_t bytes_ = 0;
    std::size_t blockBytes_ = 0;  // all blocks made so far
    bool inLine_ = false;
    bool afterCR_ = false;
    bool ended_ = false;  // a NUL came
    bool overflowed_ = false;
    bool overByLines_ = false;
};

bool operator==(const TNetListingLines& a, const std::vector<std::string>& b);
inline bool operator==(const std::vector<std::string>& a, const TNetListingLines& b) { return b == a; }

// The stream a listing is received into: every byte goes into the lines; when a bound is passed,
// overflow runs once (the component stops the transfer from there: ABOR, and the data
// connection closed) and the rest is dropped.
class TNetListingSink final : public TStream {
public:
    TNetListingSink(TNetListingLines& lines, std::function<void()> overflow)
        : lines_(lines), overflow_(std::move(overflow))
    {
    }
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

private:
    TNetListingLines& lines_;
    std::function<void()> overflow_;
    std::int64_t position_ = 0;
    bool told_ = false;
};
