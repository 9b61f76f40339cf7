#include "touchstone/TouchstoneBatch.h"

#include "model/ElementModels.h"
#include "text/Numbers.h"
#include "touchstone/Touchstone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <system_error>

namespace zemra {

struct TouchstoneBatch::Slot {
    State state = State::Waiting;
    std::unique_ptr<FileReplacement> file; // while Written: finished, not yet in place
    std::string reason;                    // while Failed
    bool outOfSpace = false;               // while Failed: for want of space
};

std::string PortFileProblem(const PortFileJob& job, const std::vector<double>& frequencies) {
    std::string problem = PortCircuitProblem(job.Topology, job.Values, job.Elements.get(), frequencies);
    // Without its pads the code would form no element: the ports not connected.
    if (problem.empty() && job.Topology == FootprintCircuit && !job.Elements)
        problem = "the footprint's pads are not given";
    if (!problem.empty() || !job.Elements)
        return problem;
    const auto& slots = job.Elements->Slots;
    // Values and losses from a Q within their ranges always give finite numbers in the two sections
    // of a topology; a part's immittance has no such bound, and neither has a footprint's longer
    // ladder with its lines.
    if (job.Topology != FootprintCircuit &&
        std::none_of(slots.begin(), slots.end(), [](const ElementModel& m) { return m.Part; }))
        return problem;
    std::vector<double> block;
    PortSParameters s;
    for (std::size_t first = 0; first < frequencies.size(); first += StreamBlockPoints) {
        const std::size_t n = std::min(StreamBlockPoints, frequencies.size() - first);
        block.assign(frequencies.begin() + static_cast<std::ptrdiff_t>(first),
                     frequencies.begin() + static_cast<std::ptrdiff_t>(first + n));
        ComputePortSParameters(job.Topology, job.Values, job.Elements.get(), block, s);
        for (std::size_t i = 0; i < n; ++i)
            for (const std::vector<TComplex>* column : {&s.S11, &s.S21, &s.S12, &s.S22})
                if (!std::isfinite((*column)[i].real()) || !std::isfinite((*column)[i].imag()))
                    return "the circuit gives S-parameters that are not finite numbers at " +
                           NumberText(block[i]) + " Hz";
    }
    return {};
}

unsigned BatchThreadCount(std::size_t files) {
    if (files <= 1)
        return 0;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(processors, files));
}

TouchstoneBatch::TouchstoneBatch(std::vector<PortFileJob> jobs, const std::vector<double>& frequencies,
                                 std::string dateText, unsigned threads, Durability durability)
    : jobs_(std::move(jobs)), frequencies_(frequencies), dateText_(std::move(dateText)),
      durability_(durability) {
    slots_.reserve(jobs_.size());
    for (std::size_t i = 0; i < jobs_.size(); ++i)
        slots_.push_back(std::make_unique<Slot>());
    const std::size_t wanted = std::min<std::size_t>(threads, jobs_.size());
    threads_.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        // Fewer threads than asked for only slow the batch down: the caller writes what none takes.
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

TouchstoneBatch::~TouchstoneBatch() {
    {
        const std::lock_guard lock(mutex_);
        stop_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
    // What no thread freed is freed here, and the slots' files that were never put in place remove
    // their temporary files as they go.
}

bool TouchstoneBatch::Claim(std::size_t& index) {
    const std::lock_guard lock(mutex_);
    if (stop_.load(std::memory_order_relaxed) || next_ >= jobs_.size())
        return false;
    index = next_++;
    slots_[index]->state = State::Writing;
    return true;
}

void TouchstoneBatch::Work() {
    std::size_t index = 0;
    while (Claim(index))
        Write(index, &stop_);
    Release();
}

void TouchstoneBatch::Release() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !replaced_.empty() || stop_.load(std::memory_order_relaxed); });
        if (replaced_.empty())
            return;
        std::unique_ptr<FileReplacement> file = std::move(replaced_.back());
        replaced_.pop_back();
        lock.unlock();
        file.reset();
        lock.lock();
    }
}

void TouchstoneBatch::Write(std::size_t index, const std::atomic<bool>* stop) {
    const PortFileJob& job = jobs_[index];
    std::unique_ptr<FileReplacement> file;
    std::string reason;
    bool written = false;
    try {
        // A port refused for its values leaves its target untouched: no temporary file beside it.
        reason = PortCircuitProblem(job.Topology, job.Values, job.Elements.get(), frequencies_);
        if (reason.empty())
            file = std::make_unique<FileReplacement>(job.FileName, durability_);
        if (file)
            written = WritePortTouchstoneContent(*file, job.Topology, job.Values, frequencies_, dateText_, reason,
                                                 stop, job.Elements.get());
    } catch (const std::exception& e) {
        reason = e.what(); // no memory, or no random source for the temporary name
    }
    const std::lock_guard lock(mutex_);
    Slot& slot = *slots_[index];
    slot.state = written ? State::Written : State::Failed;
    slot.outOfSpace = !written && file != nullptr && file->OutOfSpace();
    slot.file = std::move(file);
    slot.reason = std::move(reason);
    changed_.notify_all();
}

void TouchstoneBatch::FallBackToOneAtATime(std::unique_lock<std::mutex>& lock) {
    oneAtATime_ = true;
    stop_.store(true, std::memory_order_relaxed);
    changed_.notify_all();
    lock.unlock();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
    lock.lock();
    std::vector<std::unique_ptr<FileReplacement>> dropped = std::move(replaced_);
    replaced_.clear();
    next_ = slots_.size(); // no thread is left; the caller writes every file it asks for
    for (const auto& slot : slots_) {
        if (slot->state != State::Done) {
            dropped.push_back(std::move(slot->file));
            slot->state = State::Waiting;
            slot->reason.clear();
            slot->outOfSpace = false;
        }
    }
    // Their temporary files and kept files go before the first file is written again.
    lock.unlock();
    dropped.clear();
    lock.lock();
}

bool TouchstoneBatch::PutInPlace(std::size_t index, std::string& reason) {
    reason.clear();
    std::unique_ptr<FileReplacement> file;
    {
        std::unique_lock lock(mutex_);
        Slot& slot = *slots_.at(index);
        while (slot.state == State::Waiting || slot.state == State::Writing) {
            if (oneAtATime_) {
                slot.state = State::Writing;
                lock.unlock();
                Write(index, nullptr);
                lock.lock();
                continue;
            }
            if (slot.state == State::Writing) {
                changed_.wait(lock);
                continue;
            }
            // No thread has taken it yet: rather than wait for one, write the files up to it here.
            const std::size_t claimed = next_++;
            slots_[claimed]->state = State::Writing;
            lock.unlock();
            Write(claimed, oneAtATime_ ? nullptr : &stop_);
            lock.lock();
        }
        if (slot.state == State::Done) {
            reason = "the file was already put in place";
            return false;
        }
        if (slot.state == State::Failed && slot.outOfSpace && !oneAtATime_) {
            FallBackToOneAtATime(lock);
            slot.state = State::Writing;
            lock.unlock();
            Write(index, nullptr);
            lock.lock();
        }
        const bool written = slot.state == State::Written;
        slot.state = State::Done;
        if (!written) {
            reason = std::move(slot.reason);
            return false;
        }
        file = std::move(slot.file);
    }
    if (!file->Commit(oneAtATime_ ? ReplacedFile::Free : ReplacedFile::Keep)) {
        reason = file->Reason();
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        replaced_.push_back(std::move(file));
    }
    changed_.notify_all();
    return true;
}

} // namespace zemra
