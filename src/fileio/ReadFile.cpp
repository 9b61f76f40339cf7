/*
 * Loads a whole regular file into a string with a limit on its size, in a Windows and a POSIX
 * variant of ReadFile. Each variant refuses what is not a regular file and what is already too
 * large, then hands ReadBlocks a callback that returns the next bytes, or zero at the end.
 * ReadBlocks applies the limit again to the bytes that really arrive, since the reported size is
 * only a first look. Failures leave as ReadFileError, with the text put together by ReasonOf.
 */
#include "fileio/ReadFile.h"

#include "fileio/FileNames.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zemra {

namespace {

using Fault = ReadFileError::Fault;

// An error of 0 means that the failing call left no reason in errno; EIO stands in, so that the
// message never reports success.
std::string SystemReason(int error) {
    return std::generic_category().message(error != 0 ? error : EIO);
}

// A limit of 16777216 reads "16 MiB", one of 1000 reads "1000 bytes".
std::string SizeText(std::uintmax_t bytes) {
    constexpr std::uintmax_t MiB = 1024 * 1024;
    if (bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string ReasonOf(Fault fault, const std::string& detail) {
    switch (fault) {
    case Fault::Open:
    case Fault::NotRegular:
        return "cannot open the file (" + detail + ")";
    case Fault::TooLarge:
        return "larger than the limit of " + detail;
    case Fault::Read:
        break;
    }
    return "cannot read the file (" + detail + ")";
}

#ifndef _WIN32
// Closes the descriptor on every way out, exceptions included. Construct it only from a descriptor
// that opened successfully.
struct Descriptor {
    int Fd;
    ~Descriptor() { ::close(Fd); }
};
#endif

// Reads in blocks until the end, or until the bytes pass the limit.
template <typename ReadBlock>
std::string ReadBlocks(ReadBlock&& read, std::uintmax_t size, std::uintmax_t limit,
                       const std::string& fileName) {
    std::string bytes;
    // One more than the file holds, so the end is found without growing the text.
    bytes.reserve(static_cast<std::size_t>(size < limit ? size : limit) + 1);
    char buffer[65536];
    for (;;) {
        // A short block is not the end; only a count of zero is.
        const std::size_t count = read(buffer, sizeof buffer);
        if (count == 0)
            return bytes;
        bytes.append(buffer, count);
        // Checked after the append, so the text passes the limit by at most one block before the
        // throw; a file of exactly `limit` bytes is accepted.
        if (bytes.size() > limit)
            throw ReadFileError(Fault::TooLarge, SizeText(limit), fileName);
    }
}

} // namespace

// The base class is initialized before the members, so ReasonOf still sees the detail before it is
// moved into Detail.
ReadFileError::ReadFileError(Fault fault, std::string detail, const std::string& fileName)
    : FileReadError(0, ReasonOf(fault, detail), fileName), Problem(fault), Detail(std::move(detail)) {}

#ifdef _WIN32

std::string ReadFile(const std::filesystem::path& path, std::uintmax_t limit) {
    namespace fs = std::filesystem;
    const std::string fileName = NativeFromPath(path);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file passes this check, so that opening it reports the system's reason.
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw ReadFileError(Fault::NotRegular,
                            fs::is_directory(status) ? SystemReason(EISDIR) : "not a regular file", fileName);
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), &std::fclose);
    if (!file)
        throw ReadFileError(Fault::Open, SystemReason(errno), fileName);
    // If the size cannot be had, reading goes on with a size of 0 and ReadBlocks alone enforces
    // the limit.
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > limit)
        throw ReadFileError(Fault::TooLarge, SizeText(limit), fileName);
    const auto read = [&](char* buffer, std::size_t capacity) {
        errno = 0;
        // When an error follows some bytes, those are handed on first; the stream's error flag
        // stays set, so a later count of zero throws instead of passing for the end.
        const std::size_t count = std::fread(buffer, 1, capacity, file.get());
        if (count == 0 && std::ferror(file.get()))
            throw ReadFileError(Fault::Read, SystemReason(errno), fileName);
        return count;
    };
    return ReadBlocks(read, error ? 0 : size, limit, fileName);
}

#else

std::string ReadFile(const std::filesystem::path& path, std::uintmax_t limit) {
    const std::string& fileName = path.native();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw ReadFileError(Fault::Open, SystemReason(errno), fileName);
    const Descriptor descriptor{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw ReadFileError(Fault::Open, SystemReason(errno), fileName);
    if (!S_ISREG(info.st_mode))
        throw ReadFileError(Fault::NotRegular,
                            S_ISDIR(info.st_mode) ? SystemReason(EISDIR) : "not a regular file", fileName);
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > limit)
        throw ReadFileError(Fault::TooLarge, SizeText(limit), fileName);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A read interrupted by a signal is repeated, as no byte was taken.
    const auto read = [&](char* buffer, std::size_t capacity) {
        for (;;) {
            const ssize_t count = ::read(fd, buffer, capacity);
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno != EINTR)
                throw ReadFileError(Fault::Read, SystemReason(errno), fileName);
        }
    };
    return ReadBlocks(read, size, limit, fileName);
}

#endif

} // namespace zemra
