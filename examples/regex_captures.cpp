// Finds a year and a month in texts and prints the match with its named captures.
#include <cstdio>

#include "nubo/Regex/Regex.h"

using namespace nubo::regex;

int main() {
    Regex date(L"(<year>\\d{4})-(<month>\\d\\d)");  // compile once, match from any thread
    RegexMatch::Ref m = date.Match(L"due 2024-05, paid");
    if (m)  // "2024-05" at offset 4, its year "2024"
        std::printf("%ls at %d, year %ls\n", m->Result().Value().c_str(), m->Result().Start(),
                    m->Groups()[L"year"][0].Value().c_str());
    RegexMatch::List all;
    date.Search(L"2023-12 and 2024-01", all);  // two matches, each with its groups
    for (nubo::nint i = 0; i < all.size(); i++)
        std::printf("month %ls\n", all[i]->Groups()[L"month"][0].Value().c_str());
}
