// Cuts a line of arithmetic into tokens and prints each with its position and rule.
#include <cstdio>

#include "nubo/Regex/Regex.h"

using namespace nubo::regex;

int main() {
    const char* names[] = {"number", "name", "operator", "space"};
    nubo::collections::List<std::wstring> rules;
    for (const wchar_t* rule : {LR"(\d+(.\d+)?)", LR"(\l\w*)", LR"([+\-*\/=()])", LR"(\s+)"})
        rules.add(rule);
    RegexLexer lexer(rules);
    RegexTokens stream = lexer.Parse(L"area = 3.14 * r * r $", 0);  // tokens point into it
    nubo::collections::List<RegexToken> tokens;
    stream.ReadToEnd(tokens, [](nubo::nint token) { return token == 3; });  // drop spaces
    for (nubo::nint i = 0; i < tokens.size(); i++) {
        const RegexToken& t = tokens[i];
        std::printf("column %2d: %-8s %.*ls\n", t.columnStart + 1,
                    t.token >= 0 ? names[t.token] : "?", t.length, t.reading);
    }
}
