#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace zemra {

// Replaces a file whole or not at all: the new content goes into a temporary file beside the target,
// which is renamed over the target once it is complete. Until then, and whenever a step fails, the
// target stays as it was, and the temporary file does not outlive the object.
//
// Only regular files are replaced. A target that is a symbolic link to one is written through: the
// file it names is replaced and the link stays. Anything else (a directory, a device, a pipe, or a link
// to one) is refused. The temporary file has the permissions of the file it replaces from the start.
//
// The name is 8-bit text in the system's code page (see FileNames.h). The temporary file is made with
// create-new semantics of the operating system, so an existing file or a planted link is never opened,
// and is registered for removal on an interrupt (see TemporaryFiles.h).
class FileReplacement {
public:
    // Creates the temporary file. File() is null when that fails, and Reason() says why.
    // Throws only when memory or the random source for the temporary name fails.
    explicit FileReplacement(const std::string& target);
    // Removes the temporary file unless Commit succeeded.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file, open for binary writing; null when it could not be created and after Commit.
    std::FILE* File() const { return file_; }
    // Writes all of the bytes. False, with a reason, when that fails or an earlier step failed.
    bool Write(std::string_view bytes);
    // Flushes the temporary file to the disk, closes it and renames it over the target, so the
    // replacement survives a power cut; called once, after the last write. False, with a reason, when
    // creating, any write, flushing, closing or renaming failed.
    bool Commit();
    // Why a step failed, e.g. "cannot write file (No space left on device)"; empty while none did.
    const std::string& Reason() const { return reason_; }

private:
    void Fail(std::string_view what, int error);
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_; // empty once removed or renamed
    std::FILE* file_ = nullptr;
    int registration_ = -1;
    std::string reason_;
};

} // namespace zemra
