// Rules files, the built-in C rules and their compilation (see LexerRules.h).
#include "LexerRules.h"

#include <new>

#include "ToolText.h"

namespace nubo_tools {

namespace {

using nubo::collections::List;
using nubo::regex::Regex;
using nubo::regex::RegexLexer;

// The C rules. Keywords come before identifiers, so that `int` is a keyword (both match three
// characters and the earlier rule wins) while `integer` is an identifier (the longer match
// wins). In nubo patterns `.` is a literal full stop, `\.` any character, and `/` escapes like
// `\`, so a slash is written `\/`. White space is C's: space, tab, line feed, carriage return,
// form feed and vertical tab (the last two written as themselves, the pattern language having no
// escape for them), and a backslash that ends a line, which joins it to the next.
struct BuiltInRule {
    const char* name;
    const char* pattern;
};
const BuiltInRule kCRules[] = {
    {"keyword",
     "auto|break|case|char|const|continue|default|do|double|else|enum|extern|float|for|goto|if|"
     "inline|int|long|register|restrict|return|short|signed|sizeof|static|struct|switch|typedef|"
     "union|unsigned|void|volatile|while|_Alignas|_Alignof|_Atomic|_Bool|_Complex|_Generic|"
     "_Imaginary|_Noreturn|_Static_assert|_Thread_local"},
    {"identifier", R"(\l\w*)"},
    {"number", R"(0[xX][0-9a-fA-F]+[uUlL]*|(\d+(.\d*)?|.\d+)([eE][+\-]?\d+)?[uUlLfF]*)"},
    {"string", R"((L|U|u8?)?"([^"\\\n]|\\\.)*")"},
    {"char", R"((L|U|u8?)?'([^'\\\n]|\\\.)+')"},
    {"comment", R"(\/\/[^\n]*)"},
    {"comment", R"(\/\*([^*]|\*+[^*\/])*\*+\/)"},
    {"preprocessor", R"(#[ \t]*(include[ \t]*(\<[^>\n]*>|"[^"\n]*")|\l\w*))"},
    {"operator",
     R"(\+\+|--|->|<<=|>>=|<<|>>|<=|>=|==|!=|&&|\|\||\+=|-=|\*=|\/=|%=|&=|\^=|\|=|...|##|)"
     R"([+\-*\/%=<>!&|\^~?:;,.()\[\]{}#])"},
    {"whitespace", R"(([ \t\r\n)"
                   "\f\v"
                   R"(]|\\\r?\n)+)"},
};

// Accepts ASCII letters only, whatever the locale. The HTML output writes names unescaped into
// class attributes and style selectors, so widening this set means adding escapes there.
bool IsRuleName(const std::string& name) {
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (name.empty() || !letter(name[0]))
        return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Only spaces and tabs count as blank, so the caller has to remove a carriage return first.
bool IsSkipped(const std::string& line) {
    std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos || line[first] == '#';
}

// CatchLibraryErrors for compiling rules. Running out of memory is no fault of a rule, so
// std::bad_alloc goes on to the caller, which reports it for the whole run.
template <typename Compile>
bool CatchRuleErrors(Compile&& compile, std::string& message) {
    bool exhausted = false;
    bool compiled = CatchLibraryErrors(
        [&] {
            try {
                compile();
            } catch (const std::bad_alloc&) {
                exhausted = true;
            }
        },
        message);
    if (exhausted)
        throw std::bad_alloc();
    return compiled;
}

void ReportRule(const LexerRule& rule, const std::string& message) {
    ReportError(rule.source + ": rule " + rule.name + ": " + message +
                " in the pattern: " + QuotePattern(Encode(rule.pattern), rule.pattern));
}

// Whether the pattern needs the backtracking matcher (anchors, back-references, look-ahead, lazy
// loops), which a lexer does not have. A pattern that does not compile at all counts as not.
bool NeedsBacktracking(const LexerRule& rule) {
    std::string ignored;
    bool extended = false;
    CatchRuleErrors([&] { extended = !Regex(rule.pattern, true).IsPureTest(); }, ignored);
    return extended;
}

// Compiles one pattern on its own, so that an error can be laid at its rule's door. The lexer
// refuses every extension but lazy loops, which it would read as greedy ones: a lazy loop asks
// for the shortest match, and a lexer only takes the longest, so such a rule is refused here.
bool CompileOne(const LexerRule& rule) {
    std::string message;
    List<std::wstring> patterns;
    patterns.add(rule.pattern);
    if (!CatchRuleErrors([&] { RegexLexer lexer(patterns); }, message)) {
        ReportRule(rule, message);
        if (NeedsBacktracking(rule))
            ReportError(
                "a lexer pattern cannot use anchors, back-references, look-ahead or lazy loops");
        return false;
    }
    if (NeedsBacktracking(rule)) {
        ReportRule(rule, "a lexer pattern cannot use lazy loops (a token is the longest match)");
        return false;
    }
    return true;
}

}  // namespace

// The text is built on the first call and kept in a static string, so the returned pointer stays
// valid and must not be freed.
const char* BuiltInCRules() {
    static const std::string text = [] {
        // The heading starts with `#`, so ParseRules skips it when this text is read back as a
        // rules file.
        std::string rules =
            "# The built-in rules of nubo-lex for C-like source: name<TAB>pattern, earlier "
            "rules win ties.\n";
        for (const BuiltInRule& rule : kCRules)
            rules += std::string(rule.name) + "\t" + rule.pattern + "\n";
        return rules;
    }();
    return text.c_str();
}

// Appends to `rules` and carries on after a bad line, so that one run reports every malformed
// line. On false, `rules` still holds the good ones, and the caller must check the result before
// using them.
bool ParseRules(const std::string& text, const std::string& source, std::vector<LexerRule>& rules) {
    bool sound = true;
    std::size_t lineNumber = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        // Counted before any `continue`, so skipped and malformed lines keep the numbers right.
        lineNumber++;
        std::size_t lineBegin = begin;
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        // Must come before IsSkipped, or a blank line ending in CR LF would be taken for a
        // malformed rule.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (IsSkipped(line))
            continue;
        std::string where = source + ":" + std::to_string(lineNumber);
        std::size_t tab = line.find('\t');
        // Without a tab this takes the whole line, and the test below rejects it. A blank before
        // the name also fails there, since it is no letter.
        std::string name = line.substr(0, tab);
        if (tab == std::string::npos || !IsRuleName(name)) {
            ReportError(where +
                        ": expected a rule as name<TAB>pattern, with a name made of "
                        "letters, digits and _");
            sound = false;
            continue;
        }
        // A fresh reporter for each rule, so the limit on bytes shown one by one applies to each
        // pattern separately.
        InvalidByteReporter invalid(source);
        // Decodes from the full text rather than from `line`, so that reported byte offsets count
        // from the start of the file. The end comes from the trimmed line and leaves out the
        // carriage return.
        std::wstring pattern =
            DecodeText(text.data(), lineBegin + tab + 1, lineBegin + line.size(), invalid, nullptr);
        if (invalid.Finish()) {
            sound = false;
            continue;
        }
        rules.push_back({name, pattern, where});
    }
    return sound;
}

std::unique_ptr<RegexLexer> CompileRules(const std::vector<LexerRule>& rules) {
    bool sound = true;
    List<std::wstring> patterns;
    for (const LexerRule& rule : rules) {
        if (!CompileOne(rule))
            sound = false;
        patterns.add(rule.pattern);
    }
    if (!sound)
        return nullptr;
    std::unique_ptr<RegexLexer> lexer;
    std::string message;
    if (!CatchRuleErrors([&] { lexer.reset(new RegexLexer(patterns)); }, message)) {
        ReportError("the rules: " + message);
        return nullptr;
    }
    return lexer;
}

}  // namespace nubo_tools
