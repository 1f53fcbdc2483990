#include "core/merge/merge.h"

#include "core/ledger/contenthash.h"

#include <algorithm>
#include <unordered_map>

namespace {

using Hashes = std::vector<std::uint64_t>;
using Matches = std::vector<std::pair<std::size_t, std::size_t>>;

// Beyond this many differences a stretch without records unique to it is taken as replaced
// whole: matching it exactly would cost the square of that.
constexpr long MOST_DIFFERENCES = 2000;

std::uint64_t hashOf(const LedgerRecord& r) {
    ContentHash hash;
    const std::int32_t numbers[] = {static_cast<std::int32_t>(r.kind), r.year, r.month, r.day};
    hash.add(std::string_view(reinterpret_cast<const char*>(numbers), sizeof numbers));
    for (const std::string* text : {&r.item, &r.quantity, &r.amount, &r.writtenOff, &r.note}) {
        const std::uint64_t size = text->size(); // so "ab"+"c" and "a"+"bc" differ
        hash.add(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        hash.add(*text);
    }
    return hash.value();
}

Hashes hashesOf(const std::vector<LedgerRecord>& records) {
    Hashes hashes;
    hashes.reserve(records.size());
    for (const LedgerRecord& record : records)
        hashes.push_back(hashOf(record));
    return hashes;
}

struct Range {
    std::size_t a0, a1, b0, b1;
};

// Myers' algorithm on one stretch: the matches of a shortest edit script, or none when it takes
// more than MOST_DIFFERENCES edits.
void matchByMyers(const Hashes& a, const Hashes& b, const Range& r, Matches& matches) {
    const long n = static_cast<long>(r.a1 - r.a0), m = static_cast<long>(r.b1 - r.b0);
    const long most = std::min(n + m, MOST_DIFFERENCES);
    const auto same = [&](long x, long y) {
        return a[r.a0 + static_cast<std::size_t>(x)] == b[r.b0 + static_cast<std::size_t>(y)];
    };
    // v[k]: the furthest x reached on diagonal k = x - y; trace[d]: v as it stood before step d.
    std::vector<long> v(static_cast<std::size_t>(2 * most + 3), 0);
    const auto slot = [&](long k) { return static_cast<std::size_t>(k + most + 1); };
    std::vector<std::vector<long>> trace;
    for (long d = 0; d <= most; ++d) {
        trace.push_back(v);
        for (long k = -d; k <= d; k += 2) {
            long x = k == -d || (k != d && v[slot(k - 1)] < v[slot(k + 1)]) ? v[slot(k + 1)] : v[slot(k - 1)] + 1;
            long y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            v[slot(k)] = x;
            if (x < n || y < m)
                continue;
            // The end is reached: back through the trace, collecting the diagonal steps.
            for (long back = d; back >= 0; --back) {
                const std::vector<long>& before = trace[static_cast<std::size_t>(back)];
                const long kk = x - y;
                const long previous =
                    kk == -back || (kk != back && before[slot(kk - 1)] < before[slot(kk + 1)]) ? kk + 1 : kk - 1;
                const long px = before[slot(previous)], py = px - previous;
                while (x > px && y > py) {
                    --x;
                    --y;
                    matches.emplace_back(r.a0 + static_cast<std::size_t>(x), r.b0 + static_cast<std::size_t>(y));
                }
                x = px;
                y = py;
            }
            return;
        }
    }
}

// The indexes of a longest increasing subsequence of `values`.
std::vector<std::size_t> longestIncreasing(const std::vector<std::size_t>& values) {
    std::vector<std::size_t> tails, tailIndex, previous(values.size(), SIZE_MAX);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), values[i]);
        const auto at = static_cast<std::size_t>(place - tails.begin());
        if (at > 0)
            previous[i] = tailIndex[at - 1];
        if (place == tails.end()) {
            tails.push_back(values[i]);
            tailIndex.push_back(i);
        } else {
            *place = values[i];
            tailIndex[at] = i;
        }
    }
    std::vector<std::size_t> chain;
    for (std::size_t i = tailIndex.empty() ? SIZE_MAX : tailIndex.back(); i != SIZE_MAX; i = previous[i])
        chain.push_back(i);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// The records two sequences share, in order: a longest common subsequence or near enough. What
// both begin and end with is matched first; records that stand once in each anchor the rest
// (patience); the stretches between anchors are matched by Myers' algorithm.
Matches matchSequences(const Hashes& a, const Hashes& b) {
    Matches matches;
    std::vector<Range> work{{0, a.size(), 0, b.size()}};
    while (!work.empty()) {
        Range r = work.back();
        work.pop_back();
        while (r.a0 < r.a1 && r.b0 < r.b1 && a[r.a0] == b[r.b0])
            matches.emplace_back(r.a0++, r.b0++);
        while (r.a0 < r.a1 && r.b0 < r.b1 && a[r.a1 - 1] == b[r.b1 - 1])
            matches.emplace_back(--r.a1, --r.b1);
        if (r.a0 == r.a1 || r.b0 == r.b1)
            continue;
        struct Seen {
            std::size_t inA = 0, inB = 0, atA = 0, atB = 0;
        };
        std::unordered_map<std::uint64_t, Seen> seen;
        for (std::size_t i = r.a0; i < r.a1; ++i) {
            Seen& s = seen[a[i]];
            ++s.inA;
            s.atA = i;
        }
        for (std::size_t j = r.b0; j < r.b1; ++j)
            if (const auto found = seen.find(b[j]); found != seen.end()) {
                ++found->second.inB;
                found->second.atB = j;
            }
        std::vector<std::pair<std::size_t, std::size_t>> unique;
        for (const auto& [hash, s] : seen)
            if (s.inA == 1 && s.inB == 1)
                unique.emplace_back(s.atA, s.atB);
        if (unique.empty()) {
            matchByMyers(a, b, r, matches);
            continue;
        }
        std::sort(unique.begin(), unique.end());
        std::vector<std::size_t> inB;
        for (const auto& [i, j] : unique)
            inB.push_back(j);
        std::size_t a0 = r.a0, b0 = r.b0;
        for (const std::size_t k : longestIncreasing(inB)) {
            const auto [i, j] = unique[k];
            work.push_back({a0, i, b0, j});
            matches.emplace_back(i, j);
            a0 = i + 1;
            b0 = j + 1;
        }
        work.push_back({a0, r.a1, b0, r.b1});
    }
    std::sort(matches.begin(), matches.end());
    return matches;
}

// What one side did to the base: each base record kept, deleted or edited into a record of the
// side, and the side's records added in each gap (gap g: before base record g).
struct SideChanges {
    enum class Fate { Kept, Deleted, Edited };
    std::vector<Fate> fate;
    std::vector<std::size_t> index; // of the side's record, for a kept or edited base record
    std::vector<std::vector<std::size_t>> added;
};

// Whether a side's record may be an edit of a base record: an edit keeps the kind and the day or
// the item. A record put where another of another day and item stood is a deletion and an add, so
// that a conflict never sets unrelated records against each other.
bool alike(const LedgerRecord& a, const LedgerRecord& b) {
    const bool sameDay = a.year == b.year && a.month == b.month && a.day == b.day;
    return a.kind == b.kind && (sameDay || a.item == b.item);
}

// How far ahead in a side's stretch an edit of a base record is looked for.
constexpr std::size_t EDIT_REACH = 8;

SideChanges changesOf(const std::vector<LedgerRecord>& base, const std::vector<LedgerRecord>& side,
                      const Matches& matches) {
    SideChanges changes;
    changes.fate.assign(base.size(), SideChanges::Fate::Deleted);
    changes.index.assign(base.size(), 0);
    changes.added.resize(base.size() + 1);
    std::size_t b = 0, s = 0;
    const auto hunk = [&](std::size_t b1, std::size_t s1) {
        // base [b, b1) became side [s, s1): a base record alike to one of the next side records
        // was edited into it, the side records before that were added; the rest is deleted or added.
        for (; b < b1; ++b) {
            const std::size_t reach = std::min(s1, s + EDIT_REACH);
            std::size_t found = s;
            while (found < reach && !alike(base[b], side[found]))
                ++found;
            if (found == reach)
                continue;
            for (; s < found; ++s)
                changes.added[b].push_back(s);
            changes.fate[b] = SideChanges::Fate::Edited;
            changes.index[b] = s++;
        }
        for (; s < s1; ++s)
            changes.added[b1].push_back(s);
    };
    for (const auto& [i, j] : matches) {
        hunk(i, j);
        changes.fate[i] = SideChanges::Fate::Kept;
        changes.index[i] = j;
        b = i + 1;
        s = j + 1;
    }
    hunk(base.size(), side.size());
    return changes;
}

} // namespace

bool sameContent(const LedgerRecord& a, const LedgerRecord& b) {
    return a.kind == b.kind && a.year == b.year && a.month == b.month && a.day == b.day && a.item == b.item &&
           a.quantity == b.quantity && a.amount == b.amount && a.writtenOff == b.writtenOff && a.note == b.note;
}

std::size_t differences(const std::vector<LedgerRecord>& a, const std::vector<LedgerRecord>& b) {
    const std::size_t shared = matchSequences(hashesOf(a), hashesOf(b)).size();
    return a.size() + b.size() - 2 * shared;
}

MergeResult mergeRecords(const std::vector<LedgerRecord>* base, const std::vector<LedgerRecord>& mine,
                         const std::vector<LedgerRecord>& theirs) {
    static const std::vector<LedgerRecord> NONE;
    const std::vector<LedgerRecord>& origin = base ? *base : NONE;
    MergeResult result;
    result.withoutBase = base == nullptr;
    const Hashes baseHashes = hashesOf(origin), mineHashes = hashesOf(mine), theirHashes = hashesOf(theirs);
    const SideChanges ours = changesOf(origin, mine, matchSequences(baseHashes, mineHashes));
    const SideChanges others = changesOf(origin, theirs, matchSequences(baseHashes, theirHashes));

    const auto emit = [&](MergeOrigin from, const LedgerRecord& record) {
        result.pieces.push_back({from, record, std::nullopt});
    };
    const auto conflict = [&](std::size_t g, std::optional<LedgerRecord> m, std::optional<LedgerRecord> t) {
        result.pieces.push_back({MergeOrigin::Mine, {}, result.conflicts.size()});
        result.conflicts.push_back({origin[g], std::move(m), std::move(t)});
    };
    for (std::size_t g = 0; g <= origin.size(); ++g) {
        // What both sides added here: what the two runs share once, the rest of both, theirs first.
        const std::vector<std::size_t>& mineRun = ours.added[g];
        const std::vector<std::size_t>& theirRun = others.added[g];
        Hashes mineRunHashes, theirRunHashes;
        for (const std::size_t i : mineRun)
            mineRunHashes.push_back(mineHashes[i]);
        for (const std::size_t j : theirRun)
            theirRunHashes.push_back(theirHashes[j]);
        std::size_t t = 0, m = 0;
        const auto upTo = [&](std::size_t tEnd, std::size_t mEnd) {
            for (; t < tEnd; ++t, ++result.added)
                emit(MergeOrigin::Theirs, theirs[theirRun[t]]);
            for (; m < mEnd; ++m)
                emit(MergeOrigin::Mine, mine[mineRun[m]]);
        };
        for (const auto& [ti, mi] : matchSequences(theirRunHashes, mineRunHashes)) {
            upTo(ti, mi);
            emit(MergeOrigin::Mine, mine[mineRun[mi]]);
            ++t;
            ++m;
        }
        upTo(theirRun.size(), mineRun.size());
        if (g == origin.size())
            break;

        using Fate = SideChanges::Fate;
        const Fate a = ours.fate[g], b = others.fate[g];
        const LedgerRecord* minePart = a == Fate::Deleted ? nullptr : &mine[ours.index[g]];
        const LedgerRecord* theirPart = b == Fate::Deleted ? nullptr : &theirs[others.index[g]];
        if (b == Fate::Kept) { // theirs left it: mine's change, or mine's record
            if (minePart)
                emit(MergeOrigin::Mine, *minePart);
        } else if (a == Fate::Kept) { // mine left it: theirs' change
            if (theirPart) {
                emit(MergeOrigin::Theirs, *theirPart);
                ++result.edited;
            } else {
                ++result.deleted;
            }
        } else if (!minePart && !theirPart) {                                     // deleted on both
        } else if (minePart && theirPart && sameContent(*minePart, *theirPart)) { // the same edit
            emit(MergeOrigin::Mine, *minePart);
        } else { // edited differently, or edited on one side and deleted on the other
            conflict(g, minePart ? std::optional(*minePart) : std::nullopt,
                     theirPart ? std::optional(*theirPart) : std::nullopt);
        }
    }
    return result;
}

std::vector<LedgerRecord> resolveMerge(const MergeResult& result, const std::vector<ConflictChoice>& choices,
                                       std::int32_t firstId) {
    std::vector<LedgerRecord> records;
    records.reserve(result.pieces.size());
    auto id = static_cast<std::uint32_t>(firstId);
    const auto fromTheirs = [&](LedgerRecord record) {
        record.id = static_cast<std::int32_t>(id++);
        records.push_back(std::move(record));
    };
    for (const MergePiece& piece : result.pieces) {
        if (!piece.conflict) {
            if (piece.origin == MergeOrigin::Theirs)
                fromTheirs(piece.record);
            else
                records.push_back(piece.record);
            continue;
        }
        const MergeConflict& c = result.conflicts[*piece.conflict];
        const ConflictChoice choice =
            *piece.conflict < choices.size() ? choices[*piece.conflict] : ConflictChoice::Both;
        if (choice != ConflictChoice::Theirs && c.mine)
            records.push_back(*c.mine);
        if (choice != ConflictChoice::Mine && c.theirs)
            fromTheirs(*c.theirs);
    }
    return records;
}
