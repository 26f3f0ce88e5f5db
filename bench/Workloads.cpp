// The pattern table behind Workloads.h. nubo's dialect differs from the Perl-like ones: a bare
// `.` is a literal full stop, `/` escapes like `\`, captures are (<name>...), look-ahead is (=...)
// and a back-reference is (<$name>). Classes are spelled out ([0-9] rather than \d) so that no
// engine reads a Unicode digit or letter class where another reads ASCII.
#include "Workloads.h"

#include <algorithm>
#include <iterator>

namespace nubo_bench {
namespace {

// No keyword is a prefix of another except `do` of `double`, so that pair alone makes the order of
// the alternatives matter. The title of workload 3 states the count of 20 and has to follow any
// change here.
const char* const kKeywords[] = {"auto",     "break",   "case",  "char",     "const",
                                 "continue", "default", "do",    "double",   "else",
                                 "enum",     "extern",  "float", "for",      "goto",
                                 "if",       "int",     "long",  "register", "return"};

// The keywords joined by `|`; with `longestFirst` the leftmost-first engines see `double`
// before `do`, so that they pick the longest keyword at a position as nubo does.
std::string KeywordAlternation(bool longestFirst) {
    std::vector<std::string> words(std::begin(kKeywords), std::end(kKeywords));
    if (longestFirst) {
        // The stable sort keeps words of equal length in table order, so the pattern is the same
        // every run: `continue|register|default|double` and so on, down to `do|if`. With `do`
        // first, a leftmost-first engine would match only `do` in `double`.
        std::stable_sort(
            words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    }
    std::string joined;
    // The bar goes before every word but the first; a leading one would add an empty alternative,
    // which matches anywhere.
    for (const std::string& word : words)
        joined += (joined.empty() ? "" : "|") + word;
    return joined;
}

// Widens char by char without decoding, so it is right for ASCII patterns only.
std::wstring Widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// The entries are filled by position, and the Perl, RE2 and ECMAScript patterns are all
// std::string: swapping two of them still compiles.
std::vector<Workload> MakeWorkloads() {
    // Holds no group of its own, so patterns built around it keep their group numbers.
    const std::string identifier = "[A-Za-z_][A-Za-z0-9_]*";
    const std::string keywords = KeywordAlternation(true);
    std::vector<Workload> w;
    w.push_back({1,
                 "RareLiteral",
                 "a literal word that is rare (`indemnify`)",
                 Task::Search,
                 Text::Prose,
                 false,
                 L"indemnify",
                 "indemnify",
                 "indemnify",
                 "indemnify",
                 {}});
    w.push_back({2,
                 "Identifiers",
                 "identifiers `[A-Za-z_][A-Za-z0-9_]*`, dense matches",
                 Task::Search,
                 Text::CSource,
                 false,
                 Widen(identifier),
                 identifier,
                 identifier,
                 identifier,
                 {}});
    // nubo takes the table order because its longest match does not depend on it; the other three
    // get the sorted list.
    w.push_back({3,
                 "KeywordAlternation",
                 "an alternation of 20 C keywords",
                 Task::Search,
                 Text::CSource,
                 false,
                 Widen(KeywordAlternation(false)),
                 keywords,
                 keywords,
                 keywords,
                 {}});
    // The fraction needs a digit after the stop: `3.14` matches whole, `3.` only as `3`.
    w.push_back({4,
                 "DecimalNumbers",
                 "decimal numbers with an optional fraction",
                 Task::Search,
                 Text::CSource,
                 false,
                 L"[0-9]+(.[0-9]+)?",
                 "[0-9]+(?:\\.[0-9]+)?",
                 "[0-9]+(?:\\.[0-9]+)?",
                 "[0-9]+(?:\\.[0-9]+)?",
                 {}});
    w.push_back({5,
                 "NeverMatches",
                 "a pattern that never matches (pure scanning)",
                 Task::Search,
                 Text::Prose,
                 true,
                 L"[a-z][0-9]+[A-Z][a-z]+[0-9]",
                 "[a-z][0-9]+[A-Z][a-z]+[0-9]",
                 "[a-z][0-9]+[A-Z][a-z]+[0-9]",
                 "[a-z][0-9]+[A-Z][a-z]+[0-9]",
                 {}});
    // ECMAScript has no named groups here, so its groups 1 and 2 must stand in the order of the
    // names listed last. `x = 12` gives `x` and `12`; `x=12` does not match, as the spaces are
    // part of the pattern.
    w.push_back({6,
                 "AssignmentCaptures",
                 "`name = number` with two named captures, read",
                 Task::SearchCaptures,
                 Text::CSource,
                 false,
                 L"(<name>" + Widen(identifier) + L") = (<value>[0-9]+)",
                 "(?<name>" + identifier + ") = (?<value>[0-9]+)",
                 "(?P<name>" + identifier + ") = (?P<value>[0-9]+)",
                 "(" + identifier + ") = ([0-9]+)",
                 {L"name", L"value"}});
    // RE2 has no back-references, hence its empty pattern. In `"it's"` the apostrophe differs from
    // the opening quote, so the lazy loop runs on to the second double quote.
    w.push_back({7,
                 "QuotedBackReference",
                 "a quoted string closed by the quote it opened (lazy loop, "
                 "back-reference)",
                 Task::Search,
                 Text::CSource,
                 false,
                 L"(<q>[\"'])[^\\n]*?(<$q>)",
                 "([\"'])[^\\n]*?\\1",
                 "",
                 "([\"'])[^\\n]*?\\1",
                 {}});
    // The parenthesis is tested but not consumed: `main(` gives a match of four characters.
    w.push_back({8,
                 "CallLookAhead",
                 "an identifier followed by `(` (positive look-ahead)",
                 Task::Search,
                 Text::CSource,
                 false,
                 Widen(identifier) + L"(=\\()",
                 identifier + "(?=\\()",
                 "",
                 identifier + "(?=\\()",
                 {}});
    // The pattern carries no anchor; the task alone ties the match to the start of the line, so a
    // line beginning with a space fails.
    w.push_back({10,
                 "IdentifierTestHead",
                 "`TestHead` of the identifier pattern on 100,000 short "
                 "lines",
                 Task::TestHead,
                 Text::ShortLines,
                 false,
                 Widen(identifier),
                 identifier,
                 identifier,
                 identifier,
                 {}});
    return w;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold references to the
// entries.
const std::vector<Workload>& Workloads() {
    static const std::vector<Workload> workloads = MakeWorkloads();
    return workloads;
}

}  // namespace nubo_bench
