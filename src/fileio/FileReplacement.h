#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zemra {

class HiddenFileOwner;

// Whether a replacement waits for its new content to reach the disk before the rename. Cached is
// faster, but a power cut soon after may leave the target empty or partly written.
enum class Durability { Durable, Cached };

// What Commit does with the file it replaces: let the rename free it at once, or keep it under a
// hidden name until ReleaseReplaced (or the destructor) removes it. Freeing a large file's blocks can
// hold the rename up for milliseconds; kept, that cost goes to whichever thread releases it.
enum class ReplacedFile { Free, Keep };

// Replaces a file whole or not at all: the new content goes into a temporary file beside the target,
// which is renamed over the target once it is complete. Until then, and whenever a step fails, the
// target stays as it was, and the temporary file does not outlive the object.
//
// Only regular files are replaced. A target that is a symbolic link to one is written through: the
// file it names is replaced and the link stays. Anything else (a directory, a device, a pipe, or a link
// to one) is refused, and so is a link that leads nowhere or in a loop. In a folder that others may
// write (world-writable or sticky), a link the user does not own is not followed unless the folder's
// owner owns it, as the kernel's protected-symlinks rule has it. The temporary file has the
// permissions of the file it replaces from the start.
//
// Every step works in the target's folder as opened once at the start (a directory handle), so a
// folder renamed or a link planted meanwhile cannot send the data elsewhere; the target is looked at
// once more right before the rename, and anything but a regular file found there is kept.
//
// The temporary file is made with
// create-new semantics of the operating system, so an existing file or a planted link is never opened,
// and is registered for removal on an interrupt (see TemporaryFiles.h). Its hidden name belongs to
// this process's claim on the folder (see HiddenFiles.h), so what a crash leaves behind is removed by
// the next write into the folder.
class FileReplacement {
public:
    // Creates the temporary file. File() is null when that fails, and Reason() says why.
    // Throws only when memory or the random source for the temporary name fails.
    explicit FileReplacement(std::filesystem::path target, Durability durability = Durability::Durable);
    // Removes the temporary file unless Commit succeeded, and the replaced file Commit kept.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file, open for binary writing; null when it could not be created and once finished.
    std::FILE* File() const { return file_; }
    // Writes all of the bytes. False, with a reason, when that fails or an earlier step failed.
    bool Write(std::string_view bytes);
    // Starts putting what was written so far on the disk without waiting for it, so a large file's
    // writing overlaps the work that produces the rest and Finish has less left to wait for. Only a
    // hint: it does nothing where the system has no such call.
    void StartWriteback();
    // Flushes the temporary file to the disk (when Durable) and closes it, after the last write: the
    // new content is then complete but not yet in place. The later rename has nothing left to flush, so a
    // writer thread can finish its file and leave only the rename to the thread whose turn it is.
    // False, with a reason, when creating, any write, flushing or closing failed; the temporary file is
    // then gone.
    bool Finish();
    // Finishes the file unless Finish was called, and renames it over the target; called once. False,
    // with a reason, when finishing or renaming failed. Keep works where the file system has hard
    // links and otherwise frees the replaced file as Free does.
    bool Commit(ReplacedFile replaced = ReplacedFile::Free);
    // Removes the replaced file that Commit kept, if any.
    void ReleaseReplaced();
    // Why a step failed, e.g. "cannot write file (No space left on device)"; empty while none did.
    const std::string& Reason() const { return reason_; }
    // Whether a step failed for want of space (a full disk or an exhausted quota).
    bool OutOfSpace() const { return outOfSpace_; }

private:
    void Fail(std::string_view what, int error);
    void Discard();
    void KeepReplaced();

    bool ResolveTarget(); // follows a link to the file it names; false with a reason when refused
    bool TargetStillReplaceable();

    std::filesystem::path target_;
    std::filesystem::path temporary_; // empty once removed or renamed
    std::shared_ptr<HiddenFileOwner> owner_;
#ifdef _WIN32
    void* folder_ = nullptr; // the target's folder, held open so that it cannot be moved
#else
    int folder_ = -1; // the target's folder; every step is relative to it
#endif
    std::FILE* file_ = nullptr;
    Durability durability_;
    bool finished_ = false;
    int registration_ = -1;
    std::filesystem::path replaced_; // the replaced file under its hidden name, while kept
    int replacedRegistration_ = -1;
    std::string reason_;
    bool outOfSpace_ = false;
};

} // namespace zemra
