// The out-of-line half of the foundation: the precondition failure report.
#include "nubo/Basic/Basic.h"

#include <cstdio>
#include <cstdlib>

namespace nubo {

void AssertionFailed(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: Assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace nubo
