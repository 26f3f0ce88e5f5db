// Visiting matches without objects: ForEachMatch and ForEachPiece hand out exactly what Search
// and Cut return (offsets, captures, named groups, the RegexMatch of ToMatch), stop where a visit
// says so, and allocate nothing per match. The program's operator new is the counting one of
// FailingHeap.h: an allowance of allocations tells how many were made.
#include <gtest/gtest.h>

#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "FailingHeap.h"
#include "MatcherPipeline.h"
#include "nubo/Regex/Regex.h"

using namespace nubo;
using namespace nubo::regex;

namespace {

std::string Narrow(const std::wstring& text) {
    return regex_test::Show(text);
}

// A match with everything it holds: "[value@start]" or "value@start", then the unnamed captures
// and the named groups with every occurrence.
std::string Describe(const RegexMatch& match) {
    auto piece = [](const RegexString& r) {
        EXPECT_EQ(static_cast<nint>(r.Value().size()), r.Length());
        return Narrow(r.Value()) + "@" + std::to_string(r.Start());
    };
    std::string out = piece(match.Result());
    if (match.Success())
        out = "[" + out + "]";
    for (nint i = 0; i < match.Captures().size(); i++)
        out += " c:" + piece(match.Captures()[i]);
    const RegexMatch::CaptureGroup& groups = match.Groups();
    for (nint k = 0; k < groups.keys().size(); k++) {
        out += " " + Narrow(groups.keys()[k]) + ":";
        for (nint i = 0; i < groups.getbyindex(k).size(); i++)
            out += piece(groups.getbyindex(k)[i]) + ";";
    }
    return out;
}

// The same read from a view through its own accessors, with the group names of `like` (the view
// cannot list names; the pattern's names a match did not reach must have no pieces).
std::string DescribeView(const std::wstring& text, const RegexMatchView& view,
                         const RegexMatch& like, const std::vector<std::wstring>& names) {
    auto piece = [&text](nint start, nint length) {
        return Narrow(text.substr(start, length)) + "@" + std::to_string(start);
    };
    EXPECT_EQ(std::wstring(view.Value()), text.substr(view.Start(), view.Length()));
    std::string out = piece(view.Start(), view.Length());
    if (view.Success())
        out = "[" + out + "]";
    for (nint i = 0; i < view.CaptureCount(); i++)
        out += " c:" + piece(view.Capture(i).start, view.Capture(i).length);
    const RegexMatch::CaptureGroup& groups = like.Groups();
    for (nint k = 0; k < groups.keys().size(); k++) {
        const std::wstring& name = groups.keys()[k];
        out += " " + Narrow(name) + ":";
        for (nint i = 0; i < view.GroupCount(name); i++)
            out += piece(view.Group(name, i).start, view.Group(name, i).length) + ";";
    }
    for (const std::wstring& name : names) {
        if (!groups.keys().contains(name)) {
            EXPECT_EQ(view.GroupCount(name), 0) << Narrow(name);
        }
    }
    return out;
}

// Holds every visit of ForEachMatch against Search and of ForEachPiece against Cut: the view
// read directly, and the match it builds.
void ExpectVisitsAgree(const Regex& regex, const std::wstring& text,
                       const std::vector<std::wstring>& names) {
    RegexMatch::List search;
    regex.Search(text, search);
    nint i = 0;
    nint visited = regex.ForEachMatch(text, [&](const RegexMatchView& view) {
        if (i >= search.size()) {
            ADD_FAILURE() << "more visits than matches";
            return false;
        }
        const RegexMatch& expected = *search[i++].Obj();
        EXPECT_EQ(DescribeView(text, view, expected, names), Describe(expected)) << i - 1;
        EXPECT_EQ(Describe(*view.ToMatch().Obj()), Describe(expected)) << i - 1;
        return true;
    });
    EXPECT_EQ(visited, search.size());
    EXPECT_EQ(i, search.size());
    for (bool keepEmpty : {false, true}) {
        RegexMatch::List cut;
        regex.Cut(text, keepEmpty, cut);
        std::vector<std::string> pieces;
        visited = regex.ForEachPiece(text, keepEmpty, [&](const RegexMatchView& view) {
            const nint at = static_cast<nint>(pieces.size());
            pieces.push_back(Describe(*view.ToMatch().Obj()));
            if (at < cut.size()) {
                EXPECT_EQ(DescribeView(text, view, *cut[at].Obj(), names), pieces.back());
            }
        });
        std::vector<std::string> expected;
        for (nint c = 0; c < cut.size(); c++)
            expected.push_back(Describe(*cut[c].Obj()));
        EXPECT_EQ(pieces, expected) << "keepEmpty " << keepEmpty;
        EXPECT_EQ(visited, cut.size());
    }
}

std::vector<std::wstring> RandomTexts(unsigned seed, const wchar_t* alphabet, int count) {
    std::mt19937 random(seed);
    const size_t letters = std::wcslen(alphabet);
    std::vector<std::wstring> texts = {L"", L"a", L"ab1", L"aab11ba 1"};
    for (int i = 0; i < count; i++) {
        std::wstring text(random() % 24, L' ');
        for (wchar_t& c : text)
            c = alphabet[random() % letters];
        texts.push_back(text);
    }
    texts.push_back(std::wstring(300, L'a') + L"b1");
    std::wstring many;
    for (int i = 0; i < 200; i++)
        many += i % 3 ? L"ab1 " : L"ba";
    texts.push_back(many);
    return texts;
}

TEST(RegexMatchViewTest, VisitsAreWhatSearchAndCutReturn) {
    struct Case {
        const wchar_t* pattern;
        bool preferPure;
    } cases[] = {
        {L"a+", true},                    // table-driven matcher only
        {L"[ab]*1|b", true},              // longest match
        {L"\\d+", false},                 // the backtracking matcher, no captures
        {L"(<x>a)+b?", true},             // named captures, several under one name
        {L"(a)(<n>b)?1*", true},          // an unnamed capture and an optional named one
        {L"((a)|(<n>b))+(<m>1)?", true},  // captures in loops, two names
        {L"a*", false},                   // empty matches
        {L"(<q>[ab])1*(<$q>)", true},     // back-reference
        {L"a+?b", true},                  // lazy loop
        {L"[ab]+(=1)", true},             // look-ahead, with a locator
        {L"(<w>\\w)(!1)", false},         // negative look-ahead
        {L"^(a|ab)(<r>b*)", true},        // anchored at the head
        {L"(?[ab]+)(<t>1?)$", true},      // anchored at the end, with captures
        {L"[ab ]1*$", true},              // anchored at the end, decided by the table
        {L"^[ab1 ]*$", true},             // the whole text
    };
    const std::vector<std::wstring> names = {L"x", L"n", L"m", L"q", L"w", L"r", L"t"};
    const std::vector<std::wstring> texts = RandomTexts(8, L"ab1 ", 150);
    for (const Case& c : cases) {
        Regex regex(c.pattern, c.preferPure);
        for (const std::wstring& text : texts) {
            SCOPED_TRACE(Narrow(c.pattern) + " on '" + Narrow(text.substr(0, 40)) + "'");
            ExpectVisitsAgree(regex, text, names);
            if (HasFailure())
                return;
        }
    }
}

TEST(RegexMatchViewTest, TableCasesVisitAsTheyCut) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
    } cases[] = {
        {L"\\d+", L"a12b3"}, {L"\\d+", L"12a3"},
        {L"a", L"aa"},       {L"\\d", L"abc"},
        {L"\\d", L""},       {L"a*", L"bab"},
        {L"(=b)", L"abb"},   {L"\\l\\d*|\\d", L"1a1b1"},
        {L"a|ab", L"aab"},   {L"(<a>x)|(<b>y)", L"xyx"},
    };
    for (const Case& c : cases) {
        for (bool preferPure : {true, false}) {
            SCOPED_TRACE(Narrow(c.pattern) + " on '" + Narrow(c.text) + "'");
            ExpectVisitsAgree(Regex(c.pattern, preferPure), c.text, {});
        }
    }
    // A NUL ends the text for the walks as for Search.
    std::wstring withNul = L"a1";
    withNul += L'\0';
    withNul += L"2";
    ExpectVisitsAgree(Regex(L"\\d"), withNul, {});
}

TEST(RegexMatchViewTest, AVisitThatReturnsFalseStopsTheWalk) {
    Regex regex(L"\\d");
    std::string seen;
    nint visited = regex.ForEachMatch(L"1a2b3c4", [&](const RegexMatchView& view) {
        seen += std::to_string(view.Start());
        return view.Start() < 2;
    });
    EXPECT_EQ(seen, "02");
    EXPECT_EQ(visited, 2);  // the visit that stopped the walk counts

    seen.clear();
    visited = regex.ForEachPiece(L"1a2b", true, [&](const RegexMatchView& view) {
        seen += (view.Success() ? "[" : "") + std::to_string(view.Start()) + " ";
        return seen.size() < 6;
    });
    EXPECT_EQ(seen, "0 [0 1 ");
    EXPECT_EQ(visited, 3);

    // A visit that returns nothing goes on to the end; one held as const works as well.
    const auto count = [](const RegexMatchView&) {};
    EXPECT_EQ(regex.ForEachMatch(L"1a2b3c4", count), 4);
    EXPECT_EQ(regex.ForEachPiece(L"1a2b3c4", false, count), 7);
}

bool BeforeTwo(const RegexMatchView& view) {
    return view.Start() < 2;
}

void Ignore(const RegexMatchView&) {}

TEST(RegexMatchViewTest, PlainFunctionsVisitToo) {
    Regex regex(L"\\d");
    EXPECT_EQ(regex.ForEachMatch(L"1a2b3c4", BeforeTwo), 2);
    EXPECT_EQ(regex.ForEachMatch(L"1a2b3c4", &BeforeTwo), 2);
    EXPECT_EQ(regex.ForEachPiece(L"1a2b3c4", false, Ignore), 7);
    bool (*pointer)(const RegexMatchView&) = BeforeTwo;
    EXPECT_EQ(regex.ForEachPiece(L"1a2b3c4", false, pointer), 3);
}

TEST(RegexMatchViewTest, WhatAVisitThrowsPassesThrough) {
    Regex regex(L"(a)+", true);
    int visits = 0;
    try {
        regex.ForEachMatch(L"a a a", [&](const RegexMatchView&) {
            if (++visits == 2)
                throw 42;
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (int thrown) {
        EXPECT_EQ(thrown, 42);
    }
    EXPECT_EQ(visits, 2);
}

using failing_heap::AllocationsOf;

TEST(RegexMatchViewTest, TheTableDrivenWalkAllocatesNothingAfterItsFirstVisit) {
    std::wstring text;
    for (int i = 0; i < 2000; i++)
        text += L"word 12 ";
    for (bool pieces : {false, true}) {
        Regex regex(L"[a-z]+|\\d+");
        ASSERT_TRUE(regex.IsPureMatch());
        nint visits = 0;
        long atFirst = -1;
        long total = AllocationsOf([&] {
            auto visit = [&](const RegexMatchView& view) {
                if (visits++ == 0)
                    atFirst = (1L << 40) - failing_heap::allocationsBeforeFailure.load();
                return view.Length() > 0;
            };
            if (pieces)
                regex.ForEachPiece(text, false, visit);
            else
                regex.ForEachMatch(text, visit);
        });
        EXPECT_EQ(visits, pieces ? 8000 : 4000);
        EXPECT_EQ(total - atFirst, 0) << "pieces " << pieces;
    }
}

// A backtracking walk over a text in which no match can begin (none of the characters a match
// begins with is there) rules every position out before searching, and takes no memory for it,
// not even at a Regex's first call.
TEST(RegexMatchViewTest, AWalkThatFindsNoStartAllocatesNothing) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* text;
    } cases[] = {
        {L"(<q>[\"'])\\.{0,32}(<$q>)", L"    if (c "},
        {L"(?a)+b", L"xyz xyz"},
        {L"(<name>[a-z]+)=(<$name>)", L"1 2 3 + 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(regex_test::Show(c.pattern));
        Regex regex(c.pattern, false);
        const std::wstring text = c.text;
        nint visits = 0;
        bool matched = true;
        long total = AllocationsOf([&] {
            visits += regex.ForEachMatch(text, [](const RegexMatchView&) {});
            visits += regex.ForEachPiece(
                text, false, [](const RegexMatchView& view) { return !view.Success(); });
            matched = regex.Test(text);
        });
        EXPECT_EQ(visits, 1);  // the one piece, the whole text
        EXPECT_FALSE(matched);
        EXPECT_EQ(total, 0);
    }
}

// The examples of the README and of docs/patterns.md, as they stand there.
TEST(RegexMatchViewTest, DocumentedExamplesWorkAsShown) {
    const std::wstring text = L"a 12 bc 345 6";
    Regex number(L"\\d+");
    nubo::nint digits = 0;
    number.ForEachMatch(text, [&](const RegexMatchView& m) { digits += m.Length(); });
    EXPECT_EQ(digits, 6);

    const std::wstring source = L"x = 600000; y = 500000; z = 7;";
    Regex assignment(L"(<name>\\l\\w*) = (<value>\\d+)");
    long sum = 0;
    nint seen = assignment.ForEachMatch(source, [&](const RegexMatchView& m) {
        RegexMatchView::Span value = m.Group(L"value", 0);  // start and length in `source`
        sum += std::wcstol(source.c_str() + value.start, nullptr, 10);
        return sum < 1000000;  // false stops the walk
    });
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(sum, 1100000);
}

TEST(RegexMatchViewDeathTest, CapturesOutOfRangeStopTheProcess) {
    Regex regex(L"(?a)(<n>b)", true);
    regex.ForEachMatch(L"ab", [](const RegexMatchView& view) {
        EXPECT_EQ(view.CaptureCount(), 1);
        EXPECT_EQ(view.GroupCount(L"n"), 1);
        EXPECT_EQ(view.GroupCount(L"none"), 0);
        EXPECT_EQ(view.GroupCount(static_cast<const wchar_t*>(nullptr)), 0);
        EXPECT_DEATH(view.Capture(1), "index >= 0 && index < CaptureCount\\(\\)");
        EXPECT_DEATH(view.Capture(-1), "index >= 0 && index < CaptureCount\\(\\)");
        EXPECT_DEATH(view.Group(L"n", 1), "index >= 0 && index < GroupCount\\(name\\)");
        EXPECT_DEATH(view.Group(L"none", 0), "index >= 0 && index < GroupCount\\(name\\)");
    });
    // A table-driven match has no captures at all.
    Regex pure(L"ab");
    pure.ForEachMatch(L"ab", [](const RegexMatchView& view) {
        EXPECT_EQ(view.CaptureCount(), 0);
        EXPECT_DEATH(view.Capture(0), "index >= 0 && index < CaptureCount\\(\\)");
    });
}

}  // namespace
