#pragma once

#include "core/ledger/ledger.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A three-way merge of ledgers: what changed from `base` to `mine` and from `base` to `theirs`,
// both taken, as a merge of text files takes the changes of two branches. A ledger is a sequence
// of records compared by their content (kind, date, item, quantity, amount, written-off, note; ids
// are given anew at every load and do not count).
//
// Each side is aligned with the base: records it kept, records it edited (inside a changed stretch,
// paired with the base records they agree with best, in order: an edit keeps the kind, the day or
// the item, and at most two changed fields), records it deleted and records it added. A change on
// one side is taken; the same change on both sides once; records both sides added between the same
// surviving base records (kept or edited on both) are matched by content, so the same add appears
// once wherever it fell in the stretch, the rest of both kept, theirs first. A record edited on one
// side and deleted on the other, or edited differently on both, is a conflict, which the user
// settles; nothing else is. The result keeps the base's order and each side's own.

// Where a record of the merged ledger comes from.
enum class MergeOrigin { Mine, Theirs };

struct MergeConflict {
    std::optional<LedgerRecord> base;
    std::optional<LedgerRecord> mine;   // nullopt: deleted on this side
    std::optional<LedgerRecord> theirs; // nullopt: deleted on the other
};

// One place of the merged ledger: a record, or a conflict to settle.
struct MergePiece {
    MergeOrigin origin = MergeOrigin::Mine;
    LedgerRecord record;
    std::optional<std::size_t> conflict; // set for a conflict (its index); the record then is unused
};

struct MergeResult {
    std::vector<MergePiece> pieces;
    std::vector<MergeConflict> conflicts;
    // What the merge does to `mine`: records of theirs it adds, records of mine it deletes because
    // theirs deleted them, and records of mine it replaces by theirs' edit.
    std::size_t added = 0, deleted = 0, edited = 0;
    // Without a base every record of both sides was kept: deletions made on one side came back.
    bool withoutBase = false;
};

// Merges; `base` nullptr merges two-way (every record of either side kept). Linear in the records
// plus the size of the differences.
MergeResult mergeRecords(const std::vector<LedgerRecord>* base, const std::vector<LedgerRecord>& mine,
                         const std::vector<LedgerRecord>& theirs);

// How a conflict is settled: one side's record, or (for two edits) both records.
enum class ConflictChoice { Mine, Theirs, Both };

// The merged ledger once every conflict is settled; records of theirs carry ids from `firstId` on,
// records of mine keep theirs.
std::vector<LedgerRecord> resolveMerge(const MergeResult& result, const std::vector<ConflictChoice>& choices,
                                       std::int32_t firstId);

// How many records of the merged ledger, conflicts settled as chosen, came from the other side:
// its adds and edits, and the records of its side a conflict was settled with.
std::size_t recordsFromTheirs(const MergeResult& result, const std::vector<ConflictChoice>& choices);

// How many records differ between two ledgers (added plus deleted, by content): what a base
// candidate is judged by.
std::size_t differences(const std::vector<LedgerRecord>& a, const std::vector<LedgerRecord>& b);

// Whether two records hold the same content (ids and the tags kept beside the ledger apart).
bool sameContent(const LedgerRecord& a, const LedgerRecord& b);
