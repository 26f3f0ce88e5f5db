// Compiles pattern text for the matcher tests, benchmarks and fuzz target the way a compiled
// expression does: parse, resolve the named definitions, normalise the character sets, build
// the epsilon-NFA, remove the epsilon transitions with the given checker and build the DFA.
#ifndef NUBO_TESTS_REGEX_MATCHERPIPELINE_H
#define NUBO_TESTS_REGEX_MATCHERPIPELINE_H

#include <memory>
#include <string>

#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexPure.h"
#include "nubo/Regex/RegexRich.h"

namespace nubo {
namespace regex_test {

// The DFA of a resolved, normalised expression, through the given epsilon checker.
inline regex_internal::Automaton::Ref ToDfa(regex_internal::Expression::Ref expression,
                                            regex_internal::EpsilonChecker checker) {
    using namespace regex_internal;
    Automaton::Ref enfa = expression->GenerateEpsilonNfa();
    collections::Dictionary<State*, State*> nfaStateMap;
    Automaton::Ref nfa = EpsilonNfaToNfa(enfa, checker, nfaStateMap);
    collections::Group<State*, State*> dfaStateMap;
    return NfaToDfa(nfa, dfaStateMap);
}

// Parses, resolves and normalises a pattern (filling `subsets`) and builds its DFA.
inline regex_internal::Automaton::Ref CompileDfa(const std::wstring& pattern,
                                                 regex_internal::EpsilonChecker checker,
                                                 regex_internal::CharRange::List& subsets) {
    regex_internal::Expression::Ref expression =
        regex_internal::ParseRegexExpression(pattern)->Merge();
    expression->NormalizeCharSet(subsets);
    return ToDfa(expression, checker);
}

inline std::unique_ptr<regex_internal::PureInterpretor> CompilePure(const std::wstring& pattern) {
    regex_internal::CharRange::List subsets;
    regex_internal::Automaton::Ref dfa =
        CompileDfa(pattern, regex_internal::PureEpsilonChecker, subsets);
    return std::unique_ptr<regex_internal::PureInterpretor>(
        new regex_internal::PureInterpretor(dfa, subsets));
}

// Two backtracking matchers of `pattern` (kinds A and B, each made from a DFA), each on a DFA of
// its own, for the tests that hold one way of searching against another; false where the
// pattern does not compile.
template <class A, class B>
bool CompileBoth(const std::wstring& pattern, std::unique_ptr<A>& a, std::unique_ptr<B>& b) {
    try {
        regex_internal::CharRange::List one;
        regex_internal::CharRange::List other;
        a.reset(new A(CompileDfa(pattern, regex_internal::RichEpsilonChecker, one)));
        b.reset(new B(CompileDfa(pattern, regex_internal::RichEpsilonChecker, other)));
        return true;
    } catch (...) {
        return false;
    }
}

inline std::unique_ptr<regex_internal::RichInterpretor> CompileRich(const std::wstring& pattern) {
    regex_internal::CharRange::List subsets;
    regex_internal::Automaton::Ref dfa =
        CompileDfa(pattern, regex_internal::RichEpsilonChecker, subsets);
    return std::unique_ptr<regex_internal::RichInterpretor>(
        new regex_internal::RichInterpretor(dfa));
}

// A text for failure messages: printable ASCII as it is, every other code as <number>.
inline std::string Show(const std::wstring& text) {
    std::string shown;
    for (wchar_t c : text) {
        if (c >= 32 && c < 127)
            shown += static_cast<char>(c);
        else
            shown += "<" + std::to_string(static_cast<long long>(c)) + ">";
    }
    return shown;
}

}  // namespace regex_test
}  // namespace nubo

#endif  // NUBO_TESTS_REGEX_MATCHERPIPELINE_H
