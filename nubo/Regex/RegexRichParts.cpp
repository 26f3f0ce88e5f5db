// The backtracking matcher's step table and start filter, made apart from the matcher so that its
// public header needs only their names.
#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/internal/RegexRichTable.h"
#include "nubo/Regex/internal/RegexStartFilter.h"

namespace nubo {
namespace regex_internal {

RichStepTable* RichInterpretor::NewStepTable() {
    return new RichStepTable();
}

StartFilter* RichInterpretor::NewStartFilter() {
    return new StartFilter();
}

}  // namespace regex_internal
}  // namespace nubo
