// nubo through Regex::ForEachMatch: the matches of Search, visited in place as RegexMatchView
// objects instead of being built as RegexMatch objects with copies of their text. The same
// compile as nubo's, on every search workload, so that the report shows what the result objects
// of Search cost and what a caller that only reads offsets and captures gets.
#include "Engine.h"
#include "NuboCompile.h"
#include "nubo/Regex/Regex.h"

namespace nubo_bench {
namespace {

using nubo::regex::Regex;
using nubo::regex::RegexMatchView;

std::unique_ptr<Regex> CompileRegex(const Workload& workload) {
    return Compiled(Narrow(workload.nubo),
                    [&] { return std::make_unique<Regex>(workload.nubo, true); });
}

class ViewPrepared : public WalkedPrepared<ViewPrepared> {
public:
    ViewPrepared(const Workload& workload, const Texts& texts)
        : workload(workload), text(CorpusOf(workload, texts).wide), regex(CompileRegex(workload)) {}

private:
    friend class WalkedPrepared<ViewPrepared>;

    template <class Visit>
    void Walk(Visit&& visit) {
        const bool captures = workload.task == Task::SearchCaptures;
        regex->ForEachMatch(text, [&](const RegexMatchView& match) {
            Found f;
            f.start = match.Start();
            f.length = match.Length();
            if (captures) {
                for (int c = 0; c < 2; c++) {
                    const RegexMatchView::Span capture = match.Group(workload.captures[c], 0);
                    f.captures[2 * c] = capture.start;
                    f.captures[2 * c + 1] = capture.length;
                }
            }
            visit(f);
        });
    }

    const Workload& workload;
    const std::wstring& text;
    std::unique_ptr<Regex> regex;
};

class NuboViewEngine : public Engine {
public:
    std::string Name() const override { return "nubo-view"; }
    bool Supports(const Workload& workload) const override {
        return workload.task == Task::Search || workload.task == Task::SearchCaptures;
    }
    bool MeasuresBuild() const override { return false; }  // the same compile as nubo's
    std::unique_ptr<Prepared> Prepare(const Workload& workload, const Texts& texts) const override {
        return std::make_unique<ViewPrepared>(workload, texts);
    }
    void CompileOnce(const Workload& workload) const override { CompileRegex(workload); }
    size_t CompiledBytes(const Workload&) const override { return 0; }
};

}  // namespace

std::unique_ptr<Engine> MakeNuboViewEngine() {
    return std::make_unique<NuboViewEngine>();
}

}  // namespace nubo_bench
