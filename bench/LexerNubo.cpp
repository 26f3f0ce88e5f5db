// nubo itself on the tokenising workload: regex::RegexLexer with the rules of CLexerRules.cpp.
#include <stdexcept>

#include "CLexerRules.h"
#include "Engine.h"
#include "NuboCompile.h"
#include "nubo/Regex/Regex.h"

namespace nubo_bench {
namespace {

using nubo::regex::RegexLexer;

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

std::unique_ptr<Lexer> MakeNuboLexer() {
    return std::make_unique<NuboLexer>();
}

}  // namespace nubo_bench
