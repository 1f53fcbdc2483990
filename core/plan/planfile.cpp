/*
 * Reads and writes the plan as UTF-8 JSON in a file beside the ledger, converting its texts from
 * and to GBK. budgetFrom and recurringFrom each check one object through Fields and refuse any bad
 * field. parsePlan gathers those objects and refuses duplicates, and loadPlan adds the file read
 * and sets the status. serializePlan writes the form that parsePlan reads, and savePlan keeps the
 * previous bytes and the new bytes as versions around the write.
 */
#include "core/plan/planfile.h"

#include "core/encryption/ledgerkeys.h"

#include "core/ledger/decimal.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/ledger/jsonfields.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

using nlohmann::ordered_json;

namespace {

// 16 << 20 is 16 MiB.
constexpr std::size_t LARGEST_PLAN = 16 << 20; // a plan file beyond this is no plan
constexpr int MOST_EVERY = 999;
constexpr int MOST_COUNT = 100000;
constexpr int FIRST_YEAR = 1900; // a plan looks ahead: no entry repeats from further back

// The names a rule has in the file, used for reading and, through ruleName, for writing.
const std::map<std::string, Repeat> RULES = {
    {"daily", Repeat::Daily}, {"weekly", Repeat::Weekly}, {"monthly", Repeat::Monthly}, {"yearly", Repeat::Yearly}};

std::string ruleName(Repeat rule) {
    for (const auto& [name, value] : RULES)
        if (value == rule)
            return name;
    return "";
}

std::string monthText(YearMonth month) {
    char text[16];
    // A four-digit year and a two-digit month: {2024, 3} gives 2024-03, the form budgetFrom reads
    // back.
    std::snprintf(text, sizeof text, "%04d-%02d", month.year, month.month);
    return text;
}

Budget budgetFrom(const ordered_json& object) {
    const Fields fields(object, "a budget", {"item", "from", "amount", "carryOver"});
    Budget budget;
    budget.item = fields.gbk("item", false);
    const ordered_json* from = fields.find("from");
    // Adding -01 lets the date parser check the year and month. The length check then demands
    // exactly seven characters, so 2024-3 is refused.
    const std::optional<CalendarDate> month =
        from && from->is_string() ? parseDate(from->get<std::string>() + "-01") : std::nullopt;
    if (!month || month->year < FIRST_YEAR || from->get<std::string>().size() != 7)
        fields.refuse("from", "must be a month from 1900 on written YYYY-MM");
    budget.from = {month->year, month->month};
    budget.amount = fields.amount("amount");
    if (const ordered_json* carry = fields.find("carryOver")) {
        if (!carry->is_boolean())
            fields.refuse("carryOver", "must be true or false");
        budget.carryOver = carry->get<bool>();
    }
    return budget;
}

Recurring recurringFrom(const ordered_json& object) {
    const Fields fields(
        object, "a recurring entry",
        {"id", "kind", "item", "amount", "note", "rule", "start", "day", "every", "end", "count", "handled"});
    Recurring entry;
    entry.id = fields.gbk("id", false);
    // Dashes are allowed, so ids that assignRecurringIds gave a numbered suffix read back.
    if (entry.id.size() > 64 ||
        entry.id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
        fields.refuse("id", "must be at most 64 small letters, digits and dashes");
    const std::optional<int> kind = fields.whole("kind", 1, 2);
    if (!kind)
        fields.refuse("kind", "is missing");
    // The kind is stored in the file as the whole number 1 or 2 and is cast straight to the record
    // kind.
    entry.kind = static_cast<RecordKind>(*kind);
    entry.item = fields.gbk("item", true);
    if (entry.item.empty())
        fields.refuse("item", "must not be empty");
    entry.amount = formatDecimal(fields.amount("amount"));
    entry.note = fields.gbk("note", false);
    const ordered_json* rule = fields.find("rule");
    if (!rule || !rule->is_string() || !RULES.contains(rule->get<std::string>()))
        fields.refuse("rule", "must be daily, weekly, monthly or yearly");
    entry.rule = RULES.at(rule->get<std::string>());
    entry.start = *fields.date("start", true);
    // A missing every means 1.
    entry.every = fields.whole("every", 1, MOST_EVERY).value_or(1);
    const std::optional<int> day = fields.whole("day", 1, 31);
    if (day && entry.rule != Repeat::Monthly)
        fields.refuse("day", "is only for a monthly rule");
    // A monthly rule without a day takes the start's day, so every monthly entry read has one;
    // other rules keep 0.
    entry.day = entry.rule == Repeat::Monthly ? day.value_or(entry.start.day) : 0;
    entry.end = fields.date("end", false);
    entry.count = fields.whole("count", 1, MOST_COUNT);
    entry.handledThrough = fields.date("handled", false);
    return entry;
}

} // namespace

std::string planPath(const std::string& recordFile) { return besideLedger(recordFile, ".plan"); }

std::string serializePlan(const Plan& given) {
    Plan plan = given;
    // Ids are given on a copy, so the file always carries them while the caller's plan stays
    // unchanged.
    assignRecurringIds(plan);
    ordered_json budgets = ordered_json::array();
    for (const Budget& budget : plan.budgets)
        budgets.push_back({{"item", gbkToUtf8(budget.item)},
                           {"from", monthText(budget.from)},
                           {"amount", formatDecimal(budget.amount)},
                           {"carryOver", budget.carryOver}});
    ordered_json recurring = ordered_json::array();
    for (const Recurring& entry : plan.recurring) {
        ordered_json object = {{"id", entry.id},
                               {"kind", static_cast<int>(entry.kind)},
                               {"item", gbkToUtf8(entry.item)},
                               {"amount", entry.amount},
                               {"note", gbkToUtf8(entry.note)},
                               {"rule", ruleName(entry.rule)},
                               {"start", formatDate(entry.start.year, entry.start.month, entry.start.day)}};
        // day is written only for monthly rules, matching recurringFrom, which refuses it on any
        // other rule.
        if (entry.rule == Repeat::Monthly)
            object["day"] = entry.day;
        object["every"] = entry.every;
        if (entry.end)
            object["end"] = formatDate(entry.end->year, entry.end->month, entry.end->day);
        if (entry.count)
            object["count"] = *entry.count;
        if (entry.handledThrough)
            object["handled"] =
                formatDate(entry.handledThrough->year, entry.handledThrough->month, entry.handledThrough->day);
        recurring.push_back(std::move(object));
    }
    // Indented by two spaces and ended with a newline.
    return ordered_json{{"budgets", budgets}, {"recurring", recurring}}.dump(2) + "\n";
}

std::optional<Plan> parsePlan(std::string_view text, std::string& error) {
    // Parsed without exceptions: text that is not JSON comes back as a discarded value.
    const ordered_json json = ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        error = "the plan is no JSON";
        return std::nullopt;
    }
    try {
        const Fields top(json, "the plan", {"budgets", "recurring"});
        Plan plan;
        for (const char* key : {"budgets", "recurring"}) {
            const ordered_json* list = top.find(key);
            if (list && !list->is_array())
                top.refuse(key, "must be a list");
            if (!list)
                continue;
            for (const ordered_json& item : *list) {
                if (key == std::string_view("budgets"))
                    plan.budgets.push_back(budgetFrom(item));
                else
                    plan.recurring.push_back(recurringFrom(item));
            }
        }
        // Duplicate ids are looked for before any are assigned, and only among the ids the file
        // itself gave.
        for (std::size_t i = 0; i < plan.recurring.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (!plan.recurring[i].id.empty() && plan.recurring[i].id == plan.recurring[j].id)
                    throw Refusal{"two recurring entries have the id \"" + plan.recurring[i].id + "\""};
        assignRecurringIds(plan);
        // Two budgets of one item from one month are refused, since setBudget would have replaced
        // one with the other.
        for (std::size_t i = 0; i < plan.budgets.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (plan.budgets[i].item == plan.budgets[j].item && plan.budgets[i].from == plan.budgets[j].from)
                    throw Refusal{"two budgets of \"" + gbkToUtf8(plan.budgets[i].item) + "\" start in " +
                                  monthText(plan.budgets[i].from)};
        return plan;
    } catch (const Refusal& refusal) {
        error = refusal.why;
        return std::nullopt;
    }
}

PlanLoad loadPlan(const std::string& recordFile) {
    PlanLoad load;
    const FileRead file =
        readKeptBesideLedger(planPath(recordFile), recordFile, LARGEST_PLAN, "the plan file", load.error);
    // No file means no plan: the status keeps its default and the plan stays empty.
    if (file.status == FileRead::Status::Missing)
        return load;
    // Set before parsing, so a failed read or parse leaves the load marked damaged, with its
    // error.
    load.status = PlanLoad::Status::Damaged;
    if (file.status != FileRead::Status::Ok)
        return load;
    if (auto read = parsePlan(file.bytes, load.error)) {
        load.status = PlanLoad::Status::Ok;
        load.plan = std::move(*read);
    }
    return load;
}

PlanSave savePlan(const std::string& recordFile, const Plan& plan, std::time_t now, HistoryProblem& problem) {
    const std::string path = planPath(recordFile);
    const FileRead before = readKeptFile(path, recordFile);
    // The bytes on disk are kept as a version before they are overwritten; if keeping them fails,
    // nothing is written.
    if (before.status == FileRead::Status::Ok &&
        !keepSidecarVersion(recordFile, Sidecar::Plan, before.bytes, now, problem))
        return PlanSave::KeepFailed;
    const std::string bytes = serializePlan(plan);
    if (!writeKeptFile(path, recordFile, bytes))
        return PlanSave::Failed;
    // The new bytes are kept as a version too. Its result is not checked, so a written file
    // returns Saved either way.
    keepSidecarVersion(recordFile, Sidecar::Plan, bytes, now, problem);
    return PlanSave::Saved;
}
