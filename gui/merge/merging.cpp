/*
 * Merges other copies of the ledger into the open one through LedgerContext. readOther opens
 * another ledger file, unlocking it with a password when it is sealed with a different key.
 * mergeWithFileOnDisk merges the file another writer left at the ledger's own path.
 * offerConflictCopies and mergeSidecarCopies go through a sync tool's conflict copies of the
 * ledger, the plan and the import memory. Each copy is stored in the history before it is merged
 * and is unlinked only after its merge has been saved; a copy that is declined or fails stays
 * where it is.
 */
#include "gui/merge/merging.h"

#include "core/accounts/accountsfile.h"
#include "core/encryption/ledgerkeys.h"
#include "core/encryption/unlock.h"
#include "core/history/history.h"
#include "core/import/importmemory.h"
#include "core/ledger/recordfile.h"
#include "core/merge/conflictcopies.h"
#include "core/merge/mergebase.h"
#include "core/plan/planfile.h"
#include "gui/merge/conflictdialog.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/prompter.h"

#include <QFileInfo>

#include <unistd.h>

namespace {

// WrongPassword is kept separate so that callers can ask for another password; Unreadable ends the
// attempt.
enum class Read { Ok, WrongPassword, Unreadable };

// Another ledger (the file on disk, a conflict copy) with a password. An encrypted one opens with
// the key of `recordFile`, or, sealed by another computer with a key of its own, with the password.
Read readOther(const std::string& path, const std::string& recordFile, const std::string& password,
               std::vector<LedgerRecord>& records, FileSource::Open rule = FileSource::Open::Any) {
    // Starts with the key held for this ledger, which may be null.
    std::shared_ptr<const LedgerKey> key = heldLedgerKey(recordFile);
    // The probe only matters for a sealed file in which no seal problem has been found yet.
    if (KeptSource probe(path, recordFile, rule); probe.sealed() && probe.problem() == SealProblem::None) {
        char first[1];
        // One byte is read before problem() is checked again, so the check below sees what reading
        // found.
        probe.bytes().read(first, sizeof first);
        // A file sealed with another key, or no held key, falls back to unlocking with the
        // password; wrong credentials stop here.
        if (probe.problem() == SealProblem::OtherKey || !key) {
            const LedgerUnlock unlock = unlockRecordFile(path, password);
            if (unlock.status == ReadResult::Status::WrongCredentials)
                return Read::WrongPassword;
            key = unlock.key;
        }
    }
    // The real read uses the chosen key: the held one, the unlocked one, or none.
    KeptSource source(path, recordFile, rule, key);
    if (source.status() != FileRead::Status::Ok)
        return Read::Unreadable;
    StoredHeader header;
    const ReadResult result = readStoredLedger(source.bytes(), password, header, records);
    // A seal problem found while reading makes the file unreadable even when parsing succeeded.
    if (source.problem() != SealProblem::None)
        return Read::Unreadable;
    return result.ok()                                             ? Read::Ok
           : result.status == ReadResult::Status::WrongCredentials ? Read::WrongPassword
                                                                   : Read::Unreadable;
}

} // namespace

// Names only the counts that are above zero. For example, 3 added and 1 edited give two parts
// joined by "；" and ending in "。". When nothing was done, a fixed message is used instead. A merge
// without a base adds a warning line.
QString mergeSummary(const MergeResult& result) {
    QStringList done;
    if (result.added > 0)
        done << QStringLiteral("从另一处并入%1条新记录").arg(result.added);
    if (result.deleted > 0)
        done << QStringLiteral("按另一处删除%1条记录").arg(result.deleted);
    if (result.edited > 0)
        done << QStringLiteral("按另一处的修改更新%1条记录").arg(result.edited);
    if (!result.conflicts.empty())
        done << QStringLiteral("%1处冲突已按您的选择处理").arg(result.conflicts.size());
    QString text = done.isEmpty() ? QStringLiteral("合并完成：另一处没有这里缺少的改动。")
                                  : done.join(QStringLiteral("；")) + QStringLiteral("。");
    if (result.withoutBase)
        text += QStringLiteral("\n没有可作比较的历史版本：两边的记录都保留了，一边删除的记录又回来了，请检查。");
    return text;
}

LedgerContext::SaveOutcome mergeWithFileOnDisk(LedgerContext& context, QWidget* parent, const FileIdentity& onDisk,
                                               bool quietly) {
    using Outcome = LedgerContext::SaveOutcome;
    const Ledger& ledger = context.ledger();
    std::vector<LedgerRecord> theirs;
    // Both paths are the ledger's own, so the held key and the current password are tried.
    const Read read = readOther(ledger.recordFilePath, ledger.recordFilePath, ledger.password, theirs);
    if (read != Read::Ok) {
        // Nobody can be asked when working quietly, so this run's ledger is kept as a version and
        // the file on disk is left alone.
        if (quietly)
            return context.keepUnwritten(parent) ? Outcome::KeptAsVersion : Outcome::NotSaved;
        context.prompter().showMessage(
            parent,
            read == Read::WrongPassword
                ? QStringLiteral("另一处的账本用的是另一个密码，无法合并。可以先在那里改回同一个密码，或者选“覆盖”。")
                : QStringLiteral("另一处的账本文件无法读取（可能不完整），无法合并。"));
        return Outcome::NotSaved;
    }
    // The other side's accounts are those it wrote beside its ledger; without them its records keep
    // the accounts they had here.
    std::optional<AccountBook> theirBook;
    // The base is taken as a copy because mergeRecords gets a pointer to it, and it is released
    // after the merge.
    std::vector<LedgerRecord> base = context.base();
    // Account tags come from the accounts file beside the ledger when it loads; otherwise they
    // come from the base.
    if (AccountsLoad accounts = loadAccounts(ledger.recordFilePath); accounts.status == AccountsLoad::Status::Ok) {
        applyTags(theirs, accounts.data.tags);
        theirBook = std::move(accounts.data.book);
    } else {
        applyTags(theirs, tagsByKey(base));
    }
    // Three-way merge: the base, this run's records and the other side's records.
    const MergeResult result = mergeRecords(&base, ledger.records, theirs);
    // The merge holds what it keeps of them: the base and the other side go before it is applied.
    std::vector<LedgerRecord>().swap(base);
    std::vector<LedgerRecord>().swap(theirs);
    std::vector<ConflictChoice> choices;
    if (!result.conflicts.empty()) {
        if (quietly) // nobody to ask: nothing is decided silently
            return context.keepUnwritten(parent) ? Outcome::KeptAsVersion : Outcome::NotSaved;
        // Cancelling any conflict abandons the whole merge without saving.
        const std::optional<std::vector<ConflictChoice>> settled = settleConflicts(result.conflicts, parent);
        if (!settled)
            return Outcome::NotSaved;
        choices = *settled;
    }
    // onDisk identifies the file that was merged in; the writer mode tells applyMerge whether it
    // may ask.
    const Outcome outcome = context.applyMerge(
        parent, result, choices, onDisk,
        quietly ? LedgerContext::AnotherWriter::MergeQuietly : LedgerContext::AnotherWriter::Ask, theirBook);
    // The summary is shown only after a save in which the user could be asked.
    if (outcome == Outcome::Saved && !quietly)
        context.prompter().showMessage(parent, mergeSummary(result));
    return outcome;
}

// Any pending save is finished before the copies are listed.
void offerConflictCopies(LedgerContext& context, QWidget* parent) {
    context.finishSaving();
    Prompter& prompts = context.prompter();
    for (const ConflictCopy& copy : conflictCopiesOf(context.ledger().recordFilePath)) {
        const QString name = QFileInfo(QString::fromStdString(copy.path)).fileName();
        if (!copy.usable) { // a link, a FIFO, another user's file: never read
            prompts.showMessage(parent, QStringLiteral("账本旁边的冲突副本%1不是您自己的普通文件（也许是一个链接），"
                                                       "程序没有读取它，它留在原处。")
                                            .arg(name));
            continue;
        }
        // Any answer other than the first one ("合并") skips this copy and leaves it in place for
        // next time.
        if (prompts.askChoice(
                parent,
                QStringLiteral("账本旁边有%1留下的冲突副本：\n%2\n\n它是两台电脑同时改动账本时同步工具另存的"
                               "一份，里面可能有这里没有的记录。要把它合并到您的账本吗？\n\n合并后副本存入"
                               "历史版本，并从文件夹中移走；不合并的副本留在原处，下次再问。")
                    .arg(QString::fromStdString(copy.tool), name),
                {QStringLiteral("合并"), QStringLiteral("以后再说")}) != 0)
            continue;
        std::vector<LedgerRecord> theirs;
        // OwnFileOnly makes the read refuse files that are not the user's own regular files.
        Read read = readOther(copy.path, context.ledger().recordFilePath, context.ledger().password, theirs,
                              FileSource::Open::OwnFileOnly);
        // Asks again after each wrong password; cancelling the prompt breaks out and leaves the
        // copy in place.
        while (read == Read::WrongPassword) { // saved under another password: that one is asked for
            const std::optional<QString> typed =
                prompts.askPassword(parent, QStringLiteral("冲突副本%1用的是另一个密码，请输入那个密码：").arg(name));
            // A typed password that cannot be encoded counts as wrong, so the prompt repeats.
            const std::optional<std::string> password = typed ? toGbk(*typed) : std::nullopt;
            if (!typed)
                break;
            // Records from the failed attempt are dropped before the next read.
            theirs.clear();
            read = password ? readOther(copy.path, context.ledger().recordFilePath, *password, theirs,
                                        FileSource::Open::OwnFileOnly)
                            : Read::WrongPassword;
        }
        // After a cancelled password prompt, read is still WrongPassword and the copy is skipped
        // without a message.
        if (read != Read::Ok) {
            if (read == Read::Unreadable)
                prompts.showMessage(parent, QStringLiteral("冲突副本%1无法读取，留在原处。").arg(name));
            continue;
        }
        const std::vector<LedgerRecord>& mine = context.ledger().records;
        context.finishHistory();
        // A base is looked for in the history, near the time the copy was written; when none is
        // found the merge runs without a base.
        std::optional<std::vector<LedgerRecord>> base =
            closestBase(context.ledger().recordFilePath, mine, theirs, copy.written);
        // A copy carries no accounts of its own: its records keep those they have here.
        if (base)
            applyTags(*base, tagsByKey(mine));
        // Both the base and the copy take their tags from this side's records.
        applyTags(theirs, tagsByKey(base ? *base : mine));
        const MergeResult result = mergeRecords(base ? &*base : nullptr, mine, theirs);
        std::vector<ConflictChoice> choices;
        if (!result.conflicts.empty()) {
            const std::optional<std::vector<ConflictChoice>> settled = settleConflicts(result.conflicts, parent);
            if (!settled)
                continue;
            choices = *settled;
        }
        // The copy into the history before it leaves the folder; where it cannot be kept, it stays.
        HistoryProblem problem;
        // When the copy cannot be stored in the history, it is neither merged nor removed.
        if (!addVersion(context.ledger().recordFilePath, copy.path, VersionReason::ConflictCopy, std::time(nullptr),
                        problem)) {
            prompts.showMessage(parent, QStringLiteral("冲突副本%1无法存入历史版本（%2），没有合并，留在原处。")
                                            .arg(name, fromGbk(historyProblemText(problem))));
            continue;
        }
        // No on-disk identity is passed, because the copy is not the file at the ledger's path.
        if (context.applyMerge(parent, result, choices, std::nullopt, LedgerContext::AnotherWriter::Ask) !=
            LedgerContext::SaveOutcome::Saved)
            continue;
        ::unlink(copy.path.c_str());
        prompts.showMessage(parent, mergeSummary(result));
    }
}

void mergeSidecarCopies(LedgerContext& context, QWidget* parent) {
    context.finishSaving();
    Prompter& prompts = context.prompter();
    const std::string& recordFile = context.ledger().recordFilePath;
    // Stores a sidecar copy as a history version; on failure the user is told and the copy is
    // kept.
    const auto keep = [&](Sidecar sidecar, const std::string& bytes, const QString& name) {
        HistoryProblem problem;
        if (keepSidecarVersion(recordFile, sidecar, bytes, std::time(nullptr), problem))
            return true;
        prompts.showMessage(parent, QStringLiteral("冲突副本%1无法存入历史版本（%2），没有合并，留在原处。")
                                        .arg(name, fromGbk(historyProblemText(problem))));
        return false;
    };
    for (const ConflictCopy& copy : conflictCopiesOf(recordFile, ".plan")) {
        const QString name = QFileInfo(QString::fromStdString(copy.path)).fileName();
        const FileRead file = readKeptFile(copy.path, recordFile, nullptr, FileSource::Open::OwnFileOnly);
        std::string error;
        const std::optional<Plan> theirs =
            file.status == FileRead::Status::Ok ? parsePlan(file.bytes, error) : std::nullopt;
        // The copy must parse and this side's plan must read; otherwise the copy stays.
        if (!theirs || !context.readPlan(parent))
            continue; // unreadable, a link, or the plan here is damaged: the copy stays
        if (prompts.askChoice(parent,
                              QStringLiteral("账本旁边有%1留下的预算和定期记账的冲突副本：\n%2\n\n它是两台电脑同时改动"
                                             "预算或定期记账时另存的一份。要把它合并进来吗？合并后副本存入历史版本，"
                                             "并从文件夹中移走。")
                                  .arg(QString::fromStdString(copy.tool), name),
                              {QStringLiteral("合并"), QStringLiteral("以后再说")}) != 0)
            continue;
        // From the plan both went on from: the newest kept before the copy was written that is
        // neither side's own (this side's present plan only where nothing older is left).
        std::optional<Plan> base;
        // The first pass skips versions equal to the current plan and the second allows them. In
        // both passes, versions saved after the copy and versions equal to the copy are skipped,
        // and the first match in sidecarVersions order wins.
        for (const bool mineMayBeBase : {false, true}) {
            for (const SidecarVersion& version : sidecarVersions(recordFile, Sidecar::Plan)) {
                std::string ignored;
                const std::optional<Plan> kept = version.saved <= copy.written
                                                     ? parsePlan(readKeptFile(version.path, recordFile).bytes, ignored)
                                                     : std::nullopt;
                if (kept && *kept != *theirs && (mineMayBeBase || *kept != context.plan())) {
                    base = kept;
                    break;
                }
            }
            if (base)
                break;
        }
        // With no base found, an empty Plan is used. The copy is removed only when both the
        // history store and the plan merge succeed.
        if (keep(Sidecar::Plan, file.bytes, name) && context.mergePlan(parent, base.value_or(Plan{}), *theirs))
            ::unlink(copy.path.c_str());
    }
    // What either computer imported stays imported: the memory's copies are taken in whole.
    for (const ConflictCopy& copy : conflictCopiesOf(recordFile, ".import")) {
        const FileRead file = readKeptFile(copy.path, recordFile, nullptr, FileSource::Open::OwnFileOnly);
        const std::optional<ImportMemory> theirs =
            file.status == FileRead::Status::Ok ? parseImportMemory(file.bytes) : std::nullopt;
        ImportMemory mine;
        // A damaged import memory on this side skips the copy.
        if (!theirs || loadImportMemory(recordFile, mine) == MemoryRead::Damaged)
            continue;
        HistoryProblem problem;
        // An empty ImportMemory is the base. The copy is unlinked only after it has been kept in
        // the history and the merged memory has been stored.
        if (keep(Sidecar::ImportMemory, file.bytes, QFileInfo(QString::fromStdString(copy.path)).fileName()) &&
            storeImportMemory(recordFile, mine, mergeImportMemories(ImportMemory{}, mine, *theirs), std::time(nullptr),
                              problem))
            ::unlink(copy.path.c_str());
    }
}
