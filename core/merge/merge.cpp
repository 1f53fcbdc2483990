#include "core/merge/merge.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace {

using Hashes = std::vector<std::uint64_t>;
using Matches = std::vector<std::pair<std::size_t, std::size_t>>;

// Beyond this many differences a stretch without records unique to it is taken as replaced
// whole: matching it exactly would cost the square of that.
constexpr long MOST_DIFFERENCES = 2000;

// Hashes only ever meet hashes of the same run, so the standard library's string hash will do; each
// field is hashed apart, so "ab"+"c" and "a"+"bc" differ.
std::uint64_t mixed(std::uint64_t hash, std::uint64_t value) {
    hash = (hash ^ value) * 0x9E3779B97F4A7C15ULL;
    return hash ^ (hash >> 31);
}

std::uint64_t hashOf(const LedgerRecord& r) {
    std::uint64_t hash = 0x243F6A8885A308D3ULL;
    for (const std::int32_t number : {static_cast<std::int32_t>(r.kind), r.year, r.month, r.day})
        hash = mixed(hash, static_cast<std::uint32_t>(number));
    for (const std::string* text : {&r.item, &r.quantity, &r.amount, &r.writtenOff, &r.note})
        hash = mixed(hash, std::hash<std::string_view>{}(*text));
    return hash;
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
        // How often each hash stands in either stretch, and where last: an open-addressed table.
        struct Seen {
            std::uint64_t hash = 0;
            std::uint32_t inA = 0, inB = 0;
            std::size_t atA = 0, atB = 0;
        };
        std::size_t capacity = 16;
        while (capacity < 2 * (r.a1 - r.a0))
            capacity *= 2;
        std::vector<Seen> seen(capacity);
        const auto slotOf = [&](std::uint64_t hash) -> Seen* {
            for (std::size_t at = mixed(hash, 0) & (capacity - 1);; at = (at + 1) & (capacity - 1))
                if (seen[at].inA == 0 || seen[at].hash == hash)
                    return &seen[at];
        };
        for (std::size_t i = r.a0; i < r.a1; ++i) {
            Seen* s = slotOf(a[i]);
            s->hash = a[i];
            ++s->inA;
            s->atA = i;
        }
        for (std::size_t j = r.b0; j < r.b1; ++j)
            if (Seen* s = slotOf(b[j]); s->inA > 0) {
                ++s->inB;
                s->atB = j;
            }
        std::vector<std::pair<std::size_t, std::size_t>> unique;
        for (const Seen& s : seen)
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
// side (`index`), and for each record of the side the base record it keeps or edits, if any.
struct SideChanges {
    enum class Fate { Kept, Deleted, Edited };
    std::vector<Fate> fate;
    std::vector<std::size_t> index;
    std::vector<std::size_t> baseOf; // NOT_BASE: the side added it
};
constexpr std::size_t NOT_BASE = SIZE_MAX;

// How well a side's record agrees with a base record it may be an edit of, 0 when it may not be
// one. An edit keeps the kind, the day or the item, and changes at most two of the six fields
// (date, item, quantity, amount, written-off, note): a record put where another of another day
// and item stood, or one that shares little more than its day, is a deletion and an add, so that
// a conflict never sets unrelated records against each other. The day and the item count most.
int agreement(const LedgerRecord& base, const LedgerRecord& side) {
    if (base.kind != side.kind)
        return 0;
    const bool sameDay = base.year == side.year && base.month == side.month && base.day == side.day;
    const bool sameItem = base.item == side.item;
    const int sameRest = (base.quantity == side.quantity) + (base.amount == side.amount) +
                         (base.writtenOff == side.writtenOff) + (base.note == side.note);
    if (!(sameDay || sameItem) || sameDay + sameItem + sameRest < 4)
        return 0;
    return 1 + 3 * sameDay + 3 * sameItem + sameRest;
}

// Beyond this many base × side records a changed stretch is not aligned: its base records are
// deleted and its side's added, as if replaced whole.
constexpr std::size_t MOST_ALIGNED_CELLS = 4'000'000;

// Pairs the base records [b0, b1) with the side's records [s0, s1) that replaced them: the pairs
// that keep both orders and agree most in all, as a sequence alignment does.
void alignStretch(const std::vector<LedgerRecord>& base, const std::vector<LedgerRecord>& side, std::size_t b0,
                  std::size_t b1, std::size_t s0, std::size_t s1, SideChanges& changes) {
    const std::size_t n = b1 - b0, m = s1 - s0;
    if (n == 0 || m == 0 || n * m > MOST_ALIGNED_CELLS)
        return;
    // best[j]: the most agreement of base [b0, b0 + i) with side [s0, s0 + j), row by row; step
    // remembers how each cell was reached, for the way back.
    enum Step : unsigned char { SkipBase, SkipSide, Pair };
    std::vector<int> before(m + 1, 0), best(m + 1, 0);
    std::vector<unsigned char> steps(n * m);
    for (std::size_t i = 1; i <= n; ++i) {
        best[0] = 0;
        for (std::size_t j = 1; j <= m; ++j) {
            unsigned char step = SkipBase;
            int score = before[j];
            if (best[j - 1] > score) {
                score = best[j - 1];
                step = SkipSide;
            }
            if (const int agree = agreement(base[b0 + i - 1], side[s0 + j - 1]);
                agree > 0 && before[j - 1] + agree > score) {
                score = before[j - 1] + agree;
                step = Pair;
            }
            best[j] = score;
            steps[(i - 1) * m + (j - 1)] = step;
        }
        std::swap(before, best);
    }
    for (std::size_t i = n, j = m; i > 0 && j > 0;) {
        switch (steps[(i - 1) * m + (j - 1)]) {
        case Pair:
            --i;
            --j;
            changes.fate[b0 + i] = SideChanges::Fate::Edited;
            changes.index[b0 + i] = s0 + j;
            changes.baseOf[s0 + j] = b0 + i;
            break;
        case SkipSide:
            --j;
            break;
        default:
            --i;
        }
    }
}

SideChanges changesOf(const std::vector<LedgerRecord>& base, const std::vector<LedgerRecord>& side,
                      const Matches& matches) {
    SideChanges changes;
    changes.fate.assign(base.size(), SideChanges::Fate::Deleted);
    changes.index.assign(base.size(), 0);
    changes.baseOf.assign(side.size(), NOT_BASE);
    std::size_t b = 0, s = 0;
    for (const auto& [i, j] : matches) {
        alignStretch(base, side, b, i, s, j, changes);
        changes.fate[i] = SideChanges::Fate::Kept;
        changes.index[i] = j;
        changes.baseOf[j] = i;
        b = i + 1;
        s = j + 1;
    }
    alignStretch(base, side, b, base.size(), s, side.size(), changes);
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
    using Fate = SideChanges::Fate;

    const auto emit = [&](MergeOrigin from, const LedgerRecord& record) {
        result.pieces.push_back({from, record, std::nullopt});
    };
    const auto conflict = [&](std::size_t g, std::optional<LedgerRecord> m, std::optional<LedgerRecord> t) {
        result.pieces.push_back({MergeOrigin::Mine, {}, result.conflicts.size()});
        result.conflicts.push_back({origin[g], std::move(m), std::move(t)});
    };
    // A record of one side only, between two base records both sides kept or edited: an add, or a
    // base record the other side deleted (gone, unless this side edited it: a conflict).
    const auto mineOnly = [&](std::size_t i) {
        const std::size_t g = ours.baseOf[i];
        if (g == NOT_BASE)
            emit(MergeOrigin::Mine, mine[i]);
        else if (ours.fate[g] == Fate::Edited)
            conflict(g, mine[i], std::nullopt);
        else
            ++result.deleted;
    };
    const auto theirsOnly = [&](std::size_t j) {
        const std::size_t g = others.baseOf[j];
        if (g == NOT_BASE) {
            emit(MergeOrigin::Theirs, theirs[j]);
            ++result.added;
        } else if (others.fate[g] == Fate::Edited) {
            conflict(g, std::nullopt, theirs[j]);
        }
    };
    // The records of both sides between two such base records, in both sides' order: a record
    // both added once, the rest of both, theirs first.
    const auto between = [&](std::size_t m0, std::size_t m1, std::size_t t0, std::size_t t1) {
        if (m0 == m1 || t0 == t1) { // one side only: nothing to match
            for (std::size_t j = t0; j < t1; ++j)
                theirsOnly(j);
            for (std::size_t i = m0; i < m1; ++i)
                mineOnly(i);
            return;
        }
        std::vector<std::size_t> mineAdds, theirAdds;
        Hashes mineAddHashes, theirAddHashes;
        for (std::size_t i = m0; i < m1; ++i)
            if (ours.baseOf[i] == NOT_BASE) {
                mineAdds.push_back(i);
                mineAddHashes.push_back(mineHashes[i]);
            }
        for (std::size_t j = t0; j < t1; ++j)
            if (others.baseOf[j] == NOT_BASE) {
                theirAdds.push_back(j);
                theirAddHashes.push_back(theirHashes[j]);
            }
        std::size_t i = m0, j = t0;
        for (const auto& [ta, ma] : matchSequences(theirAddHashes, mineAddHashes)) {
            for (; j < theirAdds[ta]; ++j)
                theirsOnly(j);
            for (; i < mineAdds[ma]; ++i)
                mineOnly(i);
            emit(MergeOrigin::Mine, mine[i++]);
            ++j;
        }
        for (; j < t1; ++j)
            theirsOnly(j);
        for (; i < m1; ++i)
            mineOnly(i);
    };
    std::size_t m = 0, t = 0;
    for (std::size_t g = 0; g < origin.size(); ++g) {
        const Fate a = ours.fate[g], b = others.fate[g];
        if (a == Fate::Deleted || b == Fate::Deleted)
            continue; // one side only: taken in its stretch
        const std::size_t mi = ours.index[g], ti = others.index[g];
        between(m, mi, t, ti);
        m = mi + 1;
        t = ti + 1;
        // A record's account or reconciliation changed on one side only is that side's edit; where
        // both changed it, this side's stands.
        const RecordTags& before = origin[g].tags;
        const bool theirTags = mine[mi].tags == before && theirs[ti].tags != before;
        if (b == Fate::Kept || sameContent(mine[mi], theirs[ti])) { // theirs left it, or the same edit
            LedgerRecord record = mine[mi];
            if (theirTags) {
                record.tags = theirs[ti].tags;
                ++result.edited;
            }
            emit(MergeOrigin::Mine, record);
        } else if (a == Fate::Kept) { // mine left it: theirs' edit
            LedgerRecord record = theirs[ti];
            if (!theirTags && mine[mi].tags != before)
                record.tags = mine[mi].tags;
            emit(MergeOrigin::Theirs, record);
            ++result.edited;
        } else { // edited differently
            conflict(g, mine[mi], theirs[ti]);
        }
    }
    between(m, mine.size(), t, theirs.size());
    return result;
}

std::size_t recordsFromTheirs(const MergeResult& result, const std::vector<ConflictChoice>& choices) {
    std::size_t count = 0;
    for (const MergePiece& piece : result.pieces) {
        if (!piece.conflict) {
            count += piece.origin == MergeOrigin::Theirs;
            continue;
        }
        const ConflictChoice choice =
            *piece.conflict < choices.size() ? choices[*piece.conflict] : ConflictChoice::Both;
        count += choice != ConflictChoice::Mine && result.conflicts[*piece.conflict].theirs.has_value();
    }
    return count;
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
