#pragma once

#include "core/accounts/accountbook.h"
#include "core/app/settingkeys.h"
#include "core/history/history.h"
#include "core/history/ledgersave.h"
#include "core/ledger/filestore.h"
#include "core/ledger/ledger.h"
#include "core/ledger/packedrecords.h"
#include "core/ledger/recordchange.h"
#include "core/merge/merge.h"
#include "core/merge/planmerge.h"
#include "core/pages/pagelists.h"
#include "core/plan/plan.h"
#include "gui/stats/statisticscommand.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <future>
#include <optional>
#include <vector>

class Prompter;
class QAction;
class QWidget;

// What the pages and dialogs of the main window work with: the user's ledger (its item lists are
// files beside it), the prompter and the settings, the saves with their history, and the undo of
// deletions. The main window owns it and listens to its signals; a page never reaches the main
// window itself.
class LedgerContext final : public QObject {
    Q_OBJECT

public:
    explicit LedgerContext(QObject* parent = nullptr);
    ~LedgerContext() override;

    Ledger& ledger() { return m_ledger; }
    const Ledger& ledger() const { return m_ledger; }
    Prompter& prompter() const;

    // Remembers which file was loaded, so a save notices when another program wrote it since, and
    // has the versions a killed run left waiting written. `loaded` holds the records as they were
    // read from the file `read`, packed while they were read.
    void rememberRecordFile(const FileIdentity& read, PackedRecords loaded);
    // The record file was rewritten by this run outside a save (encrypted, decrypted): it is still
    // the file this run last saved.
    void recordFileRewritten();
    // How a save meets a record file that another program wrote since this run loaded or saved it
    // (another computer through a synced folder, mzledger, a copy put back by hand).
    enum class AnotherWriter {
        Ask,          // 合并 / 覆盖 / 暂不保存
        AskAtExit,    // 合并 / 覆盖 / 不覆盖，退出 / 返回
        MergeQuietly, // at the session's end: merged where nothing conflicts, else kept as a version
    };
    enum class SaveOutcome { Saved, NotSaved, KeptAsVersion };
    // Merges the file another writer left at the record file's name (`onDisk`) into this run's
    // ledger; quietly where nobody can be asked. The merge's window side gives it (the main window
    // sets it up); without one, such a file is never written over.
    using OtherFileMerger = std::function<SaveOutcome(QWidget* parent, const FileIdentity& onDisk, bool quietly)>;
    void setOtherFileMerger(OtherFileMerger merger) { m_mergeOtherFile = std::move(merger); }
    // Writes the ledger, and a version of it into the history (marked with `reason`). Another
    // writer's file is merged, written over (kept in the history first: where it cannot be kept,
    // it is not written over) or left as it is, as the user answers. NotSaved when nothing was
    // written (the user has been told why).
    SaveOutcome save(QWidget* parent, AnotherWriter when, VersionReason reason = VersionReason::Save);
    bool save(QWidget* parent, VersionReason reason = VersionReason::Save) {
        return save(parent, AnotherWriter::Ask, reason) == SaveOutcome::Saved;
    }
    // The records as this run loaded or last saved them: what a merge with the file on disk
    // starts from. Unpacked on each call, once a save still being written is done.
    std::vector<LedgerRecord> base() {
        finishSaving();
        return m_base.unpack();
    }
    // Whether the records changed since this run loaded or last saved them (while a save is being
    // written, since the save before it).
    bool changedSinceSaved() const { return !m_base.holds(m_ledger.records); }
    // Waits for the saves being written after changes, and tells what went wrong with them as a
    // save in the window would. Whatever reads or writes the user's files first calls this.
    void finishSaving() {
        while (m_saving.valid())
            collectSave(true);
    }
    // After a merge: the merged records, conflicts settled by `choices`, become the ledger as one
    // change, this run's ledger goes into the history ("合并前"), and the result is saved over the
    // file on disk, which goes into the history too; over exactly `onDisk` where it is given.
    // Undoing it never takes the other side's records out of the shared file silently: the user is
    // asked whether to delete them (they go into the history first), to take back only the
    // choices made in conflicts (both records of each kept), or to leave it.
    // Where the other side's accounts are known (`theirBook`), they are merged with these from the
    // accounts as last read or written here, and undone with the merge.
    SaveOutcome applyMerge(QWidget* parent, const MergeResult& result, const std::vector<ConflictChoice>& choices,
                           std::optional<FileIdentity> onDisk, AnotherWriter when,
                           const std::optional<AccountBook>& theirBook = std::nullopt);
    // This run's ledger kept as a version of the history, not written over the file ("不覆盖").
    bool keepUnwritten(QWidget* parent);
    // Waits for the save being written and the versions still being compressed.
    void finishHistory() {
        finishSaving();
        m_history.finish();
    }
    // Replaces every record with a version's from the history: the ledger as it is goes into the
    // history first, marked "恢复前". False when it could not be kept there.
    bool restoreVersion(QWidget* parent, std::vector<LedgerRecord> records);

    // The id for a new record: never one that undoing or redoing a change can bring back.
    std::int32_t newRecordId() const;
    // Every change the user makes to the records is handed here once made: it is saved as its
    // kind says (adds, edits and write-offs when autoSave is on, restores and imports of bills at
    // once, deletions and backup imports not), and can then be undone and done again, last first,
    // for the rest of the run. A new change ends what could be done again.
    // `alongside`, when given, is called with true when the change is undone and false when it is
    // done again: what the change did beyond the records (an import's memory of what it imported).
    void recordChange(QWidget* parent, RecordChange change, std::function<void(bool undone)> alongside = {});
    bool canUndo() const { return !m_done.empty(); }
    void undo();
    void redo();
    // "撤销…" (Ctrl+Z) and "重做…" (Ctrl+Shift+Z, Ctrl+Y), named after the change they take back
    // or make again, enabled only while there is one.
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }
    // Gives a window of its own (a dialog without an undo of its own) the ledger's Ctrl+Z and
    // Ctrl+Shift+Z, so they reach the ledger while it is open.
    void reachUndo(QWidget* window) const;
    // Tells the listeners that the records changed other than through a page's own command.
    void announceRecordsChanged() { Q_EMIT recordsChanged(); }

    // The user's plan (budgets and recurring entries), kept in its own file beside the ledger.
    const Plan& plan() const { return m_plan; }
    // Reads the plan file again, as another computer may have changed it. A damaged one is
    // reported and left as it is: the plan is then empty here and cannot be changed (false).
    bool readPlan(QWidget* parent);
    // Writes `plan` as the user's plan (its file replaced, the one before kept in the history).
    // Where another computer changed the file since it was read here, its changes are merged in
    // and two different changes of one entry are asked about. False, with a message, when it was
    // not written.
    bool changePlan(QWidget* parent, Plan plan);
    // Merges a plan another computer wrote (a sync tool's conflict copy) into the user's, from
    // `base`, the plan both went on from. False when nothing was written.
    bool mergePlan(QWidget* parent, const Plan& base, const Plan& theirs);

    // The user's accounts, kept in their own file beside the ledger; empty for a user who keeps
    // none. Each record's account travels with the record (its tags).
    const AccountBook& accounts() const { return m_accounts; }
    // Reads the accounts file and gives each record its account. A damaged one is reported and
    // left as it is: the accounts are then empty here and cannot be changed (false).
    bool readAccounts(QWidget* parent);
    // False, with the message of a damaged accounts file, while the accounts cannot be changed.
    bool accountsUsable(QWidget* parent);
    // Makes `book` the user's accounts, together with `change` to the records (a transfer's fee,
    // an account set on records, an import) as one step of the undo, and writes them; `alongside`
    // as for recordChange. False, with a message, where the accounts cannot be changed.
    bool changeAccounts(QWidget* parent, AccountBook book, RecordChange change,
                        std::function<void(bool undone)> alongside = {});

    int setting(const SettingKey& key) const;
    // Writes the setting at once and tells the listeners.
    void setSetting(const SettingKey& key, int value);

    void runStatisticsCommand(StatisticsCommand command) { Q_EMIT statisticsCommandRequested(command); }

Q_SIGNALS:
    void settingChanged(const char* name, int value);
    void statisticsCommandRequested(StatisticsCommand command);
    void recordsChanged();
    void planChanged();
    void accountsChanged();

private:
    SaveOutcome saveAs(QWidget* parent, SaveRequest request, AnotherWriter when);
    // What a save that wrote the file leaves, beyond its records: the file remembered as saved,
    // the version's problem told, the accounts written.
    void saved(QWidget* parent, const SaveResult& result);
    // The save after a change: the records as they stand are packed and written on a thread of
    // their own while the user goes on. A change while one is written is saved after it.
    void saveInBackground(QWidget* parent);
    struct BackgroundSave {
        SaveResult result;
        PackedRecords records; // as saved, where they were
    };
    // On the save's own thread: the records unpacked and written with their version.
    static BackgroundSave writeBehind(Ledger ledger, PackedRecords packed, HistoryKeeper& history,
                                      const SaveRequest& request);
    // Takes the outcome of the save in the background, waiting for it. A save that did not write
    // the file is made again here, where it can ask and tell (`retry`), or left to the caller's
    // own save.
    void collectSave(bool retry);
    void updateUndoActions();
    void saveAfter(QWidget* parent, const RecordChange& change);
    void raiseIdFloor(const RecordChange& change);
    // "历史版本无法保存：…", once per run: the save itself is done.
    void showHistoryProblem(const HistoryProblem& problem);

    SaveOutcome mergeOtherFile(QWidget* parent, const FileIdentity& onDisk, bool quietly) {
        return m_mergeOtherFile ? m_mergeOtherFile(parent, onDisk, quietly) : SaveOutcome::NotSaved;
    }

    Ledger m_ledger;
    OtherFileMerger m_mergeOtherFile;
    Plan m_plan;
    Plan m_planBase; // the plan file as this run last read or wrote it
    bool m_planDamaged = false;
    // Settles the conflicts of a merge of plans by asking; nullopt when the user stopped.
    std::optional<Plan> settlePlanMerge(QWidget* parent, const PlanMerge& merge);
    bool writePlan(QWidget* parent, Plan plan);
    AccountBook m_accounts;
    AccountBook m_accountsBase; // the accounts file as this run last read or wrote it
    bool m_accountsDamaged = false;
    // Writes the accounts file as the book and the records' tags stand; says so where it cannot.
    void writeAccounts(QWidget* parent);
    std::optional<FileIdentity> m_recordFile; // as loaded or last saved
    PackedRecords m_base;                     // the records then
    std::future<BackgroundSave> m_saving;
    QPointer<QWidget> m_savingParent;
    bool m_saveAgain = false;    // changed while it was written
    unsigned m_savesStarted = 0; // tells a finished save's notice from a later save's
    HistoryKeeper m_history;
    bool m_historyProblemShown = false;
    // What undoing a merge must not do silently.
    struct MergeUndo {
        std::size_t fromOtherSide = 0;                     // records the other side brought
        std::optional<std::vector<LedgerRecord>> bothKept; // every conflict settled "both", where that differs
        std::size_t fromOtherSideBothKept = 0;             // and what the other side brings then
    };
    struct Step {
        RecordChange change;
        std::function<void(bool undone)> alongside;
        std::optional<MergeUndo> merge;
    };
    // Asks before a merge is undone; false when the step is to stay as it is (it may then hold
    // the merge with its choices taken back).
    bool mayUndoMerge(Step& step);
    // Takes the last step of `from` back (undoing) or makes it again, and moves it to `to`.
    void replay(std::vector<Step>& from, std::vector<Step>& to, bool undoing);
    std::vector<Step> m_done;   // undone last first
    std::vector<Step> m_undone; // done again last first
    std::int64_t m_idFloor = 0; // above every id of a record a change can bring back
    QAction* m_undoAction;
    QAction* m_redoAction;
};
