// The matching operations of a compiled expression: one match at the head or anywhere, the tests,
// and the walks behind Search, Split, Cut, ForEachMatch and ForEachPiece, with the delivery of
// their results as RegexMatch objects.
//
// Every operation is one Scanner: the matchers' records and the one RichSearch that carries the
// Regex's limits through all the backtracking searches of the call; the Regex keeps that memory
// for its next call. A search that stops at a limit throws its message; std::bad_alloc from
// anywhere in the call but a visit becomes RegexOutOfMemory. Either way the walks that append to
// a list first take back what they added.
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/RegexRich.h"
#include "nubo/Regex/internal/RegexHints.h"
#include "nubo/Regex/internal/RegexLocate.h"

namespace nubo {
namespace regex {

using namespace collections;
using namespace regex_internal;

namespace {

RichLimits RichLimitsOf(const RegexLimits& limits) {
    RichLimits rich;
    rich.maxSteps = limits.maxSteps;
    rich.maxMemory = limits.maxMemory;
    return rich;
}

// The result of a backtracking search: a search that stopped at a bound throws its message.
bool Searched(bool found, const RichSearch& search) {
    if (found)
        return true;
    switch (search.GetOutcome()) {
        case RichSearch::Finished:
            return false;
        case RichSearch::StepLimit:
            throw RegexStepLimitExceeded;
        case RichSearch::MemoryLimit:
            throw RegexMemoryLimitExceeded;
        case RichSearch::OutOfMemory:
            break;
    }
    throw RegexOutOfMemory;
}

// Runs `operation`, turning a shortage of memory into the message of a matching call.
template <typename Operation>
auto Guarded(Operation operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        throw RegexOutOfMemory;
    }
}

}  // namespace

// The backtracking matcher's working memory and record of one call, kept by the Regex between
// calls.
struct Regex::Spare {
    explicit Spare(const RegexLimits& limits) : search(RichLimitsOf(limits)) {}
    RichSearch search;
    RichResult result;

    // Gives the Spare back to the calling thread's slot of `holder` for the next call, unless it
    // holds more than a Regex should keep for long (a search that needed more pays for its
    // memory again next time), or another call gave one back there first.
    static void GiveBack(std::unique_ptr<Spare> spare, SpareHolder& holder) {
        const size_t bytes =
            spare->search.Recycle() +
            static_cast<size_t>(spare->result.captures.capacity()) * sizeof(CaptureRecord);
        std::atomic<Spare*>& slot = holder.Mine();
        if (bytes > kMostKeptBytes || slot.load(std::memory_order_relaxed))
            return;
        Spare* none = nullptr;
        if (slot.compare_exchange_strong(none, spare.get()))
            spare.release();
    }
    // The Spare the calling thread's slot of `holder` keeps, taken from it, or a new one when it
    // keeps none. A slot is written only when it holds one.
    static Spare* Take(SpareHolder& holder, const RegexLimits& limits) {
        std::atomic<Spare*>& slot = holder.Mine();
        Spare* kept = slot.load(std::memory_order_relaxed) ? slot.exchange(nullptr) : nullptr;
        return kept ? kept : new Spare(limits);
    }
    static const size_t kMostKeptBytes = size_t(64) << 20;
};

Regex::SpareHolder::~SpareHolder() {
    for (Slot& slot : slots)
        delete slot.spare.load();
}

// Threads take slots in turn, the ninth the first one's again.
std::atomic<Regex::Spare*>& Regex::SpareHolder::Mine() {
    static std::atomic<unsigned> threads{0};
    thread_local const unsigned mine = threads.fetch_add(1, std::memory_order_relaxed) % kSlots;
    return slots[mine].spare;
}

// The searches of one matching call: the matcher that Match uses (backtracking when there is one),
// its record of the last match, and the locators that spare it positions.
class Regex::Scanner {
public:
    explicit Scanner(const Regex& _regex) : regex(_regex) {
        if (regex.rich)
            regex.Prepare();
    }
    // The call is over and ends as it should: its memory goes back to the Regex for the next
    // call. A call that ends by an exception never says so, and drops its memory with the
    // scanner: the search it left may be half done.
    void Done() {
        if (work)
            Spare::GiveBack(std::move(work), regex.kept);
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The match that begins exactly at `input`, or the first one from `input` on (`head` false).
    // `end`, when known, is the text's terminating NUL, which spares the scan measuring the text.
    bool Find(const wchar_t* input, const wchar_t* start, bool head, const wchar_t* end = nullptr) {
        if (!regex.rich) {
            PureInterpretor* pure = regex.pure;
            if (!(head ? pure->MatchHead(input, start, pureResult)
                       : pure->Match(input, start, end, pureResult)))
                return false;
            matchStart = pureResult.start;
            matchLength = pureResult.length;
            return true;
        }
        if (!(head ? Searched(regex.rich->MatchHead(input, start, Searching(), Search()), Search())
                   : Scan(input, start, end)))
            return false;
        matchStart = Record().start;
        matchLength = Record().length;
        return true;
    }

    // The last match found, as a view into `text`.
    RegexMatchView View(const std::wstring& text) {
        return RegexMatchView(text, matchStart, matchLength, true, regex.rich ? &Record() : nullptr,
                              regex.rich);
    }

    RegexMatch* NewMatch(const std::wstring& text) {
        return regex.rich ? new RegexMatch(text, &Record(), regex.rich)
                          : new RegexMatch(text, &pureResult);
    }

    nint matchStart = 0;
    nint matchLength = 0;

private:
    const Regex& regex;
    // The working memory, taken from the Regex at the call's first backtracking search: a call
    // that searches with the table-driven machinery alone (a locator that finds nothing, an
    // anchor plan that decides), or over a text in which no match can begin, never touches what
    // the Regex keeps.
    std::unique_ptr<Spare> work;
    RichResult decided;             // the record of a match that an anchor plan decided alone
    RichResult* record = &decided;  // the record of the last match
    PureResult pureResult;

    RichSearch& Search() {
        if (!work)
            work.reset(Spare::Take(regex.kept, regex.limits));
        return work->search;
    }
    // The record a backtracking search writes, which becomes the last match's.
    RichResult& Searching() {
        Search();
        record = &work->result;
        return *record;
    }
    RichResult& Record() { return *record; }

    // The backtracking matcher's scan, over the positions the locators leave.
    bool Scan(const wchar_t* input, const wchar_t* start, const wchar_t* end) {
        RichInterpretor* rich = regex.rich;
        if (regex.anchors)
            return Anchored(input, start);
        if (!regex.locator) {
            // Before the call's first search, a text that the scan rules out at once needs no
            // search, nor the memory one takes; after it, the scan rules it out by itself.
            const wchar_t* first = work ? input : rich->FirstStart(input, start, end);
            if (!first)
                return false;
            return Searched(rich->Match(first, start, end, Searching(), Search()), Search());
        }
        // The matcher cannot match where the locator finds nothing, so the first located
        // position at which it matches is the first match of the scan.
        PureResult located;
        for (const wchar_t* from = input; regex.locator->Match(from, start, located);) {
            const wchar_t* at = start + located.start;
            if (Searched(rich->MatchHead(at, start, Searching(), Search()), Search()))
                return true;
            from = at + 1;
        }
        return false;
    }

    bool Anchored(const wchar_t* input, const wchar_t* start) {
        const AnchorPlan& plan = *regex.anchors;
        const wchar_t* end = nullptr;
        const wchar_t* at = plan.Locate(input, start, end);
        if (!at)
            return false;
        if (plan.decides) {
            record = &decided;
            decided.start = static_cast<nint>(at - start);
            decided.length = static_cast<nint>(end - at);
            decided.captures.clear();
            return true;
        }
        RichInterpretor* rich = regex.rich;
        if (Searched(rich->MatchHead(at, start, Searching(), Search()), Search()))
            return true;
        // Not met with the plans built today (a located position is a match); kept so that a
        // plan can only ever make a scan faster, never change it.
        return !plan.headOnly &&
               Searched(rich->Match(at + 1, start, Searching(), Search()), Search());
    }
};

// A match or a piece between matches that a walk found, in text order. The walk builds the
// matches of the backtracking matcher at once, as their captures last only until its next scan;
// all others are built when the walk is over (Deliver).
struct Regex::Found {
    nint start;
    nint length;
    bool success;
    RegexMatch* match;  // owned until it moves into the caller's list; null until built
};

// The items of one walk, in blocks of a fixed size: the store grows without moving what it holds,
// where a vector would copy everything at each doubling and, for a long walk, take fresh pages
// from the system for its large arrays; one allocation serves a whole block.
class Regex::Findings {
public:
    ~Findings() {
        ForEach([](Found& item) { delete item.match; });
    }

    void push_back(const Found& item) {
        if (count % BlockSize == 0) {
            std::unique_ptr<Found[]> block(new Found[BlockSize]);
            blocks.push_back(std::move(block));
        }
        blocks.back()[count % BlockSize] = item;
        count++;
    }

    Found& back() { return blocks.back()[(count - 1) % BlockSize]; }
    size_t size() const { return count; }
    // Once every match has moved into the caller's list there is nothing left to delete.
    void Delivered() {
        blocks.clear();
        count = 0;
    }

    // Calls `visit` with each item, in order.
    template <typename Visit>
    void ForEach(Visit visit) {
        for (size_t b = 0; b < blocks.size(); b++) {
            size_t used = b + 1 < blocks.size() ? BlockSize : count - b * BlockSize;
            for (size_t i = 0; i < used; i++)
                visit(blocks[b][i]);
        }
    }

private:
    static constexpr size_t BlockSize = 16384 / sizeof(Found);  // a few pages per block
    std::vector<std::unique_ptr<Found[]>> blocks;
    size_t count = 0;
};

namespace {

// The one walk over a text: hands `take(start, length, success)` each piece and match, in text
// order, until it returns false; the match just found is the scanner's. Returns how many it took.
// After an empty match the next scan starts one character later, and that character belongs to
// the following piece.
template <typename Scanner, typename Take>
nint WalkText(Scanner& scanner, const std::wstring& text, bool keepEmpty, bool keepSuccess,
              bool keepFail, Take&& take) {
    const wchar_t* start = text.c_str();
    const wchar_t* end = start + text.size();
    nint taken = 0;
    nint pieceStart = 0;  // where the text not yet handed out begins
    nint scan = 0;        // where the next scan begins: pieceStart, or one past an empty match
    while (scanner.Find(start + scan, start, false, end)) {
        const nint matchStart = scanner.matchStart;
        const nint matchLength = scanner.matchLength;
        if (keepFail && (matchStart != pieceStart || keepEmpty)) {
            taken++;
            if (!take(pieceStart, matchStart - pieceStart, false))
                return taken;
        }
        if (keepSuccess) {
            taken++;
            if (!take(matchStart, matchLength, true))
                return taken;
        }
        pieceStart = matchStart + matchLength;
        // An empty match never lies at the end of the text (no scan tries that position), so
        // stepping over one character stays inside the text.
        scan = matchLength == 0 ? pieceStart + 1 : pieceStart;
    }
    if (keepFail) {
        nint length = static_cast<nint>(text.size()) - pieceStart;
        if (length != 0 || keepEmpty) {
            taken++;
            take(pieceStart, length, false);
        }
    }
    return taken;
}

}  // namespace

RegexMatch::Ref Regex::Find(const std::wstring& text, bool head) const {
    return Guarded([&] {
        const wchar_t* start = text.c_str();
        Scanner scanner(*this);
        if (!scanner.Find(start, start, head, start + text.size())) {
            scanner.Done();
            return RegexMatch::Ref();
        }
        std::unique_ptr<RegexMatch> match(scanner.NewMatch(text));
        RegexMatch::Ref owned(match.get());
        match.release();
        scanner.Done();
        return owned;
    });
}

// The tests ask the table-driven matcher when there is one; it needs no scanner.
bool Regex::Check(const std::wstring& text, bool head) const {
    const wchar_t* start = text.c_str();
    if (pure) {
        PureResult result;
        return head ? pure->MatchHead(start, start, result) : pure->Match(start, start, result);
    }
    return Guarded([&] {
        Scanner scanner(*this);
        const bool found = scanner.Find(start, start, head, start + text.size());
        scanner.Done();
        return found;
    });
}

RegexMatch::Ref Regex::MatchHead(const std::wstring& text) const {
    return Find(text, true);
}

RegexMatch::Ref Regex::Match(const std::wstring& text) const {
    return Find(text, false);
}

bool Regex::TestHead(const std::wstring& text) const {
    return Check(text, true);
}

bool Regex::Test(const std::wstring& text) const {
    return Check(text, false);
}

// ForEachMatch on the table-driven matcher: the matches alone, one view whose offsets each match
// overwrites, and nothing else per match. The matcher allocates nothing here that can fail (its
// search table is built without throwing), so whatever is thrown comes from a visit and is the
// caller's own.
nint Regex::WalkPureMatches(const std::wstring& text, VisitProc visit, void* argument) const {
    PureInterpretor& matcher = *pure;
    const wchar_t* start = text.c_str();
    PureResult result;
    RegexMatchView view(text, 0, 0, true, nullptr, nullptr);
    nint visited = 0;
    nint scan = 0;
    const wchar_t* end = start + text.size();
    while (matcher.Match(start + scan, start, end, result)) {
        view.start = result.start;
        view.length = result.length;
        visited++;
        if (!visit(argument, view))
            break;
        // As in WalkText: the next scan begins after the match, one further after an empty one.
        scan = result.start + result.length + (result.length == 0 ? 1 : 0);
    }
    return visited;
}

nint Regex::Walk(const std::wstring& text, bool keepEmpty, bool keepSuccess, bool keepFail,
                 VisitProc visit, void* argument) const {
    if (!rich && keepSuccess && !keepFail)
        return WalkPureMatches(text, visit, argument);
    bool visiting = false;  // a bad_alloc from inside a visit is the caller's own
    try {
        Scanner scanner(*this);
        const nint visits =
            WalkText(scanner, text, keepEmpty, keepSuccess, keepFail,
                     [&](nint start, nint length, bool success) {
                         RegexMatchView view =
                             success ? scanner.View(text)
                                     : RegexMatchView(text, start, length, false, nullptr, nullptr);
                         visiting = true;
                         bool more = visit(argument, view);
                         visiting = false;
                         return more;
                     });
        scanner.Done();
        return visits;
    } catch (const std::bad_alloc&) {
        if (visiting)
            throw;
        throw RegexOutOfMemory;
    }
}

// Builds what a walk found and appends it to `matches`, in three rounds: every object, then every
// copied string, then every counter. Blocks of one size then lie side by side in the heap, where
// the allocator hands them out and takes them back (when the caller lets the list go) about
// twice as fast as the same blocks interleaved by match, on walks of many matches. The list
// grows once, so that no element is copied while it grows.
// Fills every piece's copy of its text. On sparse matches the walk has long left a piece's text
// behind, and on many matches the first round has left the objects behind; reading either waits
// for memory, so both are asked for a few pieces ahead.
void Regex::CopyValues(const std::wstring& text, Findings& found) {
    const size_t ahead = 8;
    Found* pending[ahead];
    size_t seen = 0;
    auto copy = [&text](Found& item) {
        std::wstring& value = item.match->result.value;
        if (item.length != 0 && value.empty())
            value = std::wstring(text, item.start, item.length);  // sized exactly, as in the match
    };
    found.ForEach([&](Found& item) {
        NUBO_PREFETCH(text.data() + item.start, 0);
        NUBO_PREFETCH(&item.match->result.value, 1);
        Found*& slot = pending[seen % ahead];
        if (seen >= ahead)
            copy(*slot);
        slot = &item;
        seen++;
    });
    for (size_t i = seen > ahead ? seen - ahead : 0; i < seen; i++)
        copy(*pending[i % ahead]);
}

void Regex::Deliver(const std::wstring& text, Findings& found, RegexMatch::List& matches) {
    found.ForEach([](Found& item) {
        if (!item.match)
            item.match = new RegexMatch(item.success, item.start, item.length);
    });
    CopyValues(text, found);
    const nint base = matches.size();
    try {
        if (found.size() > static_cast<size_t>(std::numeric_limits<nint>::max() - base))
            throw std::bad_alloc();
        matches.reserve(base + static_cast<nint>(found.size()));
        found.ForEach([&matches](Found& item) {
            RegexMatch::Ref owned(item.match);
            item.match = nullptr;
            matches.add(owned);
        });
        found.Delivered();
    } catch (...) {
        if (matches.size() > base)
            matches.removerange(base, matches.size() - base);
        throw;
    }
}

void Regex::Process(const std::wstring& text, bool keepEmpty, bool keepSuccess, bool keepFail,
                    RegexMatch::List& matches) const {
    Guarded([&] {
        Findings found;
        Scanner scanner(*this);
        WalkText(scanner, text, keepEmpty, keepSuccess, keepFail,
                 [&](nint start, nint length, bool success) {
                     found.push_back(Found{start, length, success, nullptr});
                     if (success && rich)
                         found.back().match = scanner.NewMatch(text);
                     return true;
                 });
        Deliver(text, found, matches);
        scanner.Done();
    });
}

void Regex::Search(const std::wstring& text, RegexMatch::List& matches) const {
    Process(text, false, true, false, matches);
}

void Regex::Split(const std::wstring& text, bool keepEmptyMatch, RegexMatch::List& matches) const {
    Process(text, keepEmptyMatch, false, true, matches);
}

void Regex::Cut(const std::wstring& text, bool keepEmptyMatch, RegexMatch::List& matches) const {
    Process(text, keepEmptyMatch, true, true, matches);
}

}  // namespace regex
}  // namespace nubo
