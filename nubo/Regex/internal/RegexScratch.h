// Working memory that lives inside its owner: the arena of one step of the compiler, and the
// small vector of the matchers' working lists.
//
// A conversion or a tree walk keeps a dozen working lists that live exactly as long as the step:
// visit stamps, the sets and classes of the subset construction, a walk's stack. Allocated one by
// one from the heap, they cost more than the work on them for the small patterns most callers
// compile. A ScratchArena serves them from a buffer inside itself (on the caller's stack) and,
// once that is used up, from heap blocks of growing size; every block goes back to the heap when
// the arena goes out of scope, and nothing is ever kept for a later step. A list that grows
// leaves its old storage in the arena until then, which costs at most what the lists finally
// hold once more.
//
//   ScratchArena arena;
//   ScratchVector<nint> stamps(count, 0, arena.Resource());
//
// A SmallVector is a ScratchVector with room for its first N elements inside itself: the many
// short searches of a scan allocate nothing for it, and a long one grows it on the heap, one
// block at a time.
//
//   SmallVector<const wchar_t*, 32> lastVisit;
//
// Not part of the library's public interface.
#ifndef NUBO_REGEX_REGEXSCRATCH_H
#define NUBO_REGEX_REGEXSCRATCH_H

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace nubo {
namespace regex_internal {

template <typename T>
using ScratchVector = std::pmr::vector<T>;

// `InlineBytes`: the room inside the arena, enough for what the step needs on small patterns.
template <size_t InlineBytes>
class InlineScratch {
public:
    // The heap blocks come from operator new, never from the process's default resource.
    InlineScratch() : resource(buffer, sizeof buffer, std::pmr::new_delete_resource()) {}
    InlineScratch(const InlineScratch&) = delete;
    InlineScratch& operator=(const InlineScratch&) = delete;

    std::pmr::memory_resource* Resource() { return &resource; }

private:
    alignas(std::max_align_t) unsigned char buffer[InlineBytes];
    std::pmr::monotonic_buffer_resource resource;
};

// The memory of a SmallVector: its first block from the room inside, every other one from the
// heap, returned there as soon as the vector lets it go (a vector that grows holds one block).
template <size_t InlineBytes>
class InlineFirst : public std::pmr::memory_resource {
private:
    alignas(std::max_align_t) unsigned char buffer[InlineBytes];
    bool lent = false;

    void* do_allocate(size_t bytes, size_t alignment) override {
        if (!lent && bytes <= InlineBytes && alignment <= alignof(std::max_align_t)) {
            lent = true;
            return buffer;
        }
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* block, size_t bytes, size_t alignment) override {
        if (block == buffer) {
            lent = false;
            return;
        }
        std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

// A vector whose first N elements need no allocation.
template <typename T, size_t N>
class SmallVector : private InlineFirst<N * sizeof(T)>, public ScratchVector<T> {
public:
    SmallVector() : ScratchVector<T>(static_cast<InlineFirst<N * sizeof(T)>*>(this)) {
        this->reserve(N);
    }
    SmallVector(const SmallVector&) = delete;
    SmallVector& operator=(const SmallVector&) = delete;
};

// The arena of a conversion: room for the working lists of a pattern of a few dozen states.
using ScratchArena = InlineScratch<6 * 1024>;
// The arena of a tree walk's stack.
using WalkScratch = InlineScratch<1024>;

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXSCRATCH_H
