// The running library's version.
#include "nubo/Basic/Version.h"

namespace nubo {

const char* Version() {
    return NUBO_VERSION;
}

}  // namespace nubo
