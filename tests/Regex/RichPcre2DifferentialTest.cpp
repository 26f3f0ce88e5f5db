// The backtracking matcher (a Regex compiled with preferPure false) against PCRE2 with 32-bit code
// units, on random patterns with named and unnamed captures, groups, alternation, greedy and lazy
// loops, anchors and back-references, over random texts. For each pattern and text: whether
// there is a match, where the first one starts, and, when the two engines try the alternatives
// in the same order, its length and its captures.
//
// Where the engines differ by design, the test applies these rules instead of skipping a case:
//   1. Syntax: nubo's `^` and `$` mean the start and the end of the whole text; PCRE2 is given
//      `\A` and `\z`. nubo's any character `\.` becomes `.` with PCRE2_DOTALL (texts use a to d).
//      nubo's `(?e)` is an unnamed capture, PCRE2's `(e)`; nubo's `(e)` only groups, `(?:e)`.
//   2. End of the text: nubo never tries a match at the end of the text, so a PCRE2 match that
//      starts there counts as no match.
//   3. Back-references: nubo accepts a back-reference against any earlier occurrence of its
//      group, PCRE2 only against the last one. When the group lies inside a loop (so that it can
//      occur more than once), nubo may match where PCRE2 does not; the test then checks only that
//      wherever PCRE2 finds a first match, nubo finds one there or earlier.
//   4. Priority order: nubo searches the DFA of the pattern, in which paths that read the same
//      symbols are merged, and it stops at the first final state. Its order of alternatives is
//      PCRE2's exactly when every DFA state stands for one NFA state and no final NFA state has
//      an outgoing transition; only then are the length and the captures compared. Otherwise the
//      search order may differ, but both searches are exhaustive, so existence and start are
//      still compared.
//   5. Captures: nubo records every occurrence of a capture, PCRE2 keeps the last. A named group
//      is compared with nubo's last record under its name; unnamed groups (all recorded under one
//      number, in opening order) are compared as a list with PCRE2's set unnamed groups in group
//      order, when no unnamed group lies inside a loop.
//   6. Empty iterations: when an unbounded loop's body can match the empty string, PCRE2 accepts
//      one empty iteration and leaves the loop, while nubo abandons a path that comes back to a
//      state at the same position and backtracks into the alternatives that consume. Then, as in
//      rule 4, only existence and start are compared.
//   7. Loops with the upper bound 0 (`{0}`) are not generated: nubo builds them as an empty
//      fragment that its DFA start state, never final, cannot accept.
#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"

using namespace nubo;
using namespace nubo::regex;
using namespace nubo::regex_internal;

namespace {

// The sanitizer builds check memory safety, which a tenth of the patterns shows as well; the
// plain build checks the whole sample.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const int kPatterns = 600;
#else
const int kPatterns = 6000;
#endif

struct CaptureGroup {
    std::wstring name;  // empty for an unnamed group
    bool inLoop;        // whether the group lies inside a loop
};

struct GeneratedPattern {
    std::wstring nubo;
    std::wstring pcre;
    std::vector<CaptureGroup> groups;  // in PCRE2's numbering order (group 1 first)
    bool backReferenceToRepeatedGroup = false;
    bool unnamedInLoop = false;
    bool emptyIteration = false;  // an unbounded loop whose body can match the empty string
};

class Pcre2PatternMaker {
public:
    explicit Pcre2PatternMaker(unsigned seed) : random(seed) {}

    // A pattern of at most 36 characters in nubo's syntax.
    GeneratedPattern Make() {
        for (;;) {
            pattern = GeneratedPattern();
            Piece piece = Alternation(2, false);
            if (piece.nubo.size() <= 36) {
                pattern.nubo = piece.nubo;
                pattern.pcre = piece.pcre;
                return pattern;
            }
        }
    }

    std::wstring Text(int maxLength) {
        std::wstring text;
        for (int length = Pick(maxLength + 1); length > 0; length--)
            text += static_cast<wchar_t>(L'a' + Pick(4));
        return text;
    }

private:
    struct Piece {
        std::wstring nubo;
        std::wstring pcre;
        bool nullable;  // whether it can match the empty string
    };

    std::mt19937 random;
    GeneratedPattern pattern;

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    Piece Alternation(int depth, bool inLoop) {
        Piece piece = Sequence(depth, inLoop);
        while (Pick(3) == 0) {
            Piece right = Sequence(depth, inLoop);
            piece = {piece.nubo + L"|" + right.nubo, piece.pcre + L"|" + right.pcre,
                     piece.nullable || right.nullable};
        }
        return piece;
    }

    Piece Sequence(int depth, bool inLoop) {
        Piece piece = Unit(depth, inLoop);
        for (int more = Pick(3); more > 0; more--) {
            Piece next = Unit(depth, inLoop);
            piece = {piece.nubo + next.nubo, piece.pcre + next.pcre,
                     piece.nullable && next.nullable};
        }
        return piece;
    }

    Piece Unit(int depth, bool inLoop) {
        static const Piece atoms[] = {{L"a", L"a", false},         {L"b", L"b", false},
                                      {L"c", L"c", false},         {L"[ab]", L"[ab]", false},
                                      {L"[^a]", L"[^a]", false},   {L"\\.", L".", false},
                                      {L"[a-c]", L"[a-c]", false}, {L"\\w", L"\\w", false}};
        switch (Pick(12)) {
            case 0:
                return Pick(2) ? Piece{L"^", L"\\A", true} : Piece{L"$", L"\\z", true};
            case 1:
                if (Piece reference = BackReference(inLoop); !reference.nubo.empty())
                    return reference;
                break;
            case 2:
            case 3:
                if (depth > 0)
                    return GroupUnit(depth, inLoop);
                break;
            default:
                break;
        }
        return Loop(atoms[Pick(sizeof atoms / sizeof atoms[0])]);
    }

    // A group that may repeat: the loop decides first whether its body is inside a loop.
    Piece GroupUnit(int depth, bool inLoop) {
        const int loop = Pick(9);
        const bool repeated = inLoop || loop < 6;
        Piece body;
        Piece piece;
        switch (Pick(3)) {
            case 0: {  // named capture
                const std::wstring name = L"g" + std::to_wstring(pattern.groups.size());
                pattern.groups.push_back({name, repeated});
                body = Alternation(depth - 1, repeated);
                piece = {L"(<" + name + L">" + body.nubo + L")",
                         L"(?<" + name + L">" + body.pcre + L")", body.nullable};
                break;
            }
            case 1: {  // unnamed capture
                pattern.groups.push_back({L"", repeated});
                pattern.unnamedInLoop = pattern.unnamedInLoop || repeated;
                body = Alternation(depth - 1, repeated);
                piece = {L"(?" + body.nubo + L")", L"(" + body.pcre + L")", body.nullable};
                break;
            }
            default:
                body = Alternation(depth - 1, repeated);
                piece = {L"(" + body.nubo + L")", L"(?:" + body.pcre + L")", body.nullable};
                break;
        }
        return loop < 6 ? LoopSuffix(piece, loop) : piece;
    }

    // A reference to a named group opened earlier in the pattern, if there is one.
    Piece BackReference(bool inLoop) {
        std::vector<size_t> named;
        for (size_t i = 0; i < pattern.groups.size(); i++) {
            if (!pattern.groups[i].name.empty())
                named.push_back(i);
        }
        if (named.empty())
            return Piece{L"", L"", false};
        const CaptureGroup& group = pattern.groups[named[Pick(static_cast<int>(named.size()))]];
        if (group.inLoop || inLoop)
            pattern.backReferenceToRepeatedGroup = true;
        return {L"(<$" + group.name + L">)", L"\\k<" + group.name + L">", true};
    }

    Piece Loop(const Piece& unit) {
        const int loop = Pick(12);
        return loop < 6 ? LoopSuffix(unit, loop) : unit;
    }

    // One of six loop forms, greedy or lazy; PCRE2 gets the unit in a group of its own.
    Piece LoopSuffix(const Piece& unit, int form) {
        std::wstring suffix;
        bool optional = true;    // the loop may repeat the unit zero times
        bool unbounded = false;  // and any number of times
        switch (form) {
            case 0:
                suffix = L"*";
                unbounded = true;
                break;
            case 1:
                suffix = L"+";
                unbounded = true;
                optional = false;
                break;
            case 2:
                suffix = L"?";
                break;
            case 3: {
                const int m = Pick(3);
                suffix = L"{" + std::to_wstring(m) + L"," + std::to_wstring(m + 1 + Pick(2)) + L"}";
                optional = m == 0;
                break;
            }
            case 4:
                suffix = L"{" + std::to_wstring(1 + Pick(2)) + L",}";
                unbounded = true;
                optional = false;
                break;
            default:
                suffix = L"{" + std::to_wstring(1 + Pick(3)) + L"}";
                optional = false;
                break;
        }
        if (Pick(2))
            suffix += L"?";
        if (unbounded && unit.nullable)
            pattern.emptyIteration = true;
        return {unit.nubo + suffix, L"(?:" + unit.pcre + L")" + suffix, optional || unit.nullable};
    }
};

// Whether nubo's backtracking search tries the alternatives in the pattern's priority order
// (rule 4): every DFA state stands for one NFA state, and no final NFA state goes on.
bool SamePriorityOrder(const std::wstring& pattern) {
    Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
    CharRange::List subsets;
    tree->NormalizeCharSet(subsets);
    collections::Dictionary<State*, State*> nfaStateMap;
    Automaton::Ref nfa =
        EpsilonNfaToNfa(tree->GenerateEpsilonNfa(), RichEpsilonChecker, nfaStateMap);
    for (nint i = 0; i < nfa->states.size(); i++) {
        if (nfa->states[i]->finalstate && nfa->states[i]->transitions.size() > 0)
            return false;
    }
    collections::Group<State*, State*> dfaStateMap;
    Automaton::Ref dfa = NfaToDfa(nfa, dfaStateMap);
    for (nint i = 0; i < dfaStateMap.size(); i++) {
        if (dfaStateMap.getbyindex(i).size() != 1)
            return false;
    }
    return true;
}

// PCRE2's first match that starts before the end of the text (rule 2).
struct PeerMatch {
    bool found = false;
    size_t start = 0;
    size_t length = 0;
    std::vector<bool> set;             // per group (1-based numbering, index 0 unused)
    std::vector<std::wstring> values;  // per group
};

class Peer {
public:
    explicit Peer(const std::wstring& pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(),
                             PCRE2_DOTALL, &error, &offset, nullptr);
        if (code)
            data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Peer() {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    bool ok() const { return code != nullptr; }

    PeerMatch Match(const std::wstring& text, size_t groups) {
        PeerMatch match;
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.c_str()), text.size(), 0,
                                   0, data, nullptr);
        EXPECT_TRUE(rc > 0 || rc == PCRE2_ERROR_NOMATCH) << "PCRE2 error " << rc;
        if (rc <= 0)
            return match;
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        if (ovector[0] >= text.size())
            return match;
        match.found = true;
        match.start = ovector[0];
        match.length = ovector[1] - ovector[0];
        match.set.assign(groups + 1, false);
        match.values.assign(groups + 1, L"");
        for (size_t g = 1; g <= groups && static_cast<int>(g) < rc; g++) {
            if (ovector[2 * g] == PCRE2_UNSET)
                continue;
            match.set[g] = true;
            match.values[g] = text.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]);
        }
        return match;
    }

private:
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
};

std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Compares the captures of two matches that took the same path (rule 5).
void ExpectSameCaptures(const GeneratedPattern& pattern, const RegexMatch& nubo,
                        const PeerMatch& peer) {
    std::vector<std::wstring> unnamed;
    for (size_t g = 0; g < pattern.groups.size(); g++) {
        const CaptureGroup& group = pattern.groups[g];
        if (group.name.empty()) {
            if (peer.set[g + 1])
                unnamed.push_back(peer.values[g + 1]);
            continue;
        }
        const bool present = nubo.Groups().contains(group.name);
        ASSERT_EQ(present, peer.set[g + 1]) << "group " << Narrow(group.name);
        if (present) {
            const auto& occurrences = nubo.Groups()[group.name];
            EXPECT_EQ(occurrences[occurrences.size() - 1].Value(), peer.values[g + 1])
                << "group " << Narrow(group.name);
        }
    }
    if (pattern.unnamedInLoop)
        return;
    std::vector<std::wstring> nuboUnnamed;
    for (nint i = 0; i < nubo.Captures().size(); i++)
        nuboUnnamed.push_back(nubo.Captures()[i].Value());
    EXPECT_EQ(nuboUnnamed, unnamed);
}

TEST(RichPcre2DifferentialTest, FirstMatchAndCapturesAgree) {
    Pcre2PatternMaker maker(20261222);
    int patterns = 0, samePriority = 0, repeatedReference = 0, emptyIterations = 0;
    long cases = 0, detailed = 0, matched = 0;
    for (; patterns < kPatterns; patterns++) {
        const GeneratedPattern pattern = maker.Make();
        SCOPED_TRACE(testing::Message()
                     << "pattern " << Narrow(pattern.nubo) << "  PCRE2 " << Narrow(pattern.pcre));
        Peer peer(pattern.pcre);
        ASSERT_TRUE(peer.ok());
        std::unique_ptr<Regex> nubo;
        try {
            nubo.reset(new Regex(pattern.nubo, false));
        } catch (const char* message) {
            FAIL() << message;
        } catch (const wchar_t*) {
            FAIL() << "a wide message";
        }
        const bool same = SamePriorityOrder(pattern.nubo);
        samePriority += same;
        emptyIterations += pattern.emptyIteration;
        repeatedReference += pattern.backReferenceToRepeatedGroup;
        for (int t = 0; t < 16; t++, cases++) {
            const std::wstring text = maker.Text(9);
            SCOPED_TRACE(testing::Message() << "text " << Narrow(text));
            const PeerMatch expected = peer.Match(text, pattern.groups.size());
            RegexMatch::Ref actual = nubo->Match(text);
            if (pattern.backReferenceToRepeatedGroup) {  // rule 3
                if (expected.found) {
                    ASSERT_TRUE(actual);
                    EXPECT_LE(static_cast<size_t>(actual->Result().Start()), expected.start);
                }
                continue;
            }
            ASSERT_EQ(static_cast<bool>(actual), expected.found);
            if (!actual)
                continue;
            matched++;
            ASSERT_EQ(static_cast<size_t>(actual->Result().Start()), expected.start);
            if (!same || pattern.emptyIteration)  // rules 4 and 6
                continue;
            detailed++;
            ASSERT_EQ(static_cast<size_t>(actual->Result().Length()), expected.length);
            ExpectSameCaptures(pattern, *actual.Obj(), expected);
        }
    }
    RecordProperty("patterns", patterns);
    RecordProperty("cases", static_cast<int>(cases));
    std::printf(
        "%d patterns (%d in the same priority order, %d with a back-reference to a repeated "
        "group, %d with a loop that can repeat empty), %ld pattern-text cases, %ld matches "
        "compared by start, %ld by length and captures\n",
        patterns, samePriority, repeatedReference, emptyIterations, cases, matched, detailed);
}

}  // namespace
