// Counted loops beside their copies written out one by one (`x{1,4}` as `xx?x?x?`, `x{1,4}?` as
// `xx??x??x??`), for the tests that hold a counted loop's matches against its copies': bodies
// with alternatives, captures, a body that may match nothing, a back-reference to it.
#ifndef NUBO_TESTS_REGEX_COUNTEDLOOPCASES_H
#define NUBO_TESTS_REGEX_COUNTEDLOOPCASES_H

#include <string>
#include <vector>

namespace nubo {
namespace regex_test {

struct CountedLoopCase {
    const wchar_t* body;
    int min, max;
    const wchar_t* after;  // what follows the loop

    // The loop, lazy or greedy, then `after`.
    std::wstring Counted(bool lazy) const {
        return std::wstring(body) + L"{" + std::to_wstring(min) + L"," + std::to_wstring(max) +
               L"}" + (lazy ? L"?" : L"") + after;
    }
    // The same as `max` copies of the body, those past `min` optional.
    std::wstring WrittenOut(bool lazy) const {
        std::wstring written;
        for (int k = 0; k < max; k++)
            written += std::wstring(body) + (k < min ? L"" : lazy ? L"??" : L"?");
        return written + after;
    }
};

inline std::vector<CountedLoopCase> CountedLoopCases() {
    return {
        {L"(?a|ab)", 0, 4, L"c"},   {L"(?a|aa)", 1, 5, L"b"},         {L"\\.", 0, 6, L"ab"},
        {L"(?a?)", 0, 4, L"b"},     {L"(<x>[ab])", 2, 6, L"(<$x>)c"}, {L"(?b|a*)", 0, 3, L"$"},
        {L"(?ab|a)", 3, 6, L"b?c"}, {L"[^c]", 0, 8, L"(?c)"},         {L"[ab]", 0, 5, L"c"},
        {L"(?a)", 0, 3, L""},
    };
}

}  // namespace regex_test
}  // namespace nubo

#endif
