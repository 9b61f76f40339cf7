#pragma once

// What the grid searches share: threads that split a search, the bound they all prune by, and the
// coarse-to-fine order they try frequencies in.

#include <atomic>
#include <bit>
#include <cstddef>
#include <thread>
#include <vector>

namespace zemra {

// Runs work(thread index) on `count` threads, the calling one among them.
template <class Work> void RunOnThreads(unsigned count, Work work) {
    std::vector<std::thread> helpers;
    helpers.reserve(count > 0 ? count - 1 : 0);
    for (unsigned t = 1; t < count; ++t)
        helpers.emplace_back([&work, t] { work(t); });
    work(0u);
    for (std::thread& helper : helpers)
        helper.join();
}

// The smallest bound any thread has reached, which every thread prunes by.
class SharedBound {
public:
    explicit SharedBound(double start) : value_(start) {}
    double Get() const { return value_.load(std::memory_order_relaxed); }
    void Lower(double x) {
        double current = value_.load(std::memory_order_relaxed);
        while (x < current && !value_.compare_exchange_weak(current, x, std::memory_order_relaxed)) {
        }
    }

private:
    std::atomic<double> value_;
};

// Visits 0 .. count - 1 from coarse to fine, each once, while visit(index) returns true: both ends,
// the middle, the middles of the halves, and so on. A candidate that fails somewhere in a band fails
// over a stretch of it, which this order meets early. Returns whether every index was visited.
template <class Visit> bool VisitSpread(std::size_t count, Visit&& visit) {
    if (count == 0)
        return true;
    if (!visit(std::size_t{0}) || (count > 1 && !visit(count - 1)))
        return false;
    for (std::size_t stride = count > 2 ? std::bit_floor(count - 2) : 0; stride > 0; stride /= 2)
        for (std::size_t i = stride; i < count - 1; i += 2 * stride)
            if (!visit(i))
                return false;
    return true;
}

} // namespace zemra
