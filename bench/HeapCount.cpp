// Counts the heap that compiled patterns hold. The global operator new and delete, and malloc,
// calloc, realloc and free, are replaced for the whole process (the shared libraries of nubo,
// RE2, Boost and libstdc++ included, as the executable's definitions take precedence). While a
// HeapCounter exists, every block allocated, resized or freed is counted at its usable size;
// otherwise the replacements only forward to the C library, so that the timed workloads pay
// nothing for the accounting. operator new and delete go to glibc's allocator directly, not through
// the replaced malloc and free, so that a C++ block costs one relaxed load more than it does in a
// program without the accounting, and no more. EnginePcre2.cpp hands PCRE2 CountedMalloc and
// CountedFree through a PCRE2 general context.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "Engine.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace nubo_bench {
namespace {

std::atomic<bool> counting{false};
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};  // the most liveBytes has been since the counter began

void Count(void* block, long long sign) {
    if (!block || !counting.load(std::memory_order_relaxed))
        return;
    const long long change = sign * static_cast<long long>(malloc_usable_size(block));
    const long long now = liveBytes.fetch_add(change, std::memory_order_relaxed) + change;
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* Allocate(size_t size, size_t alignment) {
    if (size == 0)
        size = 1;
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        block = __libc_malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
        block = nullptr;
    }
    Count(block, 1);
    return block;
}

}  // namespace

void* AllocateOrThrow(size_t size, size_t alignment) {
    void* block = Allocate(size, alignment);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* CountedMalloc(size_t size) {
    return Allocate(size, 0);
}

void CountedFree(void* block) {
    Count(block, -1);
    __libc_free(block);
}

HeapCounter::HeapCounter() {
    liveBytes.store(0, std::memory_order_relaxed);
    peakBytes.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_relaxed);
}

HeapCounter::~HeapCounter() {
    counting.store(false, std::memory_order_relaxed);
}

size_t HeapCounter::Bytes() const {
    long long bytes = liveBytes.load(std::memory_order_relaxed);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

size_t HeapCounter::Peak() const {
    long long bytes = peakBytes.load(std::memory_order_relaxed);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

}  // namespace nubo_bench

// The C heap's own entry points, replaced for the whole process as operator new is, so that blocks
// the library takes from malloc or resizes with realloc (lists of plain data) count too. They
// forward to glibc's implementations.
extern "C" {
void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    nubo_bench::Count(block, 1);
    return block;
}
void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    nubo_bench::Count(block, 1);
    return block;
}
void* realloc(void* block, size_t size) {
    nubo_bench::Count(block, -1);
    void* moved = __libc_realloc(block, size);
    nubo_bench::Count(moved ? moved : (size ? block : nullptr), 1);
    return moved;
}
void free(void* block) {
    nubo_bench::Count(block, -1);
    __libc_free(block);
}
}

using nubo_bench::AllocateOrThrow;
using nubo_bench::CountedFree;
using nubo_bench::CountedMalloc;

void* operator new(size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new[](size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return CountedMalloc(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return CountedMalloc(size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void operator delete(void* block) noexcept {
    CountedFree(block);
}
void operator delete[](void* block) noexcept {
    CountedFree(block);
}
void operator delete(void* block, size_t) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, size_t) noexcept {
    CountedFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    CountedFree(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    CountedFree(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
    CountedFree(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
    CountedFree(block);
}
