// The lexer's walker and colorizer: the lexer's DFA followed one character at a time.
//
// The walker is stateless; its step moves a state number over one character and says whether
// the character continued the token in progress. When it does not and the token so far was
// complete (a final state), the step restarts from the start state, so a walk over a text
// moves from token to token the way an editor types. The colorizer keeps that state between
// calls and reports pieces of a buffer: it remembers the last final position since the last
// piece, and when a character stops the token in progress it reports up to that position and
// rescans from there, so a longest-match token is reported whole even when the walk went
// further before failing. Characters that never reached a final position are reported as -1;
// an unfinished token at the end of the buffer gets the token its state is heading for, and
// the state carries it into the next call.
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexPure.h"

namespace nubo {
namespace regex {

using collections::Array;
using regex_internal::PureInterpretor;

/***********************************************************************
 * RegexLexerWalker
 ***********************************************************************/

RegexLexerWalker::RegexLexerWalker(PureInterpretor* _pure, const Array<nint>& _stateTokens)
    : pure(_pure), stateTokens(_stateTokens) {}

RegexLexerWalker::RegexLexerWalker(const RegexLexerWalker& walker)
    : Object(), pure(walker.pure), stateTokens(walker.stateTokens) {}

RegexLexerWalker::~RegexLexerWalker() {}

nint RegexLexerWalker::GetStartState() const {
    return pure->GetStartState();
}

nint RegexLexerWalker::GetRelatedToken(nint state) const {
    nint finalState = pure->GetRelatedFinalState(state);
    return finalState == -1 ? -1 : stateTokens[finalState];
}

void RegexLexerWalker::Walk(wchar_t input, nint& state, nint& token, bool& finalState,
                            bool& previousTokenStop) const {
    nint previousState = state;
    token = -1;
    finalState = false;
    previousTokenStop = false;
    if (state == -1) {
        state = pure->GetStartState();
        previousTokenStop = true;
    }
    state = pure->Transit(input, state);
    if (state == -1) {
        previousTokenStop = true;
        if (previousState == -1) {
            finalState = true;
            return;
        }
        if (pure->IsFinalState(previousState))
            state = pure->Transit(input, pure->GetStartState());
    }
    if (pure->IsFinalState(state)) {
        token = stateTokens[state];
        finalState = true;
        return;
    }
    finalState = state == -1;
}

nint RegexLexerWalker::Walk(wchar_t input, nint state) const {
    nint token;
    bool finalState, previousTokenStop;
    Walk(input, state, token, finalState, previousTokenStop);
    return state;
}

bool RegexLexerWalker::IsClosedToken(const wchar_t* input, nint length) const {
    nint state = pure->GetStartState();
    for (nint i = 0; i < length; i++) {
        state = pure->Transit(input[i], state);
        if (state == -1 || pure->IsDeadState(state))
            return true;
    }
    return false;
}

bool RegexLexerWalker::IsClosedToken(const std::wstring& input) const {
    return IsClosedToken(input.c_str(), static_cast<nint>(input.size()));
}

/***********************************************************************
 * RegexLexerColorizer
 ***********************************************************************/

RegexLexerColorizer::RegexLexerColorizer(const RegexLexerWalker& _walker)
    : walker(_walker), currentState(_walker.GetStartState()) {}

RegexLexerColorizer::RegexLexerColorizer(const RegexLexerColorizer& colorizer)
    : Object(), walker(colorizer.walker), currentState(colorizer.currentState) {}

RegexLexerColorizer::~RegexLexerColorizer() {}

void RegexLexerColorizer::Reset(nint state) {
    currentState = state;
}

void RegexLexerColorizer::Pass(wchar_t input) {
    currentState = walker.Walk(input, currentState);
}

nint RegexLexerColorizer::GetStartState() const {
    return walker.GetStartState();
}

nint RegexLexerColorizer::GetCurrentState() const {
    return currentState;
}

void RegexLexerColorizer::Colorize(const wchar_t* input, nint length, TokenProc tokenProc,
                                   void* tokenProcArgument) {
    nint start = 0;   // first character not yet reported
    nint stop = 0;    // end of the longest final position seen since start
    nint state = -1;  // the state at stop
    nint token = -1;  // the token at stop
    bool finalState = false;
    for (nint index = 0; index < length; index++) {
        nint currentToken = -1;
        bool previousTokenStop = false;
        finalState = false;
        walker.Walk(input[index], currentState, currentToken, finalState, previousTokenStop);
        if (previousTokenStop) {
            nint tokenLength = stop - start;
            if (tokenLength > 0) {
                // Report the token up to its last final position and rescan from there.
                tokenProc(tokenProcArgument, start, tokenLength, token);
                currentState = state;
                start = stop;
                index = stop - 1;
                state = -1;
                token = -1;
                finalState = false;
            } else if (stop < index) {
                // The characters since start never reached a final position.
                stop = index + 1;
                tokenProc(tokenProcArgument, start, stop - start, -1);
                start = index + 1;
                state = -1;
                token = -1;
            }
        }
        if (finalState) {
            stop = index + 1;
            state = currentState;
            token = currentToken;
        }
    }
    if (start < length) {
        tokenProc(tokenProcArgument, start, length - start,
                  finalState ? token : walker.GetRelatedToken(currentState));
    }
}

}  // namespace regex
}  // namespace nubo
