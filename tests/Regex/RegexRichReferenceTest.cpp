// RichInterpretor against a plain, step-by-step backtracking search written apart from it: the
// transitions of each state in list order, a backtracking point for every state that needs one,
// captures, back-references, anchors and look-aheads, with the rules the matcher keeps for sound
// results (the point of a positive look-ahead stays as a plain point after its end, the way past
// a negative look-ahead is the NegativeFail after its Negative and keeps the later transitions,
// backtracking reopens a capture closed after the point, a restored point runs untagged, and a
// path that comes back to a state at the position of its last visit is abandoned). The reference
// has none of the matcher's step table, start filter or shortcuts, so a fault in any of them shows
// as a different result on random patterns and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>
#include <unordered_map>
#include <vector>

#include "MatcherPipeline.h"
#include "RandomPatternGrammar.h"
#include "nubo/Regex/RegexRich.h"

using namespace nubo;
using namespace nubo::regex_internal;
using nubo::regex_test::Show;

namespace {

wchar_t W(long long code) {
    return static_cast<wchar_t>(code);
}

// MatchHead drives one path at a time: Step moves it on by one transition and, when none passes,
// Backtrack restores the newest saved point. Everything a path counts lives in `current`, so
// copying that struct saves it. What lies outside it, the visits and the capture lengths, is
// written to `trail` and undone from there.
class ReferenceSearch {
public:
    explicit ReferenceSearch(Automaton::Ref _dfa) : dfa(_dfa) {
        for (nint s = 0; s < dfa->states.size(); s++) {
            State* state = dfa->states[s].Obj();
            index[state] = s;
            nint chars = 0, others = 0;
            bool lookAhead = false;
            for (nint t = 0; t < state->transitions.size(); t++) {
                const Transition::Type type = state->transitions[t]->type;
                (type == Transition::Chars ? chars : others)++;
                lookAhead =
                    lookAhead || type == Transition::Positive || type == Transition::Negative;
            }
            // A state whose transitions are all Chars needs no point, because this relies on its
            // ranges being disjoint: with `a` and `b` as ranges, the one that passes leaves no
            // other to try. A look-ahead needs one even without an alternative, since its End
            // looks the point up.
            keep.push_back(lookAhead || others > 1 || (chars > 0 && others > 0));
        }
    }

    bool MatchHead(const wchar_t* input, const wchar_t* begin, RichResult& result) {
        start = begin;
        captures = &result.captures;
        savers.clear();
        marks.clear();
        extensions.clear();
        trail.clear();
        // Null equals no position in the text, so the first visit to a state always passes the
        // revisit check in Step.
        lastVisit.assign(dfa->states.size(), nullptr);
        current = StateSaver{input, dfa->startState, 0, 0, 0, -1, 0, StateSaver::Other};
        // The start state's visit goes on the trail before any mark is taken, so each mark is at
        // least 1 and no restore undoes this entry.
        Visit(dfa->startState, input);
        // The first final state reached ends the search, even if it has transitions left. A final
        // start state gives an empty match.
        while (!current.currentState->finalstate) {
            if (!Step() && !Backtrack()) {
                result.captures.clear();
                return false;
            }
        }
        // Both values count from `begin`, not from `input`: a match from position 2 up to 5 has
        // start 2 and length 3. A failed attempt leaves them as they were passed in.
        result.start = static_cast<nint>(input - start);
        result.length = static_cast<nint>(current.reading - start) - result.start;
        // Records past captureCount were left by abandoned paths or came in with the caller's
        // list, so they are cut off here.
        while (result.captures.size() > current.captureCount)
            result.captures.removeat(result.captures.size() - 1);
        return true;
    }

    bool Match(const wchar_t* input, const wchar_t* begin, RichResult& result) {
        // No attempt is made at the terminating NUL. With `input` already there, the loop does not
        // run and the result, stale captures included, stays untouched.
        for (const wchar_t* read = input; *read != 0; read++) {
            if (MatchHead(read, begin, result))
                return true;
        }
        return false;
    }

private:
    // One changed value from before the change. With `visit` set, `index` is a state number and
    // previousVisit applies; otherwise `index` is a position in the capture list and
    // previousLength applies.
    struct Undo {
        bool visit;
        nint index;
        const wchar_t* previousVisit;
        nint previousLength;
    };

    Automaton::Ref dfa;
    std::unordered_map<State*, nint> index;
    std::vector<bool> keep;
    const wchar_t* start = nullptr;
    collections::List<CaptureRecord>* captures = nullptr;
    // Only the first current.stateSaverCount points are live, and marks[k] belongs to savers[k].
    // Each point holds the count from before it was saved, so restoring it also drops it and all
    // later ones.
    collections::List<StateSaver> savers;
    std::vector<size_t> marks;  // the undo trail's size when each point was saved
    collections::List<ExtensionSaver> extensions;
    std::vector<Undo> trail;
    std::vector<const wchar_t*> lastVisit;
    StateSaver current;

    void Visit(State* state, const wchar_t* reading) {
        const nint s = index[state];
        trail.push_back(Undo{true, s, lastVisit[s], 0});
        lastVisit[s] = reading;
    }

    void UndoTo(size_t mark) {
        // Newest first matters when one value changed twice: for a state visited at 0 and then at
        // 3, undoing puts back 0 and then null.
        while (trail.size() > mark) {
            const Undo& undo = trail.back();
            if (undo.visit)
                lastVisit[undo.index] = undo.previousVisit;
            else
                (*captures)[undo.index].length = undo.previousLength;
            trail.pop_back();
        }
    }

    // Saves a backtracking point; restoring it undoes the trail down to `mark`.
    void Save(const StateSaver& point, size_t mark) {
        // Marks of points dropped since the last save are still in the vector. If the live count
        // fell from 3 to 1, this keeps one mark and the new one lands at index 1, beside its
        // point.
        marks.resize(static_cast<size_t>(current.stateSaverCount));
        marks.push_back(mark);
        PushNonSaver(savers, current.stateSaverCount, point);
    }

    nint FindPoint(StateSaver::StateStoreType type) {
        // The newest point of the type belongs to the innermost look-ahead still open, because
        // closing or restoring one turns its tag into Other.
        for (nint k = current.stateSaverCount - 1; k >= 0; k--) {
            if (savers[k].storeType == type)
                return k;
        }
        return -1;
    }

    // Returns the length of the captured text found again at the reading position, or -1. Index -1
    // accepts the first record that fits and tries no later one: in `aababc` with records `a` and
    // `ab` of one capture, reading at 3 gives 1, not 2. Another index accepts just that record,
    // counted from 0 among those of the same capture.
    nint BackReference(Transition* t) {
        nint j = 0;
        for (nint k = 0; k < current.captureCount; k++) {
            const CaptureRecord& record = (*captures)[k];
            if (record.capture != t->capture)
                continue;
            // A length of -1 marks a capture still open, which cannot be referred to. An empty
            // capture fits everywhere and gives 0.
            if (record.length != -1 && (t->index == -1 || t->index == j) &&
                wcsncmp(start + record.start, current.reading, record.length) == 0)
                return record.length;
            if (t->index != -1 && t->index == j)
                return -1;
            j++;
        }
        return -1;
    }

    // Tries the transitions of the current state from minTransition on; takes the first that
    // passes.
    bool Step() {
        // Taken before anything changes, this copy becomes the backtracking point if Take saves
        // one, so its counts exclude whatever the transition pushes.
        StateSaver old = current;
        for (nint i = current.minTransition; i < current.currentState->transitions.size(); i++) {
            Transition* t = current.currentState->transitions[i];
            const wchar_t* next = current.reading;
            nint lookAhead = -1;
            const wchar_t c = *current.reading;
            switch (t->type) {
                case Transition::Chars:
                    // The NUL is refused even when the range contains it, which keeps `reading`
                    // from running past the end of the text.
                    if (c == 0 || c < t->range.begin || c > t->range.end)
                        continue;
                    next++;
                    break;
                case Transition::BeginString:
                    if (current.reading != start)
                        continue;
                    break;
                case Transition::EndString:
                    if (c != 0)
                        continue;
                    break;
                case Transition::Nop:
                case Transition::Capture:
                case Transition::Positive:
                case Transition::Negative:
                    break;
                case Transition::Match: {
                    const nint length = BackReference(t);
                    if (length < 0)
                        continue;
                    next += length;
                    break;
                }
                case Transition::End: {
                    if (current.extensionSaverAvailable == -1)
                        continue;
                    const Transition::Type opener =
                        extensions[current.extensionSaverAvailable].transition->type;
                    // The look-ahead's body has matched. Reading goes back to where the look-ahead
                    // began, so it consumes nothing.
                    if (opener == Transition::Positive) {
                        lookAhead = FindPoint(StateSaver::Positive);
                        if (lookAhead == -1)
                            continue;
                        next = savers[lookAhead].reading;
                    } else if (opener == Transition::Negative) {
                        // Reaching the End of a negative look-ahead means that its body matched
                        // and the look-ahead fails. Its point is restored on the spot, and the
                        // search goes on with the later transitions of the state that opened it.
                        const nint point = FindPoint(StateSaver::Negative);
                        if (point == -1)
                            continue;
                        UndoTo(marks[point]);
                        current = savers[point];
                        current.storeType = StateSaver::Other;
                        old = current;
                        // The loop's increment brings `i` back to minTransition: a Negative at 0
                        // saved minTransition 1, so `i` becomes 0 here and 1 in the next round.
                        // The loop condition now reads the restored state.
                        i = current.minTransition - 1;
                        continue;
                    }
                    break;
                }
                // NegativeFail ends up here: Step passes over it, and only Backtrack takes it.
                default:
                    continue;
            }
            // Without this check a loop whose body matches nothing, as in `(a*)*b`, could go round
            // forever at one position. It comes before Take, so a refused transition leaves no
            // trace.
            if (lastVisit[index[t->target]] == next)
                continue;
            Take(t, i, next, lookAhead, old);
            return true;
        }
        return false;
    }

    void Take(Transition* t, nint i, const wchar_t* next, nint lookAhead, StateSaver& old) {
        // The mark must precede the changes below, so that restoring the point reopens a capture
        // closed here and forgets the visit to the target.
        const size_t mark = trail.size();
        bool save = keep[index[current.currentState]];
        const nint offset = static_cast<nint>(current.reading - start);
        if (t->type == Transition::Capture) {
            // captureCount is still the old count here, which is the index the record pushed next
            // will get; End finds the record by it.
            Push(extensions, current.extensionSaverAvailable, current.extensionSaverCount,
                 ExtensionSaver{{false, -1}, current.captureCount, t, current.reading});
            PushNonSaver(*captures, current.captureCount, CaptureRecord{t->capture, offset, -1});
        } else if (t->type == Transition::Positive || t->type == Transition::Negative) {
            Push(extensions, current.extensionSaverAvailable, current.extensionSaverCount,
                 ExtensionSaver{{false, -1}, -1, t, current.reading});
            // The tag goes on the point about to be saved, not on `current`, so that FindPoint can
            // find it when the look-ahead ends.
            old.storeType =
                t->type == Transition::Positive ? StateSaver::Positive : StateSaver::Negative;
        } else if (t->type == Transition::End) {
            const ExtensionSaver closed =
                Pop(extensions, current.extensionSaverAvailable, current.extensionSaverCount);
            if (closed.transition->type == Transition::Capture) {
                CaptureRecord& record = (*captures)[closed.captureListIndex];
                trail.push_back(Undo{false, closed.captureListIndex, nullptr, record.length});
                record.length = offset - record.start;
            } else {
                // Points saved inside the look-ahead are dropped, so its body is not tried another
                // way later: with the look-ahead's point at 1 and four points live, two remain.
                // For the same reason the End's own state saves none.
                current.stateSaverCount = lookAhead + 1;
                savers[lookAhead].storeType = StateSaver::Other;
                save = false;
            }
        }
        if (save) {
            // Resuming starts after the transition taken. Backtrack also subtracts 1 from this
            // value to learn which transition that was.
            old.minTransition = i + 1;
            Save(old, mark);
        }
        current.reading = next;
        current.currentState = t->target;
        current.minTransition = 0;
        Visit(t->target, next);
    }

    bool Backtrack() {
        if (current.stateSaverCount == 0)
            return false;
        UndoTo(marks[current.stateSaverCount - 1]);
        current = PopNonSaver(savers, current.stateSaverCount);
        // A tag left here would be copied into the next point saved, and FindPoint would take that
        // one for an open look-ahead.
        current.storeType = StateSaver::Other;
        State* state = current.currentState;
        const nint taken = current.minTransition - 1;
        const nint count = state->transitions.size();
        // For other transitions the restored state just carries on in Step. Coming back to a
        // Negative this way means its body found no match, so the look-ahead holds and its
        // NegativeFail is due.
        if (taken < 0 || state->transitions[taken]->type != Transition::Negative)
            return true;
        nint fail = -1;
        for (nint k = 0; k < count && fail == -1; k++) {
            // The nearest NegativeFail after the Negative is chosen, wrapping round at the end of
            // the list. With Negative and NegativeFail alternating from 0, a Negative at 2 leads
            // to 3, and minTransition becomes 4.
            const nint i = (taken + 1 + k) % count;
            if (state->transitions[i]->type == Transition::NegativeFail)
                fail = i;
        }
        current.minTransition = std::max(fail + 1, current.minTransition);
        if (fail == -1)
            return true;
        State* target = state->transitions[fail]->target;
        // That path would make no progress, so it is given up, while the restored state still
        // offers its later transitions to Step.
        if (lastVisit[index[target]] == current.reading)
            return true;
        // The later transitions stay available as a point of their own, marked before the visit to
        // the target is recorded.
        if (current.minTransition < count)
            Save(current, trail.size());
        current.currentState = target;
        current.minTransition = 0;
        Visit(target, current.reading);
        return true;
    }
};

class Maker : public regex_test::RandomPatternGrammar {
public:
    explicit Maker(unsigned seed) : RandomPatternGrammar(seed, 3) {}

    std::wstring Pattern() {
        // Patterns over 40 characters are thrown away and drawn again.
        for (;;) {
            std::wstring pattern = Alternation(3);
            if (pattern.size() <= 40)
                return pattern;
        }
    }

    std::wstring Text(size_t length) {
        const wchar_t letters[] = {L'a', L'b', L'c', L'a', L'b', W(0x1F600), W(-7), L'x'};
        std::wstring text;
        for (size_t i = 0; i < length; i++)
            text += letters[Pick(sizeof letters / sizeof letters[0])];
        return text;
    }

private:
    std::wstring Unit(int depth) override {
        const std::wstring atoms[] = {L"a",
                                      L"b",
                                      L"c",
                                      L"[ab]",
                                      L"[^a]",
                                      L".",
                                      L"^",
                                      L"$",
                                      L"(<$x>)",
                                      L"(<$0>)",
                                      L"(<$x;1>)",
                                      L"(<$y>)",
                                      std::wstring(1, W(-7)),
                                      L"ab"};
        const wchar_t* const loops[] = {L"",  L"",   L"",   L"",   L"*",     L"+",
                                        L"?", L"*?", L"+?", L"??", L"{0,2}", L"{1,2}?"};
        std::wstring unit;
        // Each group passes on a smaller depth, and at depth 0 only atoms are drawn, which ends
        // the recursion.
        if (depth > 0 && Pick(2) == 0) {
            const wchar_t* const groups[] = {L"(", L"(?", L"(<x>", L"(<y>", L"(=", L"(!"};
            unit = groups[Pick(6)] + Alternation(depth - 1) + L")";
        } else {
            unit = atoms[Pick(sizeof atoms / sizeof atoms[0])];
        }
        return unit + loops[Pick(sizeof loops / sizeof loops[0])];
    }
};

void ExpectSameResult(bool expected, const RichResult& reference, bool found,
                      const RichResult& result) {
    // A fatal failure leaves only this function, so callers that want to stop must check for it.
    // Start and length are compared after failed matches too, which shows a matcher that writes
    // them without a match.
    ASSERT_EQ(expected, found);
    EXPECT_EQ(reference.start, result.start);
    EXPECT_EQ(reference.length, result.length);
    ASSERT_EQ(reference.captures.size(), result.captures.size());
    for (nint i = 0; i < reference.captures.size(); i++)
        EXPECT_EQ(reference.captures[i], result.captures[i]) << "capture " << i;
}

// MatchHead at every position and Match from the beginning, with a stale result passed in.
void ExpectAsReference(const std::wstring& pattern, const std::wstring& text) {
    CharRange::List subsets;
    Automaton::Ref dfa = regex_test::CompileDfa(pattern, RichEpsilonChecker, subsets);
    CharRange::List more;
    RichInterpretor rich(regex_test::CompileDfa(pattern, RichEpsilonChecker, more));
    ReferenceSearch reference(dfa);
    const wchar_t* begin = text.c_str();
    // The last position is the terminating NUL, where MatchHead can still find an empty match.
    for (size_t at = 0; at <= text.size(); at++) {
        for (bool head : {true, false}) {
            SCOPED_TRACE(testing::Message() << "at " << at << (head ? " MatchHead" : " Match"));
            RichResult expected, result;
            expected.start = result.start = 9;
            expected.length = result.length = 9;
            expected.captures.add(CaptureRecord{9, 9, 9});
            result.captures.add(CaptureRecord{9, 9, 9});
            const bool wanted = head ? reference.MatchHead(begin + at, begin, expected)
                                     : reference.Match(begin + at, begin, expected);
            const bool found = head ? rich.MatchHead(begin + at, begin, result)
                                    : rich.Match(begin + at, begin, result);
            ExpectSameResult(wanted, expected, found, result);
        }
    }
}

TEST(RichReferenceTest, CasesMatchAsTheReference) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* text;
    } cases[] = {
        {L"a|ab", L"ab"},
        {L"(?a|ab)(?c|bcd)(<$0>)", L"abcdabc"},
        {L"(<x>a+)a(<$x>)", L"aaaa"},
        {L"(<x>a)(<x>ab)(<$x>)c", L"aababc"},
        {L"(=a)b|ac", L"ac"},
        {L"(!a)b|xc", L"xc"},
        {L"(!a)c|(!c)d", L"cdc"},
        {L"(=(?a)b)\\w+(<$0>)", L"abxa"},
        {L"((!a)\\.)*?b", L"ccab"},
        {L"(a*)*b", L"aac"},
        {L"^(a|b)*?$", L"abab"},
        {L"(<x>a?)(<$x>)*b", L"cb"},
        {L"((=a)|b)+c", L"abac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pattern " + Show(c.pattern) + " text " + Show(c.text));
        ExpectAsReference(c.pattern, c.text);
    }
}

TEST(RichReferenceTest, RandomPatternsMatchAsTheReference) {
    Maker maker(41);
#if defined(__SANITIZE_ADDRESS__)
    const int patterns = 150;
#else
    const int patterns = 1500;
#endif
    nint compiled = 0;
    for (int p = 0; p < patterns; p++) {
        const std::wstring pattern = maker.Pattern();
        try {
            CharRange::List subsets;
            regex_test::CompileDfa(pattern, RichEpsilonChecker, subsets);
        } catch (...) {
            // Not every string the grammar makes is a valid pattern. Compiling here first keeps
            // such a pattern from throwing inside ExpectAsReference.
            continue;
        }
        compiled++;
        for (int t = 0; t < 4; t++) {
            const std::wstring text = maker.Text(static_cast<size_t>(maker.Pick(8)));
            SCOPED_TRACE("pattern " + Show(pattern) + " text " + Show(text));
            ExpectAsReference(pattern, text);
            if (HasFailure())
                return;
        }
    }
    // Guards against a test that passes because nearly every pattern was skipped: of 1500
    // patterns, more than 750 must compile.
    EXPECT_GT(compiled, patterns / 2);
}

}  // namespace
