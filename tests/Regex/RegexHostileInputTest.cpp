// Hostile input through the public classes: a literal of 100,000 characters, nesting beyond the
// limit, loop bounds at and past 32 bits, patterns whose automata would be enormous, texts with
// characters outside the class table (above U+FFFF, negative values) and embedded NULs, and a
// lexer of 2,000 keywords. Each pattern compiles or fails with its message, and every walk stays
// within the text it was given.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "nubo/Regex/Regex.h"
#include "tests/Regex/PatternText.h"

using namespace nubo;
using namespace nubo::regex;
using namespace nubo::regex_test;

namespace {

const char kTooComplex[] = "Regular expression syntax error: Expression too complex.";
const char kIllegalLoop[] = "Regular expression syntax error: Illegal loop expression.";
const char kNumberExpected[] = "Regular expression syntax error: Number expected.";
const char kNestedTooDeeply[] = "Regular expression syntax error: Expression nested too deeply.";

// The narrow message a compile throws, "" when it compiles, "(wide)" for a wide message.
template <typename Compile>
std::string ThrownBy(Compile compile) {
    try {
        compile();
    } catch (const char* message) {
        return message;
    } catch (const wchar_t*) {
        return "(wide)";
    }
    return "";
}

std::string RegexError(const std::wstring& pattern, bool preferPure) {
    return ThrownBy([&] { Regex regex(pattern, preferPure); });
}

std::string LexerError(std::initializer_list<std::wstring> patterns) {
    collections::List<std::wstring> tokens;
    for (const std::wstring& pattern : patterns)
        tokens.add(pattern);
    return ThrownBy([&] { RegexLexer lexer(tokens); });
}

wchar_t W(long long code) {
    return static_cast<wchar_t>(code);
}

TEST(HostileInput, LiteralOfOneHundredThousandCharacters) {
    const std::wstring literal = LongLiteral(100000);
    const std::wstring text = L"--" + literal + L"--" + literal.substr(0, 1000);
    for (bool preferPure : {true, false}) {
        SCOPED_TRACE(preferPure);
        Regex regex(literal, preferPure);
        RegexMatch::List matches;
        regex.Search(text, matches);
        ASSERT_EQ(matches.size(), 1);
        EXPECT_EQ(matches[0]->Result().Start(), 2);
        EXPECT_EQ(matches[0]->Result().Length(), 100000);
    }
}

// Brackets of every kind nest up to the limit and no further, in a Regex and in a lexer.
TEST(HostileInput, NestingBeyondTheLimitFails) {
    struct Bracket {
        const wchar_t* open;
        bool pure;  // whether the table-driven matcher accepts the form
    } brackets[] = {{L"(", true}, {L"(?", true}, {L"(<n>", true}, {L"(=", false}, {L"(!", false}};
    for (const Bracket& b : brackets) {
        SCOPED_TRACE(testing::Message()
                     << "bracket " << std::string(b.open, b.open + wcslen(b.open)));
        const std::wstring deepest = Repeat(b.open, 1000) + L"a" + Repeat(L")", 1000);
        const std::wstring tooDeep = Repeat(b.open, 1001) + L"a" + Repeat(L")", 1001);
        EXPECT_EQ(RegexError(deepest, true), "");
        EXPECT_EQ(RegexError(tooDeep, true), kNestedTooDeeply);
        EXPECT_EQ(RegexError(tooDeep, false), kNestedTooDeeply);
        if (b.pure) {
            EXPECT_TRUE(Regex(deepest).TestHead(L"a"));
            EXPECT_EQ(LexerError({L"b", deepest}), "");
        }
        EXPECT_EQ(LexerError({L"b", tooDeep}), kNestedTooDeeply);
    }
    // Loop suffixes count towards the same limit.
    EXPECT_EQ(RegexError(L"a" + Repeat(L"*", 1000), true), "");
    EXPECT_EQ(RegexError(L"a" + Repeat(L"*", 1001), true), kNestedTooDeeply);
}

// Bounds that do not fit in 32 bits are illegal; bounds that fit but would need billions of
// copies are too complex. Neither may wrap around into a small, accepted number.
TEST(HostileInput, LoopBoundsAtAndBeyondThirtyTwoBits) {
    struct Case {
        const wchar_t* pattern;
        const char* error;
    } cases[] = {
        {L"a{2147483647}", kTooComplex},
        {L"a{2147483647,}", kTooComplex},
        {L"a{0,2147483647}", kTooComplex},
        {L"a{1,2147483647}?", kTooComplex},
        {L"a{2147483648}", kIllegalLoop},
        {L"a{0,2147483648}", kIllegalLoop},
        {L"a{4294967297}", kIllegalLoop},  // 2^32 + 1: 1 if it wrapped
        {L"a{99999999999999999999}", kIllegalLoop},
        {L"(a{65536}){65536}", kTooComplex},  // 2^32 copies: 0 if it wrapped
        {L"((a{1024}){1024}){4096}", kTooComplex},
        {L"(a{0}){2147483647}", kTooComplex},
        {L"(a)(<$2147483648>)", kNumberExpected},
        {L"(<x>a)(<$x;4294967296>)", kNumberExpected},
        {L"(a)(<$2147483647>)", ""},
        {L"a{3,1}", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegexError(c.pattern, true), c.error) << c.pattern;
        EXPECT_EQ(RegexError(c.pattern, false), c.error) << c.pattern;
    }
    EXPECT_FALSE(Regex(L"(a)(<$2147483647>)").Match(L"aaaa"));
    EXPECT_EQ(LexerError({L"a{2147483647}"}), kTooComplex);
    EXPECT_EQ(LexerError({L"b", L"a{2147483648}"}), kIllegalLoop);
}

// A small pattern whose DFA or class table would be huge fails on the path that needs it, and
// compiles on the other.
TEST(HostileInput, HugeAutomataFailOnlyWhereTheyAreNeeded) {
    std::wstring manyCharacters;  // 6,000 different characters: a table of 36 million entries
    for (int i = 0; i < 6000; i++)
        manyCharacters += static_cast<wchar_t>(0x4E00 + i);
    const std::wstring exponential = L"(a|b)*a(a|b){20}";  // a DFA of 2^21 + 1 states
    for (const std::wstring& pattern : {exponential, manyCharacters}) {
        EXPECT_EQ(RegexError(pattern, true), kTooComplex);
        EXPECT_EQ(RegexError(pattern, false), "");
    }
    EXPECT_TRUE(Regex(exponential, false).Match(L"ba" + Repeat(L"b", 20)));
    EXPECT_FALSE(Regex(exponential, false).Match(L"ba" + Repeat(L"b", 19)));
    EXPECT_TRUE(Regex(manyCharacters, false).Match(L"x" + manyCharacters));
    EXPECT_EQ(LexerError({L"[a-z]+", manyCharacters}), kTooComplex);
}

// Every result lies within the text before its first NUL and holds what the text holds there.
void ExpectWithinText(const RegexMatch::List& matches, const std::wstring& text, size_t end) {
    for (nint i = 0; i < matches.size(); i++) {
        const RegexString& r = matches[i]->Result();
        ASSERT_GE(r.Start(), 0);
        ASSERT_GE(r.Length(), 0);
        ASSERT_LE(static_cast<size_t>(r.Start() + r.Length()),
                  matches[i]->Success() ? end : text.size());
        EXPECT_EQ(r.Value(), text.substr(r.Start(), r.Length()));
    }
}

// Characters above U+FFFF and negative values lie outside the table-driven matcher's class
// table. They match exactly where a pattern names them, with either matcher. The classes that stop
// at U+FFFF (any character, complements) never take them. A NUL ends the text for matching.
TEST(HostileInput, CharactersOutsideTheTableAndEmbeddedNuls) {
    const wchar_t odd[] = {W(0x10000), W(0x10FFFF), W(0x7FFFFFFF), W(-1), W(INT_MIN), W(-65536)};
    std::wstring text = L"a";
    for (wchar_t c : odd)
        text += std::wstring(1, c) + L"b";
    const size_t nul = text.size();
    text += std::wstring(1, L'\0') + L"ab" + std::wstring(1, W(-1)) + L"\0a";

    struct Case {
        std::wstring pattern;
        nint pureMatches;  // how many Search finds before the NUL, table-driven
        nint richMatches;  // and backtracking
    } cases[] = {
        {L"\\.+", 7, 7},   // the ASCII runs between the odd characters
        {L"[^x]+", 7, 7},  // so do complements
        {L"[ab]+", 7, 7},
        {std::wstring(1, W(-1)), 1, 1},
        {std::wstring(1, W(INT_MIN)) + L"b", 1, 1},
        {L"(?" + std::wstring(1, W(-1)) + L")", 1, 1},  // both matchers: Test agrees with Search
        {L"[" + std::wstring(1, W(0x10000)) + L"-" + std::wstring(1, W(0x7FFFFFFF)) + L"]+", 3, 3},
        {L"b|" + std::wstring(1, W(-65536)), 7, 7},
        {L"(\\.|b)*a", 1, 1},
    };
    for (const Case& c : cases) {
        for (bool preferPure : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "case " << (&c - cases) << " preferPure " << preferPure);
            Regex regex(c.pattern, preferPure);
            RegexMatch::List found;
            regex.Search(text, found);
            const nint matches = preferPure ? c.pureMatches : c.richMatches;
            EXPECT_EQ(found.size(), matches);
            ExpectWithinText(found, text, nul);
            RegexMatch::List cut;
            regex.Cut(text, true, cut);
            ExpectWithinText(cut, text, nul);
            ASSERT_GT(cut.size(), 0);
            EXPECT_EQ(
                cut[cut.size() - 1]->Result().Start() + cut[cut.size() - 1]->Result().Length(),
                static_cast<nint>(text.size()));
            EXPECT_EQ(regex.Test(text), matches > 0);
        }
    }
}

// The lexer reads the same texts: its tokens cover the text up to the NUL without a gap, and the
// odd characters form unrecognised runs unless a pattern names them (a character above U+FFFF
// or a negative value).
TEST(HostileInput, LexerReadsCharactersOutsideTheTableAndStopsAtANul) {
    collections::List<std::wstring> patterns;
    patterns.add(L"[a-z]+");
    patterns.add(std::wstring(1, W(-1)) + L"+");
    patterns.add(L"[" + std::wstring(1, W(0x10000)) + L"-" + std::wstring(1, W(0x10FFFF)) + L"]");
    RegexLexer lexer(patterns);
    std::wstring text = L"ab";
    text += std::wstring(1, W(-1)) + std::wstring(1, W(-1)) + std::wstring(1, W(0x10FFFF)) +
            std::wstring(1, W(0x7FFFFFFF)) + std::wstring(1, W(INT_MIN)) + L"cd";
    const nint nul = static_cast<nint>(text.size());
    text += std::wstring(1, L'\0') + L"ef";
    collections::List<RegexToken> tokens = lexer.Parse(text, 0).ToList();
    std::vector<std::pair<nint, nint>> pieces;  // (length, token) in text order
    nint next = 0;
    for (nint i = 0; i < tokens.size(); i++) {
        EXPECT_EQ(tokens[i].start, next);
        next = tokens[i].start + tokens[i].length;
        pieces.emplace_back(tokens[i].length, tokens[i].token);
    }
    EXPECT_EQ(next, nul);
    const std::vector<std::pair<nint, nint>> expected = {{2, 0}, {2, 1}, {1, 2}, {2, -1}, {2, 0}};
    EXPECT_EQ(pieces, expected);
}

// The colorizer is given a length, not a terminated text: an embedded NUL is one more character
// to it. Over the odd characters its pieces follow one another and cover the whole buffer, and
// the walker takes every value, one step at a time.
void CollectPiece(void* argument, nint start, nint length, nint token) {
    static_cast<std::vector<std::vector<nint>>*>(argument)->push_back({start, length, token});
}

TEST(HostileInput, ColorizerAndWalkerTakeEveryCharacterValue) {
    collections::List<std::wstring> patterns;
    patterns.add(L"[a-z]+");
    patterns.add(L"[" + std::wstring(1, W(0x10000)) + L"-" + std::wstring(1, W(0x10FFFF)) + L"]+");
    RegexLexer lexer(patterns);
    std::wstring text = L"ab";
    for (long long code : {0x10000LL, 0x10FFFFLL, 0x7FFFFFFFLL, -1LL, 0LL, 0LL, -65536LL, 0x61LL})
        text += W(code);
    std::vector<std::vector<nint>> pieces;
    RegexLexerColorizer colorizer = lexer.Colorize();
    colorizer.Colorize(text.c_str(), static_cast<nint>(text.size()), CollectPiece, &pieces);
    nint next = 0;
    for (const std::vector<nint>& piece : pieces) {
        EXPECT_EQ(piece[0], next);
        EXPECT_GT(piece[1], 0);
        next = piece[0] + piece[1];
    }
    EXPECT_EQ(next, static_cast<nint>(text.size()));
    ASSERT_GE(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], (std::vector<nint>{0, 2, 0}));
    EXPECT_EQ(pieces[1], (std::vector<nint>{2, 2, 1}));

    RegexLexerWalker walker = lexer.Walk();
    nint state = walker.GetStartState();
    for (wchar_t c : text)
        state = walker.Walk(c, state);
    EXPECT_EQ(walker.Walk(W(INT_MIN), walker.GetStartState()), -1);
    EXPECT_NE(walker.Walk(W(0x10FFFF), walker.GetStartState()), -1);
}

// A lexer of 2,000 keywords and the token classes around them builds, and every keyword is read
// as its own token, which wins over the identifier of the same length.
TEST(HostileInput, LexerOfTwoThousandKeywords) {
    std::vector<std::wstring> keywords;
    for (int i = 0; keywords.size() < 2000; i++) {
        std::wstring word = L"k";
        for (int n = i; n > 0; n /= 26)
            word += static_cast<wchar_t>(L'a' + n % 26);
        keywords.push_back(word + L"_" + std::to_wstring(i % 7));
    }
    collections::List<std::wstring> patterns;
    for (const std::wstring& keyword : keywords)
        patterns.add(keyword);
    patterns.add(L"[a-z_0-9]+");  // identifiers: token 2000
    patterns.add(L"\\s+");        // token 2001
    RegexLexer lexer(patterns);

    std::wstring text;
    std::vector<nint> expected;
    for (size_t i = 0; i < keywords.size(); i += 97) {
        text += keywords[i] + L" " + keywords[i] + L"x ";
        expected.insert(expected.end(), {static_cast<nint>(i), 2001, 2000, 2001});
    }
    collections::List<RegexToken> tokens = lexer.Parse(text, 0).ToList();
    std::vector<nint> numbers;
    for (nint i = 0; i < tokens.size(); i++)
        numbers.push_back(tokens[i].token);
    EXPECT_EQ(numbers, expected);
}

}  // namespace
