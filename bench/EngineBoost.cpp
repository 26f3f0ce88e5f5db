// Boost.Regex over std::wstring with the Perl grammar: the leftmost match along the first path in
// priority order, like PCRE2.
#include <boost/regex.hpp>

#include <stdexcept>

#include "Engine.h"

namespace nubo_bench {
namespace {

// Compiles a workload's Perl-style pattern to a wide Boost regex and walks either the short lines
// or a whole corpus with it, handing each hit to the visitor that Run or Collect supplies. Widen
// copies the pattern byte by byte, which is right only for ASCII. The prepared object keeps
// references to the workload and texts, so both must outlive it.
std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

class BoostPrepared : public WalkedPrepared<BoostPrepared> {
public:
    BoostPrepared(const Workload& workload, const Texts& texts)
        : workload(workload), texts(texts), re(Widen(workload.perl), boost::regex::perl) {}

private:
    friend class WalkedPrepared<BoostPrepared>;

    template <class Visit>
    void Walk(Visit&& visit) {
        if (workload.task == Task::TestHead) {
            for (size_t i = 0; i < texts.shortLines.size(); i++) {
                const std::wstring& line = texts.shortLines[i];
                // match_continuous pins the match to the start of the line, which turns the search
                // into a head test; the rest of the line may be anything.
                if (boost::regex_search(line.begin(), line.end(), re, boost::match_continuous)) {
                    // The hit carries the index of the line as its start and leaves length and
                    // captures at zero.
                    visit(Found{static_cast<int32_t>(i)});
                }
            }
            return;
        }
        const std::wstring& text = CorpusOf(workload, texts).wide;
        // A default-constructed iterator is the end marker.
        boost::wsregex_iterator end;
        for (boost::wsregex_iterator it(text.begin(), text.end(), re); it != end; ++it) {
            const boost::wsmatch& m = *it;
            Found f;
            f.start = static_cast<int32_t>(m.position());
            f.length = static_cast<int32_t>(m.length());
            for (int i = 0; i < 2; i++) {
                // An empty name means that no capture is wanted, and its two numbers stay zero.
                if (workload.captures[i].empty())
                    continue;
                const auto& group = m[workload.captures[i]];
                // Measured from the start of the whole text, not of the match, to agree with the
                // other engines.
                f.captures[2 * i] = static_cast<int32_t>(group.first - text.begin());
                f.captures[2 * i + 1] = static_cast<int32_t>(group.length());
            }
            visit(f);
        }
    }

    const Workload& workload;
    const Texts& texts;
    boost::wregex re;
};

class BoostEngine : public Engine {
public:
    std::string Name() const override { return "Boost"; }
    bool Supports(const Workload&) const override { return true; }
    std::unique_ptr<Prepared> Prepare(const Workload& workload, const Texts& texts) const override {
        return std::make_unique<BoostPrepared>(workload, texts);
    }
    void CompileOnce(const Workload& workload) const override {
        boost::wregex re(Widen(workload.perl), boost::regex::perl);
    }
    size_t CompiledBytes(const Workload& workload) const override {
        // The counter has to exist before the regex is built and be read while the regex is still
        // alive, or its memory would be missed or already subtracted.
        HeapCounter counter;
        boost::wregex re(Widen(workload.perl), boost::regex::perl);
        return counter.Bytes();
    }
};

}  // namespace

std::unique_ptr<Engine> MakeBoostEngine() {
    return std::make_unique<BoostEngine>();
}

}  // namespace nubo_bench
