// A user's program built at a later language level than the library's own: the flags the
// installed package hands out must leave the user's -std in force, and the public headers must
// compile there. The build passes the level it asked for as NUBO_EXPECTED_CPLUSPLUS.
#include <cstdio>

#include "nubo/Basic/Version.h"
#include "nubo/Regex/Regex.h"

int main() {
    if (__cplusplus != NUBO_EXPECTED_CPLUSPLUS) {
        std::printf("compiled as %ld, not %ld\n", static_cast<long>(__cplusplus),
                    static_cast<long>(NUBO_EXPECTED_CPLUSPLUS));
        return 1;
    }
    nubo::regex::Regex word(L"\\l+");
    if (!word.Test(L"12 ab"))
        return 1;
    std::printf("language level %ld ok, nubo %s\n", static_cast<long>(__cplusplus),
                nubo::Version());
    return 0;
}
