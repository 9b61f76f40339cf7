#pragma once

#include "fileio/FileReplacement.h"
#include "model/SParameters.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zemra {

struct ElementModels;

// One port's file of a batch: where it goes and the circuit it describes.
struct PortFileJob {
    std::string FileName;
    std::int32_t Topology = 0;
    std::array<double, SlotCount> Values{};
    // How the elements are formed beyond their values; nullptr: by their values alone.
    std::shared_ptr<const ElementModels> Elements{};
};

// Why a port's file cannot be written, asked before any file of a set is touched so that a refused
// port leaves no mixed set: its values, its elements' models (PortCircuitProblem; a footprint must
// have them), and for a port with a part file or a footprint its S-parameters at every frequency,
// which must be finite numbers (a part can give its element an infinite admittance: a short to ground
// measured shunt-thru; a long lossy line overflows). Empty when the file can be written.
std::string PortFileProblem(const PortFileJob& job, const std::vector<double>& frequencies);

// The writer threads a batch of `files` files uses: one per processor, at most one per file; none for
// a single file, which the caller writes itself.
unsigned BatchThreadCount(std::size_t files);

// Writes several ports' Touchstone files at once, as WritePortTouchstoneFile writes each, while the
// caller goes on: worker threads take the files in order and write each into its temporary file,
// flushed to the disk. A file is put in place only when the caller asks for it, so the caller keeps
// its own order of renames and of whatever it does between them. Whatever was not put in place when
// the batch ends is stopped and discarded, and the files it would have replaced stay as they were.
// The replaced files are freed by the worker threads, not during the caller's renames.
// Side by side, all files need their space at once. When a file finds the disk full, the batch falls
// back to one file at a time: the other files' temporary files and the kept replaced files are
// dropped, and from that file on each is written, then put in place, freeing what it replaces, before
// the next one starts.
class TouchstoneBatch {
public:
    // `frequencies` must stay unchanged while the batch lives. With no threads the caller writes each
    // file when it asks for it.
    TouchstoneBatch(std::vector<PortFileJob> jobs, const std::vector<double>& frequencies,
                    std::string dateText, unsigned threads, Durability durability = Durability::Durable);
    ~TouchstoneBatch();
    TouchstoneBatch(const TouchstoneBatch&) = delete;
    TouchstoneBatch& operator=(const TouchstoneBatch&) = delete;

    // Waits until file `index` is written and renames it over its target; once for each file, in any
    // order. On failure `reason` says why, as WritePortTouchstoneFile says it, and the target is left
    // as it was.
    bool PutInPlace(std::size_t index, std::string& reason);

private:
    enum class State { Waiting, Writing, Written, Failed, Done };
    struct Slot;

    void Work();
    // Claims the next file not yet taken; false when none is left or the batch is stopping.
    bool Claim(std::size_t& index);
    void Write(std::size_t index, const std::atomic<bool>* stop);
    // Stops the threads, drops every file not yet in place and the kept replaced files.
    void FallBackToOneAtATime(std::unique_lock<std::mutex>& lock);
    // Frees the replaced files handed over until the batch ends.
    void Release();

    std::vector<PortFileJob> jobs_;
    const std::vector<double>& frequencies_;
    const std::string dateText_;
    const Durability durability_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::size_t next_ = 0; // the first file no thread has taken
    std::atomic<bool> stop_{false};
    bool oneAtATime_ = false;
    std::vector<std::unique_ptr<FileReplacement>> replaced_; // put in place, their old files still kept
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

} // namespace zemra
