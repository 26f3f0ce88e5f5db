// nubo itself: regex::Regex for the regular-expression workloads and regex::RegexLexer for the
// tokenising one. Patterns are compiled with preferPure true, so that nubo picks its table-driven
// matcher (leftmost-longest) for the patterns without extensions and its backtracking matcher for
// captures, back-references and look-ahead, as a user would get by default.
#include <stdexcept>

#include "CLexerRules.h"
#include "Engine.h"
#include "nubo/Regex/Regex.h"

namespace nubo_bench {
namespace {

using nubo::regex::Regex;
using nubo::regex::RegexLexer;
using nubo::regex::RegexMatch;
using nubo::regex::RegexString;

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Runs a compile step and turns nubo's thrown message texts into std::runtime_error.
template <class Build>
auto Compiled(const std::string& what, Build&& build) -> decltype(build()) {
    try {
        return build();
    } catch (const char* message) {
        throw std::runtime_error("nubo rejects " + what + ": " + message);
    } catch (const wchar_t* message) {
        throw std::runtime_error("nubo rejects " + what + ": " + Narrow(message));
    }
}

std::unique_ptr<Regex> CompileRegex(const Workload& workload) {
    return Compiled(Narrow(workload.nubo),
                    [&] { return std::make_unique<Regex>(workload.nubo, true); });
}

class NuboPrepared : public Prepared {
public:
    NuboPrepared(const Workload& workload, const Texts& texts)
        : workload(workload), texts(texts), regex(CompileRegex(workload)) {}

    uint64_t Run() override {
        uint64_t sum = 0;
        Walk([&](const Found& f) { sum += f.start + f.length + f.captures[0] + f.captures[2]; });
        return sum;
    }

    std::vector<Found> Collect() override {
        std::vector<Found> all;
        Walk([&](const Found& f) { all.push_back(f); });
        return all;
    }

private:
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
        return counter.Bytes();
    }
};

std::unique_ptr<RegexLexer> CompileLexer() {
    nubo::collections::List<std::wstring> rules;
    for (const std::wstring& rule : CLexerRules())
        rules.add(rule);
    return Compiled("the C lexer", [&] { return std::make_unique<RegexLexer>(rules); });
}

// The token stream is taken with Parse inside the timed loop (it copies the text, as every user
// of the lexer pays), then read to the end through its enumerator.
class NuboLexerPrepared : public Prepared {
public:
    explicit NuboLexerPrepared(const Corpus& corpus) : corpus(corpus), lexer(CompileLexer()) {}

    uint64_t Run() override {
        uint64_t sum = 0;
        Walk([&](const Found& f) { sum += f.kind + 1; });
        return sum;
    }

    std::vector<Found> Collect() override {
        std::vector<Found> all;
        Walk([&](const Found& f) { all.push_back(f); });
        return all;
    }

private:
    template <class Visit>
    void Walk(Visit&& visit) {
        nubo::regex::RegexTokens tokens = lexer->Parse(corpus.wide, 0);
        std::unique_ptr<nubo::IEnumerator<nubo::regex::RegexToken>> reader(
            tokens.CreateEnumerator());
        while (reader->Next()) {
            const nubo::regex::RegexToken& token = reader->Current();
            Found f;
            f.start = token.start;
            f.length = token.length;
            f.kind = token.token;
            visit(f);
        }
    }

    const Corpus& corpus;
    std::unique_ptr<RegexLexer> lexer;
};

class NuboLexer : public Lexer {
public:
    std::string Name() const override { return "nubo"; }
    std::unique_ptr<Prepared> Prepare(const Corpus& cSource) const override {
        return std::make_unique<NuboLexerPrepared>(cSource);
    }
    void CompileOnce() const override { CompileLexer(); }
    size_t CompiledBytes() const override {
        HeapCounter counter;
        std::unique_ptr<RegexLexer> lexer = CompileLexer();
        return counter.Bytes();
    }
};

}  // namespace

std::unique_ptr<Engine> MakeNuboEngine() {
    return std::make_unique<NuboEngine>();
}
std::unique_ptr<Lexer> MakeNuboLexer() {
    return std::make_unique<NuboLexer>();
}

}  // namespace nubo_bench
