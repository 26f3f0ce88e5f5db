// The view of one match or piece that ForEachMatch and ForEachPiece hand to their visits: its
// captures read in place from the backtracking matcher's record, and the RegexMatch it stands for.
#include <new>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/RegexRich.h"

namespace nubo {
namespace regex {

using namespace regex_internal;

std::wstring_view RegexMatchView::Value() const {
    return std::wstring_view(text->data() + start, static_cast<size_t>(length));
}

nint RegexMatchView::CaptureCount() const {
    nint count = 0;
    if (captured) {
        for (nint i = 0; i < captured->captures.size(); i++)
            count += captured->captures[i].capture == -1;
    }
    return count;
}

RegexMatchView::Span RegexMatchView::Capture(nint index) const {
    if (captured && index >= 0) {
        for (nint i = 0; i < captured->captures.size(); i++) {
            const CaptureRecord& record = captured->captures[i];
            if (record.capture == -1 && index-- == 0)
                return Span{record.start, record.length};
        }
    }
    NUBO_ASSERT(false, "index >= 0 && index < CaptureCount()");
    return Span{0, 0};
}

nint RegexMatchView::NameIndex(const wchar_t* name) const {
    if (!captured || !name)
        return -1;
    const collections::List<std::wstring>& names = rich->CaptureNames();
    for (nint k = 0; k < names.size(); k++) {
        if (names[k] == name)
            return k;
    }
    return -1;
}

nint RegexMatchView::GroupCount(const wchar_t* name) const {
    const nint number = NameIndex(name);
    nint count = 0;
    if (number != -1) {
        for (nint i = 0; i < captured->captures.size(); i++)
            count += captured->captures[i].capture == number;
    }
    return count;
}

RegexMatchView::Span RegexMatchView::Group(const wchar_t* name, nint index) const {
    const nint number = NameIndex(name);
    if (number != -1 && index >= 0) {
        for (nint i = 0; i < captured->captures.size(); i++) {
            const CaptureRecord& record = captured->captures[i];
            if (record.capture == number && index-- == 0)
                return Span{record.start, record.length};
        }
    }
    NUBO_ASSERT(false, "index >= 0 && index < GroupCount(name)");
    return Span{0, 0};
}

RegexMatch::Ref RegexMatchView::ToMatch() const {
    try {
        std::unique_ptr<RegexMatch> match;
        if (!success) {
            match.reset(new RegexMatch(RegexString(*text, start, length)));
        } else if (captured) {
            match.reset(new RegexMatch(*text, captured, rich));
        } else {
            PureResult result = {start, length, -1, -1};
            match.reset(new RegexMatch(*text, &result));
        }
        RegexMatch::Ref owned(match.get());
        match.release();
        return owned;
    } catch (const std::bad_alloc&) {
        throw RegexOutOfMemory;
    }
}

}  // namespace regex
}  // namespace nubo
