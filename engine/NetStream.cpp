/*
 * Implements the engine's streams: Size from seeks, a wrapper that cuts writes at a limit, a
 * regular-file open that cannot block, a buffered file stream and a memory stream. TFileStream
 * keeps its own position pos_ and does all file I/O with pread and pwrite at explicit offsets, so
 * the descriptor's offset is never used. It holds a write buffer starting at wstart_ and a
 * read-ahead starting at rstart_. Write clears the read-ahead, and Read, Size and SetSize flush
 * pending writes first, so the two never hold bytes at once. Seek only moves pos_; a later write
 * away from the buffered run flushes that run.
 */
#include "NetStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NetException.h"

std::int64_t TStream::Size()
{
    // A seek to the end returns the size; the saved position is restored afterwards, so the call
    // leaves Position unchanged.
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TBoundedStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return;
    // room is how much still fits below the limit, and 0 once the position is at or past it.
    // Example: limit 100, position 90, 30 bytes: 10 are written, the callback runs, and 20 are
    // dropped.
    const std::int64_t room = std::max<std::int64_t>(0, limit_ - inner_.Position());
    if (room > 0)
        inner_.Write(buffer, std::min(count, room));
    // A write that ends exactly at the limit is no overflow; overflowed_ keeps the callback to one
    // run across later writes.
    if (count > room && !overflowed_) {
        overflowed_ = true;
        if (overflow_)
            overflow_();
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

const char* KindOfFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISDIR(mode))
        return "a folder";
    // Anything not matched above gets the generic phrase.
    return "no regular file";
}

std::string NotRegularText(const std::string& path, mode_t mode)
{
    return path + ": it is " + KindOfFile(mode) + ", not a regular file.";
}

}  // namespace

int NetOpenRegularFile(const std::string& path, int flags, std::string& why)
{
    why.clear();
    // O_NONBLOCK: the open() of a named pipe otherwise waits for its other end, and a device's
    // may wait for the device; nothing of that may hold the caller's thread.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        // Saved before lstat and stat below can overwrite errno.
        const int err = errno;
        // A pipe without a reader refuses a write-only open (ENXIO): say what it is.
        struct stat st {};
        // With O_NOFOLLOW a final symbolic link makes open fail; lstat names it as a link.
        // Otherwise stat follows the path, and a folder or a missing path keeps the system's own
        // text.
        if ((flags & O_NOFOLLOW) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            why = path + ": it is a symbolic link, not a regular file.";
        else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            why = NotRegularText(path, st.st_mode);
        else
            why = path + ": " + std::strerror(err);
        return -1;
    }
    struct stat st {};
    // fstat checks the object actually opened, not whatever the path names by now.
    if (::fstat(fd, &st) != 0) {
        why = path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // With O_NONBLOCK a pipe opened for reading, or a device, can open successfully; they are
    // turned away here and the descriptor is closed.
    if (!S_ISREG(st.st_mode)) {
        why = NotRegularText(path, st.st_mode);
        ::close(fd);
        return -1;
    }
    // If F_GETFL fails, the descriptor is returned with O_NONBLOCK still set.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

int OpenRegularFileForReading(const std::string& path)
{
    std::string why;
    const int fd = NetOpenRegularFile(path, O_RDONLY, why);
    if (fd < 0)
        throw EFOpenError(why);
    return fd;
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path)
{
    int flags = 0;
    // fmCreateKeep lacks O_TRUNC, so existing contents stay until SetSize; fmCreate opens for
    // reading too.
    switch (mode) {
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case fmCreateKeep: flags |= O_WRONLY | O_CREAT; break;
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    }
    // A stream that writes never writes through a symbolic link: a link put at a download's name
    // (even after the caller looked) would send the bytes to wherever it points, outside the
    // folder the user chose.
    if (mode != fmOpenRead)
        flags |= O_NOFOLLOW;
    const bool creating = mode == fmCreate || mode == fmCreateKeep;
    struct stat before {};
    // What stood at the path before the open, following links, decides the message if the open
    // fails.
    const bool existed = ::stat(path.c_str(), &before) == 0;
    std::string why;
    fd_ = NetOpenRegularFile(path, flags, why);
    if (fd_ < 0) {
        // A folder, a missing file or one without the rights keep the plain texts with the
        // system's reason ("Cannot create file <path>: Permission denied"); something that is
        // there but is no file says what it is.
        struct stat own {};
        // lstat is needed because stat above follows a link; for fmOpenRead a link is followed and
        // is no failure of its own.
        const bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && mode != fmOpenRead;
        const bool notAFile = link || (existed && !S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode));
        // For notAFile, why already reads "<path>: it is ..."; otherwise it is "<path>: <system
        // text>" and gets the prefix.
        if (creating)
            throw EFCreateError(notAFile ? why : "Cannot create file " + why);
        throw EFOpenError(notAFile ? why : "Cannot open file " + why);
    }
}

TFileStream::~TFileStream()
{
    try {
        Flush();
    } catch (...) {
        // A destructor cannot report; callers that care call Flush() first.
    }
    if (fd_ >= 0)
        ::close(fd_);
}

void TFileStream::writeOut(const char* data, std::size_t len, std::int64_t at)
{
    while (len > 0) {
        // pwrite may take fewer bytes than asked; the loop advances data and offset by what it
        // took and retries on EINTR.
        const ssize_t n = ::pwrite(fd_, data, len, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EWriteError("Stream write error: " + path_ + ": " + std::strerror(errno));
        }
        data += n;
        len -= static_cast<std::size_t>(n);
        at += n;
    }
}

void TFileStream::Flush()
{
    if (wbuf_.empty())
        return;
    // Clear first: a failed write must not be retried by the destructor with stale offsets.
    std::vector<char> pending;
    pending.swap(wbuf_);
    writeOut(pending.data(), pending.size(), wstart_);
    pending.clear();
    // pending, swapped in empty, now holds the old allocation while wbuf_ is empty, so it goes
    // back. If writeOut throws, this is skipped and the bytes are discarded with pending.
    if (wbuf_.capacity() == 0)
        wbuf_.swap(pending);  // keep the allocation for the next writes
}

void TFileStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return;
    const char* p = static_cast<const char*>(buffer);
    rbuf_.clear();
    // The buffer must stay one contiguous run ending at pos_. Example: 100 bytes buffered from
    // wstart_ 0 with pos_ 100 are appended to; after a Seek to 50 they are flushed first.
    if (!wbuf_.empty() && pos_ != wstart_ + static_cast<std::int64_t>(wbuf_.size()))
        Flush();
    if (wbuf_.empty()) {
        wstart_ = pos_;
        // A write of a whole buffer or more with nothing pending goes straight to the file,
        // without copying.
        if (static_cast<std::size_t>(count) >= BufferSize) {
            writeOut(p, static_cast<std::size_t>(count), pos_);
            pos_ += count;
            return;
        }
        wbuf_.reserve(BufferSize);
    }
    std::size_t left = static_cast<std::size_t>(count);
    while (left > 0) {
        // Example: with 250 KiB pending, a 10 KiB write puts 6 KiB in to fill the buffer, which is
        // flushed; the other 4 KiB start a new buffer at wstart_ = pos_.
        const std::size_t room = BufferSize - wbuf_.size();
        const std::size_t take = std::min(room, left);
        wbuf_.insert(wbuf_.end(), p, p + take);
        p += take;
        left -= take;
        pos_ += static_cast<std::int64_t>(take);
        if (wbuf_.size() >= BufferSize) {
            Flush();
            wstart_ = pos_;
        }
    }
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // Pending writes must reach the file before pread can return them.
    Flush();
    char* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t rend = rstart_ + static_cast<std::int64_t>(rbuf_.size());
        if (pos_ >= rstart_ && pos_ < rend) {
            const std::int64_t take = std::min(count - done, rend - pos_);
            std::memcpy(out + done, rbuf_.data() + (pos_ - rstart_), static_cast<std::size_t>(take));
            done += take;
            pos_ += take;
            continue;
        }
        // A remaining request of a whole buffer or more is read straight into the caller's memory.
        if (count - done >= static_cast<std::int64_t>(BufferSize)) {
            const ssize_t n = ::pread(fd_, out + done, static_cast<std::size_t>(count - done), pos_);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw EReadError("Stream read error: " + path_ + ": " + std::strerror(errno));
            }
            // At end of file the loop ends and fewer than count bytes are returned.
            if (n == 0)
                break;
            done += n;
            pos_ += n;
            continue;
        }
        rbuf_.resize(BufferSize);
        ssize_t n;
        do {
            n = ::pread(fd_, rbuf_.data(), BufferSize, pos_);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // Emptied so that no stale bytes are served at the old rstart_.
            rbuf_.clear();
            throw EReadError("Stream read error: " + path_ + ": " + std::strerror(errno));
        }
        // The read-ahead is cut to what pread returned, so near the end it is short; 0 bytes
        // leaves it empty and ends the loop.
        rbuf_.resize(static_cast<std::size_t>(n));
        rstart_ = pos_;
        if (n == 0)
            break;
    }
    return done;
}

void TFileStream::SetSize(std::int64_t size)
{
    Flush();
    rbuf_.clear();
    // A negative size is taken as 0; a larger size extends the file with zeros.
    if (::ftruncate(fd_, static_cast<off_t>(std::max<std::int64_t>(0, size))) != 0)
        throw EWriteError("Stream write error: " + path_ + ": " + std::strerror(errno));
    // A position past the new end moves back to it; for a negative size that is 0.
    if (pos_ > size)
        pos_ = std::max<std::int64_t>(0, size);
}

std::int64_t TFileStream::Size()
{
    // Flushed so that the size counts bytes still in the write buffer.
    Flush();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw EReadError("Stream read error: " + path_ + ": " + std::strerror(errno));
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t target = pos_;
    switch (origin) {
    case TSeekOrigin::soBeginning: target = offset; break;
    case TSeekOrigin::soCurrent: target = pos_ + offset; break;
    // soEnd goes through Size(), so it flushes; the other origins do no I/O.
    case TSeekOrigin::soEnd: target = Size() + offset; break;
    }
    // A target before the start is clamped to 0; one past the end is kept, and a later write there
    // leaves zeros in between.
    if (target < 0)
        target = 0;
    pos_ = target;
    return pos_;
}

// ---------------------------------------------------------------------------------------------

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    // After a seek past the end, pos_ can exceed the size; reads then return 0.
    const std::int64_t size = Size();
    if (count <= 0 || pos_ >= size)
        return 0;
    const std::int64_t take = std::min(count, size - pos_);
    std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(take));
    pos_ += take;
    return take;
}

void TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return;
    // A write past the end grows data_, and resize fills any gap with zero bytes. Example: size
    // 10, pos_ 20, 5 bytes: the size becomes 25, with bytes 10 to 19 zero.
    const auto end = static_cast<std::size_t>(pos_ + count);
    if (end > data_.size()) {
        try {
            data_.resize(end);
        } catch (const std::exception&) {  // bad_alloc, length_error: a listing larger than memory
            throw EWriteError("Stream write error: out of memory for " + std::to_string(end) + " bytes.");
        }
    }
    std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
    pos_ += count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t target = pos_;
    switch (origin) {
    case TSeekOrigin::soBeginning: target = offset; break;
    case TSeekOrigin::soCurrent: target = pos_ + offset; break;
    case TSeekOrigin::soEnd: target = Size() + offset; break;
    }
    // Negative targets become 0; targets past the end are kept, and the next write fills the gap.
    pos_ = std::max<std::int64_t>(0, target);
    return pos_;
}
