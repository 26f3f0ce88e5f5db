// The backtracking matcher's shortcuts (the per-state step table, the search for a few start
// characters with and without AVX2, no step into a state that fails at once, no backtracking
// point without an alternative, the lazy loop over one state) leave every result as it is. Each
// test compares a matcher with its shortcuts against the same pattern's matcher without them, on a
// table of cases and on random patterns and texts: texts longer than the start search's blocks,
// with wide and negative characters, embedded NULs, and the quotes and brackets the patterns begin
// with.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "MatcherPipeline.h"
#include "RandomPatternGrammar.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexRichTable.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

wchar_t W(long long code) {
    return static_cast<wchar_t>(code);
}

// The same pattern's matcher with every shortcut off.
struct PlainRich : RichInterpretor {
    explicit PlainRich(Automaton::Ref dfa) : RichInterpretor(dfa) { shortcuts = false; }
};

// The same pattern's matcher with every shortcut, but the start search without AVX2, as on
// processors that lack it.
struct NarrowRich : RichInterpretor {
    explicit NarrowRich(Automaton::Ref dfa) : RichInterpretor(dfa) { wideStarts = false; }
};

struct Pair {
    std::unique_ptr<RichInterpretor> fast;
    std::unique_ptr<PlainRich> plain;
    std::unique_ptr<NarrowRich> narrow;  // when set, compared with plain as well
};

// Both matchers of a pattern, each over a DFA of its own; false when the pattern does not
// compile.
bool Compile(const std::wstring& pattern, Pair& pair) {
    try {
        CharRange::List subsets;
        pair.fast.reset(
            new RichInterpretor(regex_test::CompileDfa(pattern, RichEpsilonChecker, subsets)));
        CharRange::List more;
        pair.plain.reset(new PlainRich(regex_test::CompileDfa(pattern, RichEpsilonChecker, more)));
        return true;
    } catch (...) {
        return false;
    }
}

// Compile, with the matcher whose start search does without AVX2 as a third.
bool CompileWithNarrow(const std::wstring& pattern, Pair& pair) {
    if (!Compile(pattern, pair))
        return false;
    CharRange::List subsets;
    pair.narrow.reset(new NarrowRich(regex_test::CompileDfa(pattern, RichEpsilonChecker, subsets)));
    return true;
}

using regex_test::Show;

// Runs both matchers from `at` (Match, or MatchHead when `head`) and expects the same outcome
// and the same result, field by field. A stale record shows whether a failure clears captures.
void ExpectSameOf(RichInterpretor& matcher, PlainRich& reference, const std::wstring& text,
                  size_t at, bool head) {
    const wchar_t* begin = text.c_str();
    RichResult fast;
    RichResult plain;
    fast.start = plain.start = 7;
    fast.length = plain.length = 7;
    fast.captures.add(CaptureRecord{5, 5, 5});
    plain.captures.add(CaptureRecord{5, 5, 5});
    const bool found =
        head ? matcher.MatchHead(begin + at, begin, fast) : matcher.Match(begin + at, begin, fast);
    const bool expected = head ? reference.MatchHead(begin + at, begin, plain)
                               : reference.Match(begin + at, begin, plain);
    ASSERT_EQ(found, expected);
    EXPECT_EQ(fast.start, plain.start);
    EXPECT_EQ(fast.length, plain.length);
    ASSERT_EQ(fast.captures.size(), plain.captures.size());
    for (nint i = 0; i < plain.captures.size(); i++)
        EXPECT_EQ(fast.captures[i], plain.captures[i]) << "capture " << i;
}

void ExpectSame(Pair& pair, const std::wstring& text, size_t at, bool head) {
    ExpectSameOf(*pair.fast, *pair.plain, text, at, head);
    if (pair.narrow)
        ExpectSameOf(*pair.narrow, *pair.plain, text, at, head);
}

TEST(RichShortcutTest, CasesMatchAsWithoutShortcuts) {
    const std::wstring wide(1, W(0x1F600));
    const std::wstring negative(1, W(-7));
    struct Case {
        std::wstring pattern;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        // A lazy loop closed by a back-reference: the exit fails at almost every character.
        {L"(<q>[\"'])[^\\n]*?(<$q>)", L"x = \"ab'c\" + 'd\"e' \"open\n'\" \"\""},
        {L"(<q>[\"'])[^\\n]*?(<$q>)", L"don't \"stop\" 'here"},
        // Captures, names and a number after them.
        {L"(<name>[A-Za-z_][A-Za-z0-9_]*) = (<value>[0-9]+)", L"a = 1; bb = 22 =3 c = x"},
        // Positive and negative look-aheads.
        {L"[A-Za-z_][A-Za-z0-9_]*(=\\()", L"f(x) g (y) h(("},
        {L"[a-z]+(!\\()", L"f(x) gh(y) k"},
        {L"(=a)(!ab)[a-c]+", L"abacab"},
        // Ranges that a class table splits, wide and negative characters.
        {L"[a-c" + wide + L"]+?" + negative, L"ab" + wide + negative + L"ca" + negative},
        {L"(<x>.)(<$x>)+", L"abbbcdd" + wide + wide},
        {L"(a|ab)(c|bcd)(<$0>)?", L"abcdabcd"},
        // Anchors and the end of the text.
        {L"^\"[^\"]*\"$", L"\"whole\""},
        {L"'$", L"a'"},
        // Several look-aheads in one state, and a loop whose body may match nothing.
        {L"(=x)x|(!y)z|(=z)z", L"zyxz"},
        {L"(a*)*b", L"aaac aab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pattern " + Show(c.pattern) + " text " + Show(c.text));
        Pair pair;
        ASSERT_TRUE(Compile(c.pattern, pair));
        for (size_t at = 0; at <= c.text.size(); at++) {
            ExpectSame(pair, c.text, at, false);
            ExpectSame(pair, c.text, at, true);
        }
    }
}

class Maker : public regex_test::RandomPatternGrammar {
public:
    explicit Maker(unsigned seed) : RandomPatternGrammar(seed, 4) {}

    std::wstring Pattern() { return ShortPattern(48); }

    // A text of `length` characters, mostly of the letters and punctuation the patterns use.
    std::wstring Text(size_t length) {
        const std::wstring letters = {L'a', L'b', L'c',      L'"',       L'\'',      L'(',
                                      L'x', L' ', L'\n',     W(0x1F600), W(-7),      W(INT_MIN),
                                      L'a', L'b', W(0xFFFF), W(0x10000), W(INT_MAX), L'z'};
        std::wstring text;
        for (size_t i = 0; i < length; i++) {
            // Long stretches without a quote make the start search cross its blocks.
            text +=
                Pick(6) == 0 ? letters[Pick(static_cast<int>(letters.size()))] : letters[Pick(3)];
        }
        if (Pick(6) == 0 && length > 0)
            text[Pick(static_cast<int>(length))] = L'\0';  // the matchers stop at the NUL
        return text;
    }

private:
    std::wstring Unit(int depth) override {
        const std::wstring atoms[] = {L"a",
                                      L"b",
                                      L"ab",
                                      L"\"",
                                      L"'",
                                      L"\\(",
                                      L"[\"']",
                                      L"[ab]",
                                      L"[^\\n]",
                                      L"[^a]",
                                      L".",
                                      L"[a-c\"]",
                                      std::wstring(L"[b-") + W(0x10000) + L"]",
                                      std::wstring(L"[") + W(-7) + L"c]",
                                      L"^",
                                      L"$",
                                      L"(<$x>)",
                                      L"(<$0>)",
                                      L"(<$x;0>)"};
        const wchar_t* const loops[] = {L"",    L"",      L"",   L"*",  L"+", L"?",
                                        L"{2}", L"{0,2}", L"*?", L"+?", L"??"};
        std::wstring unit;
        if (depth > 0 && Pick(3) == 0) {
            const wchar_t* const groups[] = {L"(", L"(?", L"(<x>", L"(=", L"(!"};
            unit = groups[Pick(5)] + Alternation(depth - 1) + L")";
        } else {
            unit = atoms[Pick(sizeof atoms / sizeof atoms[0])];
        }
        return unit + loops[Pick(sizeof loops / sizeof loops[0])];
    }
};

TEST(RichShortcutTest, RandomPatternsMatchAsWithoutShortcuts) {
    Maker maker(21);
    nint compiled = 0;
    for (int p = 0; p < 700; p++) {
        const std::wstring pattern = maker.Pattern();
        Pair pair;
        if (!Compile(pattern, pair))
            continue;
        compiled++;
        for (int t = 0; t < 6; t++) {
            const std::wstring text = maker.Text(static_cast<size_t>(maker.Pick(13)));
            SCOPED_TRACE("pattern " + Show(pattern) + " text " + Show(text));
            for (size_t at = 0; at <= text.size(); at++) {
                ExpectSame(pair, text, at, true);
                if (HasFatalFailure())
                    return;
            }
            ExpectSame(pair, text, 0, false);
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_GT(compiled, 400);
}

// Expects two step tables of one DFA to be alike in every state's info, edge and class.
void ExpectSameTable(const RichStepTable& expected, const RichStepTable& table, nint stateCount,
                     const std::vector<wchar_t>& probes) {
    for (nint s = 0; s < stateCount; s++) {
        SCOPED_TRACE("state " + std::to_string(s));
        const RichStepTable::StateInfo& a = expected.Info(s);
        const RichStepTable::StateInfo& b = table.Info(s);
        ASSERT_EQ(a.count, b.count);
        EXPECT_EQ(a.lastOther, b.lastOther);
        EXPECT_EQ(a.disjointChars, b.disjointChars);
        EXPECT_EQ(a.hasChars, b.hasChars);
        EXPECT_EQ(a.lazyLoop, b.lazyLoop);
        EXPECT_EQ(a.neverStuck, b.neverStuck);
        for (nint t = 0; t < a.count; t++) {
            EXPECT_EQ(a.edges[t].type, b.edges[t].type);
            EXPECT_EQ(a.edges[t].begin, b.edges[t].begin);
            EXPECT_EQ(a.edges[t].end, b.edges[t].end);
            EXPECT_EQ(a.edges[t].target, b.edges[t].target) << "edge " << t;
            EXPECT_EQ(a.edges[t].transition, b.edges[t].transition);
            EXPECT_EQ(a.edges[t].targetState, b.edges[t].targetState);
        }
        for (nint t = 0; t <= a.count; t++)
            EXPECT_EQ(a.nextOther[t], b.nextOther[t]);
        ASSERT_EQ(a.chars == nullptr, b.chars == nullptr);
        for (wchar_t c : probes) {
            ASSERT_EQ(expected.ClassOf(c), table.ClassOf(c));
            if (a.chars) {
                EXPECT_EQ(a.chars[expected.ClassOf(c)], b.chars[table.ClassOf(c)]);
            }
        }
    }
}

// The compile builds the step table with the state numbers of the compact DFA the model was
// made from; looking the numbers up by address in the model gives the same table.
TEST(RichShortcutTest, TableFromTheCompactFormEqualsTableFromTheModel) {
    Maker maker(23);
    std::vector<std::wstring> patterns = {
        L"(<q>[\"'])[^\\n]*?(<$q>)", L"(<name>[A-Za-z_][A-Za-z0-9_]*) = (<value>[0-9]+)",
        L"[A-Za-z_][A-Za-z0-9_]*(=\\()", L"(=a)(!ab)[a-c]+", L"(a|b)*?c(<$0>)"};
    for (int p = 0; p < 300; p++)
        patterns.push_back(maker.Pattern());
    const std::vector<wchar_t> probes = {W(INT_MIN), W(-7),      L'\n',      L' ',      L'"', L'\'',
                                         L'(',       L'a',       L'b',       L'c',      L'x', L'z',
                                         W(0xFFFF),  W(0x10000), W(0x1F600), W(INT_MAX)};
    nint compiled = 0;
    for (const std::wstring& pattern : patterns) {
        SCOPED_TRACE("pattern " + Show(pattern));
        CompactAutomaton dfa;
        try {
            Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
            CharRange::List subsets;
            tree->NormalizeCharSet(subsets);
            ExpressionToCompactDfa(tree.Obj(), RichEpsilonChecker, dfa);
        } catch (...) {
            continue;
        }
        compiled++;
        Automaton::Ref model = ToAutomaton(dfa);
        RichStepTable byAddress;
        byAddress.Build(*model.Obj());
        RichStepTable byCompact;
        byCompact.Build(*model.Obj(), &dfa);
        ExpectSameTable(byAddress, byCompact, model->states.size(), probes);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(compiled, 200);
}

// Two neighbouring characters share a class exactly when no range of the DFA begins or ends
// between them, below the direct table's end and above it.
TEST(RichShortcutTest, NeighboursShareAClassUnlessARangeEndsBetweenThem) {
    Maker maker(24);
    std::vector<std::wstring> patterns = {L"[^\\n]", L"(<q>[\"'])[^\\n]*?(<$q>)", L"[a-c]|[b-z]+",
                                          std::wstring(L"[") + W(250) + L"-" + W(300) + L"]x"};
    for (int p = 0; p < 200; p++)
        patterns.push_back(maker.Pattern());
    for (const std::wstring& pattern : patterns) {
        SCOPED_TRACE("pattern " + Show(pattern));
        CharRange::List subsets;
        Automaton::Ref dfa;
        try {
            dfa = regex_test::CompileDfa(pattern, RichEpsilonChecker, subsets);
        } catch (...) {
            continue;
        }
        RichStepTable table;
        table.Build(*dfa.Obj());
        bool tabled = false;  // whether the DFA has a class table at all
        for (nint s = 0; s < dfa->states.size(); s++)
            tabled = tabled || table.Tabled(s);
        if (!tabled)
            continue;
        std::vector<bool> cut(400, false);  // cut[c]: a range begins at c or ends at c - 1
        for (nint t = 0; t < dfa->transitions.size(); t++) {
            const Transition* transition = dfa->transitions[t].Obj();
            if (transition->type != Transition::Chars)
                continue;
            const long long begin = transition->range.begin;
            const long long end = static_cast<long long>(transition->range.end) + 1;
            if (begin > 0 && begin < 400)
                cut[static_cast<size_t>(begin)] = true;
            if (end > 0 && end < 400)
                cut[static_cast<size_t>(end)] = true;
        }
        for (wchar_t c = 2; c < 400; c++) {
            const nint before = table.ClassOf(static_cast<wchar_t>(c - 1));
            const nint here = table.ClassOf(c);
            ASSERT_EQ(cut[static_cast<size_t>(c)] ? before + 1 : before, here)
                << "character " << static_cast<long long>(c);
        }
    }
}

// Scans over texts of several blocks of the start search, from positions on both sides of the
// block boundaries, for patterns that begin with one to four characters and with more.
TEST(RichShortcutTest, ScansOverLongTextsMatchAsWithoutShortcuts) {
    Maker maker(22);
    const std::wstring patterns[] = {
        L"\"[^\\n]*?\"",
        L"(<q>[\"'])[^\\n]*?(<$q>)",
        L"[\"'(]b",
        L"[\"'(z]a?c",
        L"[\"'(za]a(=b)",
        std::wstring(1, W(0x1F600)) + L"a|" + std::wstring(1, W(-7)) + L"b",
        std::wstring(1, W(INT_MIN)) + L"|" + std::wstring(1, W(INT_MAX)),
        L"x",
        L"(!a)[a-c](<$0>)?",
    };
    for (const std::wstring& pattern : patterns) {
        Pair pair;
        ASSERT_TRUE(CompileWithNarrow(pattern, pair)) << Show(pattern);
        for (int t = 0; t < 40; t++) {
            const std::wstring text = maker.Text(static_cast<size_t>(200 + maker.Pick(900)));
            SCOPED_TRACE("pattern " + Show(pattern) + " text " + Show(text));
            for (size_t at = 0; at <= text.size(); at += 1 + static_cast<size_t>(maker.Pick(97))) {
                ExpectSame(pair, text, at, false);
                if (HasFatalFailure())
                    return;
            }
            ExpectSame(pair, text, text.size() > 256 ? 255 : 0, false);
            ExpectSame(pair, text, text.size() > 257 ? 257 : 0, false);
        }
    }
}

// A greedy loop over one character gives back long stretches at once, to the newest character at
// which its way out may pass: ways out that begin with a literal, a set, a capture, an anchor, a
// look-ahead or a back-reference, over texts whose first characters of the way out lie on both
// sides of the blocks the stretch is searched in.
TEST(RichShortcutTest, LoopsGivingBackStretchesMatchAsWithoutShortcuts) {
    Maker maker(23);
    const std::wstring patterns[] = {
        L"^\\.*XYZZY",
        L"\\.*XY",
        L"^\\.*[XW]Y",
        L"^\\.*[a-cX-Z]q",
        L"^\\.*(X|Y|Z|W)a",
        L"^\\.*(?XY)",
        L"^\\.*(<a>X)Y(<$a>)",
        L"(<a>[a-c])\\.*(<$a>)Y",
        L"^\\.*X(=Y)",
        L"^\\.*X(!Y)Z",
        L"^\\.*X$",
        L"^\\.*(X|$)Y",
        L"^\\.*^X",
        L"^[a-zX]*XZ",
        L"^\\.*[^a]Y",
        L"^(\\.*X)*Y",
    };
    const wchar_t pieces[] = L"abcXYZWq";
    for (const std::wstring& pattern : patterns) {
        Pair pair;
        ASSERT_TRUE(Compile(pattern, pair)) << Show(pattern);
        for (int t = 0; t < 30; t++) {
            // Mostly filler, with a few characters of the ways out strewn at random distances.
            std::wstring text(static_cast<size_t>(1 + maker.Pick(300)), L'a');
            for (int k = maker.Pick(6); k > 0; k--)
                text[static_cast<size_t>(maker.Pick(static_cast<int>(text.size())))] =
                    pieces[maker.Pick(8)];
            SCOPED_TRACE("pattern " + Show(pattern) + " text " + Show(text));
            ExpectSame(pair, text, 0, false);
            ExpectSame(pair, text, 0, true);
            ExpectSame(pair, text, text.size() / 2, false);
            if (HasFatalFailure())
                return;
        }
    }
}

// The start search for a few characters finds the first of them however far it lies: just
// before, at and after each block boundary, and at the terminating NUL.
TEST(RichShortcutTest, FewStartSearchFindsTheFirstStartEverywhere) {
    Pair pair;
    ASSERT_TRUE(CompileWithNarrow(L"[\"'(]", pair));
    for (size_t length : {1, 3, 4, 5, 15, 16, 17, 255, 256, 257, 511, 512, 513, 1000}) {
        for (size_t at = 0; at < length; at += at < 20 || length - at < 20 ? 1 : 37) {
            std::wstring text(length, L'a');
            text[at] = L"\"'("[at % 3];
            SCOPED_TRACE(testing::Message() << "length " << length << " quote at " << at);
            RichResult result;
            ASSERT_TRUE(pair.fast->Match(text.c_str(), text.c_str(), result));
            EXPECT_EQ(static_cast<nint>(at), result.start);
            ASSERT_TRUE(pair.narrow->Match(text.c_str(), text.c_str(), result));
            EXPECT_EQ(static_cast<nint>(at), result.start);
            ExpectSame(pair, text, 0, false);
        }
        const std::wstring none(length, L'a');
        RichResult result;
        EXPECT_FALSE(pair.fast->Match(none.c_str(), none.c_str(), result));
    }
}

// A DFA built by hand whose Chars ranges overlap in one state: that state is searched as a list,
// so the first range in list order wins there, as without the table.
TEST(RichShortcutTest, OverlappingRangesAreSearchedAsAList) {
    auto build = [] {
        Automaton::Ref dfa = new Automaton;
        State* start = dfa->NewState();
        State* wide = dfa->NewState();
        State* narrow = dfa->NewState();
        State* done = dfa->NewState();
        dfa->startState = start;
        done->finalstate = true;
        dfa->NewChars(start, wide, CharRange(L'a', L'z'));
        dfa->NewChars(start, narrow, CharRange(L'm', L'n'));
        dfa->NewChars(wide, done, CharRange(L'1', L'1'));
        dfa->NewChars(narrow, done, CharRange(L'2', L'2'));
        return dfa;
    };
    Automaton::Ref dfa = build();
    RichStepTable table;
    table.Build(*dfa.Obj());
    EXPECT_FALSE(table.Tabled(0));  // a-z and m-n overlap
    EXPECT_TRUE(table.Tabled(1));
    EXPECT_EQ(0, table.CharsOf(1, table.ClassOf(L'1')));
    EXPECT_EQ(-1, table.CharsOf(1, table.ClassOf(L'2')));

    Pair pair;
    pair.fast.reset(new RichInterpretor(dfa));
    pair.plain.reset(new PlainRich(build()));
    for (const wchar_t* text : {L"m1", L"m2", L"n2", L"b1", L"b2", L"zm2"}) {
        SCOPED_TRACE(Show(text));
        ExpectSame(pair, text, 0, false);
        ExpectSame(pair, text, 0, true);
    }
}

// A loop over one state leaves one visit record for its rounds while nothing is saved between
// them; once a backtracking point lies between two visits, restoring it must also restore the
// state's visit before it. Here the first path saves such a point at S, fails, and the second
// path comes back to S at the same position through a capture: only a correct restore lets it
// go on (S would look like a state revisited without progress) and end through the capture.
TEST(RichShortcutTest, RestoredPointsRestoreTheVisitsOfALoop) {
    auto build = [] {
        Automaton::Ref dfa = new Automaton;
        State* loop = dfa->NewState();
        State* open = dfa->NewState();
        State* body = dfa->NewState();
        State* done = dfa->NewState();
        dfa->startState = loop;
        done->finalstate = true;
        dfa->NewChars(loop, loop, CharRange(L'a', L'a'));
        dfa->NewTransition(loop, open)->type = Transition::Nop;
        dfa->NewTransition(loop, done)->type = Transition::End;
        Transition* capture = dfa->NewTransition(open, body);
        capture->type = Transition::Capture;
        capture->capture = -1;
        dfa->NewChars(body, loop, CharRange(L'a', L'a'));
        return dfa;
    };
    Pair pair;
    pair.fast.reset(new RichInterpretor(build()));
    pair.plain.reset(new PlainRich(build()));
    const std::wstring text = L"ab";
    RichResult result;
    ASSERT_TRUE(pair.fast->MatchHead(text.c_str(), text.c_str(), result));
    EXPECT_EQ(0, result.start);
    EXPECT_EQ(1, result.length);
    ASSERT_EQ(1, result.captures.size());
    EXPECT_EQ((CaptureRecord{-1, 0, 1}), result.captures[0]);
    for (const wchar_t* other : {L"ab", L"aab", L"b", L"aaa"}) {
        SCOPED_TRACE(Show(other));
        ExpectSame(pair, other, 0, true);
        ExpectSame(pair, other, 0, false);
    }
}

// The table has a class for every run of characters that no range divides, at both ends of the
// character set too.
TEST(RichShortcutTest, ClassesFollowTheRangeBoundaries) {
    Automaton::Ref dfa = new Automaton;
    State* start = dfa->NewState();
    State* done = dfa->NewState();
    dfa->startState = start;
    done->finalstate = true;
    dfa->NewChars(start, done, CharRange(W(INT_MIN), W(-1)));
    dfa->NewChars(start, done, CharRange(L'b', L'd'));
    dfa->NewChars(start, done, CharRange(W(300), W(INT_MAX)));
    RichStepTable table;
    table.Build(*dfa.Obj());
    ASSERT_TRUE(table.Tabled(0));
    const struct {
        wchar_t c;
        nint chars;
    } cases[] = {{W(INT_MIN), 0}, {W(-1), 0},   {L'a', -1},   {L'b', 1},       {L'd', 1},
                 {L'e', -1},      {W(299), -1}, {W(300), 2},  {W(0x10000), 2}, {W(INT_MAX), 2},
                 {W(255), -1},    {W(256), -1}, {W(0x7F), -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.chars, table.CharsOf(0, table.ClassOf(c.c))) << static_cast<long long>(c.c);
    }
    EXPECT_NE(table.ClassOf(L'a'), table.ClassOf(L'b'));
    EXPECT_EQ(table.ClassOf(L'b'), table.ClassOf(L'd'));
    EXPECT_EQ(table.ClassOf(W(INT_MIN)), table.ClassOf(W(-1)));
}

}  // namespace
