// Running out of memory on purpose. Included by exactly one file of a test program, this
// replaces the program's global operator new: once armed, the allocation numbered n from then on
// (counting from 0) throws std::bad_alloc, and every other allocation goes through. Armed with a
// size, only allocations of exactly that many bytes are counted (and the one numbered n of them
// fails), so that the rest of the program's work goes on as it would.
//
// The replaced new takes its memory from malloc and delete gives it back with free; the test
// program is built with -Wno-mismatched-new-delete for that.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace pixveil::test {

// Counted allocations left before the one that fails; negative while nothing is armed, and
// after the failure.
inline std::atomic<long> g_allocations_left{-1};
// The size of the allocations counted; 0 for every size.
inline std::atomic<std::size_t> g_counted_size{0};

inline void fail_allocation(long n, std::size_t only_size = 0) {
    g_counted_size.store(only_size);
    g_allocations_left.store(n);
}

inline void disarm_allocation_failure() {
    g_allocations_left.store(-1);
}

// Whether the armed allocation has not come yet.
inline bool allocation_failure_pending() {
    return g_allocations_left.load() >= 0;
}

}  // namespace pixveil::test

void* operator new(std::size_t size) {
    using namespace pixveil::test;
    const std::size_t counted = g_counted_size.load();
    if ((counted == 0 || size == counted) && g_allocations_left.load() >= 0 &&
        g_allocations_left.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
