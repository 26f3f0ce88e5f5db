// The lexer: many token patterns compiled into one DFA, and the token stream read with it.
//
// Construction runs the compile pipeline once per pattern, but over one shared alphabet: every
// pattern's character sets are collected first, and only then is each pattern rewritten over
// the common list of disjoint ranges, so that all per-pattern DFAs speak the same symbols. Each
// DFA labels its states (final: the pattern index; otherwise the pattern count), the DFAs hang
// under one new start state by epsilon edges, and one more NFA/DFA conversion merges them. A
// merged state stands for states of several patterns and keeps the smallest label, so a final
// state names the earliest pattern that accepts there: the first pattern wins a tie of lengths,
// while MatchHead's longest-match walk decides between lengths. All of it runs on the compact
// automata that Regex compiles through (RegexCompactAutomaton.h); the labels go beside them,
// one per state, carried through the conversions by the maps from each new state to the states
// it stands for.
//
// Reading cuts the text into segments, one MatchHead run each: a longest match, or an
// incomplete token (the walk consumed characters from which a final state is still reachable),
// or one unrecognised character. Adjacent unrecognised segments merge into one token -1; the
// segment that ends such a run is kept as a read-ahead for the next call. The segments are
// walked on the lexer's reading table (RegexLexerTable.h), which gives the answers of MatchHead
// and of the related-final-state lookup at one table load per character (less inside comments
// and other self-loops), and tells which tokens cannot hold a line feed, so that rows and
// columns are counted only where one may occur.
//
// Each walk starts where the last token ended, so a walk that ran far past its token is walked
// again from inside that stretch. Where that happens the stream keeps the table's maximal-munch
// memo of the walks that failed there, and reading to the end stays linear in the text. Reading
// allocates nothing except that memo, which only such texts need (rules a+b and a over a run of
// a, say), and which costs two cells per character of the stretch it covers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/internal/RegexCompactAutomaton.h"
#include "nubo/Regex/internal/RegexHints.h"
#include "nubo/Regex/internal/RegexLexerTable.h"

namespace nubo {
namespace regex {

using collections::Array;
using collections::List;
using regex_internal::CharRange;
using regex_internal::CompactAutomaton;
using regex_internal::CompactEdge;
using regex_internal::Expression;
using regex_internal::LexerTable;
using regex_internal::PureInterpretor;
using regex_internal::RegexExpression;

/***********************************************************************
 * RegexToken
 ***********************************************************************/

bool RegexToken::operator==(const RegexToken& _token) const {
    return length == _token.length && token == _token.token && reading == _token.reading;
}

bool RegexToken::operator==(const wchar_t* _token) const {
    return static_cast<size_t>(length) == wcslen(_token) && wcsncmp(reading, _token, length) == 0;
}

namespace {

/***********************************************************************
 * RegexTokenEnumerator
 ***********************************************************************/

bool DefaultDiscard(nint) {
    return false;
}

class RegexTokenEnumerator final : public Object, public IEnumerator<RegexToken> {
protected:
    RegexToken token;                // the current token
    nint index;                      // index of the current token; -1 before the first
    PureInterpretor* pure;           // the lexer's matcher
    const Array<nint>& stateTokens;  // the lexer's state-to-token table
    const wchar_t* start;            // first character of the text
    nint codeIndex;                  // copied into every token
    const wchar_t* reading;          // the next character not yet consumed
    nint rowStart;                   // row of the next character to be handed out
    nint columnStart;                // column of the next character to be handed out
    bool cacheAvailable;             // whether cacheToken holds a segment read ahead
    RegexToken cacheToken;           // the read-ahead segment (rows filled when handed out)
    const LexerTable* table;         // the lexer's reading table
    const wchar_t* limit;            // the end of the text's buffer (its terminating NUL)
    LexerTable::Cell resume;         // the first step of the segment at `reading`, when known,
                                     // or kRemembering
    const wchar_t* frontier;         // the furthest character a walk that went past its token read
    LexerTable::Memo memo;           // the pairs known to fail ahead of `reading`

    // The segment at `reading`; moves `reading` past it.
    void ReadSegment(LexerTable::Segment& segment) {
        if (NUBO_UNLIKELY(resume == kRemembering))
            return ReadSegmentRemembering(segment);
        const wchar_t* at = reading;
        const bool past = table->ReadSegment(at, resume, limit, segment);
        resume = segment.resume;
        reading += segment.length;
        if (NUBO_UNLIKELY(past))
            WalkedPast(at, segment);
    }

    // The value of `resume` while the memo holds positions from `reading` on (no row has it), so
    // that the common path tells the two ways of reading apart without a look at the memo.
    static constexpr LexerTable::Cell kRemembering = 1;

    // ReadSegment where the memo holds positions ahead.
    NUBO_COLD void ReadSegmentRemembering(LexerTable::Segment& segment) {
        const wchar_t* at = reading;
        const bool past = table->ReadSegmentRemembering(at, memo, segment);
        resume = segment.resume;
        reading += segment.length;
        if (past)
            WalkedPast(at, segment);
        if (reading < memo.End())
            resume = kRemembering;
    }

    // A walk that runs far past its token is walked again from the tokens that follow, so once
    // such a walk is itself walked again its failing pairs go into the memo; shorter ones cost
    // at most this many characters per token.
    static constexpr nint kOvershootToRemember = 32;

    // Bookkeeping for a walk from `at` that went on past the end of its segment's token, at
    // `reading` now: how far walks have read, and what the memo should learn. Walks that end
    // where their token ends (nearly all) need none of it. Kept out of line, as are the other
    // rare paths below, so that Next's own path stays short and keeps its values in registers.
    NUBO_COLD void WalkedPast(const wchar_t* at, const LexerTable::Segment& segment) {
        const bool again = at < frontier;  // the walk read characters an earlier walk read
        if (segment.walked > frontier)
            frontier = segment.walked;
        if (again && segment.walked - reading > kOvershootToRemember && segment.token != -1)
            Remember(at, segment.walked);
    }

    // Puts the pairs of the walk from `at` to `walked` after the token that ends at `reading`
    // into the memo. Without memory for it the stream just reads on without the memo.
    NUBO_COLD void Remember(const wchar_t* at, const wchar_t* walked) {
        try {
            memo.Open(reading, reading + 1, walked + 1);
            table->RememberFailures(at, reading, walked, memo);
            resume = kRemembering;
        } catch (const std::bad_alloc&) {
            memo.Clear();
        }
    }

    // Extends the unrecognised token with the unrecognised segments that follow it; the first
    // other segment becomes the read-ahead.
    NUBO_NOINLINE void ReadUnrecognisedRun() {
        while (*reading) {
            const wchar_t* segmentStart = reading;
            LexerTable::Segment segment;
            ReadSegment(segment);
            if (segment.token != -1) {
                cacheAvailable = true;
                cacheToken.reading = segmentStart;
                cacheToken.start = static_cast<nint>(segmentStart - start);
                cacheToken.length = segment.length;
                cacheToken.codeIndex = codeIndex;
                cacheToken.token = segment.token;
                cacheToken.completeToken = segment.complete;
                return;
            }
            token.length += segment.length;
        }
    }

    // Fills the row and column fields of `token` and moves the position past it. Only line
    // feeds matter: the last character sits after the last line feed before it (or after the
    // token's start when there is none), and the position after the token follows from the
    // last character.
    NUBO_NOINLINE void CountRowsAndColumns() {
        token.rowStart = token.rowEnd = rowStart;
        token.columnStart = token.columnEnd = columnStart;
        const wchar_t* text = token.reading;
        const nint last = token.length - 1;
        if (last < 0)
            return;
        // The last line feed before the last character is near the end (a comment's last line,
        // the indentation after a line break); the ones before it only need counting.
        nint lastLineFeed = last - 1;
        while (lastLineFeed >= 0 && text[lastLineFeed] != L'\n')
            lastLineFeed--;
        if (lastLineFeed < 0) {
            token.columnEnd = columnStart + last;
        } else {
            nint lineFeeds = 0;
            for (nint i = 0; i <= lastLineFeed; i++)
                lineFeeds += text[i] == L'\n';
            token.rowEnd = rowStart + lineFeeds;
            token.columnEnd = last - 1 - lastLineFeed;
        }
        if (text[last] == L'\n') {
            rowStart = token.rowEnd + 1;
            columnStart = 0;
        } else {
            rowStart = token.rowEnd;
            columnStart = token.columnEnd + 1;
        }
    }

public:
    RegexTokenEnumerator(PureInterpretor* _pure, const Array<nint>& _stateTokens,
                         const wchar_t* _start, const wchar_t* _limit, nint _codeIndex,
                         const LexerTable* _table)
        : token(),
          index(-1),
          pure(_pure),
          stateTokens(_stateTokens),
          start(_start),
          codeIndex(_codeIndex),
          reading(_start),
          rowStart(0),
          columnStart(0),
          cacheAvailable(false),
          cacheToken(),
          table(_table),
          limit(_limit),
          resume(0),
          frontier(_start) {}

    RegexTokenEnumerator(const RegexTokenEnumerator& enumerator)
        : Object(),
          IEnumerator<RegexToken>(),
          token(enumerator.token),
          index(enumerator.index),
          pure(enumerator.pure),
          stateTokens(enumerator.stateTokens),
          start(enumerator.start),
          codeIndex(enumerator.codeIndex),
          reading(enumerator.reading),
          rowStart(enumerator.rowStart),
          columnStart(enumerator.columnStart),
          cacheAvailable(enumerator.cacheAvailable),
          cacheToken(enumerator.cacheToken),
          table(enumerator.table),
          limit(enumerator.limit),
          resume(enumerator.resume),
          frontier(enumerator.frontier),
          memo(enumerator.memo) {}

    IEnumerator<RegexToken>* Clone() const override { return new RegexTokenEnumerator(*this); }
    const RegexToken& Current() const override { return token; }
    nint Index() const override { return index; }

    // A recognised segment is a token by itself, so it is handed out at once; only an
    // unrecognised one makes Next read on, to merge the unrecognised segments after it, and
    // then keeps the segment that ended the run as the read-ahead for the next call.
    bool Next() override {
        bool lineFeeds;  // whether the token may hold a line feed
        if (cacheAvailable) {
            cacheAvailable = false;
            token.reading = cacheToken.reading;
            token.start = cacheToken.start;
            token.length = cacheToken.length;
            token.token = cacheToken.token;
            token.completeToken = cacheToken.completeToken;
            lineFeeds = true;
        } else {
            if (*reading == 0)
                return false;
            token.reading = reading;
            token.start = static_cast<nint>(reading - start);
            LexerTable::Segment segment;
            ReadSegment(segment);
            token.length = segment.length;
            token.token = segment.token;
            token.completeToken = segment.complete;
            lineFeeds = segment.lineFeeds;
        }
        if (token.token == -1)
            ReadUnrecognisedRun();
        token.codeIndex = codeIndex;
        index++;
        if (lineFeeds && (token.length == 1 || token.length == 2)) {
            // A short token (most white space) is followed character by character.
            token.rowStart = rowStart;
            token.columnStart = columnStart;
            const wchar_t* text = token.reading;
            if (token.length == 2) {
                const bool lineFeed = text[0] == L'\n';
                rowStart += lineFeed;
                columnStart = lineFeed ? 0 : columnStart + 1;
                text++;
            }
            token.rowEnd = rowStart;
            token.columnEnd = columnStart;
            const bool lineFeed = *text == L'\n';
            rowStart += lineFeed;
            columnStart = lineFeed ? 0 : columnStart + 1;
        } else if (lineFeeds) {
            CountRowsAndColumns();
        } else {
            token.rowStart = token.rowEnd = rowStart;
            token.columnStart = columnStart;
            token.columnEnd = columnStart + token.length - 1;
            columnStart += token.length;
        }
        return true;
    }

    void Reset() override {
        index = -1;
        reading = start;
        cacheAvailable = false;
        rowStart = 0;
        columnStart = 0;
        resume = 0;
        frontier = start;
        memo.Clear();
    }

    // Appends the remaining tokens, from wherever the enumerator stands, except discarded ones.
    void ReadToEnd(List<RegexToken>& tokens, bool (*discard)(nint)) {
        Collect(tokens, [discard](nint kind) { return !discard(kind); });
    }

    // Appends the remaining tokens that `keep` takes by their number. The list first reserves
    // room for an estimate of their count, so that a long text's list starts in a block of its
    // own pages, which the heap grows without copying (small blocks grow by copying), and at the
    // end gives back what the estimate left unused: the list ends as adding the tokens one by
    // one leaves it. Without memory for the estimate the list just grows as it goes.
    template <class Keep>
    void Collect(List<RegexToken>& tokens, Keep keep) {
        const nint fromCapacity = tokens.capacity();
        const std::ptrdiff_t estimate = (limit - reading) / kCharactersPerToken;
        const nint room = std::numeric_limits<nint>::max() - tokens.size();
        try {
            tokens.reserve(tokens.size() +
                           static_cast<nint>(std::min<std::ptrdiff_t>(estimate, room)));
        } catch (const std::bad_alloc&) {
        }
        try {
            while (Next()) {
                if (keep(token.token))
                    tokens.add(token);
            }
        } catch (...) {
            tokens.fitgrowth(fromCapacity);
            throw;
        }
        tokens.fitgrowth(fromCapacity);
    }

private:
    // Fewer than most sources have per token (C has about seven): an estimate that errs low
    // costs a growth step or two of a large block, which moves no elements; one that errs high
    // reserves pages that are never touched and are given back at the end.
    static constexpr nint kCharactersPerToken = 8;
};

}  // namespace

/***********************************************************************
 * RegexTokens
 ***********************************************************************/

RegexTokens::RegexTokens(PureInterpretor* _pure, const Array<nint>& _stateTokens,
                         const std::wstring& _code, nint _codeIndex, const LexerTable* _table)
    : pure(_pure), stateTokens(_stateTokens), code(_code), codeIndex(_codeIndex), table(_table) {}

RegexTokens::RegexTokens(const RegexTokens& tokens)
    : Object(),
      IEnumerable<RegexToken>(),
      pure(tokens.pure),
      stateTokens(tokens.stateTokens),
      code(tokens.code),
      codeIndex(tokens.codeIndex),
      table(tokens.table) {}

RegexTokens::~RegexTokens() {}

IEnumerator<RegexToken>* RegexTokens::CreateEnumerator() const {
    return new RegexTokenEnumerator(pure, stateTokens, code.c_str(), code.c_str() + code.size(),
                                    codeIndex, table);
}

void RegexTokens::ReadToEnd(List<RegexToken>& tokens, bool (*discard)(nint)) const {
    RegexTokenEnumerator enumerator(pure, stateTokens, code.c_str(), code.c_str() + code.size(),
                                    codeIndex, table);
    enumerator.ReadToEnd(tokens, discard ? discard : DefaultDiscard);
}

List<RegexToken> RegexTokens::ToList() const {
    List<RegexToken> tokens;
    IEnumerator<RegexToken>* enumerator = CreateEnumerator();
    RegexTokenEnumerator* iterator = dynamic_cast<RegexTokenEnumerator*>(enumerator);
    NUBO_ASSERT(iterator != nullptr, "iterator");
    std::unique_ptr<IEnumerator<RegexToken>> owned(enumerator);
    iterator->Collect(tokens, [](nint) { return true; });
    return tokens;
}

/***********************************************************************
 * RegexLexer
 ***********************************************************************/

namespace {

// Parses and resolves every pattern and gathers all their character sets into one alphabet.
void ParsePatterns(const List<std::wstring>& tokens, List<Expression::Ref>& expressions,
                   CharRange::List& subsets) {
    for (nint i = 0; i < tokens.size(); i++) {
        RegexExpression::Ref regex = regex_internal::ParseRegexExpression(tokens[i]);
        Expression::Ref expression = regex->Merge();
        expression->CollectCharSet(subsets);
        expressions.add(expression);
    }
}

// An automaton together with a token label per state: a pattern index, or the pattern count
// (larger than every index) for a state where no pattern accepts.
struct LabelledAutomaton {
    CompactAutomaton automaton;
    std::vector<nint> labels;
};

// One DFA per pattern over the shared alphabet, appended to `joined` (states and transitions in
// pattern order); final states are labelled with the pattern index. Returns each pattern's start.
std::vector<nint> AddPatternDfas(List<Expression::Ref>& expressions, CharRange::List& subsets,
                                 LabelledAutomaton& joined) {
    std::vector<nint> starts;
    const nint count = expressions.size();
    for (nint i = 0; i < count; i++) {
        expressions[i]->ApplyCharSet(subsets);
        CompactAutomaton epsilonNfa, dfa;
        regex_internal::BuildCompactEpsilonNfa(expressions[i].Obj(), epsilonNfa);
        regex_internal::CompactEpsilonNfaToDfa(epsilonNfa, regex_internal::PureEpsilonChecker, dfa);
        CompactAutomaton& target = joined.automaton;
        const nint offset = target.StateCount();
        for (nint s = 0; s < dfa.StateCount(); s++) {
            const nint state = target.NewState();
            target.finalstate[state] = dfa.finalstate[s];
            joined.labels.push_back(dfa.finalstate[s] ? i : count);
        }
        for (const CompactEdge& edge : dfa.edges) {
            target.NewEdge(edge.source + offset, edge.target + offset, edge.type, edge.range,
                           edge.capture, edge.index);
        }
        starts.push_back(dfa.startState + offset);
    }
    return starts;
}

// All pattern DFAs under one new start state, entered by an empty move to each pattern's start
// in pattern order: an epsilon-NFA whose conversion merges them. The new start is labelled 0,
// a label never read, since the merged DFA's start state is never final.
void JoinPatternDfas(List<Expression::Ref>& expressions, CharRange::List& subsets,
                     LabelledAutomaton& joined) {
    const std::vector<nint> starts = AddPatternDfas(expressions, subsets, joined);
    CompactAutomaton& target = joined.automaton;
    target.startState = target.NewState();
    joined.labels.push_back(0);
    for (nint start : starts)
        target.NewEdge(target.startState, start, regex_internal::Transition::Epsilon);
    target.Seal();
}

// Converts the joined automaton into one DFA. A DFA state stands for states of several patterns
// and keeps the smallest of their labels, so a final state names the earliest pattern that
// accepts there.
void MergePatternDfas(const LabelledAutomaton& joined, LabelledAutomaton& merged) {
    CompactAutomaton nfa;
    std::vector<nint> standsFor;
    regex_internal::CompactEpsilonNfaToNfa(
        joined.automaton,
        regex_internal::EpsilonFlags(joined.automaton, regex_internal::PureEpsilonChecker), nfa,
        &standsFor);
    std::vector<nint> members, firstMember;
    regex_internal::CompactNfaToDfa(nfa, merged.automaton, &members, &firstMember);
    merged.labels.resize(static_cast<size_t>(merged.automaton.StateCount()));
    for (nint d = 0; d < merged.automaton.StateCount(); d++) {
        nint label = joined.labels[standsFor[members[firstMember[d]]]];
        for (nint m = firstMember[d] + 1; m < firstMember[d + 1]; m++)
            label = std::min(label, joined.labels[standsFor[members[m]]]);
        merged.labels[d] = label;
    }
}

}  // namespace

RegexLexer::RegexLexer(const List<std::wstring>& tokens)
    : pure(nullptr), ids(0), stateTokens(0), table(nullptr) {
    List<Expression::Ref> expressions;
    CharRange::List subsets;
    ParsePatterns(tokens, expressions, subsets);
    LabelledAutomaton joined, merged;
    JoinPatternDfas(expressions, subsets, joined);
    MergePatternDfas(joined, merged);

    std::unique_ptr<PureInterpretor> matcher(new PureInterpretor(merged.automaton, subsets));
    stateTokens.resize(merged.automaton.StateCount());
    for (nint i = 0; i < merged.automaton.StateCount(); i++)
        stateTokens.set(i, merged.labels[i]);
    // Built now rather than on the first Parse or Walk, so that the lexer never changes after
    // construction and threads may share it from the start.
    matcher->PrepareForRelatedFinalStateTable();
    table = new LexerTable(matcher.get(), stateTokens, subsets);
    pure = matcher.release();
}

RegexLexer::~RegexLexer() {
    delete table;
    if (pure)
        delete pure;
}

RegexTokens RegexLexer::Parse(const std::wstring& code, nint codeIndex) const {
    pure->PrepareForRelatedFinalStateTable();
    return RegexTokens(pure, stateTokens, code, codeIndex, table);
}

RegexLexerWalker RegexLexer::Walk() const {
    pure->PrepareForRelatedFinalStateTable();
    return RegexLexerWalker(pure, stateTokens);
}

RegexLexerColorizer RegexLexer::Colorize() const {
    return RegexLexerColorizer(Walk());
}

}  // namespace regex
}  // namespace nubo
