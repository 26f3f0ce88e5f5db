// A global operator new that a test can make fail, for the tests of what the library does when
// the heap runs out. Include it from exactly one source file of a test program: it defines the
// program's replacements of every plain form of new and delete.
//
//   failing_heap::allocationsBeforeFailure = 3;   // the fourth allocation from now throws
//   ... run the operation, catch std::bad_alloc ...
//   failing_heap::allocationsBeforeFailure = -1;  // never fail again
//   EXPECT_EQ(failing_heap::liveAllocations.load(), liveBefore);  // nothing leaked
#ifndef NUBO_TESTS_FAILINGHEAP_H
#define NUBO_TESTS_FAILINGHEAP_H

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing_heap {

inline std::atomic<long> allocationsBeforeFailure{-1};  // -1: never fail; 0: every one fails
inline std::atomic<long> failuresInjected{0};           // allocations made to fail so far
inline std::atomic<long> liveAllocations{0};            // blocks allocated and not yet freed

inline void* Allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block)
        ++liveAllocations;
    return block;
}

inline void Release(void* block) {
    if (block) {
        --liveAllocations;
        std::free(block);
    }
}

// The allocations that `run` makes through operator new, counted through the allowance.
template <typename Run>
long AllocationsOf(Run run) {
    const long allowance = 1L << 40;
    allocationsBeforeFailure.store(allowance);
    run();
    const long made = allowance - allocationsBeforeFailure.load();
    allocationsBeforeFailure.store(-1);
    return made;
}

}  // namespace failing_heap

// Every form of plain new and delete goes through Allocate and Release, so that blocks of the
// library and of the test pair up whichever form allocated them. Only the throwing forms fail.
void* operator new(std::size_t size) {
    long left = failing_heap::allocationsBeforeFailure.load();
    if (left == 0) {
        ++failing_heap::failuresInjected;
        throw std::bad_alloc();
    }
    if (left > 0)
        failing_heap::allocationsBeforeFailure.store(left - 1);
    void* block = failing_heap::Allocate(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return failing_heap::Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return failing_heap::Allocate(size);
}

void operator delete(void* block) noexcept {
    failing_heap::Release(block);
}

void operator delete[](void* block) noexcept {
    failing_heap::Release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    failing_heap::Release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    failing_heap::Release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    failing_heap::Release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    failing_heap::Release(block);
}

#endif  // NUBO_TESTS_FAILINGHEAP_H
