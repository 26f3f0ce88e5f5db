// Compiles arbitrary patterns through the public Regex class, with and without preferPure, and
// walks arbitrary texts with every operation, checking what the walks promise: Cut's pieces
// and matches cover the text in order without gaps or overlaps (also across empty matches),
// Search and Split give exactly Cut's matches and pieces, Match is Search's first match, and
// every capture lies inside the text; where both compilations match with the backtracking
// matcher, they give the same matches and captures.
//
// Input: the pattern, a zero byte, then the text; each byte stands for the character of its
// code. Patterns are kept short, so that no automaton grows large. Where the backtracking
// matcher's memo serves the pattern (captures and look-aheads that open alike on every path, no
// back-reference beside a look-ahead), a search costs a few steps per state and character (times
// the text's length per level of nested look-aheads, at worst): such a pattern may hold counted
// loops with small counts and loops around look-aheads, and sees texts of up to 64 characters.
// Elsewhere the backtracking matcher is exponential by design: counted loops are left out,
// patterns have few loops and texts are short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzInput.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexRich.h"
#include "tests/Regex/MatcherPipeline.h"

using namespace nubo;
using namespace nubo::regex;
using nubo::regex_test::Check;
using nubo::regex_test::Decode;

namespace {

const size_t kMaxPattern = 24;
const size_t kMaxText = 8;
const size_t kMaxMemoText = 64;  // for patterns the memo serves
const long kMaxCount = 20;       // the largest number of a counted loop, for them too
const size_t kMaxLoops = 4;      // loop suffixes: nested loops make backtracking exponential
const double kRichBudget = 2e4;  // paths of one backtracking search, roughly

// The backtracking search may try about (2 loops + 1) ways per character (`\.*+` followed by
// what never matches takes 30 seconds over 8 characters in the fuzzing build); the text is kept
// short enough for that to stay within the budget.
size_t TextLimit(size_t loops) {
    size_t limit = 0;
    double paths = 1;
    while (limit < kMaxText && paths * (2.0 * loops + 1) <= kRichBudget) {
        paths *= 2.0 * loops + 1;
        limit++;
    }
    return limit;
}

bool Same(const RegexMatch::Ref& a, const RegexMatch::Ref& b) {
    return a->Success() == b->Success() && a->Result() == b->Result();
}

void CheckInside(const RegexString& piece, const std::wstring& text) {
    Check(piece.Start() >= 0 && piece.Length() >= 0);
    Check(static_cast<size_t>(piece.Start()) + piece.Length() <= text.size());
    Check(piece.Value() == text.substr(piece.Start(), piece.Length()));
}

void CheckCaptures(const RegexMatch::Ref& match, const std::wstring& text) {
    for (nint i = 0; i < match->Captures().size(); i++)
        CheckInside(match->Captures()[i], text);
    const RegexMatch::CaptureGroup& groups = match->Groups();
    for (nint i = 0; i < groups.size(); i++) {
        for (nint j = 0; j < groups.getbyindex(i).size(); j++)
            CheckInside(groups.getbyindex(i)[j], text);
    }
}

void Walk(const Regex& regex, const std::wstring& text, bool keepEmpty) {
    RegexMatch::List cut, split, search;
    regex.Cut(text, keepEmpty, cut);
    regex.Split(text, keepEmpty, split);
    regex.Search(text, search);
    nint covered = 0, nextPiece = 0, nextMatch = 0;
    for (nint i = 0; i < cut.size(); i++) {
        const RegexString& result = cut[i]->Result();
        CheckInside(result, text);
        Check(result.Start() == covered);
        covered += result.Length();
        if (cut[i]->Success()) {
            CheckCaptures(cut[i], text);
            Check(nextMatch < search.size() && Same(cut[i], search[nextMatch++]));
        } else {
            Check(keepEmpty || result.Length() > 0);
            Check(nextPiece < split.size() && Same(cut[i], split[nextPiece++]));
        }
    }
    Check(static_cast<size_t>(covered) == text.size());
    Check(nextMatch == search.size() && nextPiece == split.size());

    RegexMatch::Ref first = regex.Match(text);
    Check(first ? search.size() > 0 && Same(first, search[0]) : search.size() == 0);
    RegexMatch::Ref head = regex.MatchHead(text);
    if (head) {
        Check(head->Result().Start() == 0);
        CheckCaptures(head, text);
    }
    regex.Test(text);
    regex.TestHead(text);
}

// Whether the backtracking matcher's memo serves the pattern (a matcher made apart, over the
// same automaton as the one a Regex makes).
struct MemoProbe : regex_internal::RichInterpretor {
    explicit MemoProbe(regex_internal::Automaton::Ref dfa) : RichInterpretor(dfa) {}
    bool Memoised() const { return memoSlotCount > 0; }
};

bool Memoised(const std::wstring& pattern) {
    try {
        regex_internal::CharRange::List subsets;
        MemoProbe probe(
            regex_test::CompileDfa(pattern, regex_internal::RichEpsilonChecker, subsets));
        return probe.Memoised();
    } catch (...) {
        return false;
    }
}

// Whether every number in the pattern is at most kMaxCount (counted loops stay small).
bool SmallCounts(const std::wstring& pattern) {
    long number = 0;
    for (wchar_t c : pattern) {
        number = c >= L'0' && c <= L'9' ? number * 10 + (c - L'0') : 0;
        if (number > kMaxCount)
            return false;
    }
    return true;
}

// The pattern compiled, or null when it does not compile.
std::unique_ptr<Regex> Compile(const std::wstring& pattern, bool preferPure) {
    try {
        return std::unique_ptr<Regex>(new Regex(pattern, preferPure));
    } catch (const char*) {
        return nullptr;
    } catch (const wchar_t*) {
        return nullptr;
    }
}

void Run(const Regex& regex, const std::wstring& text) {
    Check(regex.IsPureMatch() ? regex.IsPureTest() : true);
    Walk(regex, text, true);
    Walk(regex, text, false);
}

// Where both compilations match with the backtracking matcher, the one that may also use a
// table-driven matcher to find where to look must give exactly the same matches and captures.
void CheckSameCut(const Regex& both, const Regex& alone, const std::wstring& text) {
    RegexMatch::List a, b;
    both.Cut(text, true, a);
    alone.Cut(text, true, b);
    Check(a.size() == b.size());
    for (nint i = 0; i < a.size(); i++) {
        Check(Same(a[i], b[i]));
        Check(a[i]->Captures().size() == b[i]->Captures().size());
        for (nint k = 0; k < a[i]->Captures().size(); k++)
            Check(a[i]->Captures()[k] == b[i]->Captures()[k]);
        const RegexMatch::CaptureGroup& x = a[i]->Groups();
        const RegexMatch::CaptureGroup& y = b[i]->Groups();
        Check(x.size() == y.size());
        for (nint k = 0; k < x.size() && k < y.size(); k++) {
            Check(x.keys()[k] == y.keys()[k]);
            Check(x.getbyindex(k).size() == y.getbyindex(k).size());
            for (nint j = 0; j < x.getbyindex(k).size(); j++)
                Check(x.getbyindex(k)[j] == y.getbyindex(k)[j]);
        }
    }
    Check(both.Test(text) == alone.Test(text) || both.IsPureTest());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const std::wstring pattern = Decode(data, end, kMaxPattern);
    std::wstring text = Decode(data, end, kMaxMemoText);
    const bool counted = pattern.find(L'{') != std::wstring::npos;
    if (counted && !SmallCounts(pattern))
        return 0;
    // The probe below builds its automaton without the compiler's bound on its size: it only
    // looks at what the compiler accepts (a score of nested loops, `\.++++`..., it refuses at
    // once).
    std::unique_ptr<Regex> both = Compile(pattern, true);
    std::unique_ptr<Regex> alone = Compile(pattern, false);
    if (!both && !alone)
        return 0;
    const bool memoised = Memoised(pattern);
    if (counted && !memoised)
        return 0;
    size_t loops = 0;
    for (wchar_t c : pattern)
        loops += c == L'*' || c == L'+' || c == L'?';
    if (!memoised && loops > kMaxLoops)
        return 0;
    // Without the memo, loops around a look-ahead, which consumes nothing, multiply the paths of
    // the search by far more per loop: `(!\.l)*+++n` takes 20 ms per position outside the fuzzing
    // build.
    const bool lookAhead =
        pattern.find(L"(=") != std::wstring::npos || pattern.find(L"(!") != std::wstring::npos;
    if (lookAhead && loops > 2 && !memoised)
        return 0;
    if (!memoised && text.size() > TextLimit(loops))
        text.resize(TextLimit(loops));
    if (both)
        Run(*both, text);
    if (alone)
        Run(*alone, text);
    if (both && alone && !both->IsPureMatch())
        CheckSameCut(*both, *alone, text);
    return 0;
}
