// The pattern parser, the syntax tree it builds (dispatch, release, sets with conflict checks),
// the visitor framework, and the literal escaping helpers.
#include "nubo/Regex/RegexParser.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "nubo/Regex/RegexExpression.h"
#include "tests/Regex/PatternText.h"

namespace {

using namespace nubo;
using namespace nubo::regex_internal;
using namespace nubo::regex_test;

// ---------------------------------------------------------------------------------------------
// Helpers

std::wstring Character(wchar_t c) {
    // Codes 33 to 126 print as themselves. A space becomes #32 and a tab #9, so blanks and control
    // characters stay readable in an expected shape.
    if (c > 32 && c < 127)
        return std::wstring(1, c);
    return L"#" + std::to_wstring(static_cast<long>(c));
}

// Renders a small tree in a compact prefix form, for example Seq(Alt(a,b),{0,-1}?(c)).
// Character sets print as their one character, or as [ranges] with ~ for a negated set.
class Describe : public RegexExpressionAlgorithm<std::wstring, void*> {
public:
    std::wstring Apply(CharSetExpression* e, void*) override {
        // Only a plain set of one range with equal ends takes the short form, so [.] prints as a
        // full stop, while [^^] still prints as ~[^] to keep its negation visible.
        if (!e->reverse && e->ranges.size() == 1 && e->ranges[0].begin == e->ranges[0].end) {
            return Character(e->ranges[0].begin);
        }
        std::wstring result = e->reverse ? L"~[" : L"[";
        for (nint i = 0; i < e->ranges.size(); ++i) {
            result += Character(e->ranges[i].begin);
            // A range of one character prints once, so the set of a, b and c gives [abc] and not
            // [a-ab-bc-c]. Neighbouring ranges get no separator.
            if (e->ranges[i].end != e->ranges[i].begin) {
                result += L"-" + Character(e->ranges[i].end);
            }
        }
        return result + L"]";
    }
    std::wstring Apply(LoopExpression* e, void*) override {
        // A max of -1 stands for no upper limit, as in {1,-1} for the plus sign. The question mark
        // after the braces marks a loop that prefers the shortest run.
        return L"{" + std::to_wstring(e->min) + L"," + std::to_wstring(e->max) + L"}" +
               (e->preferlong ? L"" : L"?") + L"(" + Child(e->expression) + L")";
    }
    std::wstring Apply(SequenceExpression* e, void*) override {
        return L"Seq(" + Child(e->left) + L"," + Child(e->right) + L")";
    }
    std::wstring Apply(AlternateExpression* e, void*) override {
        return L"Alt(" + Child(e->left) + L"," + Child(e->right) + L")";
    }
    std::wstring Apply(BeginExpression*, void*) override { return L"^"; }
    std::wstring Apply(EndExpression*, void*) override { return L"$"; }
    std::wstring Apply(CaptureExpression* e, void*) override {
        return L"Cap<" + e->name + L">(" + Child(e->expression) + L")";
    }
    std::wstring Apply(MatchExpression* e, void*) override {
        // A reference by name alone has index -1 and a reference by number alone has an empty
        // name, so <$x> prints as Ref<x;-1> and <$3> as Ref<;3>.
        return L"Ref<" + e->name + L";" + std::to_wstring(e->index) + L">";
    }
    std::wstring Apply(PositiveExpression* e, void*) override {
        return L"Pos(" + Child(e->expression) + L")";
    }
    std::wstring Apply(NegativeExpression* e, void*) override {
        return L"Neg(" + Child(e->expression) + L")";
    }
    std::wstring Apply(UsingExpression* e, void*) override { return L"Use<" + e->name + L">"; }

private:
    std::wstring Child(const Expression::Ref& child) {
        // Invoke stops the program on a null node, so an absent child has to be caught here. Then
        // a faulty tree shows up as a readable mismatch instead of ending the whole run.
        return child ? Invoke(child, nullptr) : std::wstring(L"<missing>");
    }
};

std::wstring Shape(const Expression::Ref& expression) {
    return Describe().Invoke(expression, nullptr);
}

std::wstring ShapeOfPattern(const std::wstring& pattern) {
    // Only the main expression is described. Definitions in the pattern do not show, and
    // references to them print as Use nodes because nothing is resolved here.
    return Shape(ParseRegexExpression(pattern)->expressions);
}

// "OK", or the message a parse throws with its kind: "narrow: ..." or "wide: ...".
std::string ParseOutcome(const std::wstring& pattern) {
    try {
        ParseRegexExpression(pattern);
        return "OK";
    } catch (const char* message) {
        // The kind goes in front because the text alone cannot tell the errors apart: kAngle and
        // kWideAngle differ only in it.
        return std::string("narrow: ") + message;
    } catch (const wchar_t* message) {
        return "wide: " + Narrow(message);
    }
}

// ---------------------------------------------------------------------------------------------
// Grammar, precedence and the nodes built

struct ShapeCase {
    const wchar_t* pattern;
    const wchar_t* shape;
};

TEST(RegexParserTest, BuildsTheTreeOfEachConstruct) {
    // A question mark straight after a loop belongs to that loop, so a*?+ is a shortest-first star
    // inside a plus, not three loops. Bounds are kept as written, even 3,1. Sets come out sorted
    // whatever the order in the pattern: [a-b0] gives 0 first, and [z-a] is turned round to a-z.
    // Plain round brackets leave no node of their own; they show only in the nesting, as in
    // a(b(c)).
    const ShapeCase cases[] = {
        // sequences and alternations nest to the left; | binds loosest
        {L"abc", L"Seq(Seq(a,b),c)"},
        {L"a|b|c", L"Alt(Alt(a,b),c)"},
        {L"ab|cd", L"Alt(Seq(a,b),Seq(c,d))"},
        {L"(a|b)c", L"Seq(Alt(a,b),c)"},
        {L"a(b(c))", L"Seq(a,Seq(b,c))"},
        // loop suffixes, each wrapping everything before it
        {L"a+", L"{1,-1}(a)"},
        {L"a?", L"{0,1}(a)"},
        {L"a*", L"{0,-1}(a)"},
        {L"a{3}", L"{3,3}(a)"},
        {L"a{2,}", L"{2,-1}(a)"},
        {L"a{2,5}", L"{2,5}(a)"},
        {L"a{3,1}", L"{3,1}(a)"},
        {L"a{0}", L"{0,0}(a)"},
        {L"a{2147483647}", L"{2147483647,2147483647}(a)"},
        {L"a??", L"{0,1}?(a)"},
        {L"a+?", L"{1,-1}?(a)"},
        {L"a{2,5}?", L"{2,5}?(a)"},
        {L"a{2,}?", L"{2,-1}?(a)"},
        {L"a*?+", L"{1,-1}({0,-1}?(a))"},
        {L"a*+", L"{1,-1}({0,-1}(a))"},
        {L"a{2}{3}", L"{3,3}({2,2}(a))"},
        {L"ab*", L"Seq(a,{0,-1}(b))"},
        {L"(ab)*", L"{0,-1}(Seq(a,b))"},
        // plain characters: the full stop, hyphen, closing bracket and comma are literal
        {L"a.b", L"Seq(Seq(a,.),b)"},
        {L"-],", L"Seq(Seq(-,]),,)"},
        {L"^a$", L"Seq(Seq(^,a),$)"},
        // escapes, with both escape characters
        {L"a\\.b", L"Seq(Seq(a,[#1-#65535]),b)"},
        {L"a/.b", L"Seq(Seq(a,[#1-#65535]),b)"},
        {L"a//b", L"Seq(Seq(a,/),b)"},
        {L"\\d", L"[0-9]"},
        {L"\\l", L"[A-Z_a-z]"},
        {L"\\w", L"[0-9A-Z_a-z]"},
        {L"/s", L"[#9#10#13#32]"},
        {L"\\n\\r/t", L"Seq(Seq(#10,#13),#9)"},
        {L"\\!\\$\\(\\)\\*\\+", L"Seq(Seq(Seq(Seq(Seq(!,$),(),)),*),+)"},
        {L"/</=/>/?/[/\\", L"Seq(Seq(Seq(Seq(Seq(<,=),>),?),[),\\)"},
        {L"\\]\\^\\{\\}\\|//", L"Seq(Seq(Seq(Seq(Seq(],^),{),}),|),/)"},
        // bracketed sets
        {L"[abc]", L"[abc]"},
        {L"[a-z]", L"[a-z]"},
        {L"[z-a]", L"[a-z]"},
        {L"[^a-z]", L"~[a-z]"},
        {L"[a^]", L"[^a]"},
        {L"[a-bc-d]", L"[a-bc-d]"},
        {L"[a-b0]", L"[0a-b]"},
        {L"[\\-\\]]", L"[-]]"},
        {L"[/$/[/\\/^]", L"[$[\\^]"},
        {L"[\\n\\r\\t]", L"[#9#10#13]"},
        {L"[\\d]", L"#0"},
        {L"[.]", L"."},
        {L"[^^]", L"~[^]"},
        {L"[a\\-z]", L"[-az]"},          // an escaped hyphen is a character, not a range
        {L"[+*?(){}|]", L"[()*+?{|}]"},  // the pattern's operators are plain inside a set
        // bracket forms
        {L"(=a)", L"Pos(a)"},
        {L"(!ab)", L"Neg(Seq(a,b))"},
        {L"(<name>a)", L"Cap<name>(a)"},
        {L"(?a|b)", L"Cap<>(Alt(a,b))"},
        {L"(a)", L"a"},
        {L"((a))+", L"{1,-1}(a)"},
        {L"(<&d>)", L"Use<d>"},
        {L"(<$3>)", L"Ref<;3>"},
        {L"(<$x>)", L"Ref<x;-1>"},
        {L"(<$x;7>)", L"Ref<x;7>"},
        {L"(<$_x1;0>)", L"Ref<_x1;0>"},
        {L"(<$2147483647>)", L"Ref<;2147483647>"},
    };
    // The trace names the pattern of the failing row, since the shape alone may not identify it.
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern));
        EXPECT_EQ(std::wstring(c.shape), ShapeOfPattern(c.pattern));
    }
}

TEST(RegexParserTest, KeepsDefinitionsApartFromTheMainExpression) {
    // Nothing refers to w, yet it is kept. The loop in the main expression still holds an
    // unresolved reference, because parsing does not replace references by their definitions.
    RegexExpression::Ref regex = ParseRegexExpression(L"(<#d>\\d)(<#w>\\w+)(<&d>)+");
    ASSERT_EQ(2, regex->definitions.size());
    EXPECT_EQ(L"[0-9]", Shape(regex->definitions[L"d"]));
    EXPECT_EQ(L"{1,-1}([0-9A-Z_a-z])", Shape(regex->definitions[L"w"]));
    EXPECT_EQ(L"{1,-1}(Use<d>)", Shape(regex->expressions));
}

// ---------------------------------------------------------------------------------------------
// Errors: every message with its kind

struct ErrorCase {
    const wchar_t* pattern;
    const char* outcome;
};

const char* const kCharSet =
    "narrow: Regular expression syntax error: Illegal character set definition.";
const char* const kLoop = "narrow: Regular expression syntax error: Illegal loop expression.";
const char* const kClose = "narrow: Regular expression syntax error: \")\" expected.";
const char* const kAngle = "narrow: Regular expression syntax error: \">\" expected.";
// A missing > after the name of a definition is thrown wide, as in (<#d x)a. The other bracket
// forms throw the same text narrow, as in (<x a). A caller that catches only one kind would miss
// the other.
const char* const kWideAngle = "wide: Regular expression syntax error: \">\" expected.";
const char* const kIdentifier = "narrow: Regular expression syntax error: Identifier expected.";
const char* const kNumber = "narrow: Regular expression syntax error: Number expected.";
const char* const kExpression = "narrow: Regular expression syntax error: Expression expected.";
const char* const kDuplicated =
    "narrow: Regular expression syntax error: Found duplicated sub expression name";
// This one is thrown wide too, so together with kWideAngle it needs a handler for const wchar_t*.
const char* const kUnnecessary = "wide: Regular expression syntax error: Found unnecessary tokens.";
const char* const kTooDeep =
    "narrow: Regular expression syntax error: Expression nested too deeply.";

TEST(RegexParserTest, RejectsMalformedPatternsWithTheRightMessage) {
    // An empty body is reported only once the closing bracket is there: () lacks an expression,
    // while (*) lacks the bracket, because the star is not one. Definitions are read only before
    // the main expression, so in a(<#d>x) the # stands where a name is expected. Numbers end at
    // 2147483647; one more is a syntax error of the construct around it, a loop error in braces
    // and a missing number in a reference.
    const ErrorCase cases[] = {
        // missing expressions
        {L"", kExpression},
        {L"*a", kExpression},
        {L"{3}", kExpression},
        {L"a||b", kExpression},
        {L"a|", kExpression},
        {L"|a", kExpression},
        {L"(|a)", kExpression},
        {L"(a|)", kExpression},
        {L"{a", kExpression},
        {L")", kExpression},  // a missing main expression is reported before left-over input
        {L"(<#d>\\d)", kExpression},
        // bracket forms with an empty body
        {L"()", kExpression},
        {L"a()", kExpression},
        {L"()a", kExpression},
        {L"(?)", kExpression},
        {L"(=)", kExpression},
        {L"(!)", kExpression},
        {L"(<n>)", kExpression},
        {L"(<#d>)a", kExpression},
        // left-over input
        {L"a)", kUnnecessary},
        {L"a}", kUnnecessary},
        {L"(a))", kUnnecessary},
        // escapes and sets
        {L"a/b", kCharSet},
        {L"\\D", kCharSet},
        {L"\\,", kCharSet},  // neither special nor a class letter
        {L"a\\", kCharSet},
        {L"[]", kCharSet},
        {L"[^]", kCharSet},
        {L"[-a]", kCharSet},
        {L"[a-]", kCharSet},
        {L"[a-b-c]", kCharSet},
        {L"[a", kCharSet},
        {L"[a-", kCharSet},
        {L"[a\\", kCharSet},
        {L"[", kCharSet},
        {L"[^", kCharSet},
        {L"[a-\\]", kCharSet},
        {L"[aa]", kCharSet},
        {L"[a-cb]", kCharSet},
        {L"[a-cc-e]", kCharSet},
        {L"[c-ea-c]", kCharSet},
        {L"[\\d\\e]", kCharSet},
        // loops
        {L"a{", kLoop},
        {L"a{,3}", kLoop},
        {L"a{3", kLoop},
        {L"a{3,", kLoop},
        {L"a{3,4", kLoop},
        {L"a{x}", kLoop},
        {L"a{}", kLoop},
        {L"a{3,x}", kLoop},
        {L"a{3x}", kLoop},
        {L"a{2147483648}", kLoop},
        {L"a{1,2147483648}", kLoop},
        {L"a{99999999999999999999999}", kLoop},
        // bracket forms
        {L"(a", kClose},
        {L"(*)", kClose},
        {L"(=a", kClose},
        {L"(!a", kClose},
        {L"(?a", kClose},
        {L"(<x>a", kClose},
        {L"(<x", kAngle},
        {L"(<>a)", kIdentifier},
        {L"(<1>a)", kIdentifier},
        {L"a(<#d>x)", kIdentifier},
        {L"(<&>)", kIdentifier},
        {L"(<&x)", kAngle},
        {L"(<&x>", kClose},
        {L"(<&x>a)", kClose},
        {L"(<&1>)", kIdentifier},
        {L"(<x a)", kAngle},
        {L"(<$x;2", kAngle},
        {L"(<$3;4>)", kAngle},  // a number form takes no second number
        {L"(<$3>a)", kClose},
        {L"(<$>)", kNumber},
        {L"(<$x;>)", kNumber},
        {L"(<$;3>)", kNumber},
        {L"(<$2147483648>)", kNumber},
        {L"(<$x;2147483648>)", kNumber},
        {L"(<$x)", kAngle},
        {L"(<$3)", kAngle},
        {L"(<$3>", kClose},
        // definitions
        {L"(<#>x)a", kIdentifier},
        {L"(<#d x)a", kWideAngle},
        {L"(<#d>x", kClose},
        {L"(<#d>\\d)(<#d>x)a", kDuplicated},
        {L"(<#d>\\d)(<#d>)a", kDuplicated},  // the name is judged before the empty body
        {L"(<#1>x)a", kIdentifier},
        // errors come in reading order: a duplicate only once its definition is complete
        {L"(<#d>a)(<#d>b", kClose},
        {L"(<#d>a)(<#d>[b", kCharSet},
        {L"[aa](", kCharSet},
        {L"a{x}[aa]", kLoop},
        {L"(<x>[aa]", kCharSet},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern));
        // The comparison covers the narrow or wide prefix as well as the text, so a change of the
        // thrown type fails here even when the words stay the same.
        EXPECT_EQ(c.outcome, ParseOutcome(c.pattern));
    }
}

TEST(RegexParserTest, TreatsANullCharacterInsideThePatternAsLeftOver) {
    // The explicit length keeps the null inside the string; built from the literal alone, it would
    // end after the a. The reading primitives do not step over a null, so parsing stops there with
    // characters still unread.
    EXPECT_EQ(kUnnecessary, ParseOutcome(std::wstring(L"a\0b", 3)));
    EXPECT_EQ(kUnnecessary, ParseOutcome(std::wstring(L"a\0", 2)));
}

// ---------------------------------------------------------------------------------------------
// Depth: long chains parse and die without recursion; nesting is bounded

TEST(RegexParserDepthTest, ParsesAndReleasesAHundredThousandCharacters) {
    // At this length one stack frame per character, in the parser or in the destructor, would be
    // likely to run out of stack.
    std::wstring pattern = LongLiteral(100000);
    RegexExpression::Ref regex = ParseRegexExpression(pattern);
    nint links = 0;
    Expression* node = regex->expressions.Obj();
    // Sequences nest to the left, so the top node holds the last character on its right. The walk
    // therefore reads the text backwards and ends at the first character, which is no sequence.
    while (auto sequence = dynamic_cast<SequenceExpression*>(node)) {
        auto last = dynamic_cast<CharSetExpression*>(sequence->right.Obj());
        ASSERT_NE(nullptr, last);
        // The literal repeats the 26 letters. At the top, links is 0 and the expected letter is
        // number 99999 % 26 = 3, a d.
        ASSERT_EQ(static_cast<wchar_t>(L'a' + (99999 - links) % 26), last->ranges[0].begin);
        node = sequence->left.Obj();
        ++links;
    }
    // Joining 100000 characters takes one sequence fewer than there are characters.
    EXPECT_EQ(99999, links);
    // Dropping the last Ref here makes the release an explicit step of the test. It has to come
    // after the walk, whose plain pointers do not keep the nodes alive.
    regex = RegexExpression::Ref();
}

TEST(RegexParserDepthTest, ParsesAndReleasesAnAlternationOfTwentyThousandWords) {
    // The pattern runs w0|w1|w2 and so on up to w19999, which takes 19999 alternations.
    std::wstring pattern = L"w0";
    for (nint i = 1; i < 20000; ++i)
        pattern += L"|w" + std::to_wstring(i);
    RegexExpression::Ref regex = ParseRegexExpression(pattern);
    nint links = 0;
    Expression* node = regex->expressions.Obj();
    // Following left from the top passes the alternations one by one and ends at the first word.
    while (auto alternate = dynamic_cast<AlternateExpression*>(node)) {
        node = alternate->left.Obj();
        ++links;
    }
    EXPECT_EQ(19999, links);
    // The leftmost word is w0, itself a sequence of two characters, so the walk stopped at the
    // right place.
    EXPECT_EQ(L"Seq(w,0)", Describe().Invoke(node, nullptr));
}

TEST(RegexParserDepthTest, AcceptsNestingUpToTheLimit) {
    // Each row reaches the limit exactly. Brackets and loop suffixes draw on the same count, so
    // the mixed row uses half the limit of each.
    const nint limit = MaxExpressionNesting;
    EXPECT_EQ("OK", ParseOutcome(Repeat(L"(", limit) + L"a" + Repeat(L")", limit)));
    EXPECT_EQ("OK", ParseOutcome(Repeat(L"(?", limit) + L"a" + Repeat(L")", limit)));
    EXPECT_EQ("OK", ParseOutcome(L"a" + Repeat(L"*", limit)));
    EXPECT_EQ("OK", ParseOutcome(Repeat(L"(", limit / 2) + L"a" + Repeat(L")*", limit / 2)));
    // a definition body has its own budget
    EXPECT_EQ("OK", ParseOutcome(L"(<#d>" + Repeat(L"(", limit) + L"a" + Repeat(L")", limit) +
                                 L")(<&d>)"));
}

TEST(RegexParserDepthTest, RejectsNestingBeyondTheLimit) {
    // One level beyond the limit must already fail. In the mixed rows the terms add up to over
    // whether the limit is odd or even: half brackets, over - 2 * half stars and half plus signs
    // make over, and so do half brackets with over - half stars.
    const nint over = MaxExpressionNesting + 1;
    const nint half = MaxExpressionNesting / 2;
    const std::wstring patterns[] = {
        Repeat(L"(", over) + L"a" + Repeat(L")", over),
        Repeat(L"(=", over) + L"a" + Repeat(L")", over),
        Repeat(L"(<n>", over) + L"a" + Repeat(L")", over),
        L"a" + Repeat(L"*", over),
        L"a" + Repeat(L"{2}", 100000),
        // brackets and loops together: each alone is within the limit
        Repeat(L"(", half) + L"a" + Repeat(L"*", over - 2 * half) + Repeat(L")+", half),
        Repeat(L"(", half) + L"a" + Repeat(L"*", over - half) + Repeat(L")", half),
        L"(<#d>" + Repeat(L"(", over) + L"a" + Repeat(L")", over) + L")(<&d>)",
        // never closed: rejected before the parser's own recursion gets deep
        Repeat(L"(", 200000),
        Repeat(L"(?", 200000),
    };
    for (const std::wstring& pattern : patterns) {
        // Some of these patterns are hundreds of thousands of characters long, so only the start
        // goes into the trace.
        SCOPED_TRACE(Narrow(pattern.substr(0, 40)));
        EXPECT_EQ(kTooDeep, ParseOutcome(pattern));
    }
}

// A new node of class Node around `body` (its `expression`), or after `left` (its `right`).
template <typename Node>
Expression::Ref Around(const Expression::Ref& body) {
    Node* node = new Node;
    // The Ref takes the node before the field is filled, so the node has an owner from the start.
    // The typed pointer is still needed to reach the field of the concrete class.
    Expression::Ref owner = node;
    node->expression = body;
    return owner;
}

template <typename Node>
Expression::Ref Pair(const Expression::Ref& left, const Expression::Ref& right) {
    Node* node = new Node;
    Expression::Ref owner = node;
    // Both arguments are shared, not copied. Passing the same Ref twice gives a node whose two
    // sides are one child, which the shared-child test depends on.
    node->left = left;
    node->right = right;
    return owner;
}

TEST(RegexExpressionTest, ReleasesDeepHandBuiltTreesOfEveryShape) {
    // The parser could not supply these trees: it refuses loops nested this deep and builds its
    // sequences to the left. Building them by hand covers the remaining directions in which a
    // release might recurse.
    const nint depth = 100000;
    Expression::Ref rightChain = new CharSetExpression;
    Expression::Ref loops = new CharSetExpression;
    Expression::Ref mixed = new BeginExpression;
    for (nint i = 0; i < depth; ++i) {
        // Each step puts the whole chain so far on the right, so the depth runs through right, the
        // side that parsed sequences leave shallow.
        rightChain = Pair<SequenceExpression>(new EndExpression, rightChain);
        loops = Around<LoopExpression>(loops);
        // The four kinds take turns, 25000 of each, so a release has to change node class at every
        // level and cannot manage with handling long runs of a single class.
        switch (i % 4) {
            case 0:
                mixed = Around<CaptureExpression>(mixed);
                break;
            case 1:
                mixed = Around<PositiveExpression>(mixed);
                break;
            case 2:
                mixed = Around<NegativeExpression>(mixed);
                break;
            default:
                mixed = Pair<AlternateExpression>(new UsingExpression, mixed);
        }
    }
    // Assigning an empty Ref drops the only owner of each root, and the whole tree goes at once. A
    // destructor that called itself for each level would nest 100000 deep here.
    rightChain = Expression::Ref();
    loops = Expression::Ref();
    mixed = Expression::Ref();
}

TEST(RegexExpressionTest, ReleasingAParentKeepsASharedChildAlive) {
    Ptr<CharSetExpression> shared = new CharSetExpression;
    shared->ranges.add(CharRange(L'x', L'x'));
    // The set now has two uses inside one sequence, and the alternation below adds a third outside
    // it. The loop is the only owner of the sequence.
    Expression::Ref loop = Around<LoopExpression>(Pair<SequenceExpression>(shared, shared));
    Expression::Ref other = Pair<AlternateExpression>(shared, new BeginExpression);

    loop = Expression::Ref();  // releases the sequence too
    // The release must drop just the two uses held by the sequence. Freeing the set along with its
    // parent would leave both this pointer and the alternation pointing at dead memory.
    ASSERT_EQ(1, shared->ranges.size());
    EXPECT_EQ(L"Alt(x,^)", Shape(other));
}

// ---------------------------------------------------------------------------------------------
// Sets built with conflict checks

TEST(CharSetExpressionTest, AddsRangesThatDoNotOverlap) {
    CharSetExpression set;
    // The ends may come in either order. They are swapped before storing, so that begin is not
    // above end.
    EXPECT_TRUE(set.AddRangewithConflict(CharRange(L'z', L'a')));
    ASSERT_EQ(1, set.ranges.size());
    EXPECT_TRUE(set.ranges[0] == CharRange(L'a', L'z'));

    CharSetExpression abc;
    abc.AddRangewithConflict(CharRange(L'a', L'c'));
    EXPECT_TRUE(abc.AddRangewithConflict(CharRange(L'd', L'f')));  // touching is fine
    EXPECT_TRUE(abc.AddRangewithConflict(CharRange(L'0', L'9')));  // before everything
    // The ranges print in sorted order, with 0-9 first although it was added last. Also, a-c and
    // d-f stay two ranges: touching ranges are not joined.
    EXPECT_EQ(L"[0-9a-cd-f]", Describe().Apply(&abc, nullptr));
}

TEST(CharSetExpressionTest, RefusesOverlapsAndLeavesTheSetAsItWas) {
    // The stored ranges are a to c and g to i, so only d to f is free between them. The rows touch
    // an end, lie inside, reach in from outside, cover everything, or meet both ranges at once, as
    // c to g does. The pair e, c is given backwards and must be turned round before the check.
    const CharRange overlapping[] = {
        CharRange(L'c', L'e'), CharRange(L'a', L'a'), CharRange(L'i', L'i'),
        CharRange(L'b', L'b'), CharRange(L'0', L'a'), CharRange(L'i', L'z'),
        CharRange(L'0', L'z'), CharRange(L'e', L'c'), CharRange(L'c', L'g'),
    };
    for (const CharRange& range : overlapping) {
        SCOPED_TRACE(testing::Message() << range.begin << ".." << range.end);
        CharSetExpression set;
        set.AddRangewithConflict(CharRange(L'a', L'c'));
        set.AddRangewithConflict(CharRange(L'g', L'i'));
        EXPECT_FALSE(set.AddRangewithConflict(range));
        // A refused range must leave nothing behind, not even its part that was free, such as d
        // and e of c to e.
        EXPECT_EQ(L"[a-cg-i]", Describe().Apply(&set, nullptr));
    }
}

// A set filled by hand may hold overlapping ranges out of order (the sorted list puts b..d
// before a..c); every stored range is still checked, not only the one a search would meet.
TEST(CharSetExpressionTest, ChecksEveryStoredRangeEvenInAHandFilledSet) {
    CharSetExpression set;
    // Adding to ranges directly skips the conflict check, which is the only way to get overlapping
    // ranges into a set.
    set.ranges.add(CharRange(L'a', L'c'));
    set.ranges.add(CharRange(L'b', L'd'));
    ASSERT_TRUE(set.ranges[0] == CharRange(L'b', L'd'));
    // The a lies only in a to c, which is stored second. A check that looked at the first range
    // alone would accept it.
    EXPECT_FALSE(set.AddRangewithConflict(CharRange(L'a', L'a')));
    // Turned round, this is 0 to a, which again meets only the second stored range.
    EXPECT_FALSE(set.AddRangewithConflict(CharRange(L'a', L'0')));
    EXPECT_EQ(2, set.ranges.size());
    // The e comes right after d, the highest stored end, so it is free and the set must still
    // accept it.
    EXPECT_TRUE(set.AddRangewithConflict(CharRange(L'e', L'e')));
    EXPECT_EQ(3, set.ranges.size());
}

// ---------------------------------------------------------------------------------------------
// The visitor framework

// Counts the nodes of each class in the order of the visit operations, and checks that the
// parameter of every Apply is the one its own Invoke was given.
class CountNodes : public RegexExpressionAlgorithm<void, std::vector<nint>*> {
public:
    // The caller supplies the vector, which needs 11 entries because each class has a fixed slot
    // from 0 to 10. Nested calls pass on the same pointer, so the totals of the whole tree gather
    // in one place.
    void Apply(CharSetExpression*, std::vector<nint>* counts) override { ++(*counts)[0]; }
    void Apply(LoopExpression* e, std::vector<nint>* counts) override {
        ++(*counts)[1];
        Invoke(e->expression, counts);
    }
    void Apply(SequenceExpression* e, std::vector<nint>* counts) override {
        ++(*counts)[2];
        Invoke(e->left, counts);
        Invoke(e->right, counts);
    }
    void Apply(AlternateExpression* e, std::vector<nint>* counts) override {
        ++(*counts)[3];
        Invoke(e->left, counts);
        Invoke(e->right, counts);
    }
    void Apply(BeginExpression*, std::vector<nint>* counts) override { ++(*counts)[4]; }
    void Apply(EndExpression*, std::vector<nint>* counts) override { ++(*counts)[5]; }
    void Apply(CaptureExpression* e, std::vector<nint>* counts) override {
        ++(*counts)[6];
        Invoke(e->expression, counts);
    }
    void Apply(MatchExpression*, std::vector<nint>* counts) override { ++(*counts)[7]; }
    void Apply(PositiveExpression* e, std::vector<nint>* counts) override {
        ++(*counts)[8];
        Invoke(e->expression, counts);
    }
    void Apply(NegativeExpression* e, std::vector<nint>* counts) override {
        // The slot is 10 and not 9, since Negative comes last in the order of the visit
        // operations, after Using.
        ++(*counts)[10];
        Invoke(e->expression, counts);
    }
    void Apply(UsingExpression*, std::vector<nint>* counts) override { ++(*counts)[9]; }
};

TEST(RegexExpressionAlgorithmTest, DispatchesEveryNodeClassToItsOwnApply) {
    // The definition d does not exist, which is no problem here: parsing accepts the reference and
    // only resolution would look for it.
    Expression::Ref tree =
        ParseRegexExpression(L"[a-z]+(x|^$)(<n>y)(<$n>)(=z)(<&d>)(!w)")->expressions;
    std::vector<nint> counts(11, 0);
    CountNodes().Invoke(tree, &counts);
    // The five sets are a-z, x, y, z and w. Seven pieces stand in a row, which takes six
    // sequences, and ^$ inside the alternation is the seventh. The other classes occur once each.
    const std::vector<nint> expected = {5, 1, 7, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(expected, counts);
}

TEST(RegexExpressionAlgorithmTest, NestedInvokesReturnTheirOwnResults) {
    // While an outer node builds its text, the calls for its children run on the same object. Each
    // Invoke must therefore hand back its own result, or the left text of Alt would be lost to the
    // right one.
    EXPECT_EQ(L"Alt(Seq(a,{0,-1}?(Cap<>(b))),Neg(Pos(c)))", ShapeOfPattern(L"a(?b)*?|(!(=c))"));
    // The raw-pointer Invoke and the Ref Invoke agree, and the result stays in returnValue.
    Expression::Ref tree = ParseRegexExpression(L"ab")->expressions;
    // A named object is needed because returnValue is read after the call. The comparison uses a
    // second, fresh object, so the two results cannot influence each other.
    Describe describe;
    EXPECT_EQ(describe.Invoke(tree.Obj(), nullptr), Describe().Invoke(tree, nullptr));
    EXPECT_EQ(L"Seq(a,b)", describe.returnValue);
}

// The dispatch interface can be implemented directly: a node's Apply calls the Visit overload
// of its own class.
class LastVisit : public IRegexExpressionAlgorithm {
public:
    // Visit has neither a parameter nor a result, so the outcome has to be left in a field.
    std::string visited;
    void Visit(CharSetExpression*) override { visited = "CharSet"; }
    void Visit(LoopExpression*) override { visited = "Loop"; }
    void Visit(SequenceExpression*) override { visited = "Sequence"; }
    void Visit(AlternateExpression*) override { visited = "Alternate"; }
    void Visit(BeginExpression*) override { visited = "Begin"; }
    void Visit(EndExpression*) override { visited = "End"; }
    void Visit(CaptureExpression*) override { visited = "Capture"; }
    void Visit(MatchExpression*) override { visited = "Match"; }
    void Visit(PositiveExpression*) override { visited = "Positive"; }
    void Visit(UsingExpression*) override { visited = "Using"; }
    void Visit(NegativeExpression*) override { visited = "Negative"; }
};

TEST(RegexExpressionAlgorithmTest, ApplyCallsTheVisitOfTheNodesOwnClass) {
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"a", "CharSet"},     {L"a*", "Loop"},      {L"ab", "Sequence"},   {L"a|b", "Alternate"},
        {L"^", "Begin"},       {L"$", "End"},        {L"(?a)", "Capture"},  {L"(<$1>)", "Match"},
        {L"(=a)", "Positive"}, {L"(<&x>)", "Using"}, {L"(!a)", "Negative"},
    };
    for (const auto& c : cases) {
        // A fresh visitor for each row starts with an empty name, so a node that called no Visit
        // at all would fail instead of showing the name from the row before.
        LastVisit visitor;
        // The temporary pattern lives until the end of this statement, which is long enough for
        // the call. Each pattern is chosen so that its root is the class under test.
        ParseRegexExpression(c.first)->expressions->Apply(visitor);
        EXPECT_EQ(c.second, visitor.visited) << Narrow(c.first);
    }
}

// The two checks cover both overloads of Invoke, the plain pointer and the Ref, and both kinds of
// algorithm, with a result and without. Each statement runs in a child process, and its error
// output has to contain the given text.
TEST(RegexExpressionAlgorithmDeathTest, InvokeOnANullNodeStops) {
    EXPECT_DEATH(Describe().Invoke(static_cast<Expression*>(nullptr), nullptr),
                 "expression != nullptr");
    std::vector<nint> counts(11, 0);
    EXPECT_DEATH(CountNodes().Invoke(Expression::Ref(), &counts), "expression != nullptr");
}

// ---------------------------------------------------------------------------------------------
// The reading primitives

TEST(RegexParserPrimitivesTest, IsCharAndIsStrConsumeOnlyWhatMatches) {
    const wchar_t* text = L"ab";
    // The primitives take the read position by reference and move it on success, so text is kept
    // as a fixed point to measure from.
    const wchar_t* input = text;
    EXPECT_FALSE(IsChar(input, L'b'));
    EXPECT_EQ(text, input);
    EXPECT_TRUE(IsChar(input, L'a'));
    EXPECT_EQ(text + 1, input);
    // The b matches, but the text ends before the c. A partial match must not consume the part
    // that did match.
    EXPECT_FALSE(IsStr(input, L"bc"));
    EXPECT_EQ(text + 1, input);
    EXPECT_TRUE(IsStr(input, L"b"));
    EXPECT_EQ(text + 2, input);
    // the terminating null is never stepped over
    EXPECT_TRUE(IsChar(input, L'\0'));
    EXPECT_EQ(text + 2, input);
    // An empty string matches at any position and moves nothing, so a success does not prove that
    // there was progress.
    EXPECT_TRUE(IsStr(input, L""));
    EXPECT_EQ(text + 2, input);
}

TEST(RegexParserPrimitivesTest, IsCharsCountsTheEndAsAMemberWithoutPassingIt) {
    const wchar_t* text = L"+x";
    const wchar_t* input = text;
    // The start value is in neither the text nor the sets, so the checks below show whether c was
    // written.
    wchar_t c = L'?';
    EXPECT_TRUE(IsChars(input, L"*+", c));
    EXPECT_EQ(L'+', c);
    EXPECT_EQ(text + 1, input);
    EXPECT_FALSE(IsChars(input, L"*+", c));
    // A failed call leaves c as it was, still the plus sign from the call before.
    EXPECT_EQ(L'+', c);
    wchar_t letters[] = L"yx";  // a modifiable set works as well as a literal
    // This overload does not report the character it found. It steps over the x and leaves the
    // position at the end of the text.
    EXPECT_TRUE(IsChars(input, letters));
    EXPECT_TRUE(IsChars(input, L"*+", c));
    // Success together with a null in c is how a caller can tell the end of the text from a real
    // member of the set.
    EXPECT_EQ(L'\0', c);
    EXPECT_EQ(text + 2, input);
}

struct IntegerCase {
    const wchar_t* text;
    bool read;
    nint number;
    nint consumed;
};

TEST(RegexParserPrimitivesTest, IsPositiveIntegerReadsThirtyTwoBitNumbers) {
    const IntegerCase cases[] = {
        {L"0", true, 0, 1},           {L"007x", true, 7, 3},
        {L"123}", true, 123, 3},      {L"2147483647", true, 2147483647, 10},
        {L"2147483648", false, 0, 0}, {L"99999999999999999999", false, 0, 0},
        {L"x1", false, 0, 0},         {L"", false, 0, 0},
        {L"-1", false, 0, 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const wchar_t* input = c.text;
        // The start value appears in no row. Failed rows expect 0, so the test shows that a
        // failure overwrites the number as well.
        nint number = 42;
        EXPECT_EQ(c.read, IsPositiveInteger(input, number));
        EXPECT_EQ(c.number, number);
        // A number that is too large consumes nothing, although its first digits could be read:
        // 2147483648 leaves the position at the start. Leading zeros do count, so 007x consumes
        // three characters.
        EXPECT_EQ(c.consumed, input - c.text);
    }
}

struct NameCase {
    const wchar_t* text;
    const wchar_t* name;  // null: no name
};

TEST(RegexParserPrimitivesTest, IsNameReadsIdentifiers) {
    // Reading stops at the first character that cannot belong to a name, so a-b gives a. A digit
    // cannot come first, and a letter outside ASCII is not accepted.
    const NameCase cases[] = {
        {L"abc>", L"abc"}, {L"_a1_>", L"_a1_"}, {L"Z", L"Z"},   {L"a-b", L"a"},
        {L"1a", nullptr},  {L">", nullptr},     {L"", nullptr}, {L"\u00e9", nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const wchar_t* input = c.text;
        // Unlike the number reader, a failed name read leaves the output alone, so the old value
        // must still be there.
        std::wstring name = L"old";
        EXPECT_EQ(c.name != nullptr, IsName(input, name));
        EXPECT_EQ(c.name ? c.name : L"old", name);
        EXPECT_EQ(c.name ? std::wcslen(c.name) : 0u, static_cast<size_t>(input - c.text));
    }
}

TEST(RegexParserPrimitivesTest, EmptyResultsConsumeNothing) {
    // These are the characters that cannot start a set or stand for themselves. The closing square
    // bracket is missing from the list because it is a plain character outside a set.
    const wchar_t* patterns[] = {L"", L"(", L")", L"+", L"*", L"?", L"{", L"}", L"|"};
    for (const wchar_t* pattern : patterns) {
        SCOPED_TRACE(Narrow(pattern));
        const wchar_t* input = pattern;
        // A null result means that no such construct starts here and leaves the position in place.
        // A construct that starts and then goes wrong throws instead, as a{ does.
        EXPECT_FALSE(ParseCharset(input));
        EXPECT_EQ(pattern, input);
    }
    const wchar_t* noLoop[] = {L"", L"a", L")", L"|"};
    for (const wchar_t* pattern : noLoop) {
        const wchar_t* input = pattern;
        EXPECT_FALSE(ParseLoop(input));
        EXPECT_EQ(pattern, input);
    }
    // A set in square brackets counts as no function either, since that form opens with a round
    // bracket.
    const wchar_t* noFunction[] = {L"", L"a", L")", L"[a]"};
    for (const wchar_t* pattern : noFunction) {
        const wchar_t* input = pattern;
        EXPECT_FALSE(ParseFunction(input));
        EXPECT_EQ(pattern, input);
    }
}

TEST(RegexParserPrimitivesTest, ReadersStopWhereTheirConstructEnds) {
    const wchar_t* text = L"ab|c)d";
    const wchar_t* input = text;
    // A join ends before the bar, two characters in, because alternation binds more loosely.
    EXPECT_EQ(L"Seq(a,b)", Shape(ParseJoin(input)));
    EXPECT_EQ(text + 2, input);
    input = text;
    // A full expression takes in the bar and ends before the closing bracket, four characters in.
    // Leaving the bracket unread lets whoever opened it check that it is there.
    EXPECT_EQ(L"Alt(Seq(a,b),c)", Shape(ParseExpression(input)));
    EXPECT_EQ(text + 4, input);
    input = L"a*?b";
    // One item is read together with its loop suffix, including the question mark after the star,
    // and the b stays unread.
    EXPECT_EQ(L"{0,-1}?(a)", Shape(ParseUint(input)));
    EXPECT_EQ(L'b', *input);
    input = L"{2,}?x";
    Ptr<LoopExpression> loop = ParseLoop(input);
    ASSERT_TRUE(loop);
    EXPECT_EQ(2, loop->min);
    EXPECT_EQ(-1, loop->max);
    EXPECT_FALSE(loop->preferlong);
    // The suffix is read without knowing what it repeats, so expression is still null. It has to
    // be filled in before the loop is visited, since Invoke stops on a null node.
    EXPECT_FALSE(loop->expression);
    EXPECT_EQ(L'x', *input);
}

// ---------------------------------------------------------------------------------------------
// Escaping helpers

struct TextCase {
    const wchar_t* input;
    const wchar_t* output;
};

TEST(RegexEscapeTest, EscapesSpecialAndControlCharacters) {
    // The full stop, hyphen and comma have no special meaning unescaped and stay as they are. The
    // slash is escaped because it is an escape character itself, and the escapes produced always
    // use a backslash.
    const TextCase cases[] = {
        {L"a.b-c", L"a.b-c"},
        {L"(x)", L"\\(x\\)"},
        {L"1/2", L"1\\/2"},
        {L"\t\n\r", L"\\t\\n\\r"},
        {L"!$()*+/<=>?[\\]^{|}", L"\\!\\$\\(\\)\\*\\+\\/\\<\\=\\>\\?\\[\\\\\\]\\^\\{\\|\\}"},
        {L"", L""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(Narrow(c.input));
        EXPECT_EQ(c.output, EscapeTextForRegex(c.input));
    }
}

TEST(RegexEscapeTest, UnescapesEveryEscape) {
    // Only n, r and t turn into control characters. For other letters the escape character is just
    // dropped, so \d gives d and not a digit class. A lone escape character at the end has nothing
    // to act on and stays.
    const TextCase cases[] = {
        {L"a/", L"a/"},   {L"/n", L"\n"},  {L"\\r\\t", L"\r\t"}, {L"\\d", L"d"},
        {L"\\\\", L"\\"}, {L"//x", L"/x"}, {L"a\\", L"a\\"},     {L"\\(x/)", L"(x)"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(Narrow(c.input));
        EXPECT_EQ(c.output, UnescapeTextForRegex(c.input));
    }
}

TEST(RegexEscapeTest, NormalizesEscapesToBackslashes) {
    // Only the escaping character changes, not the one after it: // becomes a backslash and a
    // slash. In the last row the first slash escapes the backslash, and the final slash, with
    // nothing after it, is left alone.
    const TextCase cases[] = {
        {L"//", L"\\/"}, {L"/(", L"\\("},      {L"\\n", L"\\n"},
        {L"a/", L"a/"},  {L"/n/d", L"\\n\\d"}, {L"x/\\/", L"x\\\\/"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(Narrow(c.input));
        EXPECT_EQ(c.output, NormalizeEscapedTextForRegex(c.input));
    }
}

TEST(RegexEscapeTest, RecognisesPureLiterals) {
    // Either escape character protects what follows it. The row with \d passes too, although the
    // parser would read a digit class there, so a true result speaks of bare operators and not of
    // classes.
    const wchar_t* literals[] = {L"", L"abc", L"a\\*b", L"a.b", L"a\\db", L"a/(", L"a\\"};
    for (const wchar_t* text : literals) {
        SCOPED_TRACE(Narrow(text));
        EXPECT_TRUE(IsRegexEscapedListeralString(text));
    }
    // In the fourth row the first star is escaped but the second is bare, and one bare operator is
    // enough. A closing brace counts even without an opening one.
    const wchar_t* patterns[] = {L"a*b", L"[a]", L"a|b", L"\\**", L"x}"};
    for (const wchar_t* text : patterns) {
        SCOPED_TRACE(Narrow(text));
        EXPECT_FALSE(IsRegexEscapedListeralString(text));
    }
}

// Texts drawn from an alphabet rich in the characters the helpers treat specially.
std::vector<std::wstring> GeneratedTexts() {
    std::wstring alphabet =
        L"!$()*+/<=>?[\\]^{|}.-,trnab\t\n\r \x7f"
        L"\xe9"
        L"\xffff";
    // The null is added separately, because a string built from a literal ends at the first null.
    alphabet.push_back(L'\0');
    // The fixed seed repeats the same texts in each run, so a failure can be reproduced. The
    // remainders below also avoid the standard distributions, whose results differ between
    // libraries.
    std::mt19937 generator(12345);
    std::vector<std::wstring> texts;
    for (nint i = 0; i < 2000; ++i) {
        std::wstring text;
        // Lengths run from 0 to 11, so empty texts can occur and the users of this list have to
        // cope with them.
        nint length = generator() % 12;
        for (nint j = 0; j < length; ++j)
            text += alphabet[generator() % alphabet.size()];
        texts.push_back(text);
    }
    return texts;
}

TEST(RegexEscapeTest, UnescapingAnEscapedTextGivesItBack) {
    for (const std::wstring& text : GeneratedTexts()) {
        SCOPED_TRACE(Narrow(text));
        std::wstring escaped = EscapeTextForRegex(text);
        // Unescaping has to undo escaping for each text, including those that already hold escape
        // characters, such as a lone backslash or slash at the end.
        EXPECT_EQ(text, UnescapeTextForRegex(escaped));
        EXPECT_TRUE(IsRegexEscapedListeralString(escaped));
        // Escaping writes backslashes only, so normalizing has nothing to change. A slash in the
        // text arrives here already behind a backslash and must not be taken for an escape of its
        // own.
        EXPECT_EQ(escaped, NormalizeEscapedTextForRegex(escaped));
    }
}

TEST(RegexEscapeTest, AnEscapedTextParsesToItsOwnCharacters) {
    for (const std::wstring& text : GeneratedTexts()) {
        // These two kinds cannot be parsed back: an empty pattern lacks an expression, and a null
        // ends the reading early and leaves the rest over.
        if (text.empty() || text.find(L'\0') != std::wstring::npos)
            continue;
        SCOPED_TRACE(Narrow(text));
        // The pattern object is gone after this statement. The tree survives because node is a
        // counted reference and not a plain pointer.
        Expression::Ref node = ParseRegexExpression(EscapeTextForRegex(text))->expressions;
        std::wstring read;
        while (auto sequence = dynamic_cast<SequenceExpression*>(node.Obj())) {
            auto set = dynamic_cast<CharSetExpression*>(sequence->right.Obj());
            ASSERT_NE(nullptr, set);
            ASSERT_EQ(1, set->ranges.size());
            // The right side of the top sequence is the last character, so the text is rebuilt
            // from its end: for ab, first b, then a in front of it.
            read.insert(read.begin(), set->ranges[0].begin);
            node = sequence->left;
        }
        // What remains on the left is the first character, or the only one when the text has
        // length 1 and the loop did not run.
        auto first = dynamic_cast<CharSetExpression*>(node.Obj());
        ASSERT_NE(nullptr, first);
        // A negated or wider set would mean that an operator or class had slipped through the
        // escaping, and comparing begin alone would not reveal it.
        ASSERT_FALSE(first->reverse);
        ASSERT_EQ(1, first->ranges.size());
        EXPECT_EQ(first->ranges[0].begin, first->ranges[0].end);
        read.insert(read.begin(), first->ranges[0].begin);
        EXPECT_EQ(text, read);
    }
}

}  // namespace
