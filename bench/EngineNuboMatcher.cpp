// nubo's table-driven matcher on its own, reporting positions the way PCRE2 and RE2 do: the walk
// of Regex::Search (each scan starts where the last match ended) over PureInterpretor::Match,
// without building RegexMatch objects. It runs the workloads whose patterns get the table-driven
// matcher, so that the report can tell the matcher's speed from the cost of the result objects
// that Search documents (a RegexMatch, its pointer counter and a copy of the matched text each).
#include "Engine.h"
#include "NuboCompile.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexPure.h"

namespace nubo_bench {
namespace {

using nubo::regex::Regex;
using nubo::regex_internal::PureInterpretor;
using nubo::regex_internal::PureResult;

// A Regex that lends out its table-driven matcher, which Regex keeps in a protected field.
class MatcherRegex : public Regex {
public:
    explicit MatcherRegex(const std::wstring& pattern) : Regex(pattern, true) {}
    PureInterpretor* Matcher() const { return IsPureMatch() ? pure : nullptr; }
};

std::unique_ptr<MatcherRegex> CompileMatcher(const Workload& workload) {
    return Compiled(Narrow(workload.nubo),
                    [&] { return std::make_unique<MatcherRegex>(workload.nubo); });
}

class MatcherPrepared : public WalkedPrepared<MatcherPrepared> {
public:
    MatcherPrepared(const Workload& workload, const Texts& texts)
        : text(CorpusOf(workload, texts).wide), regex(CompileMatcher(workload)) {}

private:
    friend class WalkedPrepared<MatcherPrepared>;

    template <class Visit>
    void Walk(Visit&& visit) {
        PureInterpretor* matcher = regex->Matcher();
        const wchar_t* start = text.c_str();
        const wchar_t* input = start;
        PureResult result;
        while (matcher->Match(input, start, result)) {
            visit(Found{result.start, result.length});
            input = start + result.start + result.length;
        }
    }

    const std::wstring& text;
    std::unique_ptr<MatcherRegex> regex;
};

class NuboMatcherEngine : public Engine {
public:
    std::string Name() const override { return "nubo-matcher"; }
    bool Supports(const Workload& workload) const override {
        return workload.task == Task::Search && MatcherRegex(workload.nubo).Matcher() != nullptr;
    }
    bool MeasuresBuild() const override { return false; }  // the same compile as nubo's
    std::unique_ptr<Prepared> Prepare(const Workload& workload, const Texts& texts) const override {
        return std::make_unique<MatcherPrepared>(workload, texts);
    }
    void CompileOnce(const Workload& workload) const override { CompileMatcher(workload); }
    size_t CompiledBytes(const Workload&) const override { return 0; }
};

}  // namespace

std::unique_ptr<Engine> MakeNuboMatcherEngine() {
    return std::make_unique<NuboMatcherEngine>();
}

}  // namespace nubo_bench
