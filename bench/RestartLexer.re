// The rules a+b and a for re2c, generated with -u like the C lexer: the peer of the LexerRestarts
// rows. Longest match restarts here too, so a run of a costs re2c the square of its length.
#include "LexerRe2c.h"

namespace nubo_bench {

int Re2cRestartNextToken(const wchar_t*& cursor) {
    const wchar_t* YYMARKER = cursor;
    /*!re2c
        re2c:define:YYCTYPE = "wchar_t";
        re2c:define:YYCURSOR = cursor;
        re2c:yyfill:enable = 0;

        [\x00]          { cursor--; return -1; }
        "a"+ "b"        { return 0; }
        "a"             { return 1; }
        [^\x00]         { return 2; }
    */
}

}  // namespace nubo_bench
