// PCRE2 with 32-bit code units over the wide text, interpreted (pcre2_match on code that was
// never JIT-compiled) or JIT-compiled (pcre2_match after pcre2_jit_compile). The subject is the
// wide text itself, read as code units without PCRE2_UTF (every character is in the BMP). PCRE2
// finds the leftmost match along the first path in priority order.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <stdexcept>

#include "Engine.h"

namespace nubo_bench {
namespace {

// Runs a workload through PCRE2, with or without JIT, behind the same Prepared interface as the
// other engines. Pcre2Pattern owns the compiled code and the match block; Pcre2Prepared resolves
// capture names to numbers once and then walks the lines or the corpus, reading each result from
// the match block before the next call overwrites it. Compilation goes through one shared context
// whose allocator feeds the heap count. Units widens patterns byte by byte, so they must be ASCII.
std::basic_string<PCRE2_UCHAR> Units(const std::string& ascii) {
    return std::basic_string<PCRE2_UCHAR>(ascii.begin(), ascii.end());
}

// The cast avoids copying the text and needs a wchar_t of 32 bits, as on Linux. The pointer is
// valid only while the string lives unchanged.
PCRE2_SPTR Subject(const std::wstring& text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data());
}

void* CountedPcre2Malloc(PCRE2_SIZE size, void*) {
    return CountedMalloc(size);
}
void CountedPcre2Free(void* block, void*) {
    CountedFree(block);
}

// Every PCRE2 allocation goes through the heap count, as operator new does for the other engines.
pcre2_compile_context* CountedCompileContext() {
    // Both contexts are created on the first call and kept for the whole run, so later
    // compilations add no context memory of their own.
    static pcre2_general_context* general =
        pcre2_general_context_create(CountedPcre2Malloc, CountedPcre2Free, nullptr);
    static pcre2_compile_context* context = pcre2_compile_context_create(general);
    return context;
}

// One compiled pattern and, for matching, its match block (left out when only the compiled
// pattern's size is wanted).
class Pcre2Pattern {
public:
    // A pattern that fails to compile or to JIT-compile ends in an exception, so a constructed
    // object always holds usable code.
    Pcre2Pattern(const std::string& pattern, bool jit, bool forMatching = true) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        std::basic_string<PCRE2_UCHAR> units = Units(pattern);
        code =
            pcre2_compile(units.data(), units.size(), 0, &error, &offset, CountedCompileContext());
        if (!code)
            throw std::runtime_error("PCRE2 rejects " + pattern);
        if (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
            // The destructor does not run when a constructor throws, so the code is released by
            // hand here.
            pcre2_code_free(code);
            throw std::runtime_error("PCRE2 cannot JIT-compile " + pattern);
        }
        if (forMatching)
            data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Pcre2Pattern() {
        // The match block is null when the pattern was built without one; PCRE2 accepts null here.
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    Pcre2Pattern(const Pcre2Pattern&) = delete;
    Pcre2Pattern& operator=(const Pcre2Pattern&) = delete;

    // Gives the size of the machine code, which is 0 for a pattern that was not JIT-compiled.
    size_t JitBytes() const {
        size_t size = 0;
        pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &size);
        return size;
    }

    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
};

class Pcre2Prepared : public WalkedPrepared<Pcre2Prepared> {
public:
    Pcre2Prepared(const Workload& workload, const Texts& texts, bool jit)
        : workload(workload), texts(texts), pattern(workload.perl, jit) {
        for (int i = 0; i < 2; i++) {
            if (workload.captures[i].empty())
                continue;
            std::basic_string<PCRE2_UCHAR> name(workload.captures[i].begin(),
                                                workload.captures[i].end());
            // Looking the number up here keeps name lookups out of the timed walk. An unknown name
            // gives a negative error code, which Walk skips just like the 0 of an unused slot.
            groups[i] = pcre2_substring_number_from_name(pattern.code, name.c_str());
        }
    }

private:
    friend class WalkedPrepared<Pcre2Prepared>;

    template <class Visit>
    void Walk(Visit&& visit) {
        if (workload.task == Task::TestHead) {
            for (size_t i = 0; i < texts.shortLines.size(); i++) {
                const std::wstring& line = texts.shortLines[i];
                // PCRE2_ANCHORED allows a match only at offset 0, so this tests the head of the
                // line and does not search further into it.
                int rc = pcre2_match(pattern.code, Subject(line), line.size(), 0, PCRE2_ANCHORED,
                                     pattern.data, nullptr);
                if (rc >= 0)
                    visit(Found{static_cast<int32_t>(i)});
            }
            return;
        }
        const std::wstring& text = CorpusOf(workload, texts).wide;
        PCRE2_SIZE offset = 0;
        // The end offset itself is still tried, because a pattern may match the empty string
        // there.
        while (offset <= text.size()) {
            int rc = pcre2_match(pattern.code, Subject(text), text.size(), offset, 0, pattern.data,
                                 nullptr);
            if (rc == PCRE2_ERROR_NOMATCH)
                break;
            if (rc < 0)
                throw std::runtime_error("PCRE2 match error " + std::to_string(rc));
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(pattern.data);
            Found f;
            f.start = static_cast<int32_t>(ovector[0]);
            f.length = static_cast<int32_t>(ovector[1] - ovector[0]);
            for (int i = 0; i < 2; i++) {
                if (groups[i] <= 0)
                    continue;
                // The vector holds a start and end pair for each group, with the whole match as
                // group 0; group 3 is therefore found at indexes 6 and 7.
                f.captures[2 * i] = static_cast<int32_t>(ovector[2 * groups[i]]);
                f.captures[2 * i + 1] =
                    static_cast<int32_t>(ovector[2 * groups[i] + 1] - ovector[2 * groups[i]]);
            }
            visit(f);
            // After an empty match the offset moves one further, or the same match would be found
            // forever. A match over 5..8 continues at 8, while an empty one at 5 continues at 6.
            offset = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
        }
    }

    const Workload& workload;
    const Texts& texts;
    Pcre2Pattern pattern;
    int groups[2] = {0, 0};
};

class Pcre2Engine : public Engine {
public:
    // Creating the shared context now keeps its allocation from being charged to the first pattern
    // measured by CompiledBytes.
    explicit Pcre2Engine(bool jit) : jit(jit) { CountedCompileContext(); }  // outside any count
    std::string Name() const override { return jit ? "PCRE2-JIT" : "PCRE2"; }
    bool Supports(const Workload&) const override { return true; }
    std::unique_ptr<Prepared> Prepare(const Workload& workload, const Texts& texts) const override {
        return std::make_unique<Pcre2Prepared>(workload, texts, jit);
    }
    void CompileOnce(const Workload& workload) const override {
        // The temporary dies at the end of the statement, so one call covers both compiling and
        // releasing; no match block is made.
        Pcre2Pattern(workload.perl, jit, false);
    }
    size_t CompiledBytes(const Workload& workload) const override {
        HeapCounter counter;
        Pcre2Pattern pattern(workload.perl, jit, false);
        // JIT code lies outside the counted heap, so its size is added separately. The sum is
        // taken while the pattern still exists.
        return counter.Bytes() + pattern.JitBytes();
    }

private:
    bool jit;
};

}  // namespace

std::unique_ptr<Engine> MakePcre2Engine(bool jit) {
    return std::make_unique<Pcre2Engine>(jit);
}

}  // namespace nubo_bench
