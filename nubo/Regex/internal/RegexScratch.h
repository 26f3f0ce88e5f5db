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
// A SmallVector holds its first N elements inside itself: the many short searches of a scan
// allocate nothing for it, and a long one grows it on the heap, one block at a time.
//
//   SmallVector<const wchar_t*, 32> lastVisit;
//
// Not part of the library's public interface.
#ifndef NUBO_REGEX_REGEXSCRATCH_H
#define NUBO_REGEX_REGEXSCRATCH_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>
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

// A vector of plain values whose first N elements live inside it: no allocation while it holds
// at most N, then blocks from the heap that double, each returned as soon as the next one takes
// over. No virtual calls, so that a search that makes one per run pays almost nothing for it.
template <typename T, size_t N>
class SmallVector {
public:
    SmallVector() : items(local) {}
    SmallVector(const SmallVector&) = delete;
    SmallVector& operator=(const SmallVector&) = delete;

    size_t size() const { return count; }
    size_t capacity() const { return room; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    T& back() { return items[count - 1]; }
    const T* begin() const { return items; }
    const T* end() const { return items + count; }
    void clear() { count = 0; }
    void pop_back() { count--; }
    void push_back(const T& value) {
        if (count == room)
            Grow();
        items[count++] = value;
    }
    template <typename... Arguments>
    void emplace_back(Arguments&&... arguments) {
        if (count == room)
            Grow();
        new (items + count) T(std::forward<Arguments>(arguments)...);
        count++;
    }
    void assign(size_t size, const T& value) {
        while (room < size)
            Grow();
        std::fill(items, items + size, value);
        count = size;
    }

private:
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "a SmallVector holds plain values");
    union {
        T local[N];
    };
    std::unique_ptr<unsigned char[]> heap;
    T* items;
    size_t count = 0;
    size_t room = N;

    void Grow() {
        std::unique_ptr<unsigned char[]> larger(new unsigned char[room * 2 * sizeof(T)]);
        std::memcpy(larger.get(), static_cast<const void*>(items), count * sizeof(T));
        heap = std::move(larger);
        items = reinterpret_cast<T*>(heap.get());
        room *= 2;
    }
};

// The arena of a conversion: room for the working lists of a pattern of a few dozen states.
using ScratchArena = InlineScratch<6 * 1024>;
// The arena of a tree walk's stack.
using WalkScratch = InlineScratch<1024>;

}  // namespace regex_internal
}  // namespace nubo

#endif  // NUBO_REGEX_REGEXSCRATCH_H
