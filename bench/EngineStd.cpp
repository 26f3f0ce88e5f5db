// std::wregex (libstdc++) with the ECMAScript grammar: the leftmost match along the first path in
// priority order. It has no named groups, so the captures are read by number.
#include <regex>

#include "Engine.h"

namespace nubo_bench {
namespace {

// Each byte becomes one wchar_t with no decoding, so patterns must be plain ASCII; a UTF-8
// sequence of two bytes would turn into two characters.
std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// Holds references to the workload and the texts, so both must outlive it. The pattern is compiled
// once, in the constructor, which throws std::regex_error if the library rejects it.
class StdPrepared : public WalkedPrepared<StdPrepared> {
public:
    StdPrepared(const Workload& workload, const Texts& texts)
        : workload(workload), texts(texts), re(Widen(workload.ecma), std::regex::ECMAScript) {}

private:
    // The base class needs this to call the private Walk.
    friend class WalkedPrepared<StdPrepared>;

    template <class Visit>
    void Walk(Visit&& visit) {
        if (workload.task == Task::TestHead) {
            for (size_t i = 0; i < texts.shortLines.size(); i++) {
                const std::wstring& line = texts.shortLines[i];
                // match_continuous lets a match begin only at the first character of the line;
                // start then carries the line's index instead of a text offset.
                if (std::regex_search(line, re, std::regex_constants::match_continuous)) {
                    visit(Found{static_cast<int32_t>(i)});
                }
            }
            return;
        }
        const std::wstring& text = CorpusOf(workload, texts).wide;
        std::wsregex_iterator end;
        // The iterator moves past empty matches by itself, and position() counts from the start of
        // the text for later matches too.
        for (std::wsregex_iterator it(text.begin(), text.end(), re); it != end; ++it) {
            const std::wsmatch& m = *it;
            Found f;
            f.start = static_cast<int32_t>(m.position());
            f.length = static_cast<int32_t>(m.length());
            for (int i = 0; i < 2; i++) {
                if (workload.captures[i].empty())
                    continue;
                // Slot i reads group i + 1, so the wanted groups must come first in the pattern:
                // slot 1 is group 2 and fills captures[2] and captures[3].
                f.captures[2 * i] = static_cast<int32_t>(m.position(i + 1));
                f.captures[2 * i + 1] = static_cast<int32_t>(m.length(i + 1));
            }
            visit(f);
        }
    }

    const Workload& workload;
    const Texts& texts;
    std::wregex re;
};

class StdEngine : public Engine {
public:
    std::string Name() const override { return "std::wregex"; }
    bool Supports(const Workload&) const override { return true; }
    std::unique_ptr<Prepared> Prepare(const Workload& workload, const Texts& texts) const override {
        return std::make_unique<StdPrepared>(workload, texts);
    }
    void CompileOnce(const Workload& workload) const override {
        std::wregex re(Widen(workload.ecma), std::regex::ECMAScript);
    }
    size_t CompiledBytes(const Workload& workload) const override {
        HeapCounter counter;
        // Must be built after the counter and still be alive when Bytes is read; the widened
        // temporary is already freed by then and cancels out.
        std::wregex re(Widen(workload.ecma), std::regex::ECMAScript);
        return counter.Bytes();
    }
};

}  // namespace

std::unique_ptr<Engine> MakeStdEngine() {
    return std::make_unique<StdEngine>();
}

}  // namespace nubo_bench
