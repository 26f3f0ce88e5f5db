// The shape shared by the random-pattern makers of the tests that compare two ways of matching:
// one or two alternatives of one to three units each. Each maker supplies its own units (atoms,
// groups one level shallower, loops), so that its patterns reach what its test is about.
#ifndef NUBO_TESTS_REGEX_RANDOMPATTERNGRAMMAR_H
#define NUBO_TESTS_REGEX_RANDOMPATTERNGRAMMAR_H

#include <cstddef>
#include <random>
#include <string>

namespace nubo {
namespace regex_test {

class RandomPatternGrammar {
public:
    // The second alternative comes one time in `alternativeOdds`.
    RandomPatternGrammar(unsigned seed, int alternativeOdds)
        : random(seed), alternativeOdds(alternativeOdds) {}
    virtual ~RandomPatternGrammar() = default;

    // A number from 0 to n - 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

protected:
    std::wstring Alternation(int depth) {
        std::wstring pattern = Sequence(depth);
        if (Pick(alternativeOdds) == 0)
            pattern += L"|" + Sequence(depth);
        return pattern;
    }
    std::wstring Sequence(int depth) {
        std::wstring pattern = Unit(depth);
        for (int more = Pick(3); more > 0; more--)
            pattern += Unit(depth);
        return pattern;
    }
    // One unit; at depth > 0 it may be a group around Alternation(depth - 1).
    virtual std::wstring Unit(int depth) = 0;

    // Alternation(2), drawn again until it has at most `most` characters.
    std::wstring ShortPattern(size_t most) {
        for (;;) {
            std::wstring pattern = Alternation(2);
            if (pattern.size() <= most)
                return pattern;
        }
    }
    // Alternation(2), anchored at the beginning one time in three.
    std::wstring MaybeAnchored() { return (Pick(3) == 0 ? L"^" : L"") + Alternation(2); }
    // A text of fewer than `most` letters, each an `a`, a `b` or a `c`.
    std::wstring Letters(int most) {
        std::wstring text;
        for (int i = Pick(most); i > 0; i--)
            text += static_cast<wchar_t>(L'a' + Pick(3));
        return text;
    }
    // The unit most makers draw: at depth > 0, one time in two, a group (plain, unnamed, the
    // capture `n`, a positive or a negative look-ahead) around Alternation(depth - 1), else one
    // of `atoms`; then one of `loops`.
    template <typename Atom, size_t AtomCount, size_t LoopCount>
    std::wstring GroupOrAtom(int depth, const Atom (&atoms)[AtomCount],
                             const wchar_t* const (&loops)[LoopCount]) {
        std::wstring unit;
        if (depth > 0 && Pick(2) == 0) {
            static const wchar_t* const groups[] = {L"(", L"(?", L"(<n>", L"(=", L"(!"};
            unit = groups[Pick(5)] + Alternation(depth - 1) + L")";
        } else {
            unit = atoms[Pick(static_cast<int>(AtomCount))];
        }
        return unit + loops[Pick(static_cast<int>(LoopCount))];
    }

private:
    std::mt19937 random;
    int alternativeOdds;
};

}  // namespace regex_test
}  // namespace nubo

#endif  // NUBO_TESTS_REGEX_RANDOMPATTERNGRAMMAR_H
