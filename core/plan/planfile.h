#pragma once

#include "core/history/history.h"
#include "core/plan/plan.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The plan is kept in a private file of its own beside the ledger ("<name>.plan", beside a linked
// ledger's target so a synced folder carries it; 0600, written whole and atomically, removed with
// the user), as UTF-8 JSON:
//
//   {"budgets": [{"item", "from", "amount", "carryOver"}],
//    "recurring": [{"id", "kind", "item", "amount", "note", "rule", "start", "day", "every", "end",
//                   "count", "handled"}]}
//
// id (small letters, digits, dashes) names a recurring entry through every change; one left out is
// made from the entry's contents. item "" is the budget of all expenses; from "YYYY-MM"; kind 1 (expense) or 2
// (income); rule "daily", "weekly", "monthly" or "yearly"; day only for "monthly"; start, end and handled "YYYY-MM-DD";
// end, count and handled (the last occurrence posted or skipped) may be left out. Every state saved is also kept in the
// ledger's history.

// "<dir of the ledger, links followed>/<name>.plan".
std::string planPath(const std::string& recordFile);

std::string serializePlan(const Plan& plan);
// Reads the JSON strictly: an unknown key, a value of the wrong kind or out of range is refused,
// with `error` (English) saying which.
std::optional<Plan> parsePlan(std::string_view text, std::string& error);

struct PlanLoad {
    enum class Status { Ok, Missing, Damaged };
    Status status = Status::Missing;
    Plan plan;         // empty unless Ok
    std::string error; // for Damaged
};
// A missing file is an empty plan; a damaged one is reported and left as it is.
PlanLoad loadPlan(const std::string& recordFile);

enum class PlanSave { Saved, Failed, KeepFailed };
// Writes the plan. The file it replaces goes into the history first when the history does not
// hold it yet (a damaged file, another computer's): where it cannot be kept it is not replaced
// (KeepFailed). The new plan is kept there too; `problem` tells when that failed (the save stands).
PlanSave savePlan(const std::string& recordFile, const Plan& plan, std::time_t now, HistoryProblem& problem);
