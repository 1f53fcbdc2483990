#pragma once

#include "core/ledger/ledger.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One change the user made to the records, kept so it can be undone and done again: the records
// it took out, each with the position it had, and the records it put in, each with the position
// it has after the change. An add puts one in, an edit takes one out and puts its new form in at
// the same place, a deletion takes out, an import or a restore takes out all and puts in all.

enum class ChangeKind {
    Add,
    Edit,
    WriteOff,
    Delete,
    BackupImport,
    Restore,
    BillImport,
    Merge,
    Recurring,
    Accounts,  // accounts made or changed
    Transfer,  // a transfer between accounts and its fee record
    Reconcile, // lines of an account marked reconciled
};

struct RecordChange {
    ChangeKind kind = ChangeKind::Delete;
    std::vector<std::pair<std::size_t, LedgerRecord>> removed; // positions before the change, ascending
    std::vector<std::pair<std::size_t, LedgerRecord>> added;   // positions after the change, ascending
    bool empty() const { return removed.empty() && added.empty(); }
};

// What the menus call the change after "撤销" and "重做" (GBK): "添加", "修改", "销账", "删除" ...
std::string changeName(ChangeKind kind);

// When a change is saved at once, and so is its undoing.
enum class ChangeSave { WhenAutoSave, Always };
ChangeSave changeSave(ChangeKind kind);

// Puts the records back as they were before the change (the change having been the last one).
void undoChange(std::vector<LedgerRecord>& records, const RecordChange& change);
// Makes the change again on the records as they were before it.
void redoChange(std::vector<LedgerRecord>& records, const RecordChange& change);

// The change that replaced `before` at `position` with what stands there now.
RecordChange replacedRecord(ChangeKind kind, std::size_t position, LedgerRecord before, const LedgerRecord& after);
// The change that appended the records after the first `keptCount` (an add, an import).
RecordChange appendedRecords(ChangeKind kind, const std::vector<LedgerRecord>& records, std::size_t keptCount);
// Takes the records at `positions` (any order, repeats once) out of `records`: the deletion made.
RecordChange removedRecords(std::vector<LedgerRecord>& records, std::vector<std::size_t> positions);
// The change that replaced every record.
RecordChange replacedAll(ChangeKind kind, std::vector<LedgerRecord> before, const std::vector<LedgerRecord>& after);
