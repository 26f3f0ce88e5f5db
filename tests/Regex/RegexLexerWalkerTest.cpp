// RegexLexerWalker and RegexLexerColorizer: the walker's outputs on each branch of its step,
// related tokens, closed tokens, and the colorizer's pieces, including a token carried across
// two calls and the state kept by Pass, Reset and copies.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nubo/Regex/Regex.h"
#include "tests/Regex/PatternText.h"

using nubo::nint;
using nubo::collections::List;
using nubo::regex::RegexLexer;
using nubo::regex::RegexLexerColorizer;
using nubo::regex::RegexLexerWalker;
using nubo::regex_test::Patterns;

namespace {

const wchar_t kString[] = L"\"[^\"]*\"";  // a double quote, other characters, a double quote

// The state reached by walking `text` from "not started"; nullptr stands for -1.
nint StateAfter(const RegexLexerWalker& walker, const wchar_t* text) {
    nint state = -1;
    if (!text)
        return state;
    for (const wchar_t* c = text; *c; c++)
        state = walker.Walk(*c, state);
    return state;
}

/***********************************************************************
 * The walker's step
 ***********************************************************************/

struct StepCase {
    const char* name;
    std::initializer_list<const wchar_t*> patterns;
    const wchar_t* from;  // walked from -1 to get the starting state; nullptr: -1
    bool fromStartState;  // start at the start state itself instead
    wchar_t input;
    const wchar_t* to;  // walked from -1 to get the expected state; nullptr: -1
    nint token;
    bool finalState;
    bool previousTokenStop;
};

TEST(RegexLexerWalker, StepCoversEveryBranch) {
    const std::initializer_list<const wchar_t*> words = {L"[a-z]+", L"\\d+"};
    const std::initializer_list<const wchar_t*> abc = {L"abc", L"x"};
    const StepCase cases[] = {
        {"not started, no token starts here", words, nullptr, false, L'+', nullptr, -1, true, true},
        {"not started, a token starts", words, nullptr, false, L'a', L"a", 0, true, true},
        {"start state, a token starts", words, nullptr, true, L'a', L"a", 0, true, false},
        {"start state, no token starts here", words, nullptr, true, L'+', nullptr, -1, true, true},
        {"final state continued", words, L"a", false, L'b', L"ab", 0, true, false},
        {"final state stops, another token starts", words, L"a", false, L'1', L"1", 1, true, true},
        {"final state stops, nothing starts", words, L"a", false, L'+', nullptr, -1, true, true},
        {"unfinished token continued", abc, L"a", false, L'b', L"ab", -1, false, false},
        {"unfinished token completed", abc, L"ab", false, L'c', L"abc", 0, true, false},
        {"unfinished token dies: no restart", abc, L"a", false, L'x', nullptr, -1, true, true},
        {"complete token stops, another starts", abc, L"abc", false, L'x', L"x", 1, true, true},
    };
    for (const StepCase& c : cases) {
        RegexLexer lexer(Patterns(c.patterns));
        RegexLexerWalker walker = lexer.Walk();
        nint from = c.fromStartState ? walker.GetStartState() : StateAfter(walker, c.from);
        nint state = from, token = 99;
        bool finalState = false, previousTokenStop = false;
        walker.Walk(c.input, state, token, finalState, previousTokenStop);
        EXPECT_EQ(state, StateAfter(walker, c.to)) << c.name;
        EXPECT_EQ(token, c.token) << c.name;
        EXPECT_EQ(finalState, c.finalState) << c.name;
        EXPECT_EQ(previousTokenStop, c.previousTokenStop) << c.name;
        EXPECT_EQ(walker.Walk(c.input, from), state) << c.name;
    }
}

TEST(RegexLexerWalker, StatesOutsideTheTableLeadNowhere) {
    RegexLexer lexer(Patterns({L"[a-z]+"}));
    RegexLexerWalker walker = lexer.Walk();
    for (nint bad : {1000, -5}) {
        nint state = bad, token = 99;
        bool finalState = false, previousTokenStop = false;
        walker.Walk(L'a', state, token, finalState, previousTokenStop);
        EXPECT_EQ(state, -1);
        EXPECT_EQ(token, -1);
        EXPECT_TRUE(finalState);
        EXPECT_TRUE(previousTokenStop);
        EXPECT_EQ(walker.GetRelatedToken(bad), -1);
    }
}

TEST(RegexLexerWalker, RelatedTokenNamesTheTokenAStateHeadsFor) {
    RegexLexer lexer(Patterns({L"[a-z]+", kString}));
    RegexLexerWalker walker = lexer.Walk();
    EXPECT_EQ(walker.GetRelatedToken(-1), -1);
    EXPECT_EQ(walker.GetRelatedToken(StateAfter(walker, L"\"ab")), 1);  // unfinished string
    EXPECT_EQ(walker.GetRelatedToken(StateAfter(walker, L"\"ab\"")), 1);
    EXPECT_EQ(walker.GetRelatedToken(StateAfter(walker, L"ab")), 0);
    // The start state takes the lowest column that leads to a state whose entry is known
    // when the start state is visited: the state after a quote is not final and comes later,
    // so the letters decide.
    EXPECT_EQ(walker.GetRelatedToken(walker.GetStartState()), 0);
}

TEST(RegexLexerWalker, ClosedTokens) {
    RegexLexer strings(Patterns({kString}));
    RegexLexer letters(Patterns({L"[a-z]+"}));
    RegexLexerWalker s = strings.Walk(), l = letters.Walk();
    EXPECT_TRUE(s.IsClosedToken(L"\"abc\""));
    EXPECT_FALSE(s.IsClosedToken(L"\"abc"));
    EXPECT_FALSE(s.IsClosedToken(L"\"abc\"", 4));  // only the given length is read
    EXPECT_TRUE(s.IsClosedToken(L"x"));
    EXPECT_FALSE(s.IsClosedToken(L""));
    EXPECT_FALSE(l.IsClosedToken(L"abc"));
    EXPECT_TRUE(l.IsClosedToken(L"abc1"));
    EXPECT_FALSE(l.IsClosedToken(std::wstring()));
    EXPECT_FALSE(l.IsClosedToken(nullptr, 0));
}

/***********************************************************************
 * The colorizer
 ***********************************************************************/

struct Piece {
    nint start, length, token;
    bool operator==(const Piece& p) const {
        return start == p.start && length == p.length && token == p.token;
    }
};

std::ostream& operator<<(std::ostream& out, const Piece& p) {
    return out << "(" << p.start << ", " << p.length << ", " << p.token << ")";
}

void Record(void* argument, nint start, nint length, nint token) {
    static_cast<std::vector<Piece>*>(argument)->push_back({start, length, token});
}

std::vector<Piece> ColorizeText(RegexLexerColorizer& colorizer, const std::wstring& text) {
    std::vector<Piece> pieces;
    colorizer.Colorize(text.c_str(), static_cast<nint>(text.size()), Record, &pieces);
    return pieces;
}

TEST(RegexLexerColorizer, ReportsPiecesOfABuffer) {
    const std::initializer_list<const wchar_t*> words = {L"[a-z]+", L"\\d+"};
    struct {
        const char* name;
        std::initializer_list<const wchar_t*> patterns;
        std::wstring text;
        std::vector<Piece> expected;
    } cases[] = {
        {"two tokens", words, L"ab12", {{0, 2, 0}, {2, 2, 1}}},
        {"a character of no token between tokens",
         words,
         L"a+1",
         {{0, 1, 0}, {1, 1, -1}, {2, 1, 1}}},
        {"characters of no token are reported one by one", words, L"++", {{0, 1, -1}, {1, 1, -1}}},
        {"the walk died inside a token that was never final", {L"ab"}, L"ax", {{0, 2, -1}}},
        {"longest match, rescanned after it", {L"=", L"=="}, L"===", {{0, 2, 1}, {2, 1, 0}}},
        {"an unfinished token at the end gets its related token", {kString}, L"\"ab", {{0, 3, 0}}},
        {"the rescan resumes from the state saved at the final position",
         {L"a", L"abc", L"b"},
         L"abx",
         {{0, 1, 0}, {1, 2, -1}}},
        {"NUL and characters above U+FFFF",
         words,
         std::wstring(L"a\0b\U0001F600c", 5),
         {{0, 1, 0}, {1, 1, -1}, {2, 1, 0}, {3, 1, -1}, {4, 1, 0}}},
    };
    for (const auto& c : cases) {
        RegexLexer lexer(Patterns(c.patterns));
        RegexLexerColorizer colorizer = lexer.Colorize();
        EXPECT_EQ(colorizer.GetCurrentState(), colorizer.GetStartState()) << c.name;
        EXPECT_EQ(ColorizeText(colorizer, c.text), c.expected) << c.name;
    }
}

TEST(RegexLexerColorizer, EmptyBufferReportsNothing) {
    RegexLexer lexer(Patterns({kString}));
    RegexLexerColorizer colorizer = lexer.Colorize();
    colorizer.Pass(L'"');
    nint state = colorizer.GetCurrentState();
    EXPECT_TRUE(ColorizeText(colorizer, L"").empty());
    EXPECT_EQ(colorizer.GetCurrentState(), state);
}

TEST(RegexLexerColorizer, CarriesATokenAcrossCalls) {
    RegexLexer lexer(Patterns({kString, L"[a-z]+"}));
    RegexLexerWalker walker = lexer.Walk();
    RegexLexerColorizer colorizer = lexer.Colorize();

    EXPECT_EQ(ColorizeText(colorizer, L"\"ab"), (std::vector<Piece>{{0, 3, 0}}));
    nint saved = colorizer.GetCurrentState();
    EXPECT_EQ(saved, StateAfter(walker, L"\"ab"));
    RegexLexerColorizer copy(colorizer);

    EXPECT_EQ(ColorizeText(colorizer, L"b\""), (std::vector<Piece>{{0, 2, 0}}));
    EXPECT_EQ(colorizer.GetCurrentState(), StateAfter(walker, L"\"a\""));  // a final state

    // The copy kept its own state; Reset restores a saved one.
    EXPECT_EQ(ColorizeText(copy, L"c\" x"), (std::vector<Piece>{{0, 2, 0}, {2, 1, -1}, {3, 1, 1}}));
    colorizer.Reset(saved);
    EXPECT_EQ(ColorizeText(colorizer, L"\""), (std::vector<Piece>{{0, 1, 0}}));

    colorizer.Reset(colorizer.GetStartState());
    EXPECT_EQ(ColorizeText(colorizer, L"ab\""), (std::vector<Piece>{{0, 2, 1}, {2, 1, 0}}));
    colorizer.Reset(-1);
    EXPECT_EQ(ColorizeText(colorizer, L"ab"), (std::vector<Piece>{{0, 2, 1}}));
}

TEST(RegexLexerColorizer, PassAdvancesWithoutReporting) {
    RegexLexer lexer(Patterns({kString, L"[a-z]+"}));
    RegexLexerColorizer colorizer = lexer.Colorize();
    colorizer.Pass(L'"');
    colorizer.Pass(L'a');
    EXPECT_EQ(ColorizeText(colorizer, L"b\"c"), (std::vector<Piece>{{0, 2, 0}, {2, 1, 1}}));
}

TEST(RegexLexerColorizer, ColorsABlockCommentLineByLine) {
    RegexLexer lexer(Patterns({L"//\\*([^*]|\\*+[^*//])*\\*+//", L"[a-z]+", L" +", L"\\n"}));
    RegexLexerColorizer colorizer = lexer.Colorize();
    EXPECT_EQ(ColorizeText(colorizer, L"ab /* c\n"),
              (std::vector<Piece>{{0, 2, 1}, {2, 1, 2}, {3, 5, 0}}));
    EXPECT_EQ(ColorizeText(colorizer, L"d */ e"),
              (std::vector<Piece>{{0, 4, 0}, {4, 1, 2}, {5, 1, 1}}));
    // From the start state the same line has no comment to finish: "*" is a piece of no
    // token, and "/" starts a comment that dies at the next blank, so "/" and that blank go
    // out together as one piece of no token.
    colorizer.Reset(colorizer.GetStartState());
    EXPECT_EQ(
        ColorizeText(colorizer, L" d */ e"),
        (std::vector<Piece>{{0, 1, 2}, {1, 1, 1}, {2, 1, 2}, {3, 1, -1}, {4, 2, -1}, {6, 1, 1}}));
}

}  // namespace
