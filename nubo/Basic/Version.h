// The library's version: NUBO_VERSION for the headers a program was compiled against, and
// nubo::Version() for the library it runs with (the two differ when a program built against one
// release loads another's libnubo.so).
//
//   std::printf("built with %s, running %s\n", NUBO_VERSION, nubo::Version());
#ifndef NUBO_BASIC_VERSION_H
#define NUBO_BASIC_VERSION_H

#include "nubo/Basic/Basic.h"

// The build reads the version from these three lines; change them together.
#define NUBO_VERSION_MAJOR 0  // incremented for changes that break programs built before
#define NUBO_VERSION_MINOR 1  // incremented for additions
#define NUBO_VERSION_PATCH 0  // incremented for fixes
// The three as text, "MAJOR.MINOR.PATCH".
#define NUBO_VERSION "0.1.0"

namespace nubo {

// The version of the running library, as "MAJOR.MINOR.PATCH".
NUBO_API const char* Version();

}  // namespace nubo

#endif  // NUBO_BASIC_VERSION_H
