// The C lexer of the tokenising workload for re2c, generated with -u (UTF-32: the scanner reads
// wide characters directly). Same rules, same order and the same rule numbers as
// CLexerRules.cpp. The text ends at its terminating NUL, which no rule but the end rule accepts.
#include "LexerRe2c.h"

namespace nubo_bench {

int Re2cNextToken(const wchar_t*& cursor) {
    const wchar_t* YYMARKER = cursor;
    /*!re2c
        re2c:define:YYCTYPE = "wchar_t";
        re2c:define:YYCURSOR = cursor;
        re2c:yyfill:enable = 0;

        [\x00]          { cursor--; return -1; }
        "auto"          { return 0; }
        "break"         { return 1; }
        "case"          { return 2; }
        "char"          { return 3; }
        "const"         { return 4; }
        "continue"      { return 5; }
        "default"       { return 6; }
        "do"            { return 7; }
        "double"        { return 8; }
        "else"          { return 9; }
        "enum"          { return 10; }
        "extern"        { return 11; }
        "float"         { return 12; }
        "for"           { return 13; }
        "goto"          { return 14; }
        "if"            { return 15; }
        "inline"        { return 16; }
        "int"           { return 17; }
        "long"          { return 18; }
        "register"      { return 19; }
        "restrict"      { return 20; }
        "return"        { return 21; }
        "short"         { return 22; }
        "signed"        { return 23; }
        "sizeof"        { return 24; }
        "static"        { return 25; }
        "struct"        { return 26; }
        "switch"        { return 27; }
        "typedef"       { return 28; }
        "union"         { return 29; }
        "unsigned"      { return 30; }
        "void"          { return 31; }
        "volatile"      { return 32; }
        "while"         { return 33; }
        "_Bool"         { return 34; }
        "_Complex"      { return 35; }
        "_Imaginary"    { return 36; }
        [A-Za-z_][A-Za-z0-9_]*                                  { return 37; }
        "0" [xX] [0-9A-Fa-f]+ [uUlL]*                           { return 38; }
        [0-9]+ ("." [0-9]+)? ([eE] [+-]? [0-9]+)? [uUlLfF]*     { return 39; }
        ["] ([^"\\\n\x00] | [\\][^\n\x00])* ["]                 { return 40; }
        ['] ([^'\\\n\x00] | [\\][^\n\x00])* [']                 { return 41; }
        "/*" ([^*\x00] | [*]+ [^*/\x00])* [*]+ "/"              { return 42; }
        "//" [^\n\x00]*                                         { return 43; }
        [ \t\n\r\v\f]+                                          { return 44; }
        "##"            { return 45; }
        "#"             { return 46; }
        "..."           { return 47; }
        "<<=" | ">>="   { return 48; }
        [-+*/%&^|] "="  { return 49; }
        "<<" | ">>"     { return 50; }
        "++" | "--"     { return 51; }
        "->"            { return 52; }
        "&&" | "||"     { return 53; }
        [<>=!] "="      { return 54; }
        ";"             { return 55; }
        ","             { return 56; }
        ":"             { return 57; }
        "?"             { return 58; }
        "("             { return 59; }
        ")"             { return 60; }
        "["             { return 61; }
        "]"             { return 62; }
        "{"             { return 63; }
        "}"             { return 64; }
        "."             { return 65; }
        [-+*/%<>=!~&|^] { return 66; }
        [^\x00]         { return 67; }
    */
}

}  // namespace nubo_bench
