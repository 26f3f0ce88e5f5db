// Character-set normalisation: computing one alphabet of pairwise disjoint ranges, the subsets,
// such that every character set of a tree is exactly a union of some of them, and rewriting every
// set over that alphabet.
//
// BuildNormalizedCharSetAlgorithm cuts the alphabet at the boundaries of every range it meets: each
// member is a maximal run of characters between two boundaries (a `begin` or an `end + 1` of some
// range), and touching members are never joined. SetNormalizedCharSetAlgorithm then replaces each
// set's ranges by the members that lie wholly inside them. A negated set stands for the gaps
// between its ranges in the universe 1 to 65535, so after rewriting no set is negated:
//
//   [a-f] and [d-z]   alphabet {a-c, d-f, g-z};  [a-f] -> {a-c, d-f},  [d-z] -> {d-f, g-z}
//   [^bc] alone       alphabet {1-a, d-65535};   [^bc] -> {1-a, d-65535}
//
// The alphabet is always ascending and disjoint, so both passes find their place in it by binary
// search. The tree is walked by the compiler's one tree walk (RegexTreeWalk.h), so after
// resolution each shared inner node is walked once and the work stays linear in the size of the
// graph; a set that is still reached twice is simply rewritten again, which changes nothing.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "nubo/Collections/Linq.h"
#include "nubo/Regex/RegexExpression.h"
#include "nubo/Regex/internal/RegexTreeWalk.h"

namespace nubo {
namespace regex_internal {

namespace {

const wchar_t kLastCharacter = 65535;  // the top of the universe of a negated set

// Hands each character set it meets to the algorithm's Apply. A set met again on another path is
// handed over again: a second build or rewrite of a set changes nothing.
struct CharSetVisitor {
    static const bool kLeaves = false;
    CharSetAlgorithm& algorithm;
    NormalizedCharSet* target;

    WalkStep Enter(Expression* node, ExpressionKind kind) {
        if (kind == ExpressionKind::CharSet)
            algorithm.Apply(static_cast<CharSetExpression*>(node), target);
        return WalkStep::Descend;
    }
    void Restart() {}
};

// Hands the character sets under `root` to the algorithm's Apply, left before right.
void ApplyToCharSets(CharSetAlgorithm& algorithm, Expression* root, NormalizedCharSet* target) {
    CharSetVisitor visitor{algorithm, target};
    WalkTreeOnce(root, visitor);
}

// The index of the first member of the ascending, disjoint `subsets` that ends at or after
// `character`, or the count when there is none.
nint FirstEndingFrom(const CharRange::List& subsets, wchar_t character) {
    nint low = 0;
    nint high = subsets.size();
    while (low < high) {
        nint middle = low + (high - low) / 2;
        if (subsets[middle].end < character) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// The index of the first member of `subsets` that begins at or after `character`.
nint FirstBeginningFrom(const CharRange::List& subsets, wchar_t character) {
    nint low = 0;
    nint high = subsets.size();
    while (low < high) {
        nint middle = low + (high - low) / 2;
        if (subsets[middle].begin < character) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

}  // namespace

NormalizedCharSet::NormalizedCharSet() {}

NormalizedCharSet::~NormalizedCharSet() {}

void CharSetAlgorithm::Loop(CharSetExpression* expression, CharRange::List& ranges,
                            NormalizedCharSet* target) {
    if (!expression->reverse) {
        for (nint i = 0; i < ranges.size(); ++i) {
            Process(expression, target, ranges[i]);
        }
        return;
    }
    // The gaps of the complement. `begin` is wider than wchar_t so that a range ending at the
    // largest character cannot overflow it, and it never falls back below 1: character 0 and
    // negative codes are outside the universe even when the set names them.
    int64_t begin = 1;
    for (nint i = 0; i < ranges.size(); ++i) {
        CharRange range = ranges[i];
        if (begin < range.begin) {
            Process(expression, target, CharRange(static_cast<wchar_t>(begin), range.begin - 1));
        }
        begin = std::max(begin, static_cast<int64_t>(range.end) + 1);
    }
    if (begin <= kLastCharacter) {
        Process(expression, target, CharRange(static_cast<wchar_t>(begin), kLastCharacter));
    }
}

void CharSetAlgorithm::Apply(LoopExpression* expression, NormalizedCharSet* target) {
    ApplyToCharSets(*this, expression, target);
}
void CharSetAlgorithm::Apply(SequenceExpression* expression, NormalizedCharSet* target) {
    ApplyToCharSets(*this, expression, target);
}
void CharSetAlgorithm::Apply(AlternateExpression* expression, NormalizedCharSet* target) {
    ApplyToCharSets(*this, expression, target);
}
void CharSetAlgorithm::Apply(BeginExpression*, NormalizedCharSet*) {}
void CharSetAlgorithm::Apply(EndExpression*, NormalizedCharSet*) {}
void CharSetAlgorithm::Apply(CaptureExpression* expression, NormalizedCharSet* target) {
    ApplyToCharSets(*this, expression, target);
}
void CharSetAlgorithm::Apply(MatchExpression*, NormalizedCharSet*) {}
void CharSetAlgorithm::Apply(PositiveExpression* expression, NormalizedCharSet* target) {
    ApplyToCharSets(*this, expression, target);
}
void CharSetAlgorithm::Apply(NegativeExpression* expression, NormalizedCharSet* target) {
    ApplyToCharSets(*this, expression, target);
}
void CharSetAlgorithm::Apply(UsingExpression*, NormalizedCharSet*) {}

void BuildNormalizedCharSetAlgorithm::Apply(CharSetExpression* expression,
                                            NormalizedCharSet* target) {
    Loop(expression, expression->ranges, target);
}

// Inserts `range` into the alphabet, cutting both it and the members it overlaps at every
// boundary. Members that end before `range` begins are skipped by binary search; once a member
// begins after `range` ends, so do all later ones.
void BuildNormalizedCharSetAlgorithm::Process(CharSetExpression*, NormalizedCharSet* target,
                                              CharRange range) {
    CharRange::List& subsets = target->ranges;
    nint index = FirstEndingFrom(subsets, range.begin);
    while (index < subsets.size()) {
        CharRange current = subsets[index];
        if (range.end < current.begin)
            break;
        if (current.end < range.begin) {
            ++index;
        } else if (current.begin < range.begin) {
            // Cut the member where `range` begins; go on with its upper piece.
            subsets.removeat(index);
            subsets.add(CharRange(current.begin, range.begin - 1));
            subsets.add(CharRange(range.begin, current.end));
            ++index;
        } else if (current.begin > range.begin) {
            // The part of `range` before the member is a new member of its own.
            subsets.add(CharRange(range.begin, current.begin - 1));
            range.begin = current.begin;
            ++index;
        } else if (current.end < range.end) {
            range.begin = current.end + 1;
            ++index;
        } else if (current.end > range.end) {
            // Cut the member where `range` ends.
            subsets.removeat(index);
            subsets.add(range);
            subsets.add(CharRange(range.end + 1, current.end));
            return;
        } else {
            return;
        }
    }
    subsets.add(range);
}

namespace {

// Whether every range of the set is a member of the alphabet: the rewrite of a set that is not
// negated then gives back the very ranges it has (each member lies wholly inside itself and in no
// other range), which is the common case of a set met a second time or of a set of one character.
bool AllMembers(const CharRange::List& ranges, const CharRange::List& subsets) {
    for (nint i = 0; i < ranges.size(); i++) {
        nint position = FirstBeginningFrom(subsets, ranges[i].begin);
        if (position == subsets.size() || subsets[position].begin != ranges[i].begin ||
            subsets[position].end != ranges[i].end)
            return false;
    }
    return true;
}

}  // namespace

void SetNormalizedCharSetAlgorithm::Apply(CharSetExpression* expression,
                                          NormalizedCharSet* target) {
    if (!expression->reverse && AllMembers(expression->ranges, target->ranges))
        return;
    CharRange::List source = collections::from(expression->ranges).to_nubo_sortlist();
    expression->ranges.clear();
    Loop(expression, source, target);
    expression->reverse = false;
}

// Adds to the set every member of the alphabet that lies wholly inside `range`.
void SetNormalizedCharSetAlgorithm::Process(CharSetExpression* expression,
                                            NormalizedCharSet* target, CharRange range) {
    const CharRange::List& subsets = target->ranges;
    for (nint i = FirstBeginningFrom(subsets, range.begin); i < subsets.size(); ++i) {
        CharRange member = subsets[i];
        if (member.end > range.end)
            break;
        expression->ranges.add(member);
    }
}

namespace {

// The place of the first member of `members` that ends at or after `character`.
size_t FirstEndingFrom(const ScratchVector<CharRange>& members, wchar_t character) {
    return std::lower_bound(members.begin(), members.end(), character,
                            [](const CharRange& member, wchar_t c) { return member.end < c; }) -
           members.begin();
}

// Puts a range that overlaps no member at its place by begin, as SortedList::add does.
void InsertMember(ScratchVector<CharRange>& members, CharRange range) {
    auto place = std::lower_bound(
        members.begin(), members.end(), range,
        [](const CharRange& member, const CharRange& r) { return member.begin < r.begin; });
    members.insert(place, range);
}

// The build pass of NormalizeCharSet: BuildNormalizedCharSetAlgorithm's cuts, made in a working
// list that grows once per doubling instead of a list that reallocates on nearly every new
// member, and the list of the sets in the order the pass meets them, which is the order in which
// a second walk of the unchanged tree would meet them again. Every range it inserts overlaps no
// member, so its place by begin is the place SortedList::add gives it; that holds only for
// ranges in order, so a range that ends before it begins marks the pass as not to be used.
class ListingBuildAlgorithm : public CharSetAlgorithm {
public:
    explicit ListingBuildAlgorithm(std::pmr::memory_resource* scratch)
        : sets(scratch), members(scratch) {}

    using CharSetAlgorithm::Apply;
    void Apply(CharSetExpression* expression, NormalizedCharSet* target) override {
        sets.push_back(expression);
        Loop(expression, expression->ranges, target);
    }

    // BuildNormalizedCharSetAlgorithm::Process on the working list.
    void Process(CharSetExpression*, NormalizedCharSet*, CharRange range) override {
        if (range.begin > range.end) {
            reversed = true;
            return;
        }
        size_t index = FirstEndingFrom(members, range.begin);
        while (index < members.size()) {
            CharRange current = members[index];
            if (range.end < current.begin)
                break;
            if (current.end < range.begin) {
                ++index;
            } else if (current.begin < range.begin) {
                members.erase(members.begin() + index);
                InsertMember(members, CharRange(current.begin, range.begin - 1));
                InsertMember(members, CharRange(range.begin, current.end));
                ++index;
            } else if (current.begin > range.begin) {
                InsertMember(members, CharRange(range.begin, current.begin - 1));
                range.begin = current.begin;
                ++index;
            } else if (current.end < range.end) {
                range.begin = current.end + 1;
                ++index;
            } else if (current.end > range.end) {
                members.erase(members.begin() + index);
                InsertMember(members, range);
                InsertMember(members, CharRange(range.end + 1, current.end));
                return;
            } else {
                return;
            }
        }
        InsertMember(members, range);
    }

    ScratchVector<CharSetExpression*> sets;
    ScratchVector<CharRange> members;  // the alphabet so far, ascending
    bool reversed = false;             // a range that ends before it begins was met
};

}  // namespace

// The rewrite goes down the list of the build pass instead of walking the tree a second time.
void Expression::NormalizeCharSet(CharRange::List& subset) {
    NormalizedCharSet normalized;
    ScratchArena arena;
    ListingBuildAlgorithm build(arena.Resource());
    build.Invoke(this, &normalized);
    if (build.reversed) {
        BuildNormalizedCharSetAlgorithm().Invoke(this, &normalized);
    } else {
        normalized.ranges.reserve(static_cast<nint>(build.members.size()));
        for (const CharRange& member : build.members)
            normalized.ranges.add(member);
    }
    SetNormalizedCharSetAlgorithm rewrite;
    for (CharSetExpression* set : build.sets)
        rewrite.Apply(set, &normalized);
    subset = normalized.ranges;
}

void Expression::CollectCharSet(CharRange::List& subset) {
    NormalizedCharSet normalized;
    normalized.ranges = subset;
    BuildNormalizedCharSetAlgorithm().Invoke(this, &normalized);
    subset = normalized.ranges;
}

void Expression::ApplyCharSet(CharRange::List& subset) {
    NormalizedCharSet normalized;
    normalized.ranges = subset;
    SetNormalizedCharSetAlgorithm().Invoke(this, &normalized);
}

}  // namespace regex_internal
}  // namespace nubo
