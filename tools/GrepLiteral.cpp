// The literal every match holds and its search (see GrepLiteral.h).
#include "GrepLiteral.h"

#include <emmintrin.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace nubo_tools {

using namespace nubo::regex_internal;

namespace {

// Literals are cut to this many bytes: enough to be rare, and joining them stays cheap on a
// pattern of thousands of characters.
const std::size_t kMaxLiteral = 64;

// What is known of the texts a node matches.
struct Facts {
    bool exact = false;    // it matches one text only, `prefix` (== `suffix`), not cut
    GrepLiteral prefix;    // every match begins with it
    GrepLiteral suffix;    // every match ends with it
    GrepLiteral required;  // every match holds it
};

GrepLiteral Join(const GrepLiteral& a, const GrepLiteral& b) {
    GrepLiteral joined = a;
    joined.bytes += b.bytes;
    joined.masks += b.masks;
    return joined;
}

GrepLiteral Front(const GrepLiteral& a) {
    GrepLiteral cut = a;
    if (cut.Size() > kMaxLiteral) {
        cut.bytes.resize(kMaxLiteral);
        cut.masks.resize(kMaxLiteral);
    }
    return cut;
}

GrepLiteral Back(const GrepLiteral& a) {
    GrepLiteral cut = a;
    if (cut.Size() > kMaxLiteral) {
        cut.bytes.erase(0, cut.Size() - kMaxLiteral);
        cut.masks.erase(0, cut.Size() - kMaxLiteral);
    }
    return cut;
}

const GrepLiteral& Better(const GrepLiteral& a, const GrepLiteral& b) {
    return b.Size() > a.Size() ? b : a;
}

// Facts of an exact text, cut to kMaxLiteral (then no longer exact).
Facts Exactly(const GrepLiteral& text) {
    Facts facts;
    facts.exact = text.Size() <= kMaxLiteral;
    facts.prefix = Front(text);
    facts.suffix = Back(text);
    facts.required = Front(text);
    return facts;
}

// The one position a set stands for, when it is one ASCII character or one letter in both cases.
bool SetPosition(const CharSetExpression& set, char& byte, char& mask) {
    if (set.reverse)
        return false;
    std::vector<wchar_t> chars;
    for (nubo::nint i = 0; i < set.ranges.size(); i++) {
        const CharRange& range = set.ranges[i];
        int64_t begin = range.begin, end = range.end;
        if (end - begin >= 2 || chars.size() >= 2)
            return false;
        for (int64_t c = begin; c <= end; c++)
            chars.push_back(static_cast<wchar_t>(c));
    }
    auto plain = [](wchar_t c) { return c > 0 && c < 0x80 && c != L'\n'; };
    if (chars.size() == 1 && plain(chars[0])) {
        byte = static_cast<char>(chars[0]);
        mask = 0;
        return true;
    }
    if (chars.size() == 2 && chars[0] >= L'A' && chars[0] <= L'Z' && chars[1] == chars[0] + 32) {
        byte = static_cast<char>(chars[1]);
        mask = 0x20;
        return true;
    }
    return false;
}

Facts SetFacts(const CharSetExpression& set) {
    GrepLiteral one;
    char byte, mask;
    if (!SetPosition(set, byte, mask))
        return Facts();
    one.bytes.assign(1, byte);
    one.masks.assign(1, mask);
    return Exactly(one);
}

Facts SequenceFacts(const Facts& left, const Facts& right) {
    if (left.exact && right.exact)
        return Exactly(Join(left.prefix, right.prefix));
    Facts facts;
    facts.prefix = left.exact ? Front(Join(left.prefix, right.prefix)) : left.prefix;
    facts.suffix = right.exact ? Back(Join(left.suffix, right.suffix)) : right.suffix;
    GrepLiteral across = Front(Join(left.suffix, right.prefix));
    facts.required = Better(Better(left.required, right.required), across);
    facts.required = Better(facts.required, Better(facts.prefix, facts.suffix));
    return facts;
}

Facts LoopFacts(const LoopExpression& loop, const Facts& body) {
    if (loop.min < 1)
        return Facts();
    if (body.exact && loop.min == loop.max) {
        GrepLiteral repeated;
        for (nubo::nint i = 0; i < loop.min && repeated.Size() <= kMaxLiteral; i++)
            repeated = Join(repeated, body.prefix);
        return Exactly(repeated);
    }
    Facts facts;
    facts.prefix = body.prefix;
    facts.suffix = body.suffix;
    facts.required = body.required;
    return facts;
}

// The children of a node whose facts come from theirs, in order.
std::vector<Expression*> Children(Expression* node) {
    if (auto sequence = dynamic_cast<SequenceExpression*>(node))
        return {sequence->left.Obj(), sequence->right.Obj()};
    if (auto loop = dynamic_cast<LoopExpression*>(node))
        return {loop->expression.Obj()};
    if (auto capture = dynamic_cast<CaptureExpression*>(node))
        return {capture->expression.Obj()};
    return {};
}

Facts NodeFacts(Expression* node, const std::unordered_map<Expression*, Facts>& known) {
    auto of = [&](const Expression::Ref& child) {
        auto found = known.find(child.Obj());
        return found == known.end() ? Facts() : found->second;
    };
    if (auto set = dynamic_cast<CharSetExpression*>(node))
        return SetFacts(*set);
    if (auto sequence = dynamic_cast<SequenceExpression*>(node))
        return SequenceFacts(of(sequence->left), of(sequence->right));
    if (auto loop = dynamic_cast<LoopExpression*>(node))
        return LoopFacts(*loop, of(loop->expression));
    if (auto capture = dynamic_cast<CaptureExpression*>(node))
        return of(capture->expression);
    if (dynamic_cast<BeginExpression*>(node) || dynamic_cast<EndExpression*>(node) ||
        dynamic_cast<PositiveExpression*>(node) || dynamic_cast<NegativeExpression*>(node))
        return Exactly(GrepLiteral());
    return Facts();  // alternatives, back-references: nothing is known
}

}  // namespace

// Works bottom up without recursion, as a tree of a long pattern is as deep as it is long.
GrepLiteral GrepLiteral::Required(Expression::Ref tree) {
    std::unordered_map<Expression*, Facts> known;
    std::vector<std::pair<Expression*, bool>> pending{{tree.Obj(), false}};
    while (!pending.empty()) {
        auto [node, childrenDone] = pending.back();
        pending.pop_back();
        if (!node || known.count(node))
            continue;
        if (childrenDone) {
            known[node] = NodeFacts(node, known);
            continue;
        }
        pending.push_back({node, true});
        for (Expression* child : Children(node))
            pending.push_back({child, false});
    }
    auto found = known.find(tree.Obj());
    return found == known.end() ? GrepLiteral() : found->second.required;
}

bool GrepLiteral::Matches(const char* at) const {
    for (std::size_t i = 0; i < bytes.size(); i++) {
        if ((at[i] | masks[i]) != bytes[i])
            return false;
    }
    return true;
}

std::size_t GrepLiteral::Find(const char* text, std::size_t from, std::size_t to) const {
    std::size_t n = bytes.size();
    if (n == 0 || to - from < n)
        return to;
    std::size_t last = to - n;  // the last position the literal may start at
    const __m128i firstByte = _mm_set1_epi8(bytes[0]), firstMask = _mm_set1_epi8(masks[0]);
    const __m128i lastByte = _mm_set1_epi8(bytes[n - 1]), lastMask = _mm_set1_epi8(masks[n - 1]);
    std::size_t at = from;
    for (; at + 16 <= last + 1; at += 16) {
        __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + n - 1));
        __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(head, firstMask), firstByte),
                                     _mm_cmpeq_epi8(_mm_or_si128(tail, lastMask), lastByte));
        for (unsigned bits = _mm_movemask_epi8(both); bits != 0; bits &= bits - 1) {
            std::size_t candidate = at + __builtin_ctz(bits);
            if (Matches(text + candidate))
                return candidate;
        }
    }
    for (; at <= last; at++) {
        if (Matches(text + at))
            return at;
    }
    return to;
}

}  // namespace nubo_tools
