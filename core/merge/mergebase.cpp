#include "core/merge/mergebase.h"

#include "core/history/history.h"
#include "core/merge/merge.h"

std::optional<std::vector<LedgerRecord>> closestBase(const std::string& recordFile,
                                                     const std::vector<LedgerRecord>& mine,
                                                     const std::vector<LedgerRecord>& theirs, std::size_t patience) {
    std::optional<std::vector<LedgerRecord>> best;
    std::size_t fewest = SIZE_MAX, worse = 0;
    for (const HistoryVersion& version : listVersions(recordFile).versions) { // newest first
        if (worse >= patience)
            break;
        if (!version.problem.empty())
            continue;
        const VersionContents contents = readVersion(version);
        StoredHeader header;
        std::vector<LedgerRecord> records;
        if (!contents.ok() || !readStoredLedger(contents.bytes, header, records).ok())
            continue;
        const std::size_t apart = differences(records, mine) + differences(records, theirs);
        if (apart > fewest) {
            ++worse;
            continue;
        }
        worse = 0;
        fewest = apart;
        best = std::move(records);
    }
    return best;
}
