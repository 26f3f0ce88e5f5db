// The lexer's compile path against the construction through the automaton model: per pattern
// GenerateEpsilonNfa, EpsilonNfaToNfa and NfaToDfa, token labels in userData, the DFAs joined
// under one start state and converted once more. The lexer builds in the compact form instead;
// both must give the same matcher state for state (numbering, finality, every transition) and
// the same token of every state.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nubo/Collections/Dictionary.h"
#include "nubo/Regex/Regex.h"
#include "nubo/Regex/RegexAutomaton.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/RegexParser.h"
#include "nubo/Regex/RegexPure.h"
#include "tests/Regex/PatternText.h"

using nubo::nint;
using nubo::collections::Dictionary;
using nubo::collections::Group;
using nubo::collections::List;
using nubo::regex::RegexLexer;
using nubo::regex_internal::Automaton;
using nubo::regex_internal::CharRange;
using nubo::regex_internal::Expression;
using nubo::regex_internal::PureInterpretor;
using nubo::regex_internal::State;
using nubo::regex_test::Patterns;

namespace {

// Checks that two independent builds of one matcher agree. ExpectSameLexer takes a pattern list,
// builds the lexer under test and a ModelLexer from it, wraps the model's DFA in a PureInterpretor
// and walks both tables together. The model carries pattern indexes through its conversions in
// each state's userData, so the labels must be copied or merged after every step that makes new
// states. One test supplies fixed lists, the other random draws from kPool.
struct OpenLexer : RegexLexer {
    using RegexLexer::RegexLexer;
    PureInterpretor* Pure() const { return pure; }
    const nubo::collections::Array<nint>& StateTokens() const { return stateTokens; }
};

// userData holds the integer itself, not an address, so it must never be dereferenced.
nint LabelOf(const State* state) {
    return static_cast<nint>(reinterpret_cast<intptr_t>(state->userData));
}
void SetLabel(State* state, nint label) {
    state->userData = reinterpret_cast<void*>(static_cast<intptr_t>(label));
}

// The lexer built the model's way; `tokens` receives the token of each state of the result.
struct ModelLexer {
    // Shared by all patterns: filled from every expression first, then applied to each, and
    // finally the source of the probe characters in the comparison.
    CharRange::List subsets;
    Automaton::Ref dfa;
    std::vector<nint> tokens;

    explicit ModelLexer(const List<std::wstring>& patterns) {
        List<Expression::Ref> expressions;
        // Collecting needs its own pass, because a later pattern can cut a range an earlier one
        // uses: with [a-z]+ and [a-c], a-z has to be split after c before either expression is
        // applied.
        for (nint i = 0; i < patterns.size(); i++) {
            Expression::Ref e = nubo::regex_internal::ParseRegexExpression(patterns[i])->Merge();
            e->CollectCharSet(subsets);
            expressions.add(e);
        }
        Automaton::Ref joined = new Automaton;
        List<Automaton::Ref> dfas;
        for (nint i = 0; i < expressions.size(); i++) {
            Dictionary<State*, State*> nfaMap;
            Group<State*, State*> dfaMap;
            expressions[i]->ApplyCharSet(subsets);
            Automaton::Ref one = nubo::regex_internal::NfaToDfa(
                nubo::regex_internal::EpsilonNfaToNfa(expressions[i]->GenerateEpsilonNfa(),
                                                      nubo::regex_internal::PureEpsilonChecker,
                                                      nfaMap),
                dfaMap);
            for (nint s = 0; s < one->states.size(); s++) {
                // The label of a non-final state is one above the last pattern index, so it loses
                // to any real token when the minimum is taken below.
                SetLabel(one->states[s].Obj(), one->states[s]->finalstate ? i : expressions.size());
                joined->states.add(one->states[s]);
            }
            for (nint t = 0; t < one->transitions.size(); t++)
                joined->transitions.add(one->transitions[t]);
            // Kept for its start state, which the joined automaton needs as an epsilon target once
            // all patterns are in.
            dfas.add(one);
        }
        joined->startState = joined->NewState();
        for (nint i = 0; i < dfas.size(); i++)
            joined->NewEpsilon(joined->startState, dfas[i]->startState);

        Dictionary<State*, State*> nfaMap;
        Automaton::Ref nfa = nubo::regex_internal::EpsilonNfaToNfa(
            joined, nubo::regex_internal::PureEpsilonChecker, nfaMap);
        // The keys are the states of the new NFA and the values those they came from; without this
        // copy the labels would stay behind on the joined automaton.
        for (nint i = 0; i < nfaMap.size(); i++)
            nfaMap.keys()[i]->userData = nfaMap.values()[i]->userData;
        Group<State*, State*> dfaMap;
        dfa = nubo::regex_internal::NfaToDfa(nfa, dfaMap);
        for (nint i = 0; i < dfaMap.size(); i++) {
            const List<State*>& members = dfaMap.getbyindex(i);
            // A DFA state stands for several NFA states, and the smallest label wins, so the
            // earlier pattern takes precedence. For a+b and a, reading "a" reaches a non-final
            // state of pattern 0 (label 2) and the final state of pattern 1 (label 1), giving
            // token 1.
            nint label = LabelOf(members[0]);
            for (nint m = 1; m < members.size(); m++)
                label = std::min(label, LabelOf(members[m]));
            SetLabel(dfaMap.keys()[i], label);
        }
        for (nint s = 0; s < dfa->states.size(); s++)
            tokens.push_back(LabelOf(dfa->states[s].Obj()));
    }
};

// A failed ASSERT leaves only this function, so the calling test goes on to its next list; `what`
// tells which list failed.
void ExpectSameLexer(const List<std::wstring>& patterns, const std::string& what) {
    OpenLexer lexer(patterns);
    ModelLexer model(patterns);
    PureInterpretor reference(model.dfa, model.subsets);
    PureInterpretor* pure = lexer.Pure();
    // The counts are compared first because the loop below indexes both sides by the same state
    // number.
    ASSERT_EQ(pure->stateCount, reference.stateCount) << what;
    ASSERT_EQ(pure->GetStartState(), reference.GetStartState()) << what;
    ASSERT_EQ(lexer.StateTokens().size(), static_cast<nint>(model.tokens.size())) << what;
    for (nint s = 0; s < reference.stateCount; s++) {
        ASSERT_EQ(pure->IsFinalState(s), reference.IsFinalState(s)) << what << " state " << s;
        // Tokens are compared for non-final states too, so the "no token" value must also agree.
        ASSERT_EQ(lexer.StateTokens()[s], model.tokens[s]) << what << " state " << s;
        for (nint c = 0; c < model.subsets.size(); c++) {
            // One character stands for its whole class, since the model's transitions are made on
            // these ranges.
            const wchar_t probe = model.subsets[c].begin;
            ASSERT_EQ(pure->Transit(probe, s), reference.Transit(probe, s))
                << what << " state " << s << " class " << c;
        }
    }
}

// Many entries overlap on purpose of the comparison: "if" also matches [a-z]+, so the order drawn
// decides the token.
const wchar_t* const kPool[] = {L"[a-z]+",
                                L"[a-c]",
                                L"\\d+",
                                L"\\d*\\.\\d+",
                                L"\"[^\"]*\"",
                                L"ab|abc",
                                L"a+b",
                                L"\\n",
                                L"\\r\\n",
                                L" +",
                                L"[^a-z\\n]",
                                L"x(yz)*",
                                L"(a)+",
                                L"=|==|!=",
                                L"b?c",
                                L"[0-9a-f]{2,3}",
                                LR"re(\/\*([^*]|\*+[^*\/])*\*+\/)re",
                                L"a*",
                                L"if",
                                L"[\u4e00-\u9fff]+"};

TEST(RegexLexerCompile, FixedListsBuildTheModelsLexer) {
    // With no patterns there are no classes to probe, so only the counts, start state, finality
    // and tokens are compared.
    ExpectSameLexer(Patterns({}), "no patterns");
    ExpectSameLexer(Patterns({L"a+b", L"a"}), "a+b, a");
    ExpectSameLexer(Patterns({L"if", L"[a-z]+", L"\\d+", L"[ \\n]+"}), "keywords");
    ExpectSameLexer(Patterns({L"a*"}), "empty-accepting pattern");
}

TEST(RegexLexerCompile, RandomListsBuildTheModelsLexer) {
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(20270102);
    const size_t poolSize = sizeof(kPool) / sizeof(kPool[0]);
    std::uniform_int_distribution<size_t> count(1, 7), pick(0, poolSize - 1);
    for (int round = 0; round < 150; round++) {
        List<std::wstring> patterns;
        // Draws may repeat a pattern; the copy with the lower index then supplies the token.
        for (size_t n = count(random); n > 0; n--)
            patterns.add(kPool[pick(random)]);
        ExpectSameLexer(patterns, "round " + std::to_string(round));
    }
}

}  // namespace
