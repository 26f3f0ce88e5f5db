// Tests of character-set normalisation: the splitting rule that builds the alphabet, the rewriting
// of every set over it, negated sets over the universe 1 to 65535, the lexer's collect-then-apply
// use, and deep or shared trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "tests/Regex/PatternText.h"
#include "tests/Regex/TreeNodes.h"

using namespace nubo;
using namespace nubo::regex_internal;
using namespace nubo::regex_test;

namespace {

typedef std::vector<std::pair<nint, nint>> Ranges;

Ranges RangesOf(const CharRange::List& list) {
    Ranges ranges;
    for (nint i = 0; i < list.size(); ++i)
        ranges.push_back({list[i].begin, list[i].end});
    return ranges;
}

// The character sets under `root`, left before right, each once.
std::vector<CharSetExpression*> CharSetsOf(Expression* root) {
    std::vector<CharSetExpression*> sets;
    for (Expression* node : NodesOf(root)) {
        if (auto* set = dynamic_cast<CharSetExpression*>(node))
            sets.push_back(set);
    }
    return sets;
}

std::vector<Ranges> SetRangesOf(Expression* root) {
    std::vector<Ranges> result;
    for (CharSetExpression* set : CharSetsOf(root)) {
        EXPECT_FALSE(set->reverse);
        result.push_back(RangesOf(set->ranges));
    }
    return result;
}

struct NormalizeCase {
    const wchar_t* code;
    Ranges subsets;
    std::vector<Ranges> sets;  // the ranges of each set afterwards, left to right
};

const nint A = L'a', B = L'b', C = L'c', D = L'd', E = L'e', F = L'f', G = L'g', X = L'x', Z = L'z';

const NormalizeCase kNormalizeCases[] = {
    {L"^$", {}, {}},
    {L"[a-f][d-z]", {{A, C}, {D, F}, {G, Z}}, {{{A, C}, {D, F}}, {{D, F}, {G, Z}}}},
    {L"[^bc]", {{1, A}, {D, 65535}}, {{{1, A}, {D, 65535}}}},
    {L"aa", {{A, A}}, {{{A, A}}, {{A, A}}}},
    {L"[a-c]b", {{A, A}, {B, B}, {C, C}}, {{{A, A}, {B, B}, {C, C}}, {{B, B}}}},
    {L"\\.a", {{1, 96}, {97, 97}, {98, 65535}}, {{{1, 96}, {97, 97}, {98, 65535}}, {{97, 97}}}},
    {L"[a-b][c-d]", {{A, B}, {C, D}}, {{{A, B}}, {{C, D}}}},  // touching members stay apart
    {L"(?a(=b))(!c)(<$x>)", {{A, A}, {B, B}, {C, C}}, {{{A, A}}, {{B, B}}, {{C, C}}}},
};

TEST(RegexCharSetTest, NormalizeSplitsAndRewrites) {
    for (const NormalizeCase& c : kNormalizeCases) {
        Expression::Ref expression = Merged(c.code);
        CharRange::List subsets;
        subsets.add(CharRange(L'x', L'y'));  // the previous content is replaced
        expression->NormalizeCharSet(subsets);
        EXPECT_EQ(RangesOf(subsets), c.subsets) << c.code;
        EXPECT_EQ(SetRangesOf(expression.Obj()), c.sets) << c.code;
    }
}

// Adding one range to an alphabet: every case of the cutting rule.
struct SplitCase {
    Ranges alphabet;
    std::pair<nint, nint> range;
    Ranges expected;
};

const SplitCase kSplitCases[] = {
    {{}, {A, A}, {{A, A}}},
    {{{A, F}}, {D, Z}, {{A, C}, {D, F}, {G, Z}}},  // member cut where the range begins
    {{{D, F}}, {A, Z}, {{A, C}, {D, F}, {G, Z}}},  // the range's part before a member
    {{{A, Z}}, {D, F}, {{A, C}, {D, F}, {G, Z}}},  // member cut at both ends of the range
    {{{A, C}}, {A, C}, {{A, C}}},                  // already a member
    {{{A, A}, {B, C}}, {A, C}, {{A, A}, {B, C}}},  // already a union of members
    {{{A, C}, {E, G}}, {B, F}, {{A, A}, {B, C}, {D, D}, {E, F}, {G, G}}},
    {{{A, B}}, {C, D}, {{A, B}, {C, D}}},  // touching members are not joined
    {{{X, Z}}, {A, C}, {{A, C}, {X, Z}}},  // wholly before every member
    {{{A, C}}, {X, Z}, {{A, C}, {X, Z}}},  // wholly after every member
    {{{A, A}, {C, C}, {E, E}}, {A, E}, {{A, A}, {B, B}, {C, C}, {D, D}, {E, E}}},
};

TEST(RegexCharSetTest, CollectingARangeCutsTheAlphabetAtEveryBoundary) {
    for (const SplitCase& c : kSplitCases) {
        CharRange::List subsets;
        for (auto& r : c.alphabet)
            subsets.add(CharRange(r.first, r.second));
        Ptr<CharSetExpression> set = new CharSetExpression;
        set->ranges.add(CharRange(c.range.first, c.range.second));
        set->CollectCharSet(subsets);
        EXPECT_EQ(RangesOf(subsets), c.expected) << "case " << (&c - kSplitCases);
    }
}

TEST(RegexCharSetTest, TheAlphabetDoesNotDependOnTheOrder) {
    const wchar_t* sets[] = {L"[a-c]", L"[e-g]", L"[b-f]"};
    const Ranges expected = {{A, A}, {B, C}, {D, D}, {E, F}, {G, G}};
    nint order[] = {0, 1, 2};
    do {
        std::wstring code;
        for (nint i : order)
            code += sets[i];
        Expression::Ref expression = Merged(code);
        CharRange::List subsets;
        expression->NormalizeCharSet(subsets);
        EXPECT_EQ(RangesOf(subsets), expected) << code;
    } while (std::next_permutation(order, order + 3));
}

// The ranges that one negated set denotes, by the gap rule over the universe 1 to 65535.
struct NegatedCase {
    std::wstring code;
    Ranges denoted;
};

TEST(RegexCharSetTest, NegatedSetsDenoteTheGapsOfTheirComplement) {
    const std::wstring minus5(1, static_cast<wchar_t>(-5));
    const std::wstring largest(1, static_cast<wchar_t>(0x7FFFFFFF));
    const NegatedCase cases[] = {
        {L"[^\x01-a]", {{B, 65535}}},        // begins at 1: no leading gap
        {L"[^\\d]", {{1, 65535}}},           // character 0 is never in a complement
        {L"[^a-\xffff]", {{1, A - 1}}},      // ends at 65535: no trailing gap
        {L"[^a-\U00020000]", {{1, A - 1}}},  // ends above 65535
        {L"[^\U00020000]", {{1, 0x1FFFF}}},  // only a range above 65535
        {L"[^ac]", {{1, A - 1}, {B, B}, {D, 65535}}},
        {L"[^" + minus5 + L"a]", {{1, A - 1}, {B, 65535}}},  // codes below 1 leave no gap
        {L"[^a" + largest + L"]", {{1, A - 1}, {B, 0x7FFFFFFE}}},
    };
    for (const NegatedCase& c : cases) {
        Expression::Ref expression = Merged(c.code);
        CharRange::List subsets;
        expression->NormalizeCharSet(subsets);
        EXPECT_EQ(RangesOf(subsets), c.denoted) << "case " << (&c - cases);
        EXPECT_EQ(SetRangesOf(expression.Obj()), std::vector<Ranges>{c.denoted});
    }
}

TEST(RegexCharSetTest, NegatedSetWithoutRangesIsTheWholeUniverse) {
    Ptr<CharSetExpression> set = new CharSetExpression;
    set->reverse = true;
    CharRange::List subsets;
    set->NormalizeCharSet(subsets);
    EXPECT_EQ(RangesOf(subsets), (Ranges{{1, 65535}}));
    EXPECT_EQ(RangesOf(set->ranges), (Ranges{{1, 65535}}));
    EXPECT_FALSE(set->reverse);
}

TEST(RegexCharSetTest, NormalizingTwiceChangesNothing) {
    Expression::Ref expression = Merged(L"[a-f]x*|[^d-z](?\\w)");
    CharRange::List first;
    expression->NormalizeCharSet(first);
    std::vector<Ranges> sets = SetRangesOf(expression.Obj());
    CharRange::List second;
    expression->NormalizeCharSet(second);
    EXPECT_EQ(RangesOf(second), RangesOf(first));
    EXPECT_EQ(SetRangesOf(expression.Obj()), sets);
}

TEST(RegexCharSetTest, ASetSharedByReferencesIsRewrittenOnce) {
    Expression::Ref expression = Merged(L"(<#d>[a-c])(<&d>)b(<&d>)");
    CharRange::List subsets;
    expression->NormalizeCharSet(subsets);
    EXPECT_EQ(RangesOf(subsets), (Ranges{{A, A}, {B, B}, {C, C}}));
    EXPECT_EQ(SetRangesOf(expression.Obj()),
              (std::vector<Ranges>{{{A, A}, {B, B}, {C, C}}, {{B, B}}}));
}

TEST(RegexCharSetTest, CollectThenApplySharesOneAlphabet) {
    Expression::Ref first = Merged(L"[a-f]");
    Expression::Ref second = Merged(L"[d-z]");
    CharRange::List subsets;
    first->CollectCharSet(subsets);
    EXPECT_EQ(RangesOf(subsets), (Ranges{{A, F}}));
    second->CollectCharSet(subsets);
    EXPECT_EQ(RangesOf(subsets), (Ranges{{A, C}, {D, F}, {G, Z}}));
    EXPECT_EQ(SetRangesOf(first.Obj()), (std::vector<Ranges>{{{A, F}}}));  // collecting reads only

    first->ApplyCharSet(subsets);
    second->ApplyCharSet(subsets);
    EXPECT_EQ(SetRangesOf(first.Obj()), (std::vector<Ranges>{{{A, C}, {D, F}}}));
    EXPECT_EQ(SetRangesOf(second.Obj()), (std::vector<Ranges>{{{D, F}, {G, Z}}}));
    EXPECT_EQ(RangesOf(subsets), (Ranges{{A, C}, {D, F}, {G, Z}}));  // applying reads only
}

TEST(RegexCharSetTest, ApplyingAForeignAlphabetKeepsOnlyWholeMembers) {
    Expression::Ref expression = Merged(L"[b-e]");
    CharRange::List subsets;
    subsets.add(CharRange(A, C));  // straddles the set's begin
    subsets.add(CharRange(D, D));
    expression->ApplyCharSet(subsets);
    EXPECT_EQ(SetRangesOf(expression.Obj()), (std::vector<Ranges>{{{D, D}}}));
}

// A negated set collected onto an alphabet cuts it at the set's own boundaries; applying the
// result rewrites it into the gaps of its complement.
TEST(RegexCharSetTest, CollectingANegatedSetCutsTheAlphabetAtItsGaps) {
    Expression::Ref expression = Merged(L"[^m]");
    CharRange::List subsets;
    subsets.add(CharRange(A, Z));
    expression->CollectCharSet(subsets);
    EXPECT_EQ(RangesOf(subsets),
              (Ranges{{1, A - 1}, {A, L'l'}, {L'm', L'm'}, {L'n', Z}, {Z + 1, 65535}}));
    EXPECT_TRUE(dynamic_cast<CharSetExpression*>(expression.Obj())->reverse);
    expression->ApplyCharSet(subsets);
    EXPECT_EQ(SetRangesOf(expression.Obj()),
              (std::vector<Ranges>{{{1, A - 1}, {A, L'l'}, {L'n', Z}, {Z + 1, 65535}}}));
}

// An unresolved reference stands for nothing yet: the walk passes it by, as it passes anchors
// and back-references.
TEST(RegexCharSetTest, UnresolvedReferencesAreNotVisited) {
    RegexExpression::Ref parsed = ParseRegexExpression(L"(<#x>[0-9])^a(<&x>)(<$x>)$");
    CharRange::List subsets;
    parsed->expressions->NormalizeCharSet(subsets);
    EXPECT_EQ(RangesOf(subsets), (Ranges{{A, A}}));
}

// Membership of `c` in a set as parsed: negated sets over the universe 1 to 65535.
bool Denotes(bool reverse, const Ranges& ranges, nint c) {
    bool inside = false;
    for (auto& r : ranges)
        inside = inside || (r.first <= c && c <= r.second);
    return reverse ? (!inside && c >= 1 && c <= 65535) : inside;
}

TEST(RegexCharSetTest, GeneratedPatternsKeepTheirCharactersOverADisjointAlphabet) {
    std::mt19937 random(12345);
    const std::wstring pieces[] = {L"[a-c]", L"[^b-d]", L"e",      L"[a-hx]", L"\\.",      L"[^a]",
                                   L"\\w",   L"[c-f]",  L"[^\\d]", L"g*",     L"(?[b-g])", L"|"};
    for (nint round = 0; round < 200; ++round) {
        std::wstring code = L"z";
        for (nint i = random() % 8; i >= 0; --i)
            code += pieces[random() % 12] + L"y";
        Expression::Ref expression = Merged(code);
        std::vector<std::pair<bool, Ranges>> before;
        for (CharSetExpression* set : CharSetsOf(expression.Obj())) {
            before.push_back({set->reverse, RangesOf(set->ranges)});
        }
        CharRange::List subsets;
        expression->NormalizeCharSet(subsets);
        Ranges alphabet = RangesOf(subsets);
        for (size_t i = 1; i < alphabet.size(); ++i) {
            ASSERT_LT(alphabet[i - 1].second, alphabet[i].first) << code;
        }
        std::vector<CharSetExpression*> sets = CharSetsOf(expression.Obj());
        ASSERT_EQ(sets.size(), before.size());
        for (size_t s = 0; s < sets.size(); ++s) {
            Ranges after = RangesOf(sets[s]->ranges);
            for (auto& r : after) {
                EXPECT_NE(std::find(alphabet.begin(), alphabet.end(), r), alphabet.end()) << code;
            }
            for (nint c : {0,   1,   47,  48,  57,  94,  95,  96,  97,  98,   99,    100,
                           101, 102, 103, 104, 105, 120, 121, 122, 123, 1000, 65535, 65536}) {
                EXPECT_EQ(Denotes(false, after, c), Denotes(before[s].first, before[s].second, c))
                    << code << " set " << s << " character " << c;
            }
        }
    }
}

// NormalizeCharSet rewrites the sets from the list its build pass made; the two algorithms
// walking the tree one after the other give the same alphabet and the same sets, also where
// references share a definition's sets and where ranges were set by hand in reverse order.
TEST(RegexCharSetTest, NormalizeEqualsTheTwoWalks) {
    std::mt19937 random(777);
    const std::wstring pieces[] = {L"[a-c]",    L"[^b-d]", L"e",      L"[a-hx]",  L"\\.",
                                   L"[^a]",     L"\\w",    L"[c-f]",  L"[^\\d]",  L"g*",
                                   L"(?[b-g])", L"|",      L"(<&s>)", L"(<&s>)+", L"(=[ab])"};
    for (nint round = 0; round < 300; ++round) {
        std::wstring code =
            L"(<#s>[b-e" + std::wstring(1, static_cast<wchar_t>(L'f' + round % 5)) + L"])z";
        for (nint i = random() % 8; i >= 0; --i)
            code += pieces[random() % 15] + L"y";
        Expression::Ref listed = Merged(code);
        Expression::Ref walked = Merged(code);
        if (round % 4 == 0) {
            // A range in reverse order, as only a caller building sets by hand can make.
            CharSetsOf(listed.Obj())[0]->ranges.add(CharRange(L'q', L'o'));
            CharSetsOf(walked.Obj())[0]->ranges.add(CharRange(L'q', L'o'));
        }
        CharRange::List subsets;
        listed->NormalizeCharSet(subsets);
        NormalizedCharSet normalized;
        BuildNormalizedCharSetAlgorithm().Invoke(walked.Obj(), &normalized);
        SetNormalizedCharSetAlgorithm().Invoke(walked.Obj(), &normalized);
        ASSERT_EQ(RangesOf(subsets), RangesOf(normalized.ranges)) << Narrow(code);
        std::vector<CharSetExpression*> a = CharSetsOf(listed.Obj());
        std::vector<CharSetExpression*> b = CharSetsOf(walked.Obj());
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i]->reverse, b[i]->reverse) << Narrow(code) << " set " << i;
            EXPECT_EQ(RangesOf(a[i]->ranges), RangesOf(b[i]->ranges))
                << Narrow(code) << " set " << i;
        }
    }
}

// The ranges a set denotes, from its own definition: its ranges, or the maximal runs of the
// characters from 1 to 65535 that it does not hold.
Ranges DenotedBy(bool reverse, const Ranges& ranges) {
    if (!reverse)
        return ranges;
    Ranges runs;
    for (nint c = 1; c <= 65535; ++c) {
        if (Denotes(false, ranges, c))
            continue;
        if (!runs.empty() && runs.back().second == c - 1) {
            runs.back().second = c;
        } else {
            runs.push_back({c, c});
        }
    }
    return runs;
}

// Random sets, also negated ones and ranges reaching far up, against the rule that defines the
// alphabet: its members are the runs between consecutive boundaries (a begin or an end + 1 of a
// denoted range) that some denoted range covers, and each set keeps the members inside it.
TEST(RegexCharSetTest, RandomSetsGiveTheRunsBetweenTheirBoundaries) {
    std::mt19937 random(2024);
    for (nint round = 0; round < 300; ++round) {
        std::vector<Ptr<CharSetExpression>> sets;
        std::vector<Ranges> denoted;
        Expression::Ref tree;
        for (nint s = random() % 4; s >= 0; --s) {
            Ptr<CharSetExpression> set = new CharSetExpression;
            set->reverse = random() % 3 == 0;
            for (nint r = random() % 4; r > 0; --r) {
                nint begin = 1 + random() % (random() % 4 == 0 ? 65000 : 40);
                nint end = begin + random() % (random() % 4 == 0 ? 500 : 5);
                set->AddRangewithConflict(CharRange(begin, end));
            }
            denoted.push_back(DenotedBy(set->reverse, RangesOf(set->ranges)));
            sets.push_back(set);
            if (tree) {
                Ptr<AlternateExpression> alternate = new AlternateExpression;
                alternate->left = tree;
                alternate->right = set;
                tree = alternate;
            } else {
                tree = set;
            }
        }
        std::set<nint> boundaries;
        for (const Ranges& ranges : denoted) {
            for (auto& r : ranges) {
                boundaries.insert(r.first);
                boundaries.insert(r.second + 1);
            }
        }
        Ranges expected;
        for (auto b = boundaries.begin(); b != boundaries.end() && std::next(b) != boundaries.end();
             ++b) {
            bool covered = false;
            for (const Ranges& ranges : denoted)
                covered = covered || Denotes(false, ranges, *b);
            if (covered)
                expected.push_back({*b, *std::next(b) - 1});
        }
        CharRange::List subsets;
        tree->NormalizeCharSet(subsets);
        ASSERT_EQ(RangesOf(subsets), expected) << "round " << round;
        for (size_t s = 0; s < sets.size(); ++s) {
            Ranges inside;
            for (auto& member : expected) {
                for (auto& r : denoted[s]) {
                    if (r.first <= member.first && member.second <= r.second)
                        inside.push_back(member);
                }
            }
            EXPECT_FALSE(sets[s]->reverse);
            EXPECT_EQ(RangesOf(sets[s]->ranges), inside) << "round " << round << " set " << s;
        }
    }
}

TEST(RegexCharSetTest, DeepPatternsDoNotExhaustTheStack) {
    Expression::Ref literal = Merged(LongLiteral(100000));
    CharRange::List subsets;
    literal->NormalizeCharSet(subsets);
    EXPECT_EQ(subsets.size(), 26);
    Expression::Ref words = Merged(WordAlternation(20000));
    words->NormalizeCharSet(subsets);
    EXPECT_EQ(subsets.size(), 11);  // w and the ten digits
}

TEST(RegexCharSetTest, ManyDistinctCharactersEachBecomeAMember) {
    std::wstring code;
    for (nint i = 0; i < 20000; ++i)
        code += static_cast<wchar_t>(0x100 + (i * 7919) % 20000);
    Expression::Ref expression = Merged(code + L"\\.");
    CharRange::List subsets;
    expression->NormalizeCharSet(subsets);
    EXPECT_EQ(subsets.size(), 20000 + 2);  // each character, and the rest below and above
}

}  // namespace
