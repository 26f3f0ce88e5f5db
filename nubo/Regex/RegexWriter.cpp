// The expression builder's operations: each makes one new tree node over its operands' trees.
#include "nubo/Regex/RegexWriter.h"

namespace nubo {
namespace regex {

using namespace regex_internal;

namespace {

// "Merging the character sets failed." in GBK, as the library's other compiler messages are.
const char* const UnionConflictMessage =
    "RegexNode::operator%(const RegexNode&)#"
    "\xC8\xDA"
    "\xBA\xCF"
    "\xD7\xD6"
    "\xB7\xFB"
    "\xBC\xAF"
    "\xBA\xCD"
    "\xCA\xA7"
    "\xB0\xDC"
    "\xA1\xA3";

// Serves the node kinds with a single operand: loops, look-aheads and captures. Only `expression`
// is filled in here, so Loop and rCapture set their remaining fields before they wrap the node.
template <typename Node>
Ptr<Node> WithBody(const Expression::Ref& body) {
    Ptr<Node> node = new Node;
    node->expression = body;
    return node;
}

// The two-operand counterpart, for sequences and alternations. C++ groups `+` and `|` to the left,
// so a + b + c becomes a sequence whose left side is the sequence of a and b and whose right side
// is c.
template <typename Node>
Ptr<Node> WithSides(const Expression::Ref& left, const Expression::Ref& right) {
    Ptr<Node> node = new Node;
    node->left = left;
    node->right = right;
    return node;
}

// Gives null when the node is of another kind, which is what the asserts in `%` and `!` test. The
// pointer is borrowed from `node`, which keeps the tree alive.
CharSetExpression* AsCharSet(const RegexNode& node) {
    return dynamic_cast<CharSetExpression*>(node.expression.Obj());
}

Ptr<MatchExpression> BackReference(const std::wstring& name, nint index) {
    Ptr<MatchExpression> match = new MatchExpression;
    match->name = name;
    match->index = index;
    return match;
}

}  // namespace

RegexNode::RegexNode(Expression::Ref _expression) : expression(_expression) {}

RegexNode::~RegexNode() {}

// The other repetition methods all end up here, so the preference for the longer match is set in
// one place. Some() stores 1 and -1, Opt() stores 0 and 1.
RegexNode RegexNode::Loop(nint min, nint max) const {
    Ptr<LoopExpression> loop = WithBody<LoopExpression>(expression);
    loop->min = min;
    loop->max = max;
    loop->preferlong = true;
    return RegexNode(loop);
}

RegexNode RegexNode::Some() const {
    return Loop(1, -1);
}

RegexNode RegexNode::Any() const {
    return Loop(0, -1);
}

RegexNode RegexNode::Opt() const {
    return Loop(0, 1);
}

RegexNode RegexNode::AtLeast(nint min) const {
    return Loop(min, -1);
}

RegexNode RegexNode::operator+(const RegexNode& node) const {
    return RegexNode(WithSides<SequenceExpression>(expression, node.expression));
}

RegexNode RegexNode::operator|(const RegexNode& node) const {
    return RegexNode(WithSides<AlternateExpression>(expression, node.expression));
}

// Builds the union in a new set: the left ranges are taken whole, then the right ones are added
// one by one. For r_d() % rC(L'5', 0) the add is refused, since 5 already lies in 0-9, and the
// message is thrown as a const char*.
RegexNode RegexNode::operator%(const RegexNode& node) const {
    CharSetExpression* left = AsCharSet(*this);
    CharSetExpression* right = AsCharSet(node);
    NUBO_ASSERT(left && right, "left&&right");
    Ptr<CharSetExpression> merged = new CharSetExpression;
    merged->reverse = false;
    // Copied, so that the additions below leave the left operand's set as it was.
    merged->ranges = left->ranges;
    for (nint i = 0; i < right->ranges.size(); i++) {
        if (!merged->AddRangewithConflict(right->ranges[i]))
            throw UnionConflictMessage;
    }
    return RegexNode(merged);
}

RegexNode RegexNode::operator+() const {
    return RegexNode(WithBody<PositiveExpression>(expression));
}

RegexNode RegexNode::operator-() const {
    return RegexNode(WithBody<NegativeExpression>(expression));
}

// Keeps the ranges and flips only the flag: !r_d() holds 0-9 with `reverse` true, and a second `!`
// gives the plain digits back.
RegexNode RegexNode::operator!() const {
    CharSetExpression* source = AsCharSet(*this);
    NUBO_ASSERT(source, "source");
    Ptr<CharSetExpression> complement = new CharSetExpression;
    complement->ranges = source->ranges;
    complement->reverse = !source->reverse;
    return RegexNode(complement);
}

RegexNode rC(wchar_t a, wchar_t b) {
    Ptr<CharSetExpression> set = new CharSetExpression;
    set->reverse = false;
    // The set is still empty, so there is no range to conflict with and the result needs no check.
    set->AddRangewithConflict(CharRange(a, b == 0 ? a : b));
    return RegexNode(set);
}

RegexNode r_d() {
    return rC(L'0', L'9');
}

RegexNode r_l() {
    return rC(L'a', L'z') % rC(L'A', L'Z') % rC(L'_', 0);
}

// The four parts share no character; an overlapping one added here would make `%` throw on every
// call.
RegexNode r_w() {
    return rC(L'a', L'z') % rC(L'A', L'Z') % rC(L'0', L'9') % rC(L'_', 0);
}

RegexNode rAnyChar() {
    return rC(1, 65535);
}

RegexNode rCapture(const std::wstring& name, const RegexNode& node) {
    Ptr<CaptureExpression> capture = WithBody<CaptureExpression>(node.expression);
    capture->name = name;
    return RegexNode(capture);
}

RegexNode rUsing(const std::wstring& name) {
    Ptr<UsingExpression> reference = new UsingExpression;
    reference->name = name;
    return RegexNode(reference);
}

RegexNode rMatch(const std::wstring& name, nint index) {
    return RegexNode(BackReference(name, index));
}

RegexNode rMatch(nint index) {
    return RegexNode(BackReference(L"", index));
}

RegexNode rBegin() {
    return RegexNode(new BeginExpression);
}

RegexNode rEnd() {
    return RegexNode(new EndExpression);
}

}  // namespace regex
}  // namespace nubo
