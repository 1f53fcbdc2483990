#include "core/ledger/recordchange.h"

#include "core/ledger/gbk.h"

#include <algorithm>

namespace {

struct ChangeName {
    ChangeKind kind;
    const char* name;
    ChangeSave save;
};
// Adds, edits, write-offs, deletions and backup imports save when autoSave is on (every change can
// be undone and every saved state is in the history, so a deletion waits for nothing); a restore,
// a bill import, a merge and recurring entries posted save at once (the plan remembers them as
// posted at once too).
constexpr ChangeName CHANGES[] = {
    {ChangeKind::Add, "添加", ChangeSave::WhenAutoSave},
    {ChangeKind::Edit, "修改", ChangeSave::WhenAutoSave},
    {ChangeKind::WriteOff, "销账", ChangeSave::WhenAutoSave},
    {ChangeKind::Delete, "删除", ChangeSave::WhenAutoSave},
    {ChangeKind::BackupImport, "导入记录", ChangeSave::WhenAutoSave},
    {ChangeKind::Restore, "恢复", ChangeSave::Always},
    {ChangeKind::BillImport, "导入", ChangeSave::Always},
    {ChangeKind::Merge, "合并", ChangeSave::Always},
    {ChangeKind::Recurring, "定期记账", ChangeSave::Always},
    {ChangeKind::Accounts, "账户", ChangeSave::WhenAutoSave},
    {ChangeKind::Transfer, "转账", ChangeSave::WhenAutoSave},
    {ChangeKind::Reconcile, "对账", ChangeSave::Always},
};

const ChangeName& entry(ChangeKind kind) {
    for (const ChangeName& change : CHANGES)
        if (change.kind == kind)
            return change;
    return CHANGES[0];
}

using Placed = std::vector<std::pair<std::size_t, LedgerRecord>>;

// Takes out the records at the positions given (ascending) in one pass.
void takeOut(std::vector<LedgerRecord>& records, const Placed& places) {
    std::size_t next = 0, kept = 0;
    for (std::size_t at = 0; at < records.size(); ++at) {
        if (next < places.size() && places[next].first == at) {
            ++next;
            continue;
        }
        if (kept != at)
            records[kept] = std::move(records[at]);
        ++kept;
    }
    records.resize(kept);
}

// Puts the records in so that each stands at its position afterwards (ascending), in one pass.
void putIn(std::vector<LedgerRecord>& records, const Placed& places) {
    if (places.empty())
        return;
    std::vector<LedgerRecord> merged;
    merged.reserve(records.size() + places.size());
    std::size_t from = 0;
    for (const auto& [position, record] : places) {
        while (merged.size() < position && from < records.size())
            merged.push_back(std::move(records[from++]));
        merged.push_back(record);
    }
    while (from < records.size())
        merged.push_back(std::move(records[from++]));
    records = std::move(merged);
}

} // namespace

std::string changeName(ChangeKind kind) { return gbkText(entry(kind).name); }

ChangeSave changeSave(ChangeKind kind) { return entry(kind).save; }

void undoChange(std::vector<LedgerRecord>& records, const RecordChange& change) {
    takeOut(records, change.added);
    putIn(records, change.removed);
}

void redoChange(std::vector<LedgerRecord>& records, const RecordChange& change) {
    takeOut(records, change.removed);
    putIn(records, change.added);
}

RecordChange replacedRecord(ChangeKind kind, std::size_t position, LedgerRecord before, const LedgerRecord& after) {
    RecordChange change{kind, {}, {}};
    change.removed.emplace_back(position, std::move(before));
    change.added.emplace_back(position, after);
    return change;
}

RecordChange appendedRecords(ChangeKind kind, const std::vector<LedgerRecord>& records, std::size_t keptCount) {
    RecordChange change{kind, {}, {}};
    for (std::size_t at = keptCount; at < records.size(); ++at)
        change.added.emplace_back(at, records[at]);
    return change;
}

RecordChange removedRecords(std::vector<LedgerRecord>& records, std::vector<std::size_t> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    RecordChange deletion{ChangeKind::Delete, {}, {}};
    for (const std::size_t at : positions)
        if (at < records.size())
            deletion.removed.emplace_back(at, records[at]);
    takeOut(records, deletion.removed);
    return deletion;
}

RecordChange replacedAll(ChangeKind kind, std::vector<LedgerRecord> before, const std::vector<LedgerRecord>& after) {
    RecordChange change{kind, {}, {}};
    for (std::size_t at = 0; at < before.size(); ++at)
        change.removed.emplace_back(at, std::move(before[at]));
    for (std::size_t at = 0; at < after.size(); ++at)
        change.added.emplace_back(at, after[at]);
    return change;
}
