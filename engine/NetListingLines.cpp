#include "NetListingLines.h"

#include <algorithm>
#include <cstring>

namespace {

// The largest block: large enough that the blocks cost nothing per line, small enough that the
// last one's unused room does not count.
constexpr std::size_t BlockSize = 1 << 20;

}  // namespace

std::shared_ptr<TNetListingLines> TNetListingLines::FromText(std::string_view text)
{
    auto lines = std::make_shared<TNetListingLines>(INT64_MAX, INT64_MAX);
    lines->Feed(text.data(), text.size());
    lines->Finish();
    return lines;
}

std::shared_ptr<TNetListingLines> TNetListingLines::FromLines(const std::vector<std::string>& source)
{
    auto lines = std::make_shared<TNetListingLines>(INT64_MAX, INT64_MAX);
    for (const std::string& line : source) {
        // Kept as given, even a line that holds a line end or a NUL.
        lines->BeginLine();
        for (const char c : line)
            lines->Append(c);
        lines->EndLine();
    }
    return lines;
}

std::vector<std::string> TNetListingLines::ToVector() const
{
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const std::string_view line : lines_)
        out.emplace_back(line);
    return out;
}

void TNetListingLines::BeginLine()
{
    lineStart_ = fill_;
    inLine_ = true;
}

void TNetListingLines::Append(char c)
{
    if (fill_ == blockEnd_) {
        // The line so far moves into a new block: a line never spans two.
        const std::size_t have = static_cast<std::size_t>(fill_ - lineStart_);
        // Small listings (most of a walk's) take small blocks; large ones grow to 1 MiB blocks.
        const std::size_t size = std::max(std::clamp<std::size_t>(blockBytes_, 4096, BlockSize), have * 2);
        blockBytes_ += size;
        auto block = std::unique_ptr<char[]>(new char[size]);
        if (have > 0)
            std::memcpy(block.get(), lineStart_, have);
        // A block that holds nothing but the moved part of this line is no longer needed.
        if (!blocks_.empty() && lineStart_ == blocks_.back().get())
            blocks_.back() = std::move(block);
        else
            blocks_.push_back(std::move(block));
        lineStart_ = blocks_.back().get();
        fill_ = lineStart_ + have;
        blockEnd_ = lineStart_ + size;
    }
    *fill_++ = c;
}

void TNetListingLines::EndLine()
{
    lines_.emplace_back(lineStart_, static_cast<std::size_t>(fill_ - lineStart_));
    inLine_ = false;
}

bool TNetListingLines::Feed(const char* data, std::size_t count)
{
    if (overflowed_)
        return false;
    if (ended_)
        return true;
    if (bytes_ + static_cast<std::int64_t>(count) > maxBytes_) {
        overflowed_ = true;
        return false;
    }
    bytes_ += static_cast<std::int64_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char c = data[i];
        if (afterCR_) {
            afterCR_ = false;
            if (c == '\n')
                continue;  // the LF of a CR LF
        }
        if (c == '\0') {
            if (inLine_)
                EndLine();
            ended_ = true;
            return true;
        }
        if (!inLine_) {
            if (static_cast<std::int64_t>(lines_.size()) >= maxLines_) {
                overflowed_ = true;
                overByLines_ = true;
                return false;
            }
            BeginLine();
        }
        if (c == '\r' || c == '\n') {
            EndLine();
            afterCR_ = c == '\r';
        } else {
            Append(c);
        }
    }
    return true;
}

void TNetListingLines::Finish()
{
    if (inLine_ && !overflowed_)
        EndLine();
    inLine_ = false;
}

std::string TNetListingLines::OverflowText() const
{
    if (overByLines_)
        return "The listing is too long: more than " + std::to_string(maxLines_) + " lines.";
    return "The listing is too long: more than " + std::to_string(maxBytes_) + " bytes.";
}

bool operator==(const TNetListingLines& a, const std::vector<std::string>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](std::string_view x, const std::string& y) { return x == y; });
}

void TNetListingSink::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return;
    position_ += count;
    if (!lines_.Feed(static_cast<const char*>(buffer), static_cast<std::size_t>(count)) && !told_) {
        told_ = true;
        if (overflow_)
            overflow_();
    }
}

std::int64_t TNetListingSink::Seek(std::int64_t, TSeekOrigin)
{
    // A listing is only ever appended to; REST is never sent for it.
    return position_;
}
