// Working memory for one step of the compiler.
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

// The arena of a conversion: room for the working lists of a pattern of a few dozen states.
using ScratchArena = InlineScratch<6 * 1024>;
// The arena of a tree walk's stack.
using WalkScratch = InlineScratch<1024>;

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXSCRATCH_H
