// Fuzzes the front of the regex compiler: arbitrary wide text goes through parsing, resolution of
// named definitions and character-set normalisation, the way Regex and RegexLexer run them.
// Pattern errors are thrown as narrow or wide constant strings and are expected; anything else
// that escapes, every sanitizer report, and every broken promise checked below is a finding.
//
// The input bytes are read as UTF-8 where they form a sequence and as single characters where
// they do not, so that the pattern dictionary's tokens mean what they say. A 0xFF byte followed
// by four bytes stands for the raw 32-bit code they hold (little endian), which reaches the
// codes no UTF-8 sequence yields: 0, negative codes, codes above 0x10FFFF.
//
//   build/fuzz/fuzz/RegexParserFuzz -dict=fuzz/pattern.dict fuzz/corpus/RegexParserFuzz
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"

using namespace nubo;
using namespace nubo::regex_internal;

namespace {

std::wstring Decode(const uint8_t* data, size_t size) {
    std::wstring text;
    size_t i = 0;
    while (i < size) {
        uint8_t lead = data[i];
        if (lead == 0xFF && i + 4 < size) {
            uint32_t code;
            std::memcpy(&code, data + i + 1, 4);
            text += static_cast<wchar_t>(code);
            i += 5;
            continue;
        }
        size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (extra == 0 || i + extra >= size) {
            text += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        uint32_t code = lead & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k)
            code = (code << 6) | (data[i + k] & 0x3F);
        text += static_cast<wchar_t>(code);
        i += extra + 1;
    }
    return text;
}

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The character sets of a resolved tree, each once (the tree may share subtrees).
std::vector<CharSetExpression*> CharSetsOf(Expression* root) {
    std::vector<CharSetExpression*> sets;
    std::unordered_set<Expression*> seen;
    std::vector<Expression*> pending{root};
    while (!pending.empty()) {
        Expression* node = pending.back();
        pending.pop_back();
        Require(node != nullptr);
        if (!seen.insert(node).second)
            continue;
        if (auto* set = dynamic_cast<CharSetExpression*>(node)) {
            sets.push_back(set);
        } else if (auto* sequence = dynamic_cast<SequenceExpression*>(node)) {
            pending.push_back(sequence->left.Obj());
            pending.push_back(sequence->right.Obj());
        } else if (auto* alternate = dynamic_cast<AlternateExpression*>(node)) {
            pending.push_back(alternate->left.Obj());
            pending.push_back(alternate->right.Obj());
        } else if (auto* loop = dynamic_cast<LoopExpression*>(node)) {
            pending.push_back(loop->expression.Obj());
        } else if (auto* capture = dynamic_cast<CaptureExpression*>(node)) {
            pending.push_back(capture->expression.Obj());
        } else if (auto* positive = dynamic_cast<PositiveExpression*>(node)) {
            pending.push_back(positive->expression.Obj());
        } else if (auto* negative = dynamic_cast<NegativeExpression*>(node)) {
            pending.push_back(negative->expression.Obj());
        } else {
            Require(dynamic_cast<UsingExpression*>(node) == nullptr);  // all resolved
        }
    }
    return sets;
}

bool SameRanges(const CharRange::List& a, const CharRange::List& b) {
    if (a.size() != b.size())
        return false;
    for (nint i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// What normalisation promises: an ascending, disjoint alphabet, and every set made of its
// members and no longer negated.
void CheckNormalized(Expression* root, const CharRange::List& subsets) {
    for (nint i = 0; i < subsets.size(); ++i) {
        Require(subsets[i].begin <= subsets[i].end);
        if (i > 0)
            Require(subsets[i - 1].end < subsets[i].begin);
    }
    for (CharSetExpression* set : CharSetsOf(root)) {
        Require(!set->reverse);
        for (nint i = 0; i < set->ranges.size(); ++i)
            Require(subsets.contains(set->ranges[i]));
    }
}

void Compile(const std::wstring& code) {
    RegexExpression::Ref parsed = ParseRegexExpression(code);
    Expression::Ref merged = parsed->Merge();
    Expression::Ref again = parsed->Merge();
    Require(merged->IsEqual(again.Obj()));
    bool noExtension = merged->HasNoExtension();
    Require(!noExtension || merged->CanTreatAsPure());

    CharRange::List subsets;
    merged->NormalizeCharSet(subsets);
    CheckNormalized(merged.Obj(), subsets);
    Require(merged->HasNoExtension() == noExtension);

    // The lexer's way, collecting first and applying afterwards, gives the same result.
    CharRange::List collected;
    again->CollectCharSet(collected);
    Require(SameRanges(collected, subsets));
    again->ApplyCharSet(collected);
    Require(merged->IsEqual(again.Obj()));

    // Normalising again changes nothing.
    CharRange::List second;
    merged->NormalizeCharSet(second);
    Require(SameRanges(second, subsets));
    Require(merged->IsEqual(again.Obj()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        Compile(Decode(data, size));
    } catch (const char*) {
    } catch (const wchar_t*) {
    }
    return 0;
}
