// The pieces of the harness shared by every engine: match records, text lookup and the engine
// lists.
#include "Engine.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace nubo_bench {

// All four capture slots take part, so two engines agree on a match only if their captures do too;
// slots an engine leaves unfilled compare as zero.
bool Found::operator==(const Found& other) const {
    return start == other.start && length == other.length && kind == other.kind &&
           std::equal(std::begin(captures), std::end(captures), std::begin(other.captures));
}

std::string Describe(const Found& found) {
    std::ostringstream out;
    out << "(start " << found.start << ", length " << found.length;
    if (found.kind != 0)
        out << ", rule " << found.kind;
    // Lengths decide here, not offsets: captures {5, 0, 9, 0} print nothing, while {5, 2, 9, 0}
    // print as "5+2 and 9+0".
    if (found.captures[1] != 0 || found.captures[3] != 0) {
        out << ", captures at " << found.captures[0] << "+" << found.captures[1] << " and "
            << found.captures[2] << "+" << found.captures[3];
    }
    out << ")";
    return out.str();
}

const Corpus& CorpusOf(const Workload& workload, const Texts& texts) {
    // Any text other than Prose gets the C source, ShortLines included, so TextChars must test for
    // ShortLines before calling this.
    return workload.text == Text::Prose ? texts.prose : texts.cSource;
}

size_t TextChars(const Workload& workload, const Texts& texts) {
    if (workload.text != Text::ShortLines)
        return CorpusOf(workload, texts).wide.size();
    size_t chars = 0;
    for (const std::wstring& line : texts.shortLines)
        chars += line.size();
    return chars;
}

std::vector<std::unique_ptr<Engine>> MakeEngines() {
    std::vector<std::unique_ptr<Engine>> engines;
    engines.push_back(MakeNuboEngine());
    engines.push_back(MakeNuboViewEngine());
    engines.push_back(MakeNuboMatcherEngine());
    // PCRE2 enters twice, first without its JIT and then with it, as separate engines.
    engines.push_back(MakePcre2Engine(false));
    engines.push_back(MakePcre2Engine(true));
    engines.push_back(MakeRe2Engine());
    engines.push_back(MakeBoostEngine());
    engines.push_back(MakeStdEngine());
    return engines;
}

std::vector<std::unique_ptr<Lexer>> MakeLexers() {
    std::vector<std::unique_ptr<Lexer>> lexers;
    // May be null too, for the same reason as in MakeEngines.
    lexers.push_back(MakeNuboLexer());
    lexers.push_back(MakeNuboReadToEndLexer());
    lexers.push_back(MakeNuboToListLexer());
    lexers.push_back(MakeFlexLexer());
    lexers.push_back(MakeRe2cLexer());
    return lexers;
}

}  // namespace nubo_bench
