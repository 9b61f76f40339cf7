#include "FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <random>
#include <system_error>

namespace zemra {

namespace fs = std::filesystem;

namespace {

// A short name nobody else uses: one built on the target's could exceed the longest name the file
// system allows.
std::string TemporaryName(std::uint64_t random) {
    char text[] = ".~0000000000000000.tmp";
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, random, 16).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    std::copy(digits, end, text + 2 + sizeof digits - length);
    return text;
}

} // namespace

FileReplacement::FileReplacement(const std::string& target) : target_(target) {
    std::error_code ec;
    // Replacing a link would cut it off from the file it names; write where it points instead.
    if (fs::is_symlink(target_, ec)) {
        if (auto resolved = fs::canonical(target_, ec); !ec)
            target_ = std::move(resolved);
    }
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const fs::path directory = target_.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = directory / TemporaryName(random());
        errno = 0;
        // "x": create a new file only, never open one that exists or follow a link planted there.
        file_ = std::fopen(candidate.string().c_str(), "wbx");
        if (file_ != nullptr) {
            temporary_ = candidate;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    Fail("cannot create file", errno);
}

FileReplacement::~FileReplacement() {
    Discard();
}

bool FileReplacement::Write(std::string_view bytes) {
    if (file_ == nullptr || !reason_.empty())
        return false;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size())
        return true;
    Fail("cannot write file", errno);
    return false;
}

bool FileReplacement::Commit() {
    if (file_ == nullptr)
        return false;
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int flushError = errno;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (reason_.empty() && !(flushed && closed))
        Fail("cannot write file", flushError != 0 ? flushError : errno);
    if (!reason_.empty()) {
        Discard();
        return false;
    }
    std::error_code ec;
    if (const auto old = fs::status(target_, ec); !ec && fs::is_regular_file(old))
        fs::permissions(temporary_, old.permissions(), ec);
    fs::rename(temporary_, target_, ec);
    if (ec) {
        reason_ = "cannot replace file (" + ec.message() + ")";
        Discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void FileReplacement::Fail(std::string_view what, int error) {
    // A failure that left no error number is still an input/output error to the caller.
    reason_ = std::string(what) + " (" + std::generic_category().message(error != 0 ? error : EIO) + ")";
}

void FileReplacement::Discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}

} // namespace zemra
