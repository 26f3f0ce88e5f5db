// Counts the heap that compiled patterns hold. The global operator new and delete are replaced
// for the whole process (the shared libraries of nubo, RE2, Boost and libstdc++ included, as the
// executable's definitions take precedence), and every block is counted at its usable size.
// PCRE2 allocates through malloc directly, so EnginePcre2.cpp hands it CountedMalloc and
// CountedFree through a PCRE2 general context. HeapInUse (Engine.h) reads the running total; the
// memory workload takes the difference across one construction.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "Engine.h"

namespace nubo_bench {
namespace {

std::atomic<size_t> liveBytes{0};

void* Allocate(size_t size, size_t alignment) {
    if (size == 0)
        size = 1;
    void* block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        block = std::malloc(size);
    } else if (posix_memalign(&block, alignment, size) != 0) {
        block = nullptr;
    }
    if (block)
        liveBytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
    return block;
}

void* AllocateOrThrow(size_t size, size_t alignment) {
    void* block = Allocate(size, alignment);
    if (!block)
        throw std::bad_alloc();
    return block;
}

}  // namespace

void* CountedMalloc(size_t size) {
    return Allocate(size, 0);
}

void CountedFree(void* block) {
    if (!block)
        return;
    liveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

size_t HeapInUse() {
    return liveBytes.load(std::memory_order_relaxed);
}

}  // namespace nubo_bench

using nubo_bench::CountedFree;

void* operator new(size_t size) {
    return nubo_bench::AllocateOrThrow(size, 0);
}
void* operator new[](size_t size) {
    return nubo_bench::AllocateOrThrow(size, 0);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return nubo_bench::CountedMalloc(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return nubo_bench::CountedMalloc(size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return nubo_bench::AllocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return nubo_bench::AllocateOrThrow(size, static_cast<size_t>(alignment));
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
