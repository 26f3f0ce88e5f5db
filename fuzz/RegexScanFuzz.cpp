// The table-driven matcher's scan against its definition. Match restarts MatchHead at each
// position while the failed walks stay short and merges the walks of all remaining positions
// once they grow long; whichever way it goes, it must return what trying MatchHead at every
// position in turn returns, with the same result fields.
//
// Input: the pattern, a zero byte, then a piece of text that is repeated to a text of about
// 1,500 characters, long enough for the merged scan; each byte stands for the character of its
// code. The last byte of the input, if any is left, picks where the scan starts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzInput.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexPure.h"
#include "tests/Regex/MatcherPipeline.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::regex_test::Check;
using nubo::regex_test::Decode;

namespace {

const size_t kMaxPattern = 32;
const size_t kMaxPiece = 24;
const size_t kTextLength = 1500;

// Loop bounds of three digits or more, or many loops (each `+` doubles what it repeats), build
// automata too large for a quick run.
bool TooLarge(const std::wstring& pattern) {
    size_t digits = 0;
    size_t loops = 0;
    for (wchar_t c : pattern) {
        digits = c >= L'0' && c <= L'9' ? digits + 1 : 0;
        loops += c == L'*' || c == L'+' || c == L'?' || c == L'{';
        if (digits >= 3 || loops > 6)
            return true;
    }
    return false;
}

PureInterpretor* Compile(const std::wstring& pattern) {
    if (TooLarge(pattern))
        return nullptr;
    try {
        Expression::Ref tree = ParseRegexExpression(pattern)->Merge();
        if (!tree->HasNoExtension() && !tree->CanTreatAsPure())
            return nullptr;
        CharRange::List subsets;
        tree->NormalizeCharSet(subsets);
        return new PureInterpretor(regex_test::ToDfa(tree, PureEpsilonChecker), subsets);
    } catch (const char*) {
    } catch (const wchar_t*) {
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const std::wstring pattern = Decode(data, end, kMaxPattern);
    const std::wstring piece = Decode(data, end, kMaxPiece);
    if (piece.empty())
        return 0;
    PureInterpretor* pure = Compile(pattern);
    if (!pure)
        return 0;
    std::wstring text;
    while (text.size() < kTextLength)
        text += piece;
    const size_t from = data < end ? *data % text.size() : 0;
    const wchar_t* begin = text.c_str();

    PureResult scanned{-7, -7, -7, -7};
    PureResult expected{-7, -7, -7, -7};
    const bool found = pure->Match(begin + from, begin, scanned);
    bool plain = false;
    for (const wchar_t* read = begin + from; *read != 0 && !plain; read++)
        plain = pure->MatchHead(read, begin, expected);
    Check(found == plain);
    Check(scanned.start == expected.start && scanned.length == expected.length);
    Check(scanned.finalState == expected.finalState);
    Check(scanned.terminateState == expected.terminateState);
    delete pure;
    return 0;
}
