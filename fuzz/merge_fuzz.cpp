// Three small ledgers from arbitrary bytes, merged: the merge keeps what it promises whatever the
// records are, repeats and look-alikes included.
//  - a side merged with itself, or with the untouched base, is that side, without conflicts;
//  - every record of the result comes from one side, and each side's records keep their order;
//  - with conflicts settled as "both", no record a side has beyond the base is lost;
//  - a conflict is an edit against a deletion or two different edits, never two equal records.
#include "core/merge/merge.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using Records = std::vector<LedgerRecord>;

// One byte a record: kind, day, item, amount and note from small sets, so look-alikes and
// repeats are common.
Records ledgerFrom(const std::uint8_t*& data, const std::uint8_t* end) {
    Records records;
    if (data == end)
        return records;
    for (int count = *data++ % 9; count > 0 && data != end; --count) {
        const unsigned byte = *data++;
        records.push_back(LedgerRecord{.id = static_cast<std::int32_t>(records.size()) + 1,
                                       .kind = byte & 1 ? RecordKind::Income : RecordKind::Expense,
                                       .year = 2024,
                                       .month = 1,
                                       .day = 1 + static_cast<int>((byte >> 1) & 1),
                                       .item = std::string(1, static_cast<char>('A' + ((byte >> 2) & 3))),
                                       .amount = std::to_string((byte >> 4) & 3) + ".00",
                                       .note = std::string(1, static_cast<char>('a' + ((byte >> 6) & 3)))});
    }
    return records;
}

std::string keyOf(const LedgerRecord& r) {
    return std::to_string(static_cast<int>(r.kind)) + std::to_string(r.day) + r.item + r.amount + r.note;
}

bool sameRecords(const Records& a, const Records& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameContent);
}

void check(bool holds) {
    if (!holds)
        __builtin_trap();
}

// Merged with one side unchanged or both sides equal: the changed side, nothing to settle.
void checkTrivial(const Records* base, const Records& side, const Records& other, const Records& expected) {
    const MergeResult result = mergeRecords(base, side, other);
    check(result.conflicts.empty());
    check(sameRecords(resolveMerge(result, {}, 100), expected));
}

bool isSubsequence(const std::vector<std::string>& part, const Records& whole) {
    std::size_t at = 0;
    for (const LedgerRecord& r : whole)
        if (at < part.size() && part[at] == keyOf(r))
            ++at;
    return at == part.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* end = data + size;
    const bool withBase = size == 0 || data[0] % 8 != 0;
    const Records base = ledgerFrom(data, end), mine = ledgerFrom(data, end), theirs = ledgerFrom(data, end);
    const Records* origin = withBase ? &base : nullptr;
    if (withBase) {
        checkTrivial(&base, mine, mine, mine);
        checkTrivial(&base, base, theirs, theirs);
        checkTrivial(&base, mine, base, mine);
    }

    const MergeResult result = mergeRecords(origin, mine, theirs);
    for (const MergeConflict& c : result.conflicts) {
        check(c.base.has_value() && (c.mine || c.theirs));
        check(!(c.mine && c.theirs && sameContent(*c.mine, *c.theirs)));
    }
    std::vector<std::string> fromMine, fromTheirs;
    for (const MergePiece& piece : result.pieces)
        if (!piece.conflict)
            (piece.origin == MergeOrigin::Mine ? fromMine : fromTheirs).push_back(keyOf(piece.record));
    check(isSubsequence(fromMine, mine) && isSubsequence(fromTheirs, theirs));

    const Records both = resolveMerge(result, std::vector(result.conflicts.size(), ConflictChoice::Both), 1000);
    std::map<std::string, long> count;
    for (const LedgerRecord& r : both)
        ++count[keyOf(r)];
    for (const Records* side : {&mine, &theirs}) {
        std::map<std::string, long> beyond;
        for (const LedgerRecord& r : *side)
            ++beyond[keyOf(r)];
        if (withBase)
            for (const LedgerRecord& r : base)
                --beyond[keyOf(r)];
        for (const auto& [key, n] : beyond)
            check(count[key] >= n);
    }
    for (const auto& entry : count) {
        const auto fromSide = [&](const LedgerRecord& r) { return keyOf(r) == entry.first; };
        check(entry.second == 0 || std::any_of(mine.begin(), mine.end(), fromSide) ||
              std::any_of(theirs.begin(), theirs.end(), fromSide));
    }
    return 0;
}
