// Builds a lexer from fuzzer-chosen token patterns and reads a fuzzer-chosen text through every
// reader the lexer hands out: the token stream (ToList, ReadToEnd, a clone taken mid-way), the
// walker (Walk, IsClosedToken, GetRelatedToken) and the colorizer, line by line. Besides the
// sanitizers it checks that the tokens cover the text in order, that they are the tokens a plain
// walk of single walker steps gives (the token stream reads on its own faster table), rows and
// columns included, and that each line's pieces cover that line.
//
// The token stream reads in time linear in the text (its maximal-munch memo stops walks that
// are known to fail), so the text may be long: bits 2 to 4 of the first byte repeat it 4^k
// times, up to 2^17 characters, which makes the long runs of one token that restarting walks
// read again and again. The plain reading, the walker and the colorizer restart walks without
// such a memo, quadratic on those runs, so they get the first 4096 characters only.
//
// Input layout: the first byte gives the number of patterns (modulo 4) and the repeat count;
// each pattern ends at a zero byte; the rest is the text. Bytes decode to characters one each,
// except that 0xFE followed by three bytes gives a 24-bit code (above U+FFFF) and 0xFF followed by
// four bytes gives a raw 32-bit value (negative ones included); a decoded zero is a NUL inside the
// text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "nubo/Regex/Regex.h"
#include "tests/Regex/LexerReferenceWalk.h"

using nubo::nint;
using nubo::collections::List;
using nubo::regex::RegexLexer;
using nubo::regex::RegexLexerColorizer;
using nubo::regex::RegexLexerWalker;
using nubo::regex::RegexToken;
using nubo::regex::RegexTokens;
using nubo::regex_test::Check;
using nubo::regex_test::LexerToken;
using nubo::regex_test::ReadByWalking;
using nubo::regex_test::TokenOf;

namespace {

// Decodes bytes [begin, end) into characters.
std::wstring Decode(const uint8_t* begin, const uint8_t* end) {
    std::wstring text;
    while (begin < end) {
        uint8_t byte = *begin++;
        if (byte == 0xFE && end - begin >= 3) {
            text += static_cast<wchar_t>(begin[0] << 16 | begin[1] << 8 | begin[2]);
            begin += 3;
        } else if (byte == 0xFF && end - begin >= 4) {
            uint32_t raw =
                static_cast<uint32_t>(begin[0]) << 24 | begin[1] << 16 | begin[2] << 8 | begin[3];
            text += static_cast<wchar_t>(static_cast<int32_t>(raw));
            begin += 4;
        } else {
            text += static_cast<wchar_t>(byte);
        }
    }
    return text;
}

// Keeps the automata small, so that no input spends its time in a legitimately huge one: short
// patterns with at most one small bounded loop and at most two one-or-more loops (each of which
// doubles the copies of its body).
bool SmallEnough(const std::wstring& pattern) {
    if (pattern.size() > 16)
        return false;
    nint braces = 0, pluses = 0, digits = 0;
    bool inBraces = false;
    for (wchar_t c : pattern) {
        if (c == L'+')
            pluses++;
        if (c == L'{') {
            braces++;
            inBraces = true;
            digits = 0;
        } else if (c == L'}') {
            inBraces = false;
        } else if (inBraces && c == L',') {
            digits = 0;
        } else if (inBraces && c >= L'0' && c <= L'9' && (c > L'3' || ++digits > 1)) {
            return false;
        }
    }
    return braces <= 1 && pluses <= 2;
}

void CheckTokens(const List<RegexToken>& tokens, const std::wstring& code, nint patternCount) {
    nint expected = 0;
    for (nint i = 0; i < tokens.size(); i++) {
        Check(tokens[i].start == expected && tokens[i].length > 0);
        Check(tokens[i].token >= -1 && tokens[i].token < patternCount);
        expected += tokens[i].length;
    }
    // The text ends at its first NUL.
    Check(static_cast<size_t>(expected) == std::wstring(code.c_str()).size());
}

// The tokens must be the plain reading's (tests/Regex/LexerReferenceWalk.h), every field. That
// reading walks each segment to its dead end anew, quadratic where walks run far past their
// tokens, so only the head of a long text is held against it. Cut short, the head reads alike up
// to the first token that reaches the cut: a token that ends before the cut ended where its walk
// found no final state up to its dead end, and the head's walk meets the same finals until then.
void CheckPlainReading(const RegexLexer& lexer, const List<RegexToken>& tokens,
                       const std::wstring& text) {
    const std::wstring whole = text.c_str();
    const std::wstring head = whole.substr(0, 4096);
    std::vector<LexerToken> expected = ReadByWalking(lexer, head, 0);
    const wchar_t* base = tokens.size() > 0 ? tokens[0].reading : nullptr;
    if (head.size() == whole.size())
        Check(static_cast<size_t>(tokens.size()) == expected.size());
    const nint cut = static_cast<nint>(head.size());
    for (nint i = 0; i < tokens.size() && tokens[i].start + tokens[i].length < cut; i++) {
        Check(static_cast<size_t>(i) < expected.size());
        Check(TokenOf(tokens[i], base) == expected[static_cast<size_t>(i)]);
    }
}

void ReadTokens(const RegexLexer& lexer, const std::wstring& text, nint patternCount) {
    RegexTokens stream = lexer.Parse(text, 0);
    List<RegexToken> tokens = stream.ToList();
    CheckTokens(tokens, text, patternCount);
    CheckPlainReading(lexer, tokens, text);

    List<RegexToken> kept;
    stream.ReadToEnd(kept, [](nint token) { return token == -1; });
    for (nint i = 0; i < kept.size(); i++)
        Check(kept[i].token != -1);

    // A clone taken after the first token yields the same rest as its source.
    nubo::IEnumerator<RegexToken>* source = stream.CreateEnumerator();
    if (source->Next()) {
        nubo::IEnumerator<RegexToken>* clone = source->Clone();
        while (source->Next()) {
            Check(clone->Next() && clone->Current() == source->Current());
        }
        Check(!clone->Next());
        delete clone;
    }
    delete source;
}

void Walk(const RegexLexer& lexer, const std::wstring& text) {
    RegexLexerWalker walker = lexer.Walk();
    nint state = -1;
    for (wchar_t c : text) {
        nint token;
        bool finalState, previousTokenStop;
        walker.Walk(c, state, token, finalState, previousTokenStop);
        walker.GetRelatedToken(state);
    }
    walker.IsClosedToken(text);
}

void Count(void* argument, nint start, nint length, nint) {
    nint& covered = *static_cast<nint*>(argument);
    Check(start == covered && length > 0);
    covered += length;
}

void Colorize(const RegexLexer& lexer, const std::wstring& text) {
    RegexLexerColorizer colorizer = lexer.Colorize();
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find(L'\n', begin);
        end = end == std::wstring::npos ? text.size() : end + 1;
        nint covered = 0;
        colorizer.Colorize(text.c_str() + begin, static_cast<nint>(end - begin), Count, &covered);
        Check(covered == static_cast<nint>(end - begin));
        begin = end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t* end = data + size;
    const uint8_t* read = data + 1;
    List<std::wstring> patterns;
    for (nint n = data[0] % 4; n > 0 && read < end; n--) {
        const uint8_t* stop = read;
        while (stop < end && *stop != 0)
            stop++;
        std::wstring pattern = Decode(read, stop);
        if (!SmallEnough(pattern))
            return 0;
        patterns.add(pattern);
        read = stop < end ? stop + 1 : stop;
    }
    std::wstring text = Decode(read, end);
    const size_t kLongest = size_t(1) << 17, kHead = 4096;
    for (nint k = (data[0] >> 2) & 7; k > 0 && !text.empty() && text.size() * 4 <= kLongest; k--)
        text = text + text + text + text;
    const std::wstring head = text.substr(0, kHead);

    std::unique_ptr<RegexLexer> lexer;
    try {
        lexer.reset(new RegexLexer(patterns));
    } catch (const char*) {
        return 0;
    } catch (const wchar_t*) {
        return 0;
    }
    ReadTokens(*lexer, text, patterns.size());
    Walk(*lexer, head);
    Colorize(*lexer, head);
    return 0;
}
