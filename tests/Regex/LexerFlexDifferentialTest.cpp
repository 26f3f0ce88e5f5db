// RegexLexer against a flex scanner with the same rules: the C lexer of the benchmarks
// (bench/CLexerRules.cpp for nubo, bench/CLexer.l for flex, 68 rules in the same order with the
// same numbers). Both take the longest token and let the earlier rule win a tie, and the last rule
// takes any single character, so every character is covered by some rule and the two token
// streams must be identical: the same boundaries and the same rule numbers.
//
// The texts are the checked-in C sample and random texts of C fragments: keywords, identifiers,
// numbers, literals and comments (closed and unclosed), punctuators, white space, and characters
// outside ASCII. flex reads the UTF-8 form of a text, so its byte offsets are turned into
// character offsets before they are compared (its last rule takes one whole UTF-8 sequence).
// nubo's incomplete tokens cannot occur here: every first character is a complete token of the
// last rule, so the longest match is never empty.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CLexerRules.h"
#include "LexerFlex.h"
#include "nubo/Regex/Regex.h"

using namespace nubo;
using namespace nubo::regex;

namespace {

struct Token {
    size_t start;   // in characters
    size_t length;  // in characters
    int rule;
    bool operator==(const Token& other) const {
        return start == other.start && length == other.length && rule == other.rule;
    }
};

std::ostream& operator<<(std::ostream& out, const Token& t) {
    return out << "(" << t.start << ", " << t.length << ", rule " << t.rule << ")";
}

// The UTF-8 form of a text of code points below U+10000, with the character at each byte.
std::string Utf8(const std::wstring& text, std::vector<size_t>& characterAt) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned c = static_cast<unsigned>(text[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
        characterAt.resize(bytes.size(), i);
    }
    characterAt.push_back(text.size());
    return bytes;
}

std::vector<Token> FlexTokens(const std::wstring& text) {
    std::vector<size_t> characterAt;
    std::string bytes = Utf8(text, characterAt);
    std::vector<char> buffer(bytes.begin(), bytes.end());
    buffer.push_back(0);
    buffer.push_back(0);
    std::vector<nubo_bench::FlexToken> raw;
    nubo_bench::FlexCollect(buffer, raw);
    std::vector<Token> tokens;
    for (const nubo_bench::FlexToken& t : raw) {
        const size_t start = characterAt[t.start];
        tokens.push_back({start, characterAt[t.start + t.length] - start, t.rule});
    }
    return tokens;
}

const RegexLexer& CLexer() {
    static const RegexLexer* lexer = [] {
        collections::List<std::wstring> rules;
        for (const std::wstring& rule : nubo_bench::CLexerRules())
            rules.add(rule);
        return new RegexLexer(rules);
    }();
    return *lexer;
}

std::vector<Token> NuboTokens(const std::wstring& text) {
    collections::List<RegexToken> list = CLexer().Parse(text, 0).ToList();
    std::vector<Token> tokens;
    for (nint i = 0; i < list.size(); i++) {
        EXPECT_TRUE(list[i].completeToken);
        tokens.push_back({static_cast<size_t>(list[i].start), static_cast<size_t>(list[i].length),
                          static_cast<int>(list[i].token)});
    }
    return tokens;
}

// Random C fragments, glued without separators as often as with them, so that the longest match
// and the tie between rules decide the boundaries.
std::wstring RandomText(std::mt19937& random) {
    static const wchar_t* const pieces[] = {
        L"int",    L"intx",   L"for",    L"_Bool",   L"while1",  L"x",    L"_a9",       L"0x1F",
        L"0xg",    L"12",     L"3.5e+2", L"7.",      L"1e",      L"42UL", L"\"s\\\"\"", L"\"open",
        L"'c'",    L"'\\n'",  L"'",      L"/* c */", L"/* ** /", L"/**/", L"// line",   L"/",
        L"*",      L"<<=",    L">>",     L"->",      L"...",     L"..",   L"##",        L"#",
        L"&&",     L"|",      L"+=",     L"==",      L"!",       L";",    L"{",         L"}",
        L"(",      L")",      L"[",      L"]",       L"?",       L":",    L",",         L" ",
        L"\t",     L"\n",     L"\r\n",   L"\v\f",    L"@",       L"$",    L"`",         L"\\",
        L"\u00e9", L"\u4e2d", L"\u00a0", L"\x7f"};
    std::uniform_int_distribution<int> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> count(0, 24);
    std::wstring text;
    for (int n = count(random); n > 0; n--)
        text += pieces[pick(random)];
    return text;
}

TEST(LexerFlexDifferentialTest, CSampleGivesTheSameTokens) {
    std::ifstream file(std::string(NUBO_TEST_DATA_DIR) + "/../examples/sample.c");
    ASSERT_TRUE(file.good());
    std::stringstream content;
    content << file.rdbuf();
    const std::string bytes = content.str();
    const std::wstring text(bytes.begin(), bytes.end());  // the sample is ASCII
    const std::vector<Token> tokens = NuboTokens(text);
    EXPECT_GT(tokens.size(), 100u);
    EXPECT_EQ(tokens, FlexTokens(text));
}

TEST(LexerFlexDifferentialTest, RandomFragmentsGiveTheSameTokens) {
    std::mt19937 random(20261223);
    size_t tokens = 0;
    int texts = 0;
    for (; texts < 20000; texts++) {
        const std::wstring text = RandomText(random);
        const std::vector<Token> nubo = NuboTokens(text);
        ASSERT_EQ(nubo, FlexTokens(text)) << "text " << testing::PrintToString(text);
        tokens += nubo.size();
    }
    RecordProperty("texts", texts);
    std::printf("%d texts, %zu tokens compared\n", texts, tokens);
}

}  // namespace
