// nubo itself on the regular-expression workloads: regex::Regex. Patterns are compiled with
// preferPure true, so that nubo picks its table-driven matcher (leftmost-longest) for the patterns
// without extensions and its backtracking matcher for captures, back-references and look-ahead, as
// a user would get by default.
#include <stdexcept>

#include "Engine.h"
#include "NuboCompile.h"
#include "nubo/Regex/Regex.h"

namespace nubo_bench {
namespace {

using nubo::regex::Regex;
using nubo::regex::RegexMatch;
using nubo::regex::RegexString;

std::unique_ptr<Regex> CompileRegex(const Workload& workload) {
    return Compiled(Narrow(workload.nubo),
                    [&] { return std::make_unique<Regex>(workload.nubo, true); });
}

class NuboPrepared : public WalkedPrepared<NuboPrepared> {
public:
    NuboPrepared(const Workload& workload, const Texts& texts)
        : workload(workload), texts(texts), regex(CompileRegex(workload)) {}

private:
    friend class WalkedPrepared<NuboPrepared>;

    template <class Visit>
    void Walk(Visit&& visit) {
        if (workload.task == Task::TestHead) {
            for (size_t i = 0; i < texts.shortLines.size(); i++) {
                if (regex->TestHead(texts.shortLines[i]))
                    visit(Found{static_cast<int32_t>(i)});
            }
            return;
        }
        RegexMatch::List matches;
        regex->Search(CorpusOf(workload, texts).wide, matches);
        for (nubo::nint i = 0; i < matches.size(); i++) {
            const RegexMatch& match = *matches[i].Obj();
            Found f;
            f.start = match.Result().start;
            f.length = match.Result().length;
            if (workload.task == Task::SearchCaptures) {
                for (int c = 0; c < 2; c++) {
                    const RegexString& capture = match.Groups()[workload.captures[c]][0];
                    f.captures[2 * c] = capture.start;
                    f.captures[2 * c + 1] = capture.length;
                }
            }
            visit(f);
        }
    }

    const Workload& workload;
    const Texts& texts;
    std::unique_ptr<Regex> regex;
};

class NuboEngine : public Engine {
public:
    std::string Name() const override { return "nubo"; }
    bool Supports(const Workload&) const override { return true; }
    std::unique_ptr<Prepared> Prepare(const Workload& workload, const Texts& texts) const override {
        return std::make_unique<NuboPrepared>(workload, texts);
    }
    void CompileOnce(const Workload& workload) const override { CompileRegex(workload); }
    size_t CompiledBytes(const Workload& workload) const override {
        HeapCounter counter;
        std::unique_ptr<Regex> regex = CompileRegex(workload);
        // Some tables are built on the first match (the search automaton; for patterns with
        // captures or look-ahead the table-driven matcher too): count the object ready to match.
        regex->Test(L"x");
        return counter.Bytes();
    }
};

}  // namespace

std::unique_ptr<Engine> MakeNuboEngine() {
    return std::make_unique<NuboEngine>();
}

}  // namespace nubo_bench
