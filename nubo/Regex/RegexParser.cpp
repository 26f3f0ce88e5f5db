// The recursive-descent parser of the pattern language (grammar in RegexParser.h).
//
// Only bracket forms recurse: sequences and alternations are read in loops that build their
// left-nested chains in place, and loop suffixes wrap the unit in a loop as well, so the native
// stack grows with the bracket depth alone. That depth, and the nesting that brackets and loop
// suffixes give the tree together, are bounded by MaxExpressionNesting, because every pass over
// the tree recurses through those nodes. The internal readers carry `depth`, the nesting above
// the text being read, and report `height`, the nesting inside what they built.
#include "nubo/Regex/RegexParser.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "nubo/Regex/internal/RegexMessages.h"
#include "nubo/Regex/internal/RegexMetaCharacters.h"

namespace nubo {
namespace regex_internal {

namespace {

using namespace messages;

// Adds the ranges an escape letter stands for outside a set; false for an unknown letter.
bool AddEscapeRanges(CharSetExpression* set, wchar_t letter) {
    CharRange::List& ranges = set->ranges;
    switch (letter) {
        case L'.':
            ranges.add(CharRange(1, 65535));
            return true;
        case L'd':
            ranges.add(CharRange(L'0', L'9'));
            return true;
        case L'l':
            ranges.add(CharRange(L'_', L'_'));
            ranges.add(CharRange(L'A', L'Z'));
            ranges.add(CharRange(L'a', L'z'));
            return true;
        case L'w':
            ranges.add(CharRange(L'_', L'_'));
            ranges.add(CharRange(L'0', L'9'));
            ranges.add(CharRange(L'A', L'Z'));
            ranges.add(CharRange(L'a', L'z'));
            return true;
        case L's':
            ranges.add(CharRange(L' ', L' '));
            ranges.add(CharRange(L'\r', L'\r'));
            ranges.add(CharRange(L'\n', L'\n'));
            ranges.add(CharRange(L'\t', L'\t'));
            return true;
        case L'n':
            ranges.add(CharRange(L'\n', L'\n'));
            return true;
        case L'r':
            ranges.add(CharRange(L'\r', L'\r'));
            return true;
        case L't':
            ranges.add(CharRange(L'\t', L'\t'));
            return true;
    }
    if (IsSpecial(letter)) {
        ranges.add(CharRange(letter, letter));
        return true;
    }
    return false;
}

// Reads one character of a bracketed set, resolving its escape.
wchar_t ReadSetCharacter(const wchar_t*& input) {
    wchar_t c = *input;
    if (IsEscape(c)) {
        wchar_t escaped = input[1];
        if (escaped == 0)
            throw IllegalCharSet;
        input += 2;
        switch (escaped) {
            case L'$':
            case L'-':
            case L'/':
            case L'[':
            case L'\\':
            case L']':
            case L'^':
                return escaped;
            case L'n':
                return L'\n';
            case L'r':
                return L'\r';
            case L't':
                return L'\t';
            default:
                return 0;
        }
    }
    if (c == L'-' || c == L']' || c == 0)
        throw IllegalCharSet;
    ++input;
    return c;
}

// Adds a..b (put in order) to a set being read, refusing a range that overlaps one already
// there, as AddRangewithConflict does. The set's ranges are disjoint and ascending, since only
// this reader fills it, so the one candidate for an overlap is the first range that does not end
// before a..b begins, and a binary search finds it without scanning the whole set.
void AddSetRange(CharSetExpression* set, wchar_t a, wchar_t b) {
    if (a > b) {
        wchar_t first = b;
        b = a;
        a = first;
    }
    CharRange::List& ranges = set->ranges;
    const CharRange* first = ranges.size() > 0 ? &ranges[0] : nullptr;
    const CharRange* last = first + ranges.size();
    const CharRange* candidate =
        std::partition_point(first, last, [a](const CharRange& range) { return range.end < a; });
    if (candidate != last && !(b < candidate->begin))
        throw IllegalCharSet;
    ranges.add(CharRange(a, b));
}

// The body of a bracketed set, after its opening [.
Expression::Ref ReadSet(const wchar_t*& input) {
    Ptr<CharSetExpression> set = new CharSetExpression;
    if (IsChar(input, L'^'))
        set->reverse = true;
    wchar_t a = 0;
    wchar_t b = 0;
    bool midState = false;  // true when the character just read may start a range a-b
    for (;;) {
        (midState ? b : a) = ReadSetCharacter(input);
        midState = !midState;
        if (IsChar(input, L']')) {
            if (midState)
                b = a;
            AddSetRange(set.Obj(), a, b);
            return set;
        }
        if (IsChar(input, L'-')) {
            if (!midState)
                throw IllegalCharSet;
            continue;
        }
        if (midState)
            b = a;
        AddSetRange(set.Obj(), a, b);
        midState = false;
    }
}

Expression::Ref ReadAlt(const wchar_t*& input, nint depth, nint& height);

// The expression inside a bracket form and its closing parenthesis. A bracket form must have a
// body: the passes after the parser rely on every child being present.
Expression::Ref ReadBody(const wchar_t*& input, nint depth, nint& height) {
    if (depth + 1 > MaxExpressionNesting)
        throw NestedTooDeeply;
    nint inner = 0;
    Expression::Ref body = ReadAlt(input, depth + 1, inner);
    if (!IsChar(input, L')'))
        throw CloseExpected;
    if (!body)
        throw ExpressionExpected;
    height = inner + 1;
    return body;
}

// The name of a reference or a named capture and the > after it.
void ReadName(const wchar_t*& input, std::wstring& name) {
    if (!IsName(input, name))
        throw IdentifierExpected;
    if (!IsChar(input, L'>'))
        throw AngleExpected;
}

// (<$name>), (<$name;number>) or (<$number>), after the opening.
Expression::Ref ReadBackReference(const wchar_t*& input) {
    Ptr<MatchExpression> match = new MatchExpression;
    if (IsName(input, match->name)) {
        match->index = -1;
        if (IsChar(input, L';') && !IsPositiveInteger(input, match->index))
            throw NumberExpected;
    } else if (!IsPositiveInteger(input, match->index)) {
        throw NumberExpected;
    }
    if (!IsChar(input, L'>'))
        throw AngleExpected;
    if (!IsChar(input, L')'))
        throw CloseExpected;
    return match;
}

Expression::Ref ReadFunction(const wchar_t*& input, nint depth, nint& height) {
    height = 0;
    if (*input != L'(')  // every bracket form opens with a parenthesis
        return Expression::Ref();
    if (IsStr(input, L"(=")) {
        Ptr<PositiveExpression> positive = new PositiveExpression;
        positive->expression = ReadBody(input, depth, height);
        return positive;
    }
    if (IsStr(input, L"(!")) {
        Ptr<NegativeExpression> negative = new NegativeExpression;
        negative->expression = ReadBody(input, depth, height);
        return negative;
    }
    if (IsStr(input, L"(<&")) {
        Ptr<UsingExpression> reference = new UsingExpression;
        ReadName(input, reference->name);
        if (!IsChar(input, L')'))
            throw CloseExpected;
        return reference;
    }
    if (IsStr(input, L"(<$"))
        return ReadBackReference(input);
    if (IsStr(input, L"(<")) {
        Ptr<CaptureExpression> capture = new CaptureExpression;
        ReadName(input, capture->name);
        capture->expression = ReadBody(input, depth, height);
        return capture;
    }
    if (IsStr(input, L"(?")) {
        Ptr<CaptureExpression> capture = new CaptureExpression;
        capture->expression = ReadBody(input, depth, height);
        return capture;
    }
    if (IsChar(input, L'('))
        return ReadBody(input, depth, height);
    return Expression::Ref();
}

Expression::Ref ReadUnit(const wchar_t*& input, nint depth, nint& height) {
    height = 0;
    Expression::Ref unit = ParseCharset(input);
    if (!unit)
        unit = ReadFunction(input, depth, height);
    if (!unit)
        return unit;
    while (Ptr<LoopExpression> loop = ParseLoop(input)) {
        if (depth + ++height > MaxExpressionNesting)
            throw NestedTooDeeply;
        loop->expression = unit;
        unit = loop;
    }
    return unit;
}

// One more link of a left-nested sequence or alternation chain.
template <typename Node>
Expression::Ref Link(const Expression::Ref& left, const Expression::Ref& right) {
    Node* node = new Node;
    Expression::Ref result = node;
    node->left = left;
    node->right = right;
    return result;
}

Expression::Ref ReadJoin(const wchar_t*& input, nint depth, nint& height) {
    Expression::Ref result = ReadUnit(input, depth, height);
    if (!result)
        return result;
    for (;;) {
        nint unitHeight = 0;
        Expression::Ref unit = ReadUnit(input, depth, unitHeight);
        if (!unit)
            return result;
        if (unitHeight > height)
            height = unitHeight;
        result = Link<SequenceExpression>(result, unit);
    }
}

Expression::Ref ReadAlt(const wchar_t*& input, nint depth, nint& height) {
    Expression::Ref result = ReadJoin(input, depth, height);
    if (!result) {
        if (*input == L'|')
            throw ExpressionExpected;
        return result;
    }
    while (IsChar(input, L'|')) {
        nint branchHeight = 0;
        Expression::Ref branch = ReadJoin(input, depth, branchHeight);
        if (!branch)
            throw ExpressionExpected;
        if (branchHeight > height)
            height = branchHeight;
        result = Link<AlternateExpression>(result, branch);
    }
    return result;
}

// One definition (<#name>expression), after its opening.
void ReadDefinition(const wchar_t*& input, RegexExpression* regex) {
    std::wstring name;
    if (!IsName(input, name))
        throw IdentifierExpected;
    if (!IsChar(input, L'>'))
        throw DefinitionAngleExpected;
    nint height = 0;
    Expression::Ref body = ReadAlt(input, 0, height);
    if (!IsChar(input, L')'))
        throw CloseExpected;
    if (regex->definitions.keys().contains(name))
        throw DuplicatedName;
    // The empty body is refused last, so that the errors of a complete definition come first.
    if (!body)
        throw ExpressionExpected;
    regex->definitions.add(name, body);
}

}  // namespace

RegexExpression::Ref ParseRegexExpression(const std::wstring& code) {
    RegexExpression::Ref regex = new RegexExpression;
    const wchar_t* input = code.c_str();
    while (IsStr(input, L"(<#"))
        ReadDefinition(input, regex.Obj());
    nint height = 0;
    regex->expressions = ReadAlt(input, 0, height);
    if (!regex->expressions)
        throw ExpressionExpected;
    // A null character inside `code` ends the readers early; what follows it is left over too.
    if (input != code.c_str() + code.size())
        throw UnnecessaryTokens;
    return regex;
}

Expression::Ref ParseExpression(const wchar_t*& input) {
    return ParseAlt(input);
}

Expression::Ref ParseAlt(const wchar_t*& input) {
    nint height = 0;
    return ReadAlt(input, 0, height);
}

Expression::Ref ParseJoin(const wchar_t*& input) {
    nint height = 0;
    return ReadJoin(input, 0, height);
}

Expression::Ref ParseUint(const wchar_t*& input) {
    nint height = 0;
    return ReadUnit(input, 0, height);
}

Expression::Ref ParseFunction(const wchar_t*& input) {
    nint height = 0;
    return ReadFunction(input, 0, height);
}

Ptr<LoopExpression> ParseLoop(const wchar_t*& input) {
    nint min = 0;
    nint max = -1;
    if (IsChar(input, L'+')) {
        min = 1;
    } else if (IsChar(input, L'?')) {
        max = 1;
    } else if (IsChar(input, L'*')) {
    } else if (IsChar(input, L'{')) {
        if (!IsPositiveInteger(input, min))
            throw IllegalLoop;
        if (IsChar(input, L'}')) {
            max = min;
        } else if (IsChar(input, L',')) {
            if (!IsPositiveInteger(input, max))
                max = -1;
            if (!IsChar(input, L'}'))
                throw IllegalLoop;
        } else {
            throw IllegalLoop;
        }
    } else {
        return Ptr<LoopExpression>();
    }
    Ptr<LoopExpression> loop = new LoopExpression;
    loop->min = min;
    loop->max = max;
    loop->preferlong = !IsChar(input, L'?');
    return loop;
}

Expression::Ref ParseCharset(const wchar_t*& input) {
    wchar_t c = *input;
    if (c == 0)
        return Expression::Ref();
    if (IsChar(input, L'^'))
        return new BeginExpression;
    if (IsChar(input, L'$'))
        return new EndExpression;
    if (IsEscape(c)) {
        Ptr<CharSetExpression> set = new CharSetExpression;
        if (!AddEscapeRanges(set.Obj(), input[1]))
            throw IllegalCharSet;
        input += 2;
        return set;
    }
    if (IsChar(input, L'['))
        return ReadSet(input);
    if (std::wcschr(L"()+*?{}|", c))
        return Expression::Ref();
    Ptr<CharSetExpression> set = new CharSetExpression;
    set->ranges.add(CharRange(c, c));
    ++input;
    return set;
}

bool IsChar(const wchar_t*& input, wchar_t c) {
    if (*input != c)
        return false;
    if (c != 0)
        ++input;
    return true;
}

bool IsChars(const wchar_t*& input, const wchar_t* chars, wchar_t& c) {
    if (!std::wcschr(chars, *input))
        return false;
    c = *input;
    if (c != 0)
        ++input;
    return true;
}

bool IsChars(const wchar_t*& input, const wchar_t* chars) {
    wchar_t c = 0;
    return IsChars(input, chars, c);
}

bool IsStr(const wchar_t*& input, const wchar_t* str) {
    size_t length = std::wcslen(str);
    if (std::wcsncmp(input, str, length) != 0)
        return false;
    input += length;
    return true;
}

bool IsPositiveInteger(const wchar_t*& input, nint& number) {
    number = 0;
    const wchar_t* read = input;
    int64_t value = 0;
    bool fits = true;
    for (; *read >= L'0' && *read <= L'9'; ++read) {
        if (fits) {
            value = value * 10 + (*read - L'0');
            fits = value <= INT32_MAX;
        }
    }
    if (read == input || !fits)
        return false;
    number = static_cast<nint>(value);
    input = read;
    return true;
}

bool IsName(const wchar_t*& input, std::wstring& name) {
    auto isLetter = [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
    };
    const wchar_t* read = input;
    if (!isLetter(*read))
        return false;
    while (isLetter(*read) || (*read >= L'0' && *read <= L'9'))
        ++read;
    name.assign(input, read);
    input = read;
    return true;
}

}  // namespace regex_internal
}  // namespace nubo
