#pragma once

// The streams the engine copies to and from: files, memory, strings. Positions and sizes are
// 64-bit everywhere (files of 4 GiB and more are ordinary).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes at the position; returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes all count bytes at the position, or raises EWriteError.
    virtual void Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size();
    // Pushes buffered bytes to their destination; raises on failure.
    virtual void Flush() {}

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
};

// Open modes of TFileStream.
enum TFileMode {
    fmCreate,         // create or empty the file; read and write
    fmCreateKeep,     // create the file or open it for writing, keeping what it holds (SetSize empties it)
    fmOpenRead,       // existing file, read only
    fmOpenWrite,      // existing file, write only
    fmOpenReadWrite,  // existing file, read and write
};

// Opens a local file without ever blocking (O_NONBLOCK, then fstat): the descriptor of a regular
// file, opened with flags plus O_CLOEXEC and with O_NONBLOCK cleared again; or -1 and why says
// what stood there ("<path>: it is a named pipe, not a regular file.") or what failed
// ("<path>: <system text>"). A named pipe or a device in place of a file would otherwise hold
// the caller in open() until a peer comes.
int NetOpenRegularFile(const std::string& path, int flags, std::string& why);
// The same for reading (O_RDONLY); raises EFOpenError with why. The caller owns the descriptor.
int OpenRegularFileForReading(const std::string& path);

// A file through a 256 KiB buffer, so that copying in small blocks (the transfer block sizes
// are 2 KiB to 32 KiB) still reads and writes the disk in large pieces. Buffered bytes are
// written by Flush(), by a seek, a read, Size() and the destructor; call Flush() before the
// end of a file's life to see write errors (the destructor cannot raise).
class TFileStream : public TStream {
public:
    // fmCreate and fmCreateKeep fail with EFCreateError "Cannot create file <path>", the others
    // with EFOpenError "Cannot open file <path>"; something that is no regular file and no folder
    // (a named pipe, a device, a socket) with "<path>: it is a named pipe, not a regular file."
    // and so on; a mode that writes refuses a symbolic link ("<path>: it is a symbolic link, not
    // a regular file."). The open never blocks (NetOpenRegularFile).
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    void Flush() override;
    // Cuts the file to (or extends it with zeros to) size bytes; raises EWriteError.
    void SetSize(std::int64_t size);

    const std::string& FileName() const { return path_; }

    static constexpr std::size_t BufferSize = 256 * 1024;

private:
    void writeOut(const char* data, std::size_t len, std::int64_t at);

    std::string path_;
    int fd_ = -1;
    std::int64_t pos_ = 0;
    std::vector<char> wbuf_;  // pending writes, starting at file offset wstart_
    std::int64_t wstart_ = 0;
    std::vector<char> rbuf_;  // read-ahead, starting at file offset rstart_
    std::int64_t rstart_ = 0;
};

// Another stream written only up to a position: a write past it keeps the bytes below it, runs
// overflow once (the component stops the transfer from there: ABOR, and the data connection
// closed) and drops the rest. Reads, seeks and the size are the other stream's.
class TBoundedStream final : public TStream {
public:
    TBoundedStream(TStream& inner, std::int64_t limit, std::function<void()> overflow)
        : inner_(inner), limit_(limit), overflow_(std::move(overflow))
    {
    }
    std::int64_t Read(void* buffer, std::int64_t count) override { return inner_.Read(buffer, count); }
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
    std::int64_t Size() override { return inner_.Size(); }
    void Flush() override { inner_.Flush(); }
    // Bytes past the limit came.
    bool Overflowed() const { return overflowed_; }
    std::int64_t Limit() const { return limit_; }

private:
    TStream& inner_;
    std::int64_t limit_;
    std::function<void()> overflow_;
    bool overflowed_ = false;
};

// A growable stream in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    void Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
    void Clear() { data_.clear(); pos_ = 0; }

protected:
    std::string data_;
    std::int64_t pos_ = 0;
};

// A memory stream read and written as text (bytes, no conversion). A listing is collected
// in one of these.
class TStringStream : public TMemoryStream {
public:
    TStringStream() = default;
    explicit TStringStream(std::string_view text) { data_.assign(text); }
    const std::string& DataString() const { return data_; }
};
