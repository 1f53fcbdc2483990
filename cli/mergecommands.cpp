// The command that merges two ledgers that went apart from one base: merge.
#include "cli/commandsupport.h"

#include "core/ledger/gbk.h"
#include "core/merge/merge.h"

#include <memory>
#include <ostream>

using nlohmann::ordered_json;

namespace {

struct Options {
    std::string base, mine, theirs, out, prefer;
    PasswordInput password;
};

ordered_json recordJson(const std::optional<LedgerRecord>& record) {
    if (!record)
        return nullptr;
    return {{"kind", static_cast<int>(record->kind)}, {"date", formatDate(record->year, record->month, record->day)},
            {"item", gbkToUtf8(record->item)},        {"quantity", gbkToUtf8(record->quantity)},
            {"amount", gbkToUtf8(record->amount)},    {"writtenOff", gbkToUtf8(record->writtenOff)},
            {"note", gbkToUtf8(record->note)}};
}

void merge(const Options& o, CommandIo& io) {
    refuseOverRecordFile(o.out, o.mine, "a merged ledger");
    const std::optional<std::string> password = passwordOf(o.password, io, o.mine);
    StoredHeader baseHeader, mineHeader, theirHeader;
    std::vector<LedgerRecord> base, mine, theirs;
    readLedgerFile(o.base, password, baseHeader, base, io);
    readLedgerFile(o.mine, password, mineHeader, mine, io);
    readLedgerFile(o.theirs, password, theirHeader, theirs, io);
    const MergeResult result = mergeRecords(&base, mine, theirs);
    ordered_json conflicts = ordered_json::array();
    for (const MergeConflict& conflict : result.conflicts)
        conflicts.push_back({{"mine", recordJson(conflict.mine)}, {"theirs", recordJson(conflict.theirs)}});
    io.out << ordered_json{{"added", result.added},
                           {"deleted", result.deleted},
                           {"edited", result.edited},
                           {"conflicts", conflicts}}
                  .dump(2)
           << '\n';
    if (!result.conflicts.empty() && o.prefer.empty())
        throw CommandFailure(EXIT_CONFLICTS, std::to_string(result.conflicts.size()) +
                                                 " conflicts; nothing written: settle them with --prefer mine or "
                                                 "--prefer theirs");
    const ConflictChoice choice = o.prefer == "theirs" ? ConflictChoice::Theirs : ConflictChoice::Mine;
    Ledger merged;
    merged.userName = mineHeader.userName;
    merged.password = *password;
    merged.records = resolveMerge(result, std::vector<ConflictChoice>(result.conflicts.size(), choice), 1);
    std::string bytes;
    serializeLedger(merged, bytes, 2.0);
    writeOrThrow(o.out, bytes);
}

} // namespace

void addMergeCommands(CLI::App& app, CommandIo& io) {
    const auto options = std::make_shared<Options>();
    Options& o = *options;
    CLI::App* sub = app.add_subcommand(
        "merge", "Merge two record files that went apart from one base (two computers, a sync tool's conflict copy) "
                 "into OUT: a change on one side is taken, the same change on both once, a record edited on one side "
                 "and deleted or edited otherwise on the other is a conflict. Prints {\"added\", \"deleted\", "
                 "\"edited\", \"conflicts\": [{\"mine\", \"theirs\"}]}; exit status 3, nothing written, when there are "
                 "conflicts and no --prefer.");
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
