// The C lexer's rules in nubo's pattern language. Reminders for reading them: `\` and `/` both
// escape, so a slash is written `\/`; a bare `.` is a full stop and `\.` any character; vertical
// tab and form feed are written as the characters themselves, since a set escape of an unknown
// letter would stand for code 0.
#include "CLexerRules.h"

namespace nubo_bench {
namespace {

std::vector<std::wstring> MakeRules() {
    std::vector<std::wstring> rules = {
        // 0-36: keywords (C89 and C99), before the identifier rule so that they win its ties.
        L"auto",
        L"break",
        L"case",
        L"char",
        L"const",
        L"continue",
        L"default",
        L"do",
        L"double",
        L"else",
        L"enum",
        L"extern",
        L"float",
        L"for",
        L"goto",
        L"if",
        L"inline",
        L"int",
        L"long",
        L"register",
        L"restrict",
        L"return",
        L"short",
        L"signed",
        L"sizeof",
        L"static",
        L"struct",
        L"switch",
        L"typedef",
        L"union",
        L"unsigned",
        L"void",
        L"volatile",
        L"while",
        L"_Bool",
        L"_Complex",
        L"_Imaginary",
        // 37: identifier; 38: hexadecimal number; 39: decimal number with fraction and exponent.
        L"[A-Za-z_][A-Za-z0-9_]*",
        L"0[xX][0-9A-Fa-f]+[uUlL]*",
        L"[0-9]+(.[0-9]+)?([eE][+\\-]?[0-9]+)?[uUlLfF]*",
        // 40: string literal; 41: character literal.
        LR"re("([^"\\\n]|\\[^\n])*")re",
        LR"re('([^'\\\n]|\\[^\n])*')re",
        // 42: block comment; 43: line comment; 44: white space.
        LR"re(\/\*([^*]|\*+[^*\/])*\*+\/)re",
        LR"re(\/\/[^\n]*)re",
        L"[ \\t\\n\\r\v\f]+",
        // 45-66: preprocessor marks and punctuators.
        L"##",
        L"#",
        L"...",
        L"<<=|>>=",
        LR"re([\-+*\/%&^|]=)re",
        L"<<|>>",
        L"\\+\\+|--",
        L"->",
        L"&&|\\|\\|",
        L"[<>=!]=",
        L";",
        L",",
        L":",
        L"\\?",
        L"\\(",
        L"\\)",
        L"\\[",
        L"\\]",
        L"\\{",
        L"\\}",
        L".",
        LR"re([\-+*\/%<>=!~&|^])re",
        // 67: any other character.
        L"\\.",
    };
    return rules;
}

}  // namespace

const std::vector<std::wstring>& CLexerRules() {
    static const std::vector<std::wstring> rules = MakeRules();
    return rules;
}

}  // namespace nubo_bench
