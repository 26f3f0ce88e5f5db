// RE2 over the UTF-8 copy of the text (made once when the corpus is built, outside every timed
// loop); its throughput is reported in characters of the wide text. For the workloads that nubo
// runs on its table-driven matcher RE2 is asked for the leftmost-longest match
// (longest_match), the same semantics; with captures it finds the leftmost-first match like the
// backtracking engines. RE2 has no back-references and no look-ahead, so it sits out those two.
#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "Engine.h"

namespace nubo_bench {
namespace {

RE2::Options OptionsFor(const Workload& workload) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_longest_match(workload.task != Task::SearchCaptures);
    return options;
}

class Re2Prepared : public Prepared {
public:
    Re2Prepared(const Workload& workload, const Texts& texts)
        : workload(workload), texts(texts), re(workload.re2, OptionsFor(workload)) {
        if (!re.ok())
            throw std::runtime_error("RE2 rejects " + workload.re2 + ": " + re.error());
        const std::map<std::string, int>& named = re.NamedCapturingGroups();
        for (int i = 0; i < 2; i++) {
            if (workload.captures[i].empty())
                continue;
            std::string name(workload.captures[i].begin(), workload.captures[i].end());
            auto found = named.find(name);
            if (found != named.end())
                groups[i] = found->second;
        }
        for (int group : groups)
            submatches = std::max(submatches, group + 1);
    }

    uint64_t Run() override {
        uint64_t sum = 0;
        Walk([&](const Found& f) { sum += f.start + f.length + f.captures[0] + f.captures[2]; });
        return sum;
    }

    // Offsets are converted from bytes to characters here, outside the timing.
    std::vector<Found> Collect() override {
        std::vector<Found> all;
        const Corpus& corpus = CorpusOf(workload, texts);
        bool lines = workload.task == Task::TestHead;
        Walk([&](const Found& f) {
            Found wide = f;
            if (!lines) {
                wide.start = corpus.CharOffset(f.start);
                wide.length = corpus.CharOffset(f.start + f.length) - wide.start;
                for (int i = 0; i < 4; i += 2) {
                    if (f.captures[i + 1] == 0 && f.captures[i] == 0)
                        continue;
                    wide.captures[i] = corpus.CharOffset(f.captures[i]);
                    wide.captures[i + 1] =
                        corpus.CharOffset(f.captures[i] + f.captures[i + 1]) - wide.captures[i];
                }
            }
            all.push_back(wide);
        });
        return all;
    }

private:
    // Visits every match with byte offsets into the UTF-8 text.
    template <class Visit>
    void Walk(Visit&& visit) {
        if (workload.task == Task::TestHead) {
            for (size_t i = 0; i < texts.shortLinesUtf8.size(); i++) {
                const std::string& line = texts.shortLinesUtf8[i];
                if (re.Match(line, 0, line.size(), RE2::ANCHOR_START, nullptr, 0)) {
                    visit(Found{static_cast<int32_t>(i)});
                }
            }
            return;
        }
        const std::string& text = CorpusOf(workload, texts).utf8;
        re2::StringPiece subject(text);
        re2::StringPiece pieces[3];
        size_t offset = 0;
        while (offset <= text.size() &&
               re.Match(subject, offset, text.size(), RE2::UNANCHORED, pieces, submatches)) {
            Found f;
            f.start = static_cast<int32_t>(pieces[0].data() - text.data());
            f.length = static_cast<int32_t>(pieces[0].size());
            for (int i = 0; i < 2; i++) {
                if (groups[i] <= 0)
                    continue;
                f.captures[2 * i] = static_cast<int32_t>(pieces[groups[i]].data() - text.data());
                f.captures[2 * i + 1] = static_cast<int32_t>(pieces[groups[i]].size());
            }
            visit(f);
            size_t end = f.start + f.length;
            offset = f.length > 0 ? end : end + 1;
        }
    }

    const Workload& workload;
    const Texts& texts;
    RE2 re;
    int groups[2] = {0, 0};
    int submatches = 1;
};

class Re2Engine : public Engine {
public:
    std::string Name() const override { return "RE2"; }
    bool Supports(const Workload& workload) const override { return !workload.re2.empty(); }
    std::unique_ptr<Prepared> Prepare(const Workload& workload, const Texts& texts) const override {
        return std::make_unique<Re2Prepared>(workload, texts);
    }
    void CompileOnce(const Workload& workload) const override {
        RE2 re(workload.re2, OptionsFor(workload));
        if (!re.ok())
            throw std::runtime_error("RE2 rejects " + workload.re2);
    }
    size_t CompiledBytes(const Workload& workload) const override {
        HeapCounter counter;
        RE2 re(workload.re2, OptionsFor(workload));
        return counter.Bytes();
    }
};

}  // namespace

std::unique_ptr<Engine> MakeRe2Engine() {
    return std::make_unique<Re2Engine>();
}

}  // namespace nubo_bench
