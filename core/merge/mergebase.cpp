/*
 * Finds the merge base for a conflict copy in the ledger's saved history. Versions are walked
 * newest first. A version is skipped if it is unreadable, if the other computer cannot have seen
 * it, if it was saved after the copy, or if it equals theirs. Each remaining version is scored by
 * how many records it differs from mine plus how many it differs from theirs, and the lowest score
 * wins.
 */
#include "core/merge/mergebase.h"

#include "core/history/history.h"
#include "core/merge/merge.h"

#include <algorithm>

namespace {

// Versions of states the other computer can have seen: ordinary saves, and the saved states
// before a restore or an import.
bool sharedState(VersionReason reason) {
    return reason == VersionReason::Save || reason == VersionReason::BeforeRestore ||
           reason == VersionReason::BeforeImport;
}

bool sameRecords(const std::vector<LedgerRecord>& a, const std::vector<LedgerRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameContent);
}

} // namespace

std::optional<std::vector<LedgerRecord>> closestBase(const std::string& recordFile,
                                                     const std::vector<LedgerRecord>& mine,
                                                     const std::vector<LedgerRecord>& theirs, std::time_t copyWritten,
                                                     std::size_t patience) {
    const std::vector<HistoryVersion> versions = listVersions(recordFile).versions; // newest first
    const auto search = [&](bool mineMayBeBase) {
        std::optional<std::vector<LedgerRecord>> best;
        std::size_t fewest = SIZE_MAX, worse = 0;
        for (const HistoryVersion& version : versions) {
            // Gives up after `patience` versions in a row scored worse than the best so far; with
            // a patience of 0, no version is examined and nullopt comes back.
            if (worse >= patience)
                break;
            if (!version.problem.empty() || !sharedState(version.info.reason) || version.info.saved > copyWritten)
                continue;
            const VersionContents contents = readVersion(version);
            StoredHeader header;
            std::vector<LedgerRecord> records;
            if (!contents.ok() || !readStoredLedger(contents.bytes, header, records).ok() ||
                sameRecords(records, theirs) || (!mineMayBeBase && sameRecords(records, mine)))
                continue;
            const std::size_t apart = differences(records, mine) + differences(records, theirs);
            // Only a strictly higher score counts as worse. An equal score falls through and
            // replaces the best, and the walk goes from newest to oldest, so the older of equal
            // versions wins.
            if (apart > fewest) {
                ++worse;
                continue;
            }
            worse = 0;
            fewest = apart;
            best = std::move(records);
        }
        return best;
    };
    std::optional<std::vector<LedgerRecord>> base = search(false);
    // A second pass admits versions equal to mine, but only when the first pass found nothing.
    return base ? base : search(true);
}
