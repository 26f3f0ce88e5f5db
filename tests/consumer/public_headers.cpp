// Every installed header, included from the installed prefix: none may need a header that is
// not installed (the library's internal ones under nubo/Regex/internal/).
#include <cstdio>

#include "nubo/Basic/Basic.h"
#include "nubo/Basic/Pointer.h"
#include "nubo/Basic/String.h"
#include "nubo/Basic/Thread.h"
#include "nubo/Basic/Version.h"
#include "nubo/Collections/Dictionary.h"
#include "nubo/Collections/Interfaces.h"
#include "nubo/Collections/Linq.h"
#include "nubo/Collections/List.h"
#include "nubo/Collections/Pair.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexCaseFold.h"
#include "nubo/Regex/RegexData.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexLexer.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/RegexWriter.h"
#include "nubo/Stream/FileStream.h"
#include "nubo/Stream/Interfaces.h"

int main() {
    nubo::regex::Regex word(L"abc", false);
    nubo::regex::RegexMatch::Ref match = word.Match(L"xxabc");
    if (!match || match->Result().Start() != 2 || match->Result().Length() != 3)
        return 1;
    std::puts("public headers ok");
    return 0;
}
