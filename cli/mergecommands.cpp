// The command that merges two ledgers that went apart from one base: merge.
#include "cli/commandsupport.h"

#include "core/import/importmemory.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/merge/accountsmerge.h"
#include "core/merge/merge.h"
#include "core/merge/planmerge.h"
#include "core/plan/planfile.h"

#include <memory>
#include <ostream>

using nlohmann::ordered_json;

namespace {

// Filled by the parser from the merge options. prefer stays empty without --prefer, and is
// otherwise mine or theirs.
struct Options {
    std::string base, mine, theirs, out, prefer;
    PasswordInput password;
};

// A side without a record, for example one that deleted it, becomes JSON null. Text fields are
// converted from GBK, and kind is written as its numeric value.
ordered_json recordJson(const std::optional<LedgerRecord>& record) {
    if (!record)
        return nullptr;
    return {{"kind", static_cast<int>(record->kind)}, {"date", formatDate(record->year, record->month, record->day)},
            {"item", gbkToUtf8(record->item)},        {"quantity", gbkToUtf8(record->quantity)},
            {"amount", gbkToUtf8(record->amount)},    {"writtenOff", gbkToUtf8(record->writtenOff)},
            {"note", gbkToUtf8(record->note)}};
}

// A plan entry as plan-dump writes it, or null for none.
ordered_json planEntryJson(const std::optional<Budget>& budget, const std::optional<Recurring>& entry) {
    if (!budget && !entry)
        return nullptr;
    // A one-entry plan is serialized and parsed back, so the entry's JSON matches plan-dump's
    // exactly. When a conflict carries both kinds of entry, the budget is shown.
    Plan plan;
    if (budget)
        plan.budgets.push_back(*budget);
    if (entry)
        plan.recurring.push_back(*entry);
    const ordered_json document = ordered_json::parse(serializePlan(plan));
    return budget ? document["budgets"][0] : document["recurring"][0];
}

// The plan beside a ledger: none when there is no file; a damaged one ends the command.
std::optional<Plan> planBeside(const std::string& ledger) {
    // A damaged plan throws here, before merge writes anything, because every side file is read
    // before the first write.
    const PlanLoad load = loadPlan(ledger);
    if (load.status == PlanLoad::Status::Damaged)
        throw InputError(planPath(ledger) + ": " + load.error + "; nothing was written");
    if (load.status == PlanLoad::Status::Missing)
        return std::nullopt;
    return load.plan;
}

std::optional<ImportMemory> memoryBeside(const std::string& ledger) {
    ImportMemory memory;
    // Only Damaged throws. Missing gives an empty optional, which later decides whether OUT gets a
    // memory file at all.
    switch (loadImportMemory(ledger, memory)) {
    case MemoryRead::Damaged:
        throw InputError(importMemoryPath(ledger) + ": damaged; nothing was written");
    case MemoryRead::Missing:
        return std::nullopt;
    case MemoryRead::Ok:
        break;
    }
    return memory;
}

// All three ledgers, accounts, plans and import memories are read and checked, and the summary is
// printed, before any of OUT's files is written. A damaged side file or an unsettled conflict
// therefore ends the command with OUT's files unwritten.
void merge(const Options& o, CommandIo& io) {
    refuseOverRecordFile(o.out, o.mine, "a merged ledger");
    removeLeftoversOfLedger(o.out); // what a killed merge into OUT left
    // One password opens all three ledgers. It is looked up with the mine file.
    const std::optional<std::string> password = passwordOf(o.password, io, o.mine);
    StoredHeader baseHeader, mineHeader, theirHeader;
    std::vector<LedgerRecord> base, mine, theirs;
    readLedgerFile(o.base, password, baseHeader, base, io);
    readLedgerFile(o.mine, password, mineHeader, mine, io);
    readLedgerFile(o.theirs, password, theirHeader, theirs, io);
    // Each side's records with the accounts kept beside it; a side without accounts leaves them
    // as the base had them.
    const AccountsData baseAccounts = accountsOf(o.base), mineAccounts = accountsOf(o.mine),
                       theirAccounts = accountsOf(o.theirs);
    // The base's tags must be applied first, because tagsByKey(base) in the loop reads them from
    // the base records.
    applyTags(base, baseAccounts.tags);
    for (const auto& [side, accounts] : {std::pair(&mine, &mineAccounts), std::pair(&theirs, &theirAccounts)})
        applyTags(*side, accounts->book.empty() ? tagsByKey(base) : accounts->tags);
    const bool anyAccounts = !mineAccounts.book.empty() || !theirAccounts.book.empty();
    // mergeRecords keeps what it needs. Each swap with an empty temporary then releases a side's
    // memory, which clear alone would keep.
    MergeResult result = mergeRecords(&base, mine, theirs);
    // The merge holds what it keeps of the three: the ledgers themselves go.
    for (std::vector<LedgerRecord>* side : {&base, &mine, &theirs})
        std::vector<LedgerRecord>().swap(*side);
    // Record conflicts come first, then plan conflicts. The size of this array is the count given
    // in the exit message.
    ordered_json conflicts = ordered_json::array();
    for (const MergeConflict& conflict : result.conflicts)
        conflicts.push_back({{"mine", recordJson(conflict.mine)}, {"theirs", recordJson(conflict.theirs)}});
    // The plans and import memories beside the three files merge into OUT's by the same rules.
    const std::optional<Plan> basePlan = planBeside(o.base), minePlan = planBeside(o.mine),
                              theirPlan = planBeside(o.theirs);
    const bool anyPlan = basePlan || minePlan || theirPlan;
    // A side without a plan file is merged as an empty plan.
    const PlanMerge plans =
        mergePlans(basePlan.value_or(Plan{}), minePlan.value_or(Plan{}), theirPlan.value_or(Plan{}));
    for (const PlanConflict& conflict : plans.conflicts)
        conflicts.push_back({{"plan", true},
                             {"mine", planEntryJson(conflict.mineBudget, conflict.mineEntry)},
                             {"theirs", planEntryJson(conflict.theirBudget, conflict.theirEntry)}});
    const std::optional<ImportMemory> baseMemory = memoryBeside(o.base), mineMemory = memoryBeside(o.mine),
                                      theirMemory = memoryBeside(o.theirs);
    // The summary is printed even when the command then fails for conflicts, so the caller sees
    // what to settle.
    io.out << ordered_json{{"added", result.added},
                           {"deleted", result.deleted},
                           {"edited", result.edited},
                           {"conflicts", conflicts}}
                  .dump(2)
           << '\n';
    if (!conflicts.empty() && o.prefer.empty())
        throw CommandFailure(EXIT_CONFLICTS, std::to_string(conflicts.size()) +
                                                 " conflicts; nothing written: settle them with --prefer mine or "
                                                 "--prefer theirs");
    // With no conflicts the choice has no effect, and an empty prefer counts as mine.
    const ConflictChoice choice = o.prefer == "theirs" ? ConflictChoice::Theirs : ConflictChoice::Mine;
    Ledger merged;
    merged.userName = mineHeader.userName;
    merged.password = *password;
    // Every conflict is settled by the same choice.
    merged.records = resolveMerge(result, std::vector<ConflictChoice>(result.conflicts.size(), choice), 1);
    // Drops the merge result once its records are copied out, before the ledger is serialized.
    result = MergeResult();
    // A side with an empty book passes the base's book in its place, so mergeBooks sees no change
    // from that side.
    const AccountBook book =
        mergeBooks(baseAccounts.book, mineAccounts.book.empty() ? baseAccounts.book : mineAccounts.book,
                   theirAccounts.book.empty() ? baseAccounts.book : theirAccounts.book);
    // Runs after the records are merged, against the merged book.
    dropStaleTags(merged.records, book);
    writeOrThrow(o.out, [&merged](const ByteSink& sink) { return serializeLedger(merged, sink, 2.0); });
    // An accounts file is written only when mine or theirs had accounts. A book only the base had
    // is not carried over.
    if (anyAccounts)
        writeOrThrow(accountsPath(o.out), serializeAccounts(book, merged.records));
    if (anyPlan)
        writeOrThrow(planPath(o.out),
                     serializePlan(resolvePlanMerge(plans, std::vector(plans.conflicts.size(), choice))));
    // Likewise, a memory only the base had produces no file for OUT.
    if (mineMemory || theirMemory)
        writeOrThrow(importMemoryPath(o.out),
                     serializeImportMemory(mergeImportMemories(baseMemory.value_or(ImportMemory{}),
                                                               mineMemory.value_or(ImportMemory{}),
                                                               theirMemory.value_or(ImportMemory{}))));
}

} // namespace

void addMergeCommands(CLI::App& app, CommandIo& io) {
    // The callback holds the shared_ptr, so the Options outlive this function. The options are
    // bound through o to that heap object, which never moves.
    const auto options = std::make_shared<Options>();
    Options& o = *options;
    CLI::App* sub = app.add_subcommand(
        "merge",
        "Merge two record files that went apart from one base (two computers, a sync tool's conflict copy) "
        "into OUT: a change on one side is taken, the same change on both once, a record edited on one side "
        "and deleted or edited otherwise on the other is a conflict. The plans (NAME.plan), accounts (NAME.accounts) and import memories "
        "(NAME.import) beside the three files merge into OUT's the same way (a budget by its item and first "
        "month, a recurring entry by its id; the memories as a union). Prints {\"added\", \"deleted\", "
        "\"edited\", \"conflicts\": [{\"mine\", \"theirs\"}]} (a plan's conflict with \"plan\": true); exit "
        "status 3, nothing written, when there are conflicts and no --prefer.");
    sub->add_option("--base", o.base, "the ledger both started from (a version restored from the history)")->required();
    sub->add_option("--mine", o.mine, "this computer's ledger")->required();
    sub->add_option("--theirs", o.theirs, "the other one")->required();
    addPasswordOptions(sub, o.password, "the ledgers' password");
    sub->add_option("--out", o.out, "the merged record file to write (never a record file of a data folder)")
        ->required();
    sub->add_option("--prefer", o.prefer, "how conflicts are settled: mine or theirs")
        ->check(CLI::IsMember({"mine", "theirs"}));
    sub->callback([&io, options] { merge(*options, io); });
}
