/*
 * Holds the open ledger, its account book, its plan and the undo and redo stacks, and writes them
 * to disk. Edits arrive through `recordChange` or `changeAccounts`: each pushes a `Step` onto
 * `m_done`, clears `m_undone`, and lets `saveAfter` decide whether to save now. `undo` and `redo`
 * move steps between the two stacks through `replay`. Records are saved either in the foreground,
 * through `save` and `saveAs`, whose loop asks what to do about a file someone else wrote, or on a
 * worker through `saveInBackground`, whose future `collectSave` later takes. Each foreground save
 * first collects any running background save. After every successful record save the accounts file
 * is written too, and `m_base` and `m_recordFile` hold what was last saved.
 */
#include "gui/app/ledgercontext.h"

#include "core/accounts/accountsfile.h"
#include "core/merge/accountsmerge.h"

#include "core/ledger/recordfile.h"
#include "core/plan/planfile.h"
#include "gui/app/settings.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/messages.h"
#include "gui/widgets/prompter.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

LedgerContext::LedgerContext(QObject* parent)
    : QObject(parent), m_undoAction(new QAction(QStringLiteral("撤销"), this)),
      m_redoAction(new QAction(QStringLiteral("重做"), this)) {
    m_undoAction->setObjectName(QStringLiteral("undoAction"));
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction->setObjectName(QStringLiteral("redoAction"));
    // Redo answers both Ctrl+Shift+Z and Ctrl+Y.
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {m_undoAction, m_redoAction})
        action->setShortcutContext(Qt::WindowShortcut);
    connect(m_undoAction, &QAction::triggered, this, &LedgerContext::undo);
    connect(m_redoAction, &QAction::triggered, this, &LedgerContext::redo);
    // Both stacks start empty, so both actions start disabled with their bare titles.
    updateUndoActions();
    // The worker finds its problems on its own thread; the window hears of them on its.
    m_history.setProblemHandler([this](const HistoryProblem& problem) {
        QMetaObject::invokeMethod(
            this, [this, problem] { showHistoryProblem(problem); }, Qt::QueuedConnection);
    });
}

LedgerContext::~LedgerContext() {
    // A running background save is awaited without a retry. The problem handler is cleared before
    // the history worker finishes, so nothing it reports afterwards is queued to this object as it
    // goes away.
    collectSave(false);
    m_history.setProblemHandler({});
    m_history.finish();
}

Prompter& LedgerContext::prompter() const { return ::prompter(); }

// The identity of the file as read and the packed records it held become the base for later saves;
// the file is also queued for the history worker.
void LedgerContext::rememberRecordFile(const FileIdentity& read, PackedRecords loaded) {
    m_recordFile = read;
    m_base = std::move(loaded);
    m_history.queue(m_ledger.recordFilePath);
}

void LedgerContext::recordFileRewritten() { m_recordFile = fileIdentity(m_ledger.recordFilePath); }

LedgerContext::SaveOutcome LedgerContext::save(QWidget* parent, AnotherWriter when, VersionReason reason) {
    collectSave(false); // what it failed to write is written now, with what changed since
    SaveRequest request;
    // The request expects the file as last read or saved here.
    request.expected = m_recordFile;
    request.reason = reason;
    return saveAs(parent, request, when);
}

LedgerContext::SaveOutcome LedgerContext::saveAs(QWidget* parent, SaveRequest request, AnotherWriter when) {
    const QString file = fromPath(m_ledger.recordFilePath);
    // The loop runs again only after the user chooses to rewrite a deleted file or to overwrite
    // another writer's file, each time with a changed request; every other path returns.
    for (;;) {
        const SaveResult result = saveWithHistory(m_ledger, &m_history, request);
        switch (result.status) {
        case SaveResult::Status::Saved:
            // The packed base becomes the records just written.
            m_base.assign(m_ledger.records);
            saved(parent, result);
            return SaveOutcome::Saved;
        case SaveResult::Status::OtherWriter: {
            if (!result.identity.exists) { // gone: nothing to merge with or keep
                if (when == AnotherWriter::MergeQuietly ||
                    prompter().askChoice(
                        parent,
                        QStringLiteral("您的账本（用户“%1”）的记录文件在读入之后被删除了。要重新写入吗？")
                            .arg(fromGbk(m_ledger.userName)),
                        {QStringLiteral("写入"), QStringLiteral("暂不保存")}) == 0) {
                    // The retry expects the identity just seen, that of a missing file, so writing
                    // it anew can go ahead.
                    request.expected = result.identity;
                    continue;
                }
                return SaveOutcome::NotSaved;
            }
            const bool exiting = when == AnotherWriter::AskAtExit;
            // Nothing changed here since the last load or save: the other file holds all there is,
            // so there is nothing to ask.
            if (when == AnotherWriter::MergeQuietly || !changedSinceSaved())
                return mergeOtherFile(parent, result.identity, when != AnotherWriter::Ask);
            // Choice 0 merges and 1 overwrites. Choice 2 means "not now", or at exit "keep these
            // as a version and quit". Any other answer, including 返回 at index 3 or a dismissed
            // dialog, saves nothing.
            QStringList answers = {QStringLiteral("合并"), QStringLiteral("覆盖")};
            answers << (exiting ? QStringLiteral("不覆盖，退出") : QStringLiteral("暂不保存"));
            if (exiting)
                answers << QStringLiteral("返回");
            const QString question =
                QStringLiteral(
                    "您的账本（用户“%1”）在读入之后被另一处改动过：也许是同步它的另一台电脑，也许是别的程序。\n\n"
                    "合并：把两边的改动合在一起，两份都先存入历史版本；\n"
                    "覆盖：用这里的记录替换另一处的文件，那个文件先存入历史版本；\n")
                    .arg(fromGbk(m_ledger.userName)) +
                (exiting ? QStringLiteral("不覆盖，退出：另一处的文件保持原样，这里的记录存为一个历史版本；\n"
                                          "返回：不退出。")
                         : QStringLiteral("暂不保存：这次什么也不写。"));
            switch (prompter().askChoice(parent, question, answers)) {
            case 0:
                return mergeOtherFile(parent, result.identity, false);
            case 1:
                request.expected = result.identity; // that file, and only that one, is kept and replaced
                request.keepOnDisk = true;
                continue;
            case 2:
                if (exiting)
                    return keepUnwritten(parent) ? SaveOutcome::KeptAsVersion : SaveOutcome::NotSaved;
                return SaveOutcome::NotSaved;
            default:
                return SaveOutcome::NotSaved;
            }
        }
        case SaveResult::Status::KeepFailed:
            prompter().showMessage(
                parent, QStringLiteral("磁盘上的记录文件%1是其他程序写入的，它无法存入历史版本（%2）。为了不丢失它，"
                                       "这次没有保存；可以在“系统设置”中用“导出记录”把当前的记录另存一份。")
                            .arg(file, fromGbk(historyProblemText(*result.historyProblem))));
            return SaveOutcome::NotSaved;
        case SaveResult::Status::Busy:
            prompter().showMessage(parent, QStringLiteral("记录文件%1正由其他程序保存，请稍后再试。").arg(file));
            return SaveOutcome::NotSaved;
        case SaveResult::Status::Failed:
            prompter().showMessage(
                parent,
                result.needed > 0
                    ? QStringLiteral("磁盘空间不足：账本需要%1字节，磁盘只剩%2字节。这次没有保存，磁盘上的记录文件"
                                     "保持原样，历史版本一个也没有放弃。请腾出空间后再保存。")
                          .arg(result.needed)
                          .arg(result.free)
                    : recordFileCannotOpenMessage(m_ledger.recordFilePath));
            return SaveOutcome::NotSaved;
        }
    }
}

void LedgerContext::saved(QWidget* parent, const SaveResult& result) {
    // The new identity is taken first, so the next save expects the file just written.
    m_recordFile = result.identity;
    if (result.historyProblem)
        showHistoryProblem(*result.historyProblem);
    // The accounts file is written after every successful record save, because it also holds each
    // record's account tags.
    writeAccounts(parent);
}

void LedgerContext::saveInBackground(QWidget* parent) {
    // Only one background save runs at a time. A request made meanwhile sets `m_saveAgain`, and
    // `collectSave` starts one more save if the running one succeeded.
    if (m_saving.valid()) {
        m_saveAgain = true;
        return;
    }
    SaveRequest request;
    request.expected = m_recordFile;
    m_savingParent = parent;
    // A new background save starts only after the previous future was taken. A queued collect
    // whose number is no longer the latest therefore belongs to a save that was already collected,
    // and it is dropped.
    const unsigned number = ++m_savesStarted;
    // The worker gets every ledger field except the records, which travel separately in packed
    // form.
    Ledger header{m_ledger.userName, m_ledger.password,       m_ledger.programDir,
                  m_ledger.dataDir,  m_ledger.recordFilePath, {},
                  m_ledger.autoSave};
    const auto work = [this, number](Ledger ledger, PackedRecords packed, SaveRequest request) {
        BackgroundSave done = writeBehind(std::move(ledger), std::move(packed), m_history, request);
        const auto collect = [this, number] {
            if (number == m_savesStarted) // not yet collected by a save that waited for it
                collectSave(true);
        };
        QMetaObject::invokeMethod(this, collect, Qt::QueuedConnection);
        return done;
    };
    // Packing is all the window waits for (a copy takes longer).
    try {
        m_saving = std::async(std::launch::async, work, std::move(header), PackedRecords(m_ledger.records), request);
    } catch (const std::system_error&) { // no thread to save on: saved here, as the window waits
        save(parent);
    }
}

// Runs on the worker thread with its own ledger copy; the only object it shares with the window is
// the history keeper. An allocation failure becomes a `Failed` result rather than an exception
// thrown out of the future.
LedgerContext::BackgroundSave LedgerContext::writeBehind(Ledger ledger, PackedRecords packed, HistoryKeeper& history,
                                                         const SaveRequest& request) {
    BackgroundSave done;
    try {
        ledger.records = packed.unpack();
        done.result = saveWithHistory(ledger, &history, request);
        // The packed records are kept only when the save returned, and they become `m_base` once
        // collected.
        done.records = std::move(packed); // the records as saved
    } catch (const std::bad_alloc&) {
        done.result.status = SaveResult::Status::Failed;
    }
    return done;
}

// `get` blocks until the worker ends. `retry` is true only for the queued collect; the foreground
// callers pass false because they save right afterwards themselves.
void LedgerContext::collectSave(bool retry) {
    if (!m_saving.valid())
        return;
    BackgroundSave done = m_saving.get();
    // If the window that started the save has gone, the active window is used instead.
    QWidget* parent = m_savingParent ? m_savingParent.data() : QApplication::activeWindow();
    // The again flag is cleared in every case. It triggers another save only after a successful
    // collect with retry, because a failed one is followed by a foreground save of the current
    // records.
    const bool again = std::exchange(m_saveAgain, false);
    if (done.result.saved()) {
        m_base = std::move(done.records);
        saved(parent, done.result);
        if (again && retry)
            saveInBackground(parent);
    } else if (retry) {
        save(parent); // asks about another writer's file, or tells why it cannot be written
    }
}

LedgerContext::SaveOutcome LedgerContext::applyMerge(QWidget* parent, const MergeResult& result,
                                                     const std::vector<ConflictChoice>& choices,
                                                     std::optional<FileIdentity> onDisk, AnotherWriter when,
                                                     const std::optional<AccountBook>& theirBook) {
    collectSave(false);
    HistoryProblem problem;
    // The ledger as it was is stored as a `BeforeMerge` version. A failure is reported, but the
    // merge still goes ahead.
    if (!keepPendingLedger(m_ledger, VersionReason::BeforeMerge, m_history.now(), problem))
        showHistoryProblem(problem);
    const std::int32_t firstId = newRecordId();
    const std::vector<ConflictChoice> keepBoth(result.conflicts.size(), ConflictChoice::Both);
    // The undo data counts the records taken from the other side, both under the user's choices
    // and under keep-both. `mayUndoMerge` quotes these counts and switches between them.
    MergeUndo undo{recordsFromTheirs(result, choices), std::nullopt, recordsFromTheirs(result, keepBoth)};
    std::vector<LedgerRecord> before = std::move(m_ledger.records);
    m_ledger.records = resolveMerge(result, choices, firstId);
    // Every conflict kept both ways is the merge itself: the alternative is made only where it
    // can differ, as it is as large as the ledger.
    if (choices != keepBoth)
        if (std::vector<LedgerRecord> bothKept = resolveMerge(result, keepBoth, firstId);
            bothKept.size() != m_ledger.records.size())
            undo.bothKept = std::move(bothKept);
    std::function<void(bool)> books;
    // The account books are merged three ways, from the last loaded or saved book, the local one
    // and theirs. This is skipped while the local accounts file is damaged. The closure lets undo
    // and redo swap the books together with the records.
    if (theirBook && !m_accountsDamaged) { // the accounts too, taken back with the merge
        AccountBook merged = mergeBooks(m_accountsBase, m_accounts, *theirBook);
        dropStaleTags(m_ledger.records, merged);
        books = [this, before = m_accounts, after = merged](bool undone) {
            m_accounts = undone ? before : after;
            Q_EMIT accountsChanged();
        };
        m_accounts = std::move(merged);
        Q_EMIT accountsChanged();
    }
    RecordChange change = replacedAll(ChangeKind::Merge, std::move(before), m_ledger.records);
    // The ids used by the change, and by the keep-both alternative, stay reserved: with `firstId`
    // 500 and a 20-record alternative, the floor becomes at least 520, so `newRecordId` never
    // hands them out again.
    raiseIdFloor(change);
    if (undo.bothKept)
        m_idFloor = std::max<std::int64_t>(m_idFloor, firstId + static_cast<std::int64_t>(undo.bothKept->size()));
    m_undone.clear();
    m_done.push_back({std::move(change), std::move(books), std::move(undo)});
    updateUndoActions();
    Q_EMIT recordsChanged();
    SaveRequest request;
    // With an `onDisk` identity, the save expects that file and keeps it as a version before it is
    // replaced; otherwise it expects the file as last read here.
    request.expected = onDisk ? onDisk : m_recordFile;
    request.keepOnDisk = onDisk.has_value(); // the other file, into the history before it is replaced
    request.reason = VersionReason::Merged;
    return saveAs(parent, request, when);
}

bool LedgerContext::mayUndoMerge(Step& step) {
    // Only a merge step that took records from the other side asks first; every other step is
    // undone directly. A true result lets `replay` undo the step.
    if (!step.merge || step.merge->fromOtherSide == 0)
        return true;
    QWidget* parent = QApplication::activeWindow();
    const bool choices = step.merge->bothKept.has_value();
    QStringList answers = {QStringLiteral("删去")};
    if (choices)
        answers << QStringLiteral("只撤销选择");
    answers << QStringLiteral("不撤销");
    const QString question =
        QStringLiteral("撤销合并会把另一处的%1条记录从共用的账本中删去，另一台电脑上也就没有了。\n\n"
                       "删去：回到合并之前，这些记录先存入历史版本；\n")
            .arg(step.merge->fromOtherSide) +
        (choices ? QStringLiteral("只撤销选择：另一处的记录都留下，只撤销您在冲突中的选择，冲突的两条记录都保留；\n")
                 : QString()) +
        QStringLiteral("不撤销：账本保持原样。");
    const int answer = prompter().askChoice(parent, question, answers);
    // Choice 0 undoes the whole merge, but only after the merged ledger is stored as a version; if
    // that fails, nothing is undone.
    if (answer == 0) { // the merged ledger into the history before the other side's records go
        HistoryProblem problem;
        if (!keepPendingLedger(m_ledger, VersionReason::Merged, m_history.now(), problem)) {
            prompter().showMessage(parent, QStringLiteral("合并后的记录无法存入历史版本（%1），所以没有撤销。")
                                               .arg(fromGbk(historyProblemText(problem))));
            return false;
        }
        m_history.queue(m_ledger.recordFilePath);
        return true;
    }
    // Choice 1 rewrites the step in place and returns false, so `replay` leaves it on the undo
    // stack.
    if (answer == 1 && choices) { // the merge stays, with every conflict kept both ways
        std::vector<LedgerRecord> before = m_ledger.records;
        // `undoChange` on a copy rebuilds the records as they were before the merge. The new
        // step's change therefore runs from those records to the keep-both list, and a later undo
        // still reaches the pre-merge ledger.
        undoChange(before, step.change);
        m_ledger.records = std::move(*step.merge->bothKept);
        step.change = replacedAll(ChangeKind::Merge, std::move(before), m_ledger.records);
        // With the alternative gone, a later undo offers only 删去 and 不撤销, quoting the keep-both
        // count.
        step.merge->bothKept.reset();
        step.merge->fromOtherSide = step.merge->fromOtherSideBothKept;
        save(parent);
        Q_EMIT recordsChanged();
    }
    return false;
}

bool LedgerContext::keepUnwritten(QWidget* parent) {
    HistoryProblem problem;
    // Succeeds only once the records are stored as an `Unwritten` version; the caller then quits
    // without writing the record file.
    if (!keepPendingLedger(m_ledger, VersionReason::Unwritten, m_history.now(), problem)) {
        prompter().showMessage(parent, QStringLiteral("这里的记录无法存入历史版本（%1），所以没有退出。")
                                           .arg(fromGbk(historyProblemText(problem))));
        return false;
    }
    m_history.queue(m_ledger.recordFilePath);
    return true;
}

bool LedgerContext::restoreVersion(QWidget* parent, std::vector<LedgerRecord> records) {
    // The current records are first saved as a `BeforeRestore` version; if that save fails,
    // nothing is restored.
    if (!save(parent, VersionReason::BeforeRestore))
        return false;
    std::vector<LedgerRecord> before = std::move(m_ledger.records);
    // Read back numbered 1..N: numbered above every id a change can still bring back.
    auto id = static_cast<std::int64_t>(newRecordId());
    // For example, with `newRecordId` at 731, a three-record version is numbered 731, 732 and 733.
    for (LedgerRecord& record : records)
        record.id = static_cast<std::int32_t>(id++);
    // The records the version shares with the ledger keep their accounts.
    applyTags(records, tagsByKey(before));
    m_ledger.records = std::move(records);
    recordChange(parent, replacedAll(ChangeKind::Restore, std::move(before), m_ledger.records));
    Q_EMIT recordsChanged();
    return true;
}

bool LedgerContext::readPlan(QWidget* parent) {
    PlanLoad load = loadPlan(m_ledger.recordFilePath);
    // A damaged plan file blocks plan changes until a later read succeeds. `m_planBase` keeps the
    // plan as read, for three-way merges.
    m_planDamaged = load.status == PlanLoad::Status::Damaged;
    m_plan = std::move(load.plan);
    m_planBase = m_plan;
    Q_EMIT planChanged();
    if (m_planDamaged)
        prompter().showMessage(
            parent,
            QStringLiteral(
                "预算和定期记账的文件%1无法读取（%2）。为了不丢失它，程序不会改写它，预算和定期记账暂时不能修改；"
                "可以用“mzledger plan-build”写入一份新的，或者把这个文件移走。")
                .arg(fromPath(planPath(m_ledger.recordFilePath)), QString::fromStdString(load.error)),
            QString(), Prompter::Icon::Warning);
    return !m_planDamaged;
}

bool LedgerContext::changePlan(QWidget* parent, Plan plan) {
    // A damaged plan is read again first, and the change is refused if it is still damaged.
    if (m_planDamaged && !readPlan(parent))
        return false;
    assignRecurringIds(plan);
    // Another computer may have written the plan since it was read here: its changes come too.
    if (const PlanLoad onDisk = loadPlan(m_ledger.recordFilePath);
        onDisk.status == PlanLoad::Status::Ok && onDisk.plan != m_planBase) {
        const std::optional<Plan> merged = settlePlanMerge(parent, mergePlans(m_planBase, plan, onDisk.plan));
        if (!merged)
            return false;
        plan = *merged;
    }
    return writePlan(parent, std::move(plan));
}

bool LedgerContext::mergePlan(QWidget* parent, const Plan& base, const Plan& theirs) {
    if (m_planDamaged && !readPlan(parent))
        return false;
    const std::optional<Plan> merged = settlePlanMerge(parent, mergePlans(base, m_plan, theirs));
    // The merged plan still goes through `changePlan`, which checks the file on disk once more
    // before writing.
    return merged && changePlan(parent, *merged);
}

std::optional<Plan> LedgerContext::settlePlanMerge(QWidget* parent, const PlanMerge& merge) {
    std::vector<ConflictChoice> choices;
    for (const PlanConflict& conflict : merge.conflicts) {
        const int answer = prompter().askChoice(
            parent,
            QStringLiteral(
                "预算和定期记账在另一处也改动过，这一项两边改得不同：\n\n本机：%1\n另一处：%2\n\n要保留哪一边的？")
                .arg(fromGbk(planConflictSide(conflict, true)), fromGbk(planConflictSide(conflict, false))),
            {QStringLiteral("用本机的"), QStringLiteral("用另一处的")});
        // A negative answer, such as a dismissed dialog, drops every choice made so far.
        if (answer < 0)
            return std::nullopt;
        choices.push_back(answer == 0 ? ConflictChoice::Mine : ConflictChoice::Theirs);
    }
    return resolvePlanMerge(merge, choices);
}

bool LedgerContext::writePlan(QWidget* parent, Plan plan) {
    HistoryProblem problem;
    switch (savePlan(m_ledger.recordFilePath, plan, m_history.now(), problem)) {
    case PlanSave::Saved:
        // `Saved` with a nonzero `problem.error` means the plan was written but its previous copy
        // could not be stored as a version.
        if (problem.error != 0)
            showHistoryProblem(problem);
        m_plan = std::move(plan);
        m_planBase = m_plan;
        Q_EMIT planChanged();
        return true;
    case PlanSave::KeepFailed:
        prompter().showMessage(parent, QStringLiteral("磁盘上预算和定期记账的文件无法存入历史版本（%1），为了不丢失它，"
                                                      "这次没有保存。")
                                           .arg(fromGbk(historyProblemText(problem))));
        return false;
    case PlanSave::Failed:
        break;
    }
    prompter().showMessage(parent, QStringLiteral("预算和定期记账的文件%1无法写入，这次没有保存。")
                                       .arg(fromPath(planPath(m_ledger.recordFilePath))));
    return false;
}

bool LedgerContext::readAccounts(QWidget* parent) {
    AccountsLoad load = loadAccounts(m_ledger.recordFilePath);
    m_accountsDamaged = load.status == AccountsLoad::Status::Damaged;
    m_accounts = std::move(load.data.book);
    m_accountsBase = m_accounts;
    // The records as loaded or saved carry their accounts too.
    const bool baseIsRecords = !load.data.tags.empty() && m_base.holds(m_ledger.records);
    applyTags(m_ledger.records, load.data.tags);
    if (!load.data.tags.empty()) {
        std::vector<LedgerRecord> base = baseIsRecords ? std::vector<LedgerRecord>() : m_base.unpack();
        applyTags(base, load.data.tags);
        m_base.assign(baseIsRecords ? m_ledger.records : base);
    }
    Q_EMIT accountsChanged();
    if (m_accountsDamaged)
        prompter().showMessage(
            parent,
            QStringLiteral("账户的文件%1无法读取（%2）。为了不丢失它，程序不会改写它，账户暂时不能使用；"
                           "可以用“mzledger build”写入一份新的，或者把这个文件移走。")
                .arg(fromPath(accountsPath(m_ledger.recordFilePath)), QString::fromStdString(load.error)),
            QString(), Prompter::Icon::Warning);
    return !m_accountsDamaged;
}

bool LedgerContext::accountsUsable(QWidget* parent) {
    // Only reports the damage; it changes nothing.
    if (m_accountsDamaged)
        prompter().showMessage(parent,
                               QStringLiteral("账户的文件%1已损坏，账户暂时不能修改；请把这个文件移走后重新登录。")
                                   .arg(fromPath(accountsPath(m_ledger.recordFilePath))));
    return !m_accountsDamaged;
}

bool LedgerContext::changeAccounts(QWidget* parent, AccountBook book, RecordChange change,
                                   std::function<void(bool undone)> alongside) {
    if (!accountsUsable(parent))
        return false;
    // The old book is kept in the closure, so undo and redo can swap the books alongside the
    // record change.
    AccountBook before = std::move(m_accounts);
    m_accounts = std::move(book);
    recordChange(parent, std::move(change),
                 [this, before, after = m_accounts, alongside = std::move(alongside)](bool undone) {
                     m_accounts = undone ? before : after;
                     if (alongside)
                         alongside(undone);
                     Q_EMIT accountsChanged();
                 });
    // Both signals are sent because an account change can come with a record change.
    Q_EMIT accountsChanged();
    Q_EMIT recordsChanged();
    return true;
}

void LedgerContext::writeAccounts(QWidget* parent) {
    // A damaged accounts file is never written, so it stays on disk as found.
    if (m_accountsDamaged)
        return;
    HistoryProblem problem;
    switch (saveAccounts(m_ledger.recordFilePath, m_accounts, m_ledger.records, m_history.now(), problem)) {
    case AccountsSave::Saved:
    // `Unchanged` counts as saved, so the base catches up in both cases.
    case AccountsSave::Unchanged:
        m_accountsBase = m_accounts;
        if (problem.error != 0)
            showHistoryProblem(problem);
        return;
    case AccountsSave::KeepFailed:
    // A failure to keep the old file as a version and a plain write failure get the same message.
    case AccountsSave::Failed:
        break;
    }
    prompter().showMessage(parent, QStringLiteral("账户的文件%1无法写入，账户和各条记录所属的账户这次没有保存。")
                                       .arg(fromPath(accountsPath(m_ledger.recordFilePath))));
}

void LedgerContext::showHistoryProblem(const HistoryProblem& problem) {
    // Only the first history problem is shown, because nothing in this file clears the flag.
    if (m_historyProblemShown)
        return;
    m_historyProblemShown = true;
    prompter().showMessage(QApplication::activeWindow(),
                           QStringLiteral("历史版本无法保存：%1").arg(fromGbk(historyProblemText(problem))), QString(),
                           Prompter::Icon::Warning);
}

std::int32_t LedgerContext::newRecordId() const {
    // Takes the larger of the next free id and the floor. For example, a next id of 100 and a
    // floor of 120 give 120.
    return static_cast<std::int32_t>(std::max<std::int64_t>(nextRecordId(m_ledger), m_idFloor));
}

void LedgerContext::raiseIdFloor(const RecordChange& change) {
    // Every id a step removes or adds raises the floor to one above it, so ids that undo or redo
    // can restore are never reused.
    for (const auto* placed : {&change.removed, &change.added})
        for (const auto& [position, record] : *placed)
            m_idFloor = std::max(m_idFloor, std::int64_t{record.id} + 1);
}

void LedgerContext::saveAfter(QWidget* parent, const RecordChange& change) {
    // What the record file cannot hold is written beside it alone.
    if (change.empty() || change.kind == ChangeKind::Reconcile) {
        writeAccounts(parent);
        return;
    }
    const ChangeSave rule = changeSave(change.kind);
    if (rule == ChangeSave::Always || (rule == ChangeSave::WhenAutoSave && m_ledger.autoSave))
        saveInBackground(parent);
}

void LedgerContext::recordChange(QWidget* parent, RecordChange change, std::function<void(bool undone)> alongside) {
    // An empty change that carries an `alongside` action, such as an account-only edit, still
    // becomes an undo step.
    if (change.empty() && !alongside)
        return;
    raiseIdFloor(change);
    // A new edit clears the redo stack.
    m_undone.clear();
    m_done.push_back({std::move(change), std::move(alongside), std::nullopt});
    updateUndoActions();
    saveAfter(parent, m_done.back().change);
}

void LedgerContext::undo() { replay(m_done, m_undone, true); }

void LedgerContext::redo() { replay(m_undone, m_done, false); }

void LedgerContext::replay(std::vector<Step>& from, std::vector<Step>& to, bool undoing) {
    // The merge question is asked only when undoing; `redo` never asks.
    if (from.empty() || (undoing && !mayUndoMerge(from.back())))
        return;
    Step step = std::move(from.back());
    from.pop_back();
    (undoing ? undoChange : redoChange)(m_ledger.records, step.change);
    if (step.alongside)
        step.alongside(undoing);
    to.push_back(std::move(step));
    updateUndoActions();
    // Each undo or redo is saved under the same rules as a fresh edit.
    saveAfter(QApplication::activeWindow(), to.back().change);
    Q_EMIT recordsChanged();
}

void LedgerContext::reachUndo(QWidget* window) const {
    window->addAction(m_undoAction);
    window->addAction(m_redoAction);
}

void LedgerContext::updateUndoActions() {
    const auto name = [](const std::vector<Step>& steps) {
        // Each title names the kind of change of the step on top of its stack.
        return steps.empty() ? QString() : fromGbk(changeName(steps.back().change.kind));
    };
    m_undoAction->setEnabled(!m_done.empty());
    m_undoAction->setText(QStringLiteral("撤销") + name(m_done));
    m_redoAction->setEnabled(!m_undone.empty());
    m_redoAction->setText(QStringLiteral("重做") + name(m_undone));
}

int LedgerContext::setting(const SettingKey& key) const { return readSetting(key); }

void LedgerContext::setSetting(const SettingKey& key, int value) {
    writeSetting(key, value);
    Q_EMIT settingChanged(key.name, value);
}
