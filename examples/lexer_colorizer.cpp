// An editor's loop over the lexer's colorizer: colour a document line by line, keep the
// colorizer's state at the end of every line, and after an edit colour again from the edited
// line only until a line ends in the state it ended in before.
#include <cstdio>
#include <string>
#include <vector>

#include "nubo/Regex/Regex.h"

using namespace nubo::regex;
using nubo::nint;

const char* const names[] = {"keyword", "name", "number", "comment", "operator", "space"};

// The colorizer's callback: prints one piece of the line as rule[text].
void PrintPiece(void* line, nint start, nint length, nint token) {
    std::printf(" %s[%.*ls]", token >= 0 ? names[token] : "?", static_cast<int>(length),
                static_cast<const wchar_t*>(line) + start);
}

// Colours line `row` from the state the line before it ended in, and saves its own end state.
void ColourLine(RegexLexerColorizer& colorizer, const std::vector<std::wstring>& lines,
                std::vector<nint>& endStates, size_t row) {
    colorizer.Reset(row == 0 ? colorizer.GetStartState() : endStates[row - 1]);
    const std::wstring& line = lines[row];
    std::printf("%zu:", row + 1);
    colorizer.Colorize(line.c_str(), static_cast<nint>(line.size()), PrintPiece,
                       const_cast<wchar_t*>(line.c_str()));
    colorizer.Pass(L'\n');  // the line feed the editor does not show ends the line's tokens
    std::printf("\n");
    endStates[row] = colorizer.GetCurrentState();
}

int main() {
    nubo::collections::List<std::wstring> rules;
    for (const wchar_t* rule : {LR"(if|else|return)", LR"(\l\w*)", LR"(\d+)",
                                LR"(\/\*([^*]|\*+[^*\/])*\*+\/)", LR"([=;()+*\/])", LR"(\s+)"})
        rules.add(rule);
    RegexLexer lexer(rules);
    RegexLexerColorizer colorizer = lexer.Colorize();  // must not outlive the lexer

    std::vector<std::wstring> lines = {L"x = 1; /* the first", L"line */ if (x) y = 2;",
                                       L"return y;"};
    std::vector<nint> endStates(lines.size());
    for (size_t row = 0; row < lines.size(); row++)
        ColourLine(colorizer, lines, endStates, row);

    // The user closes the comment on line 1: colour again from there, and stop at the first
    // line after it that ends as it did before; the lines below it keep their colours.
    lines[0] = L"x = 1; /* one */";
    std::printf("after the edit:\n");
    for (size_t row = 0; row < lines.size(); row++) {
        nint before = endStates[row];
        ColourLine(colorizer, lines, endStates, row);
        if (row > 0 && endStates[row] == before)
            break;
    }

    // The walker answers an editor's other question: can typing go on within this token?
    RegexLexerWalker walker = lexer.Walk();
    std::printf("closed: %d %d\n", walker.IsClosedToken(L"/* a */"), walker.IsClosedToken(L"/* a"));
}
