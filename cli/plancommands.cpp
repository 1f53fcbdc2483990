// The commands on the plan beside a ledger: plan-dump, plan-build and due.
#include "cli/commandsupport.h"

#include "core/ledger/gbk.h"
#include "core/plan/planfile.h"
#include "core/stats/figures.h"

#include <ctime>
#include <iterator>
#include <memory>
#include <ostream>

using nlohmann::ordered_json;

namespace {

// Shared by the three plan commands; only the subcommand parsed runs its callback.
struct Options {
    std::string file, on;
    PasswordInput password;
};

// Only the ledger's owner reads or changes its plan: the password is checked on the ledger.
void checkOwner(const Options& o, CommandIo& io) {
    // The whole ledger is read only for the password check that readLedgerFile performs, and the
    // records are discarded. Each command calls this before touching the plan.
    StoredHeader header;
    std::vector<LedgerRecord> records;
    readLedgerFile(o.file, passwordOf(o.password, io, o.file), header, records, io);
}

// Only a damaged plan throws. Any other status returns the plan the load carries.
Plan readPlan(const std::string& file) {
    PlanLoad load = loadPlan(file);
    if (load.status == PlanLoad::Status::Damaged)
        throw InputError(planPath(file) + ": damaged plan file: " + load.error);
    return std::move(load.plan);
}

void planDump(const Options& o, CommandIo& io) {
    checkOwner(o, io);
    io.out << serializePlan(readPlan(o.file));
}

void planBuild(const Options& o, CommandIo& io) {
    checkOwner(o, io);
    // Reads standard input to its end as one text.
    const std::string text(std::istreambuf_iterator<char>(io.in), {});
    std::string error;
    const std::optional<Plan> plan = parsePlan(text, error);
    if (!plan)
        throw InputError(error);
    // Filled by savePlan with what went wrong while keeping the history.
    HistoryProblem problem;
    switch (savePlan(o.file, *plan, std::time(nullptr), problem)) {
    // The plan was saved but the history reported a problem. It is shown as a warning on err, and
    // the exit status stays 0.
    case PlanSave::Saved:
        if (problem.error != 0)
            reportHistoryProblem(problem, io.err);
        return;
    // The old plan could not be kept in the history, so it is left in place.
    case PlanSave::KeepFailed:
        throw InputError(planPath(o.file) + ": the plan file there cannot be kept in the history (" +
                         gbkToUtf8(historyProblemText(problem)) + "), so it is not replaced");
    case PlanSave::Failed:
        throw InputError(planPath(o.file) + ": cannot be written");
    }
}

void due(const Options& o, CommandIo& io) {
    // --on is checked before the password is asked for, so a bad date fails without a prompt.
    const CalendarDate on = dateFrom(o.on, "on");
    checkOwner(o, io);
    const Plan plan = readPlan(o.file);
    ordered_json list = ordered_json::array();
    for (const DueOccurrence& occurrence : dueOccurrences(plan, on)) {
        // occurrence.entry indexes the plan's recurring list.
        const Recurring& entry = plan.recurring[occurrence.entry];
        // amount is written as stored, while item and note are converted from GBK.
        list.push_back({{"date", formatDate(occurrence.date.year, occurrence.date.month, occurrence.date.day)},
                        {"kind", static_cast<int>(entry.kind)},
                        {"item", gbkToUtf8(entry.item)},
                        {"amount", entry.amount},
                        {"note", gbkToUtf8(entry.note)}});
    }
    io.out << ordered_json{{"due", list}}.dump(2) << '\n';
}

} // namespace

void addPlanCommands(CLI::App& app, CommandIo& io) {
    const auto options = std::make_shared<Options>();
    Options& o = *options;
    const auto common = [&](CLI::App* sub) {
        sub->add_option("LEDGER", o.file, "the record file the plan belongs to")->required();
        addPasswordOptions(sub, o.password, "the ledger's password");
    };
    CLI::App* sub = app.add_subcommand(
        "plan-dump", "Print the plan kept beside a ledger (budgets and recurring entries) as JSON: {\"budgets\": "
                     "[{\"item\", \"from\", \"amount\", \"carryOver\"}], \"recurring\": [{\"kind\", \"item\", "
                     "\"amount\", \"note\", \"rule\", \"start\", \"day\", \"every\", \"end\", \"count\", "
                     "\"handled\"}]}.");
    common(sub);
    sub->callback([&io, options] { planDump(*options, io); });

    sub = app.add_subcommand(
        "plan-build", "Replace the plan beside a ledger by the JSON on standard input, in plan-dump's form: item \"\" "
                      "is the budget of all expenses, from \"YYYY-MM\", rule daily, weekly, monthly or yearly with "
                      "every N (default 1), day the day of the month for monthly (default the start's), start, end "
                      "and handled (the last occurrence posted or skipped) \"YYYY-MM-DD\", count the most "
                      "occurrences. Unknown keys or values are refused. The plan replaced goes into the history.");
    common(sub);
    sub->callback([&io, options] { planBuild(*options, io); });

    sub = app.add_subcommand("due", "Print the recurring occurrences up to a day that were neither posted nor "
                                    "skipped, in date order: {\"due\": [{\"date\", \"kind\", \"item\", \"amount\", "
                                    "\"note\"}]}.");
    common(sub);
    sub->add_option("--on", o.on, "the day, YYYY-MM-DD")->required();
    sub->callback([&io, options] { due(*options, io); });
}
