// RegexLexer and its token stream: longest match and first-pattern ties, unrecognised runs,
// incomplete tokens, rows and columns, the enumeration protocol (Reset, Clone with the
// read-ahead), ReadToEnd, token equality, errors from the patterns, sharing a lexer between
// threads, a property test over generated patterns and texts, and a comparison with each
// pattern compiled as a Regex of its own.
#include <cstring>
#include <cwchar>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexPure.h"
#include "tests/Regex/PatternText.h"

using nubo::IEnumerator;
using nubo::nint;
using nubo::collections::List;
using nubo::regex::RegexLexer;
using nubo::regex::RegexLexerColorizer;
using nubo::regex::RegexLexerWalker;
using nubo::regex::RegexToken;
using nubo::regex::RegexTokens;
using nubo::regex_test::Patterns;

namespace {

// Compares what a lexer makes of a text with hand-written tables and with two other readings of
// the same patterns: steps of the walker, and each pattern matched alone. Token lists are first
// reduced to Piece, which holds no pointer, so that results from streams with separate text
// buffers can be equal; Position does the same for rows and columns. A token number of -1 marks
// characters that no pattern recognises. The enumerator tests drive Next, Reset and Clone by hand,
// while the generated tests draw patterns and texts in turn from one seeded generator, so the
// order of the draws decides the cases.
struct Piece {
    nint start, length, token;
    bool complete;
    bool operator==(const Piece& p) const {
        return start == p.start && length == p.length && token == p.token && complete == p.complete;
    }
};

// googletest finds this operator through the namespace of Piece and uses it in failure messages;
// without it a mismatch would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const Piece& p) {
    return out << "(" << p.start << ", " << p.length << ", " << p.token << ", "
               << (p.complete ? "complete" : "incomplete") << ")";
}

// Drops reading, codeIndex and the row and column fields. The reading pointer differs between two
// streams over equal text, so keeping it would make every comparison across streams fail.
std::vector<Piece> PiecesOf(const List<RegexToken>& tokens) {
    std::vector<Piece> pieces;
    for (nint i = 0; i < tokens.size(); i++) {
        pieces.push_back(
            {tokens[i].start, tokens[i].length, tokens[i].token, tokens[i].completeToken});
    }
    return pieces;
}

// The stream is a temporary that dies at the end of this statement. That does no harm here because
// the returned pieces hold only numbers and a flag, nothing that points into the stream's text.
std::vector<Piece> Lex(const RegexLexer& lexer, const std::wstring& text) {
    return PiecesOf(lexer.Parse(text, 0).ToList());
}

/***********************************************************************
 * Cutting texts into tokens
 ***********************************************************************/

struct LexCase {
    const char* name;
    // The list does not own its elements. The array behind it lives as long as the aggregate that
    // is brace-initialised with it, so cases have to be written in place in the table.
    std::initializer_list<const wchar_t*> patterns;
    // A std::wstring rather than a pointer, so that a case can hold characters after an embedded
    // NUL: the five characters ab, NUL, cd are passed in full and the expected tokens end at
    // length 2.
    std::wstring text;
    std::vector<Piece> expected;
};

// The excluded set names only the quote, so a string runs on over line feeds; the rows and columns
// test relies on this for its token spanning two rows.
const wchar_t kString[] = L"\"[^\"]*\"";  // a double quote, other characters, a double quote

// In "xyaz" with the single pattern ab, x and y start nothing and form one run (0, 2, -1). The a
// is a start of ab but z breaks it off, which gives (2, 1, 0) marked incomplete. The z then opens
// a new run at 3, because the incomplete token lies between it and the earlier one.
TEST(RegexLexer, CutsTextsIntoTokens) {
    const LexCase cases[] = {
        {"longest match wins", {L"=", L"=="}, L"==", {{0, 2, 1, true}}},
        {"longest match, then the rest", {L"=", L"=="}, L"===", {{0, 2, 1, true}, {2, 1, 0, true}}},
        {"tie: the earlier pattern wins", {L"[a-z]+", L"if"}, L"if", {{0, 2, 0, true}}},
        {"tie: the earlier pattern wins, swapped", {L"if", L"[a-z]+"}, L"if", {{0, 2, 0, true}}},
        {"a longer identifier beats the keyword", {L"if", L"[a-z]+"}, L"iff", {{0, 3, 1, true}}},
        {"unrecognised run first", {L"\\d+"}, L"ab12", {{0, 2, -1, true}, {2, 2, 0, true}}},
        {"unrecognised run last", {L"\\d+"}, L"12ab", {{0, 2, 0, true}, {2, 2, -1, true}}},
        {"recognised tokens never merge",
         {L"[a-z]"},
         L"abc",
         {{0, 1, 0, true}, {1, 1, 0, true}, {2, 1, 0, true}}},
        {"string cut off by the end of the text",
         {kString},
         L"x\"abc",
         {{0, 1, -1, true}, {1, 4, 0, false}}},
        {"string broken off by a line feed",
         {L"\"[^\"\\n]*\"", L"\\n"},
         L"\"ab\ncd",
         {{0, 3, 0, false}, {3, 1, 1, true}, {4, 2, -1, true}}},
        {"incomplete token between unrecognised runs",
         {L"ab"},
         L"xyaz",
         {{0, 2, -1, true}, {2, 1, 0, false}, {3, 1, -1, true}}},
        {"complete string",
         {kString, L" "},
         L"\"a b\" \"\"",
         {{0, 5, 0, true}, {5, 1, 1, true}, {6, 2, 0, true}}},
        {"no pattern: one unrecognised token", {}, L"abc", {{0, 3, -1, true}}},
        {"a pattern accepting the empty text never yields it",
         {L"[a-z]*"},
         L"12",
         {{0, 2, -1, true}}},
        {"capture groups are ignored",
         {L"(<x>a)(?b)"},
         L"abab",
         {{0, 2, 0, true}, {2, 2, 0, true}}},
        {"named definitions resolve per pattern",
         {L"(<#d>\\d)(<&d>)+", L"(<#d>[a-z])(<&d>)+"},
         L"12ab",
         {{0, 2, 0, true}, {2, 2, 1, true}}},
        {"the first NUL ends the text", {L"\\.+"}, std::wstring(L"ab\0cd", 5), {{0, 2, 0, true}}},
        {"characters above U+FFFF",
         {L"\U0001F600+"},
         L"\U0001F600\U0001F600\U0001F601x",
         {{0, 2, 0, true}, {2, 2, -1, true}}},
        {"empty text", {L"a"}, L"", {}},
    };
    for (const LexCase& c : cases) {
        RegexLexer lexer(Patterns(c.patterns));
        EXPECT_EQ(Lex(lexer, c.text), c.expected) << c.name;
    }
}

TEST(RegexLexer, TokensPointIntoTheStreamsTextAndCarryTheCodeIndex) {
    RegexLexer lexer(Patterns({L"[a-z]+", L" "}));
    // The stream is kept in a variable because the tokens point into its text. The 7 is an
    // arbitrary code index that has to come back in every token.
    RegexTokens tokens = lexer.Parse(L"ab cd", 7);
    List<RegexToken> list = tokens.ToList();
    ASSERT_EQ(list.size(), 3);
    // The first token starts at 0, so its reading pointer is the beginning of the stream's text
    // and can serve as the base for the others.
    const wchar_t* base = list[0].reading;
    for (nint i = 0; i < list.size(); i++) {
        EXPECT_EQ(list[i].reading, base + list[i].start);
        EXPECT_EQ(list[i].codeIndex, 7);
    }
    EXPECT_TRUE(list[2] == L"cd");
}

/***********************************************************************
 * Rows and columns
 ***********************************************************************/

struct Position {
    // Rows and columns count from 0, and the end is the position of the last character itself, not
    // the one after it: "ab" at the beginning of a text is 0:0 to 0:1.
    nint rowStart, columnStart, rowEnd, columnEnd;
    bool operator==(const Position& p) const {
        return rowStart == p.rowStart && columnStart == p.columnStart && rowEnd == p.rowEnd &&
               columnEnd == p.columnEnd;
    }
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << "(" << p.rowStart << ":" << p.columnStart << " - " << p.rowEnd << ":"
               << p.columnEnd << ")";
}

// A line feed belongs to the row it ends. In "ab\n1\n" the first token ends at 0:2 on its line
// feed, the digit is at 1:0, and the last line feed, which no pattern takes, is at 1:1. A carriage
// return only uses up a column, so after "ab\r" the next token starts at 0:3.
TEST(RegexLexer, CountsRowsAndColumnsOverLineFeedsOnly) {
    struct {
        const char* name;
        std::initializer_list<const wchar_t*> patterns;
        std::wstring text;
        std::vector<Position> expected;
    } cases[] = {
        {"line feed starts a row",
         {L"[a-z]+", L"\\n"},
         L"ab\ncd",
         {{0, 0, 0, 1}, {0, 2, 0, 2}, {1, 0, 1, 1}}},
        {"carriage return is an ordinary character",
         {L"[a-z]+", L"\\r"},
         L"ab\rcd",
         {{0, 0, 0, 1}, {0, 2, 0, 2}, {0, 3, 0, 4}}},
        {"a token spanning rows", {kString, L"x"}, L"\"a\nb\"x", {{0, 0, 1, 1}, {1, 2, 1, 2}}},
        {"a token ending with a line feed",
         {L"[a-z]+\\n", L"\\d"},
         L"ab\n1\n",
         {{0, 0, 0, 2}, {1, 0, 1, 0}, {1, 1, 1, 1}}},
        {"CR LF pairs",
         {L"[a-z]+", L"\\r\\n"},
         L"a\r\nb",
         {{0, 0, 0, 0}, {0, 1, 0, 2}, {1, 0, 1, 0}}},
    };
    for (const auto& c : cases) {
        RegexLexer lexer(Patterns(c.patterns));
        // A named stream, since the list read from it on the next line refers to its text.
        RegexTokens tokens = lexer.Parse(c.text, 0);
        List<RegexToken> list = tokens.ToList();
        std::vector<Position> positions;
        for (nint i = 0; i < list.size(); i++) {
            positions.push_back(
                {list[i].rowStart, list[i].columnStart, list[i].rowEnd, list[i].columnEnd});
        }
        EXPECT_EQ(positions, c.expected) << c.name;
    }
}

/***********************************************************************
 * The enumeration protocol
 ***********************************************************************/

TEST(RegexTokens, EnumeratorFollowsTheProtocol) {
    RegexLexer lexer(Patterns({L"[a-z]+", L"\\d+", L"\\n"}));
    RegexTokens tokens = lexer.Parse(L"ab\n12", 0);
    // The caller owns the enumerator and deletes it at the end of the test. It starts before the
    // first token, so Next has to be called before Current means anything.
    IEnumerator<RegexToken>* e = tokens.CreateEnumerator();
    EXPECT_EQ(e->Index(), -1);
    EXPECT_FALSE(e->Evaluated());
    for (nint i = 0; i < 3; i++) {
        ASSERT_TRUE(e->Next());
        EXPECT_EQ(e->Index(), i);
    }
    EXPECT_TRUE(e->Current() == L"12");
    // The line feed token in the middle closed row 0, which puts "12" on row 1.
    EXPECT_EQ(e->Current().rowStart, 1);
    EXPECT_FALSE(e->Next());
    // Asked twice on purpose: running past the end has to be repeatable, and the index has to stay
    // on the last token, 2, instead of counting the failed calls.
    EXPECT_FALSE(e->Next());
    EXPECT_EQ(e->Index(), 2);

    // Reset is called while the enumerator is on row 1, so the checks on row and column below show
    // that the counters go back to the beginning along with the index.
    e->Reset();
    EXPECT_EQ(e->Index(), -1);
    ASSERT_TRUE(e->Next());
    EXPECT_EQ(e->Index(), 0);
    EXPECT_TRUE(e->Current() == L"ab");
    EXPECT_EQ(e->Current().rowStart, 0);
    EXPECT_EQ(e->Current().columnStart, 0);
    EXPECT_EQ(e->Current().columnEnd, 1);
    delete e;
}

TEST(RegexTokens, EmptyTextHasNoTokens) {
    RegexLexer lexer(Patterns({L"[a-z]+"}));
    RegexTokens tokens = lexer.Parse(L"", 0);
    IEnumerator<RegexToken>* e = tokens.CreateEnumerator();
    EXPECT_FALSE(e->Next());
    // A failed first Next leaves the index at -1, so an empty stream looks the same before and
    // after the attempt.
    EXPECT_EQ(e->Index(), -1);
    delete e;
    EXPECT_EQ(tokens.ToList().size(), 0);
}

// Reads on from wherever the enumerator stands and does not reset it, so a token that is already
// current is left out of the result.
std::vector<Piece> Drain(IEnumerator<RegexToken>* e) {
    std::vector<Piece> pieces;
    while (e->Next()) {
        const RegexToken& t = e->Current();
        pieces.push_back({t.start, t.length, t.token, t.completeToken});
    }
    return pieces;
}

// The text gives five tokens: "ab", "12", the line feed, "cd" and the unrecognised "!!". The
// source is read to its end before the clone moves, so any position shared between the two would
// show up as a wrong token or index in the clone.
TEST(RegexTokens, CloneCopiesThePositionAndTheReadAhead) {
    RegexLexer lexer(Patterns({L"[a-z]+", L"\\d+", L"\\n"}));
    RegexTokens tokens = lexer.Parse(L"ab12\ncd!!", 0);
    IEnumerator<RegexToken>* e = tokens.CreateEnumerator();
    ASSERT_TRUE(e->Next());  // "ab"; the segment "12" is now read ahead
    IEnumerator<RegexToken>* clone = e->Clone();
    EXPECT_EQ(clone->Index(), 0);
    // Token equality includes the pointer into the text, so this also shows that the clone reads
    // the same buffer as its source.
    EXPECT_TRUE(clone->Current() == e->Current());

    const std::vector<Piece> rest = {
        {2, 2, 1, true}, {4, 1, 2, true}, {5, 2, 0, true}, {7, 2, -1, true}};
    EXPECT_EQ(Drain(e), rest);
    EXPECT_EQ(clone->Index(), 0);  // the source's reading did not move the clone
    ASSERT_TRUE(clone->Next());
    EXPECT_EQ(clone->Index(), 1);
    EXPECT_TRUE(clone->Current() == L"12");  // the read-ahead segment came along
    EXPECT_EQ(clone->Current().rowStart, 0);
    EXPECT_EQ(clone->Current().columnStart, 2);
    ASSERT_TRUE(clone->Next());
    ASSERT_TRUE(clone->Next());
    EXPECT_EQ(clone->Current().rowStart, 1);  // row count carried over by the clone
    EXPECT_EQ(clone->Current().columnStart, 0);
    // The source goes first while the clone is still used below, so a clone must not depend on the
    // enumerator it was made from.
    delete e;

    // A clone taken before the first token yields everything.
    IEnumerator<RegexToken>* fresh = clone->Clone();
    // The clone has moved on to "cd", index 3, and its copy starts there too, with only "!!" left
    // to read. Reset is what brings back all five tokens.
    fresh->Reset();
    EXPECT_EQ(Drain(fresh).size(), 5u);
    delete fresh;
    delete clone;
}

TEST(RegexTokens, CopiedStreamsReadTheirOwnText) {
    RegexLexer lexer(Patterns({L"[a-z]+"}));
    // Allocated on the heap so that it can be destroyed before the copy is read; the copy then has
    // to find "cd" in a buffer of its own.
    RegexTokens* original = new RegexTokens(lexer.Parse(L"ab cd", 0));
    RegexTokens copy(*original);
    List<RegexToken> first = original->ToList();
    delete original;
    List<RegexToken> second = copy.ToList();
    ASSERT_EQ(second.size(), 3);
    EXPECT_TRUE(second[2] == L"cd");
    EXPECT_FALSE(first[2] == second[2]);  // different buffers
}

/***********************************************************************
 * ReadToEnd and ToList
 ***********************************************************************/

bool DiscardUnrecognised(nint token) {
    // Returning true drops the token. The function is given the token number alone, so it cannot
    // choose by position or completeness.
    return token == -1;
}
bool DiscardAll(nint) {
    return true;
}

// The text cuts into "ab", two blanks, "12", two dots and "cd". Dropping the two unrecognised runs
// leaves three tokens, which follow the one already in the list, so four are expected.
TEST(RegexTokens, ReadToEndAppendsWhatIsNotDiscarded) {
    RegexLexer lexer(Patterns({L"[a-z]+", L"\\d+"}));
    RegexTokens tokens = lexer.Parse(L"ab  12..cd", 0);

    List<RegexToken> all;
    tokens.ReadToEnd(all, nullptr);
    // ToList gives the full sequence although ReadToEnd has just gone to the end: reading does not
    // use up the stream, and each call begins at the first token.
    EXPECT_EQ(PiecesOf(all), PiecesOf(tokens.ToList()));
    EXPECT_EQ(all.size(), 5);

    List<RegexToken> kept;
    kept.add(all[0]);  // not cleared first
    tokens.ReadToEnd(kept, DiscardUnrecognised);
    const std::vector<Piece> expected = {
        {0, 2, 0, true}, {0, 2, 0, true}, {4, 2, 1, true}, {8, 2, 0, true}};
    EXPECT_EQ(PiecesOf(kept), expected);

    List<RegexToken> none;
    tokens.ReadToEnd(none, DiscardAll);
    EXPECT_EQ(none.size(), 0);
}

// Reading into a list ends with the capacity and the elements that adding the same tokens one
// by one gives, however many characters the tokens take and whatever the list held before.
TEST(RegexTokens, ReadToEndAndToListGrowTheListAsAddingOneByOne) {
    RegexLexer lexer(Patterns({L"[a-z]+", L"\\d+", L" "}));
    struct Case {
        // The unit sets how many characters a token takes on average, from two letters or blanks
        // per pair of tokens up to 26 letters in one, so a list sized from the text length alone
        // would show a different capacity.
        std::wstring unit;  // repeated to make the text
        nint times;
        nint before;  // tokens in the list before reading
        bool (*discard)(nint);
    } cases[] = {
        {L"a ", 3000, 0, nullptr},      {L"abcdefghijklmnopqrstuvwxyz ", 400, 0, nullptr},
        {L"abc 12 ", 1000, 7, nullptr}, {L"ab..", 2000, 0, DiscardUnrecognised},
        {L"abcdefgh", 1, 0, nullptr},   {L"a", 0, 3, nullptr},
        {L"a b ", 500, 0, DiscardAll},
    };
    for (const Case& c : cases) {
        std::wstring text;
        for (nint i = 0; i < c.times; i++)
            text += c.unit;
        RegexTokens tokens = lexer.Parse(text, 0);
        List<RegexToken> read, added;
        // Both lists get the same number of blank tokens, so that they start with equal capacity
        // and contents. RegexToken() sets the fields to zero, which keeps the later comparison
        // well defined.
        for (nint i = 0; i < c.before; i++) {
            read.add(RegexToken());
            added.add(RegexToken());
        }
        tokens.ReadToEnd(read, c.discard);
        // This loop is the reference: it applies the same discard function and adds the tokens
        // singly, so the capacity of the list is the result of its ordinary growth.
        std::unique_ptr<IEnumerator<RegexToken>> enumerator(tokens.CreateEnumerator());
        while (enumerator->Next()) {
            if (!c.discard || !c.discard(enumerator->Current().token))
                added.add(enumerator->Current());
        }
        EXPECT_EQ(read.capacity(), added.capacity()) << c.times;
        EXPECT_EQ(PiecesOf(read), PiecesOf(added)) << c.times;
        // ToList takes neither a starting list nor a discard function, so it can be compared only
        // in the cases that begin empty and keep every token.
        if (!c.discard && c.before == 0) {
            const List<RegexToken> list = tokens.ToList();
            EXPECT_EQ(list.capacity(), added.capacity()) << c.times;
            EXPECT_EQ(PiecesOf(list), PiecesOf(added)) << c.times;
        }
    }
}

// A stream whose enumerator is not the lexer's own.
struct ForeignEnumerator : nubo::Object, IEnumerator<RegexToken> {
    RegexToken token{};
    IEnumerator<RegexToken>* Clone() const override { return new ForeignEnumerator; }
    const RegexToken& Current() const override { return token; }
    nint Index() const override { return -1; }
    bool Next() override { return false; }
    void Reset() override {}
};

// Copies a real stream and replaces only the creation of the enumerator, so ToList meets an
// enumerator type it does not expect.
struct ForeignTokens : RegexTokens {
    explicit ForeignTokens(const RegexTokens& tokens) : RegexTokens(tokens) {}
    IEnumerator<RegexToken>* CreateEnumerator() const override { return new ForeignEnumerator; }
};

// googletest runs suites whose names end in DeathTest before the others, and so ahead of the test
// below that starts threads. The statement runs in a child process, whose error output has to
// contain "iterator".
TEST(RegexTokensDeathTest, ToListRequiresTheLexersEnumerator) {
    RegexLexer lexer(Patterns({L"a"}));
    ForeignTokens tokens(lexer.Parse(L"a", 0));
    EXPECT_DEATH(tokens.ToList(), "iterator");
}

/***********************************************************************
 * Token equality
 ***********************************************************************/

TEST(RegexToken, IsAPlainRecordInFieldOrder) {
    static_assert(std::is_trivial<RegexToken>::value && std::is_standard_layout<RegexToken>::value,
                  "a plain record, moved as bytes by the lists");
    const wchar_t* text = L"if";
    // Positional initialisation with a different number in nearly every field: if two fields of
    // the record changed places, one of the checks below would fail or the line would not compile.
    const RegexToken t{1, 2, 3, text, 4, false, 5, 6, 7, 8};
    EXPECT_EQ(t.start, 1);
    EXPECT_EQ(t.length, 2);
    EXPECT_EQ(t.token, 3);
    EXPECT_EQ(t.reading, text);
    EXPECT_EQ(t.codeIndex, 4);
    EXPECT_FALSE(t.completeToken);
    EXPECT_EQ(t.rowStart, 5);
    EXPECT_EQ(t.columnStart, 6);
    EXPECT_EQ(t.rowEnd, 7);
    EXPECT_EQ(t.columnEnd, 8);
}

// Each Parse copies the text, so tokens from streams one and two never compare equal, even for the
// same stretch. Two lists read from stream one point into the same buffer and do.
TEST(RegexToken, EqualityComparesStretchAndTokenNumber) {
    RegexLexer lexer(Patterns({L"[a-z]+", L" "}));
    std::wstring text = L"if ab";
    RegexTokens one = lexer.Parse(text, 0);
    RegexTokens two = lexer.Parse(text, 1);
    List<RegexToken> a = one.ToList(), b = two.ToList(), again = one.ToList();
    ASSERT_EQ(a.size(), 3);
    EXPECT_FALSE(a[0] == b[0]);  // same text, separate copies
    EXPECT_TRUE(a[0] == again[0]);

    RegexToken moved = a[0];
    moved.start = 99;  // start, codeIndex, completeness and positions are not compared
    moved.codeIndex = 5;
    moved.completeToken = false;
    moved.rowEnd = 3;
    EXPECT_TRUE(moved == a[0]);
    // From here one compared field is changed at a time, first the number from 0 to 1, then, after
    // restoring the token, the length from 2 to 1.
    moved.token = 1;
    EXPECT_FALSE(moved == a[0]);
    moved = a[0];
    moved.length = 1;
    EXPECT_FALSE(moved == a[0]);

    // Comparison with a text needs the whole stretch and the same length, so the prefix "i", the
    // longer "if " and the empty text all differ from the token "if".
    EXPECT_TRUE(a[0] == L"if");
    EXPECT_FALSE(a[0] == L"i");
    EXPECT_FALSE(a[0] == L"if ");
    EXPECT_FALSE(a[0] == L"ab");
    EXPECT_FALSE(a[0] == L"");

    EXPECT_EQ(a.firstindexof(again[2]), 2);  // list searches use the token's equality
    EXPECT_EQ(a.firstindexof(b[2]), -1);
}

/***********************************************************************
 * Errors from the patterns
 ***********************************************************************/

// Runs the constructor and describes what it threw: "narrow: ...", "wide: ..." or "none".
std::string ConstructionError(std::initializer_list<const wchar_t*> patterns) {
    // The patterns' errors are thrown as plain string pointers of two character types, and the
    // prefix in the result records which one arrived. An exception of any other type passes
    // through and fails the test.
    try {
        RegexLexer lexer(Patterns(patterns));
    } catch (const char* message) {
        return std::string("narrow: ") + message;
    } catch (const wchar_t* message) {
        std::string narrow;
        // Cutting each wide character down to a char keeps the text intact for ASCII, which is all
        // that the expected wide messages contain.
        for (const wchar_t* c = message; *c; c++)
            narrow += static_cast<char>(*c);
        return "wide: " + narrow;
    }
    return "none";
}

// "PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#" followed by the GBK
// bytes of the message that the matcher accepts only character transitions.
const char kOnlyChars[] =
    "narrow: PureInterpretor::PureInterpretor(Automaton::Ref, CharRange::List&)#PureInterpretor"
    "\xd6\xbb\xbd\xd3\xca\xdc"
    "Transition::Chars"
    "\xd7\xaa\xbb\xbb\xa1\xa3";

TEST(RegexLexer, PatternErrorsPassOutOfTheConstructor) {
    struct {
        std::initializer_list<const wchar_t*> patterns;
        std::string expected;
    } cases[] = {
        {{L"a", L"(b"}, "narrow: Regular expression syntax error: \")\" expected."},
        {{L"a)", L"b"}, "wide: Regular expression syntax error: Found unnecessary tokens."},
        {{L"(<#x>a", L"b"}, "narrow: Regular expression syntax error: \")\" expected."},
        {{L"(<#x a)b"}, "wide: Regular expression syntax error: \">\" expected."},
        {{L"a", L"(<&x>)"},
         "narrow: Regular expression syntax error: Cannot find sub expression reference."},
        {{L"(<#x>(<&x>))(<&x>)"},
         "narrow: Regular expression syntax error: Found reference loops ."},
        {{L"a", L"^b"}, kOnlyChars},
        {{L"b$"}, kOnlyChars},
        {{L"(=a)b"}, kOnlyChars},
        {{L"(!a)b"}, kOnlyChars},
        {{L"(<x>a)(<$x>)"}, kOnlyChars},
        {{L"a", L"\\d+"}, "none"},
        // Every pattern is parsed before any matcher is built: a later pattern's syntax error
        // wins over an earlier pattern that the matcher rejects.
        {{L"^a", L"(b"}, "narrow: Regular expression syntax error: \")\" expected."},
        {{L"(=a)b", L"(<&x>)"},
         "narrow: Regular expression syntax error: Cannot find sub expression reference."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConstructionError(c.patterns), c.expected);
}

// Reaches the lexer's matcher and tables.
struct OpenLexer : RegexLexer {
    using RegexLexer::RegexLexer;
    nubo::regex_internal::PureInterpretor* Pure() const { return pure; }
    const nubo::collections::Array<nint>& Ids() const { return ids; }
    // Indexed by the state number of the matcher; the test below reads it with the result of
    // StateAfter.
    const nubo::collections::Array<nint>& StateTokens() const { return stateTokens; }
    // The state reached from the start state over `text`, or -1.
    nint StateAfter(const wchar_t* text) const {
        // Steps the matcher directly and not through the walker, which would begin a new token
        // where the current one cannot go on and so hide the state being looked for.
        nint state = pure->GetStartState();
        for (const wchar_t* c = text; *c; c++)
            state = pure->Transit(*c, state);
        return state;
    }
};

TEST(RegexLexer, StatesCarryTheEarliestPatternThatAcceptsThere) {
    // 0: "ab", 1: "a", 2: letters a to c, 3: "xyz", 4: digits.
    OpenLexer lexer(Patterns({L"ab", L"a", L"[a-c]", L"xyz", L"\\d+"}));
    EXPECT_EQ(lexer.Ids().size(), 0);
    struct {
        const wchar_t* text;
        bool isFinal;
        // For a final state, the lowest number among the patterns accepting there. The other
        // states in this table hold 5, the number of patterns, except the start state, which holds
        // 0, so the value has meaning only together with isFinal.
        nint token;
    } cases[] = {
        {L"", false, 0},   // the start state stands for the joined start state alone
        {L"a", true, 1},   // "a" and [a-c] both accept: the earlier one
        {L"ab", true, 0},  // only "ab" accepts; [a-c] died after one character
        {L"b", true, 2},   {L"x", false, 5},  // not final: the pattern count
        {L"xy", false, 5}, {L"xyz", true, 3}, {L"12", true, 4},
    };
    for (const auto& c : cases) {
        nint state = lexer.StateAfter(c.text);
        // Stops the test on -1, because the state is used as an index into the token table two
        // lines below.
        ASSERT_NE(state, -1) << "'" << c.text << "'";
        EXPECT_EQ(lexer.Pure()->IsFinalState(state), c.isFinal) << "'" << c.text << "'";
        EXPECT_EQ(lexer.StateTokens()[state], c.token) << "'" << c.text << "'";
    }
}

/***********************************************************************
 * Sharing one lexer between threads
 ***********************************************************************/

struct ColorRecord {
    std::vector<Piece> pieces;
    // The colorizer takes a plain function pointer, so the record to fill travels through the void
    // argument. It reports no completeness; true is filled in only so that Piece can be reused.
    static void Add(void* argument, nint start, nint length, nint token) {
        static_cast<ColorRecord*>(argument)->pieces.push_back({start, length, token, true});
    }
};

// Everything one thread reads from the lexer: tokens, walker states and colour pieces.
struct Reading {
    std::vector<Piece> tokens;
    // One state per character of the text, as returned by the walker after that character.
    std::vector<nint> states;
    std::vector<Piece> colors;
    bool operator==(const Reading& r) const {
        return tokens == r.tokens && states == r.states && colors == r.colors;
    }
};

Reading ReadAll(const RegexLexer& lexer, const std::wstring& text) {
    Reading reading;
    reading.tokens = Lex(lexer, text);
    RegexLexerWalker walker = lexer.Walk();
    // Begins at the start state and feeds each result into the next step, so the walk runs over
    // token boundaries through the whole text.
    nint state = walker.GetStartState();
    for (wchar_t c : text)
        reading.states.push_back(state = walker.Walk(c, state));
    RegexLexerColorizer colorizer = lexer.Colorize();
    ColorRecord record;
    colorizer.Colorize(text.c_str(), static_cast<nint>(text.size()), ColorRecord::Add, &record);
    reading.colors = record.pieces;
    return reading;
}

TEST(RegexLexerConcurrencyTest, AFreshLexerIsSharedByThreads) {
    List<std::wstring> patterns = Patterns(
        {L"[a-z_]\\w*", L"\\d+", L"\"[^\"]*\"", L"//\\*([^*]|\\*+[^*//])*\\*+//", L"\\s+"});
    // The last string is never closed, so the readings also include an incomplete token and a
    // colour piece that ends with the buffer.
    const std::wstring text = L"int x = 42; /* note */ s = \"abc\" + \"unterminated";
    // Computed on a temporary lexer of its own, so the shared one has done no work when the
    // threads begin and anything it sets up on first use would happen under contention.
    const Reading expected = ReadAll(RegexLexer(patterns), text);

    RegexLexer shared(patterns);
    const nint threadCount = 8;
    // Given its full size before any thread starts. Each thread writes only the element with its
    // own number, so no lock is needed and no element moves.
    std::vector<Reading> readings(threadCount);
    std::vector<std::thread> threads;
    for (nint t = 0; t < threadCount; t++) {
        // The number t is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; round++)
                readings[t] = ReadAll(shared, text);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const Reading& reading : readings)
        EXPECT_TRUE(reading == expected);
}

/***********************************************************************
 * Property: tokens cover the text, and agree with a walk of the same DFA
 ***********************************************************************/

// The token at `position` rebuilt from walker steps: the longest prefix that ends in a final
// state; failing that, the characters the walk consumed labelled with the token they head for
// (incomplete); failing that, one unrecognised character.
Piece TokenByWalking(const RegexLexerWalker& walker, const std::wstring& text, nint position) {
    nint state = -1, walked = 0, best = 0, bestToken = -1;
    for (nint i = position; i < static_cast<nint>(text.size()); i++) {
        // The walker takes the state in and writes the new one back through next, so a copy is
        // passed and state keeps the last position that still belonged to this token.
        nint next = state, token;
        bool finalState, stop;
        walker.Walk(text[i], next, token, finalState, stop);
        // On the first character stop is ignored: a walk from -1 reports it even when a token
        // begins there. Later it means that the character belongs to something new. With letters
        // and digits as patterns, the 1 in "a1" leads to a live state but sets stop, so the token
        // remains "a".
        if ((i > position && stop) || next == -1)
            break;
        state = next;
        walked = i - position + 1;
        // The walk goes on after a match, hoping for a longer one. With a and abc on "abx", best
        // stays 1 from the a while walked reaches 2; the x ends the walk and the token is just
        // "a".
        if (token != -1) {
            best = walked;
            bestToken = token;
        }
    }
    if (best > 0)
        return {position, best, bestToken, true};
    // With nothing walked there is no live state to ask about, and the character counts as
    // unrecognised.
    nint related = walked > 0 ? walker.GetRelatedToken(state) : -1;
    if (related != -1)
        return {position, walked, related, false};
    return {position, 1, -1, true};
}

std::vector<Piece> TokensByWalking(const RegexLexer& lexer, const std::wstring& text) {
    RegexLexerWalker walker = lexer.Walk();
    std::vector<Piece> pieces;
    for (nint position = 0; position < static_cast<nint>(text.size());) {
        Piece piece = TokenByWalking(walker, text, position);
        // TokenByWalking gives unrecognised characters singly, while the lexer gives them as one
        // run, so neighbours are joined here. An incomplete token carries a pattern number and
        // therefore separates two runs.
        if (piece.token == -1 && !pieces.empty() && pieces.back().token == -1) {
            pieces.back().length += piece.length;
        } else {
            pieces.push_back(piece);
        }
        // Every piece has at least one character, so the loop ends. The next search starts after
        // the match, not after the characters walked: in "abx" it goes back to the b.
        position += piece.length;
    }
    return pieces;
}

// The patterns overlap on purpose. Some share their first characters and some can match the same
// stretch, which brings up ties, longer matches and walks that break off after a match.
const wchar_t* const kPatternPool[] = {
    L"[a-z]+", L"[a-c]", L"\\d+",      L"\\d*\\.\\d+", L"\"[^\"]*\"",  L"ab|abc",  L"a+b", L"\\n",
    L"\\r\\n", L" +",    L"[^a-z\\n]", L"x(yz)*",      L"[0-9a-f]{2}", L"=|==|!=", L"b?c",
};
const wchar_t kTextAlphabet[] = L"abcxyz019.\" =!\n\r#\U0001F600";

std::wstring RandomText(std::mt19937& random, nint maxLength) {
    std::uniform_int_distribution<nint> length(0, maxLength);
    // The upper bound is inclusive, hence the minus one. The terminating NUL is never picked,
    // which matters because a NUL would end the text for the lexer and break the coverage check.
    std::uniform_int_distribution<size_t> pick(0, wcslen(kTextAlphabet) - 1);
    std::wstring text;
    for (nint n = length(random); n > 0; n--)
        text += kTextAlphabet[pick(random)];
    return text;
}

List<std::wstring> RandomPatterns(std::mt19937& random) {
    const size_t poolSize = sizeof(kPatternPool) / sizeof(kPatternPool[0]);
    // Both bounds are inclusive: a lexer may get no patterns at all, and the same pattern may be
    // drawn more than once, in which case its first place in the list has to win.
    std::uniform_int_distribution<size_t> count(0, 5), pick(0, poolSize - 1);
    List<std::wstring> patterns;
    for (size_t n = count(random); n > 0; n--)
        patterns.add(kPatternPool[pick(random)]);
    return patterns;
}

// The line feed stays at the end of its line, so the lines joined together give back the text.
// "a\n" becomes "a\n" and an empty line, and an empty text becomes one empty line.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines(1);
    for (wchar_t c : text) {
        lines.back() += c;
        if (c == L'\n')
            lines.emplace_back();
    }
    return lines;
}

TEST(RegexLexer, TokensAndColorPiecesCoverGeneratedTexts) {
    // The fixed seed makes a failure repeatable with the same standard library. Another library
    // may turn the same random numbers into other picks.
    std::mt19937 random(20261220);
    for (int round = 0; round < 150; round++) {
        List<std::wstring> patterns = RandomPatterns(random);
        RegexLexer lexer(patterns);
        for (int textRound = 0; textRound < 8; textRound++) {
            std::wstring text = RandomText(random, 30);
            RegexTokens stream = lexer.Parse(text, round);
            List<RegexToken> tokens = stream.ToList();

            // In order, without gaps or overlaps, each token inside the text.
            nint expectedStart = 0, row = 0, column = 0;
            for (nint i = 0; i < tokens.size(); i++) {
                const RegexToken& t = tokens[i];
                ASSERT_EQ(t.start, expectedStart);
                ASSERT_GT(t.length, 0);
                ASSERT_GE(t.token, -1);
                // With no patterns this leaves -1 as the only allowed number.
                ASSERT_LT(t.token, patterns.size());
                ASSERT_EQ(t.reading, tokens[0].reading + t.start);
                ASSERT_EQ(t.rowStart, row);
                ASSERT_EQ(t.columnStart, column);
                for (nint k = 0; k < t.length; k++) {
                    // Checked before the counters move past this character, since the end of a
                    // token is the position of its last character; a final line feed thus still
                    // counts on the row it closes.
                    if (k == t.length - 1) {
                        ASSERT_EQ(t.rowEnd, row);
                        ASSERT_EQ(t.columnEnd, column);
                    }
                    if (text[t.start + k] == L'\n') {
                        row++;
                        column = 0;
                    } else {
                        column++;
                    }
                }
                if (i > 0) {
                    // Two unrecognised tokens in a row would mean that one run had been split.
                    ASSERT_FALSE(t.token == -1 && tokens[i - 1].token == -1);
                }
                expectedStart += t.length;
            }
            // The loop above checks only the tokens that were given; this catches a stream that
            // stops before the end of the text.
            ASSERT_EQ(expectedStart, static_cast<nint>(text.size()));
            ASSERT_EQ(PiecesOf(tokens), TokensByWalking(lexer, text));

            // The colour pieces of each line cover that line, the state carried across lines.
            RegexLexerColorizer colorizer = lexer.Colorize();
            // One colorizer serves all the lines, so a string opened on one line is still open at
            // the beginning of the next. Creating it inside the loop would lose that.
            for (const std::wstring& line : SplitLines(text)) {
                ColorRecord record;
                colorizer.Colorize(line.c_str(), static_cast<nint>(line.size()), ColorRecord::Add,
                                   &record);
                // Starts at 0 for each line because the colorizer counts positions from the
                // beginning of the buffer it is given.
                nint covered = 0;
                for (const Piece& p : record.pieces) {
                    ASSERT_EQ(p.start, covered);
                    ASSERT_GT(p.length, 0);
                    ASSERT_GE(p.token, -1);
                    ASSERT_LT(p.token, patterns.size());
                    covered += p.length;
                }
                ASSERT_EQ(covered, static_cast<nint>(line.size()));
            }
        }
    }
}

// The longest non-empty match of each pattern on its own at `position`, 0 when none.
std::vector<nint> MatchLengths(const std::vector<std::unique_ptr<nubo::regex::Regex>>& regexes,
                               const std::wstring& text, nint position) {
    std::vector<nint> lengths;
    for (const auto& regex : regexes) {
        // Cutting off the text before the position turns the question into a match at the head of
        // a text, so a match further on does not count.
        nubo::regex::RegexMatch::Ref match = regex->MatchHead(text.substr(position));
        // An empty match has length 0 and is treated like no match, because the lexer gives no
        // empty tokens.
        lengths.push_back(match ? match->Result().Length() : 0);
    }
    return lengths;
}

TEST(RegexLexer, TokensAgreeWithEachPatternCompiledAlone) {
    // Each pattern compiled as a Regex of its own decides independently of the lexer's merged
    // DFA: a complete token is the longest match of any pattern there, numbered by the first
    // pattern reaching that length; where no pattern matches, the token is not complete or -1.
    std::mt19937 random(20261221);
    for (int round = 0; round < 120; round++) {
        List<std::wstring> patterns = RandomPatterns(random);
        std::vector<std::unique_ptr<nubo::regex::Regex>> regexes;
        for (nint i = 0; i < patterns.size(); i++)
            regexes.emplace_back(new nubo::regex::Regex(patterns[i]));
        RegexLexer lexer(patterns);
        for (int textRound = 0; textRound < 6; textRound++) {
            const std::wstring text = RandomText(random, 24);
            for (const Piece& token : Lex(lexer, text)) {
                // An unrecognised run joins many places where a token could have begun, so no
                // pattern may match at any of them. For a token with a pattern number only its
                // first character is tested; a match beginning further inside says nothing about
                // it.
                const nint end = token.token == -1 ? token.start + token.length : token.start + 1;
                for (nint position = token.start; position < end; position++) {
                    std::vector<nint> lengths = MatchLengths(regexes, text, position);
                    nint longest = 0, first = -1;
                    for (size_t i = 0; i < lengths.size(); i++) {
                        // Strictly greater, so a later pattern of equal length does not replace an
                        // earlier one. If [a-z]+ comes before ab|abc, both match 3 characters of
                        // "abc" and first stays with [a-z]+.
                        if (lengths[i] > longest) {
                            longest = lengths[i];
                            first = static_cast<nint>(i);
                        }
                    }
                    if (token.token != -1 && token.complete) {
                        ASSERT_EQ(token.length, longest) << "at " << position << " " << token;
                        ASSERT_EQ(token.token, first) << "at " << position << " " << token;
                    } else {
                        // Covers incomplete tokens as well as unrecognised runs: had any pattern
                        // matched here, the lexer would have had to give a complete token.
                        ASSERT_EQ(longest, 0) << "at " << position << " " << token;
                    }
                }
            }
        }
    }
}

}  // namespace
