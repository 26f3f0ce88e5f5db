// The token stream's reading against a plain reading of the same lexer: segments rebuilt from
// single walker steps, rows and columns counted character by character. The token stream walks
// its own copy of the lexer's DFA (with a fast path for self-loops) and counts rows in bulk,
// skipping tokens that cannot hold a line feed; these tests feed it texts that stress exactly
// those shortcuts: many line feeds, tokens spanning lines, long self-loop runs broken by
// characters above U+00FF, incomplete tokens at the end, unrecognised runs, NUL inside the text.
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nubo/Regex/Regex.h"
#include "tests/Regex/LexerReferenceWalk.h"
#include "tests/Regex/PatternText.h"

using nubo::IEnumerator;
using nubo::nint;
using nubo::collections::List;
using nubo::regex::RegexLexer;
using nubo::regex::RegexToken;
using nubo::regex::RegexTokens;
using nubo::regex_test::Patterns;

namespace {

using Token = nubo::regex_test::LexerToken;
using nubo::regex_test::ReadByWalking;
using nubo::regex_test::TokenOf;
using nubo::regex_test::TokensOf;

std::vector<Token> Drain(IEnumerator<RegexToken>* e, const wchar_t* text) {
    std::vector<Token> tokens;
    while (e->Next())
        tokens.push_back(TokenOf(e->Current(), text));
    return tokens;
}

// Reads `text` every way the stream offers and compares each with the plain reading.
void ExpectPlainReading(const RegexLexer& lexer, const std::wstring& text, nint codeIndex,
                        const std::string& what) {
    const std::vector<Token> expected = ReadByWalking(lexer, text, codeIndex);
    RegexTokens stream = lexer.Parse(text, codeIndex);
    List<RegexToken> list = stream.ToList();
    const wchar_t* copy = list.size() > 0 ? list[0].reading : nullptr;
    ASSERT_EQ(TokensOf(list, copy), expected) << what;

    List<RegexToken> read;
    stream.ReadToEnd(read, nullptr);
    ASSERT_EQ(TokensOf(read, copy), expected) << what;

    // A clone taken in the middle, and the source after a Reset, read the same.
    IEnumerator<RegexToken>* source = stream.CreateEnumerator();
    std::vector<Token> prefix;
    for (size_t i = 0; i < expected.size() / 2 && source->Next(); i++)
        prefix.push_back(TokenOf(source->Current(), copy));
    IEnumerator<RegexToken>* clone = source->Clone();
    std::vector<Token> rest = Drain(clone, copy);
    prefix.insert(prefix.end(), rest.begin(), rest.end());
    ASSERT_EQ(prefix, expected) << what << " (clone)";
    source->Reset();
    ASSERT_EQ(Drain(source, copy), expected) << what << " (reset)";
    delete clone;
    delete source;
}

// Lexers whose DFAs have the shapes the fast paths care about: self-loops in final and in
// unfinished states (comments, strings, white space, identifier tails), tokens over line
// feeds, ranges above U+00FF inside self-loops, and no catch-all, so that unrecognised runs
// and incomplete tokens occur.
struct LexerCase {
    const char* name;
    std::initializer_list<const wchar_t*> patterns;
};

const LexerCase kLexers[] = {
    {"C-like",
     {L"if", L"int", L"[A-Za-z_][A-Za-z0-9_]*", L"[0-9]+(.[0-9]+)?", L"\"([^\"\\\\\\n]|\\\\\\.)*\"",
      LR"re(\/\*([^*]|\*+[^*\/])*\*+\/)re", LR"re(\/\/[^\n]*)re", L"[ \\t\\n\\r]+",
      L"[;,(){}=*\\/]"}},
    {"wide ranges inside loops",
     {L"[a-z\u4e00-\u9fff]+", L"<[^>]*>", L"\\n+", L"[\U0001F600-\U0001F64F]+x"}},
    {"line feeds inside tokens", {L"a\\nb", L"(\\n|c)+", L"\\n\\n\\n", L"[^a-c\\n]"}},
    // Negative characters are characters like any other: a token may reach one over a line feed.
    {"negative characters",
     {L"\\n\xffffffff"
      L"a*",
      L"[\xfffffff0-\xffffffff]+\\n?", L"\\nb"}},
    {"no patterns", {}},
};

const wchar_t kAlphabet[] = L"aAbcfinxz_09. \t\r\n\n\n\"\\/*;<>=(){}\u00e9\u4e2d\u4e2e\U0001F600";

std::wstring RandomText(std::mt19937& random, nint maxLength) {
    std::uniform_int_distribution<nint> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, wcslen(kAlphabet) - 1);
    std::uniform_int_distribution<int> rare(0, 60);
    std::wstring text;
    for (nint n = length(random); n > 0; n--) {
        switch (rare(random)) {
            case 0:
                text += L'\0';  // the text ends here
                break;
            case 1:
                text += static_cast<wchar_t>(-5);
                break;
            case 2:
                text += static_cast<wchar_t>(0x110000);
                break;
            default:
                text += kAlphabet[pick(random)];
        }
    }
    return text;
}

TEST(RegexLexerReading, FixedTextsReadAsThePlainWalk) {
    const std::wstring texts[] = {
        L"",
        L"int x = 10;\n",
        L"/* one\n two\n\n three */ if\n\n  ifx\n",
        L"/* runs off the end\n and over lines",
        L"\"unterminated\nstring",
        L"// line comment\n// another",
        L"abc\u4e2d\u4e2ddef <a\nb> <open\n\n",
        L"\U0001F600\U0001F601x\U0001F600",
        L"a\nb\n\n\n\nc\nc a\n",
        L"\n\n \n\n  x \nb\n\t \n\n\n \t",  // white space of one and two characters
        L"\u00e9\u00e9\u00e9 \u4e2d",
        std::wstring(L"ident") + static_cast<wchar_t>(-5) + L" tail\n",
        std::wstring(L"/* a ") + static_cast<wchar_t>(0x110000) + L"\n*/",
        std::wstring(L"\n") + static_cast<wchar_t>(-1) + L"aa\n" + static_cast<wchar_t>(-16) +
            L"\n\nb" + static_cast<wchar_t>(-1),
    };
    for (const LexerCase& c : kLexers) {
        RegexLexer lexer(Patterns(c.patterns));
        nint codeIndex = 0;
        for (const std::wstring& text : texts) {
            codeIndex++;
            ExpectPlainReading(lexer, text, codeIndex,
                               std::string(c.name) + " over text " + std::to_string(codeIndex));
        }
    }
}

TEST(RegexLexerReading, TextWithNulEndsAtTheNul) {
    RegexLexer lexer(Patterns({L"[a-z]+", L"\\n"}));
    std::wstring text(L"ab\ncd\0ef\n", 9);
    ExpectPlainReading(lexer, text, 3, "NUL inside");
    List<RegexToken> tokens = lexer.Parse(text, 0).ToList();
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[2].start + tokens[2].length, 5);
}

// Comment, string and line comment bodies are self-loops that few characters leave, searched
// for their exit in blocks: every length up to a few blocks, with one odd character at every
// position (an exit, a character above U+00FF, a negative one, NUL), closed or running into the
// end of the text, so that every alignment and every short tail is met.
TEST(RegexLexerReading, LongSelfLoopRunsReadAsThePlainWalk) {
    // The C-like rules, and quotes whose bodies four and three characters leave.
    List<std::wstring> patterns = Patterns(kLexers[0].patterns);
    patterns.add(L"'[^'\\\\\\n\\t]*'");
    patterns.add(L"`[^`xy]*`");
    RegexLexer lexer(patterns);
    const std::wstring odd[] = {
        L"*",
        L"\n",
        L"\"",
        L"\\",
        L"\u00ff",
        L"\u0100",
        L"\u4e2d",
        L"\U0001F600",
        std::wstring(1, static_cast<wchar_t>(-1)),
        std::wstring(1, L'\0'),
        L"'",
        L"\t",
        L"`",
        L"y",
    };
    const std::wstring frames[][2] = {{L"/*", L"*/"}, {L"/*", L""}, {L"\"", L"\""}, {L"\"", L""},
                                      {L"//", L"\n"}, {L"//", L""}, {L"'", L"'"},   {L"'", L""},
                                      {L"`", L"`"},   {L"`", L""}};
    nint round = 0;
    for (const auto& frame : frames) {
        for (nint length = 0; length <= 13; length++) {
            std::wstring body;
            for (nint i = 0; i < length; i++)
                body += L"abc d"[i % 5];
            for (nint at = 0; at <= length; at++) {
                for (const std::wstring& c : odd) {
                    std::wstring text = L"x " + frame[0] + body.substr(0, at) + c +
                                        body.substr(at) + frame[1] + L" y";
                    round++;
                    ExpectPlainReading(lexer, text, round, "frame " + std::to_string(round));
                    // The same run right at the end of the text, so that it meets the
                    // buffer's end.
                    text = frame[0] + body.substr(0, at) + c + body.substr(at);
                    round++;
                    ExpectPlainReading(lexer, text, round, "tail " + std::to_string(round));
                }
            }
        }
    }
}

TEST(RegexLexerReading, RandomTextsReadAsThePlainWalk) {
    std::mt19937 random(20261221);
    for (const LexerCase& c : kLexers) {
        RegexLexer lexer(Patterns(c.patterns));
        for (int round = 0; round < 300; round++) {
            std::wstring text = RandomText(random, round < 250 ? 40 : 400);
            ExpectPlainReading(lexer, text, round,
                               std::string(c.name) + " round " + std::to_string(round));
        }
    }
}

// Lexers whose walks run far past their tokens: a final state early, then a long way through
// states that are not final before the walk dies (rules a+b and a over a run of a, a comment
// opener after a division sign, a quote that never closes). Each token inside such a run is
// where the next walk starts, so the stream remembers the walks that failed; these tests hold it
// to the plain reading over texts of long runs, where that memo decides where walks stop.
const wchar_t* const kFarWalkPool[] = {
    L"a+b",     L"a",           L"(ab)+c",
    L"ab",      L"b",           L"x[^y\\n]*y",
    L"x",       L"[a-c]+d",     LR"re(\/\*([^*]|\*+[^*\/])*\*+\/)re",
    L"\\/",     L"\\*",         L"a(ba)*",
    L"(a|b)*c", L"\n",          L" ",
    L"aaa",     L"(aa)+(bb)+e",
};

// Runs of one character, mostly long, with the odd breaker between them.
std::wstring RunText(std::mt19937& random, nint maxLength) {
    const wchar_t alphabet[] = L"aaaabbbcdexy/* \n";
    std::uniform_int_distribution<size_t> pick(0, wcslen(alphabet) - 1);
    std::uniform_int_distribution<nint> run(1, 120), length(0, maxLength);
    std::wstring text;
    const nint target = length(random);
    while (static_cast<nint>(text.size()) < target) {
        wchar_t c = alphabet[pick(random)];
        nint n = random() % 3 == 0 ? 1 : run(random);
        if (random() % 4 == 0) {
            text += std::wstring(static_cast<size_t>(n), L'a');  // the pattern a+b's favourite
            continue;
        }
        for (nint k = 0; k < n; k++)
            text += random() % 5 == 0 ? L'b' : c;  // runs of alternation for (ab)+c and a(ba)*
    }
    return text.substr(0, static_cast<size_t>(target));
}

TEST(RegexLexerReading, WalksFarPastTheirTokensReadAsThePlainWalk) {
    std::mt19937 random(20270102);
    const size_t poolSize = sizeof(kFarWalkPool) / sizeof(kFarWalkPool[0]);
    std::uniform_int_distribution<size_t> count(1, 6), pick(0, poolSize - 1);
    for (int lexerRound = 0; lexerRound < 60; lexerRound++) {
        List<std::wstring> patterns;
        for (size_t n = count(random); n > 0; n--)
            patterns.add(kFarWalkPool[pick(random)]);
        RegexLexer lexer(patterns);
        for (int round = 0; round < 8; round++) {
            ExpectPlainReading(
                lexer, RunText(random, 700), round,
                "lexer " + std::to_string(lexerRound) + " round " + std::to_string(round));
        }
    }
}

// The runs that make walks fail far from their tokens, one at a time: the stream's tokens are
// the plain reading's, whatever lies around the run.
TEST(RegexLexerReading, TheRunsThatDefeatRestartingReadAsThePlainWalk) {
    struct {
        const char* name;
        std::initializer_list<const wchar_t*> patterns;
        std::wstring text;
    } cases[] = {
        {"a+b and a", {L"a+b", L"a"}, std::wstring(500, L'a')},
        {"a+b and a, then b", {L"a+b", L"a"}, std::wstring(500, L'a') + L"b"},
        {"a+b and a, broken",
         {L"a+b", L"a"},
         std::wstring(200, L'a') + L"x" + std::wstring(300, L'a') + L"ab"},
        {"aa+b and a", {L"a", L"aa+b"}, std::wstring(400, L'a') + L"b" + std::wstring(90, L'a')},
        {"unterminated comment after division",
         {LR"re(\/\*([^*]|\*+[^*\/])*\*+\/)re", L"\\/", L"\\*", L"[a-z ]"},
         L"a / b /" + std::wstring(300, L'*') + L" x /* and on" + std::wstring(200, L' ')},
        {"alternating pairs",
         {L"(ab)+c", L"ab", L"a", L"b"},
         [] {
             std::wstring t;
             for (int i = 0; i < 300; i++)
                 t += L"ab";
             return t + L"c" + t;
         }()},
        {"two failing walks over one run", {L"a+b", L"a+c", L"aa", L"a"}, std::wstring(600, L'a')},
    };
    for (const auto& c : cases) {
        RegexLexer lexer(Patterns(c.patterns));
        ExpectPlainReading(lexer, c.text, 1, c.name);
    }
}

}  // namespace
