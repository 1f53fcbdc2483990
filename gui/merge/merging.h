#pragma once

#include "core/merge/merge.h"
#include "gui/app/ledgercontext.h"

#include <QString>

class QWidget;

// Merging in the window: the file on disk another writer left (at a save, at exit, at the
// session's end), and the conflict copies a sync tool left beside the ledger (at login and from
// 历史版本…). Both ledgers go into the history first; conflicts are settled one by one; the merged
// ledger is saved and shown on every page, and undone as one step.

// Merges the file found at the record file's name (`onDisk`) into this run's ledger. Quietly (the
// session's end, where nobody can be asked) only where nothing conflicts; otherwise this run's
// ledger is kept as a version and the file left as it is.
LedgerContext::SaveOutcome mergeWithFileOnDisk(LedgerContext& context, QWidget* parent, const FileIdentity& onDisk,
                                               bool quietly);

// Offers each conflict copy beside the ledger for merging; a merged copy goes into the history and
// leaves the folder, a declined one stays and is offered again next time.
void offerConflictCopies(LedgerContext& context, QWidget* parent);

// A sync tool's copies of the plan (merged from the plan both went on from, two different changes
// of one entry asked about) and of the import memory (taken in whole); each merged copy goes into
// the history and leaves the folder.
void mergeSidecarCopies(LedgerContext& context, QWidget* parent);

// What the merge did: "从另一处并入N条新记录；按另一处删除M条记录；…", naming only what it did.
QString mergeSummary(const MergeResult& result);
