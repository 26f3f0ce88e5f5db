// Compiling nubo-grep's patterns (see GrepPattern.h).
#include "GrepPattern.h"

#include <cstring>
#include <set>
#include <vector>

#include "ToolText.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexCaseFold.h"
#include "nubo/Regex/RegexParser.h"

namespace nubo_tools {

using namespace nubo::regex_internal;
using nubo::Ptr;
using nubo::regex::RegexLimits;

const wchar_t* const kWordCapture = L"-w";
const char* const kEmptyPatternMessage =
    "empty pattern: it would match no line, as no line is matched at its end "
    "(\\. selects every line that is not empty)";

namespace {

// A character no decoded text holds: what a set is left with when all it had was a line feed.
const wchar_t kNever = 0xDFFF;

Ptr<CharSetExpression> Set(std::initializer_list<CharRange> ranges, bool reverse) {
    Ptr<CharSetExpression> set = new CharSetExpression;
    for (const CharRange& range : ranges)
        set->ranges.add(range);
    set->reverse = reverse;
    return set;
}

Ptr<CharSetExpression> WordSet(bool reverse) {
    return Set({CharRange(L'0', L'9'), CharRange(L'A', L'Z'), CharRange(L'_', L'_'),
                CharRange(L'a', L'z')},
               reverse);
}

template <typename Node>
Expression::Ref Pair(Expression::Ref left, Expression::Ref right) {
    Ptr<Node> node = new Node;
    node->left = left;
    node->right = right;
    return node;
}

Expression::Ref Sequence(Expression::Ref a, Expression::Ref b, Expression::Ref c) {
    return Pair<SequenceExpression>(Pair<SequenceExpression>(a, b), c);
}

// Takes the line feed and kBlockNul out of a set (into a negated one).
void LeaveOutBreaks(CharSetExpression& set) {
    const wchar_t breaks[] = {L'\n', kBlockNul};
    if (set.reverse) {
        for (wchar_t c : breaks)
            set.AddRangewithConflict(CharRange(c, c));  // fails only when already there
        return;
    }
    std::vector<CharRange> kept;
    for (nubo::nint i = 0; i < set.ranges.size(); i++)
        kept.push_back(set.ranges[i]);
    for (wchar_t c : breaks) {
        std::vector<CharRange> split;
        for (const CharRange& r : kept) {
            if (c < r.begin || c > r.end) {
                split.push_back(r);
                continue;
            }
            if (r.begin < c)
                split.push_back(CharRange(r.begin, c - 1));
            if (c < r.end)
                split.push_back(CharRange(c + 1, r.end));
        }
        kept = split;
    }
    if (kept.empty())
        kept.push_back(CharRange(kNever, kNever));
    set.ranges.clear();
    for (const CharRange& r : kept)
        set.ranges.add(r);
}

// Warns about back-references by name to a name that no capture of the pattern has: they
// never match, which is what the pattern language says, but rarely what was meant.
void WarnAboutUnknownReferences(Expression::Ref tree, const std::string& quoted) {
    std::set<std::wstring> captured, referred;
    std::set<Expression*> seen;
    std::vector<Expression*> pending{tree.Obj()};
    while (!pending.empty()) {
        Expression* node = pending.back();
        pending.pop_back();
        if (!node || !seen.insert(node).second)
            continue;
        if (auto capture = dynamic_cast<CaptureExpression*>(node)) {
            if (!capture->name.empty())
                captured.insert(capture->name);
            pending.push_back(capture->expression.Obj());
        } else if (auto match = dynamic_cast<MatchExpression*>(node)) {
            if (!match->name.empty())
                referred.insert(match->name);
        } else if (auto loop = dynamic_cast<LoopExpression*>(node)) {
            pending.push_back(loop->expression.Obj());
        } else if (auto sequence = dynamic_cast<SequenceExpression*>(node)) {
            pending.push_back(sequence->right.Obj());
            pending.push_back(sequence->left.Obj());
        } else if (auto alternate = dynamic_cast<AlternateExpression*>(node)) {
            pending.push_back(alternate->right.Obj());
            pending.push_back(alternate->left.Obj());
        } else if (auto positive = dynamic_cast<PositiveExpression*>(node)) {
            pending.push_back(positive->expression.Obj());
        } else if (auto negative = dynamic_cast<NegativeExpression*>(node)) {
            pending.push_back(negative->expression.Obj());
        }
    }
    for (const std::wstring& name : referred) {
        if (!captured.count(name))
            ReportError("warning: the back-reference (<$" + Encode(name) +
                        ">) names no capture, so it never matches, in the pattern: " + quoted);
    }
}

// Parses and resolves one pattern; reports an error and returns null when it is not valid.
Expression::Ref ParseOne(const std::string& bytes, bool fixed) {
    if (bytes.empty()) {
        // grep's empty pattern selects every line, by an empty match at its end; no line is
        // matched at its end here, so it could select none.
        ReportError(kEmptyPatternMessage);
        return nullptr;
    }
    InvalidByteReporter invalid("the pattern");
    std::wstring text = DecodeText(bytes.data(), 0, bytes.size(), invalid, nullptr);
    if (invalid.Finish())
        return nullptr;
    if (fixed)
        text = EscapeTextForRegex(text);
    Expression::Ref tree;
    std::string message;
    if (!CatchLibraryErrors([&] { tree = ParseRegexExpression(text)->Merge(); }, message)) {
        ReportError(message + " in the pattern: " + QuotePattern(bytes, text));
        return nullptr;
    }
    WarnAboutUnknownReferences(tree, QuotePattern(bytes, text));
    return tree;
}

// Compiles a tree; a pattern too large for the table-driven matcher goes to the backtracking
// one. Reports an error and returns null when neither can take it.
std::shared_ptr<GrepRegex> Compile(Expression::Ref tree, const GrepOptions& options,
                                   const std::string& quoted) {
    RegexLimits limits;
    limits.maxSteps = options.maxSteps;
    std::shared_ptr<GrepRegex> regex;
    std::string message;
    auto build = [&](bool preferPure) {
        regex = std::make_shared<GrepRegex>(tree, preferPure, limits);
    };
    if (CatchLibraryErrors([&] { build(options.preferPure); }, message))
        return regex;
    if (options.preferPure && message == ExpressionTooComplexMessage) {
        static bool told = false;  // the block and the line form may both need it
        if (options.verbose && !told)
            ReportError(
                "the pattern is too large for the table-driven matcher; "
                "the backtracking matcher searches with it");
        told = true;
        if (CatchLibraryErrors([&] { build(false); }, message))
            return regex;
    }
    ReportError(message + " in the pattern: " + quoted);
    return nullptr;
}

Expression::Ref BlockForm(Expression::Ref tree, const GrepOptions& options) {
    if (options.lineRegexp)
        return Sequence(Set({CharRange(L'\n', L'\n')}, false), tree,
                        Set({CharRange(L'\n', L'\n')}, false));
    if (options.wordRegexp)
        return Sequence(WordSet(true), tree, WordSet(true));
    return tree;
}

Expression::Ref LineForm(Expression::Ref tree, const GrepOptions& options) {
    if (options.lineRegexp)
        return Sequence(new BeginExpression, tree, new EndExpression);
    if (!options.wordRegexp)
        return tree;
    Ptr<CaptureExpression> word = new CaptureExpression;
    word->name = kWordCapture;
    word->expression = tree;
    Ptr<NegativeExpression> after = new NegativeExpression;
    after->expression = WordSet(false);
    return Sequence(Pair<AlternateExpression>(new BeginExpression, WordSet(true)), word, after);
}

// Whether a Regex that matches on the backtracking matcher matches the empty text: then it
// selects every line with something in it, which the table-driven scan cannot see.
bool MatchesEmpty(const GrepRegex& regex) {
    return !regex.IsPureMatch() && regex.MatchHead(std::wstring(1, kNever));
}

}  // namespace

bool CompileGrepPattern(const GrepOptions& options, GrepPattern& pattern) {
    Expression::Ref tree;
    for (const std::string& bytes : options.patterns) {
        Expression::Ref one = ParseOne(bytes, options.fixedStrings);
        if (!one)
            return false;
        tree = tree ? Pair<AlternateExpression>(tree, one) : one;
    }
    if (!tree) {
        pattern.matchesNothing = true;
        return true;
    }
    std::string quoted = options.patterns.size() == 1 ? options.patterns[0] : "(the patterns)";
    if (quoted.size() > 80) {
        InvalidByteReporter ignored("the pattern");
        quoted =
            QuotePattern(quoted, DecodeText(quoted.data(), 0, quoted.size(), ignored, nullptr));
    }
    if (options.ignoreCase)
        tree = FoldCase(tree);
    tree = MapCharSets(tree, LeaveOutBreaks);
    pattern.literal = GrepLiteral::Required(tree);
    bool wrapped = options.lineRegexp || options.wordRegexp;
    pattern.block = Compile(BlockForm(tree, options), options, quoted);
    if (!pattern.block)
        return false;
    if (!pattern.block->IsPureTest() || MatchesEmpty(*pattern.block))
        pattern.block = nullptr;
    pattern.blockHasEnds = wrapped;
    pattern.blockGivesMatches = pattern.block && pattern.block->IsPureMatch();
    bool wantMatches = options.onlyMatching || options.captures || options.color;
    if (pattern.block && !options.captures && (!wantMatches || pattern.blockGivesMatches))
        return true;
    if (!wrapped && pattern.block) {
        pattern.line = pattern.block;
        return true;
    }
    pattern.line = Compile(LineForm(tree, options), options, quoted);
    return pattern.line != nullptr;
}

}  // namespace nubo_tools
