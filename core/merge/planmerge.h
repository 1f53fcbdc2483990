#pragma once

#include "core/merge/merge.h"
#include "core/plan/plan.h"

#include <optional>
#include <vector>

// A three-way merge of plans, by their entries: a budget is known by its item and first month, a
// recurring entry by its id. An entry changed (added, edited, deleted) on one side only takes that
// side's form; the same change on both is taken once; two different changes of one entry are a
// conflict. What a recurring entry has handled is no change of its own: the merged entry has
// handled through the later of the two, so nothing due is posted twice.

struct PlanConflict {
    // One of the two pairs is set: a budget's or a recurring entry's three forms.
    std::optional<Budget> baseBudget, mineBudget, theirBudget;
    std::optional<Recurring> baseEntry, mineEntry, theirEntry;
    bool isBudget() const { return mineBudget || theirBudget; }
};

struct PlanMerge {
    Plan plan; // the merged entries; a conflict's place holds one side until resolvePlanMerge settles it
    std::vector<PlanConflict> conflicts;
    std::size_t taken = 0; // entries that took the other side's change
    // Where each conflict's entry stands: its place among the budgets or the recurring entries.
    struct Slot {
        bool budget = false;
        std::size_t index = 0;
        std::size_t conflict = 0;
    };
    std::vector<Slot> slots;
};

PlanMerge mergePlans(const Plan& base, const Plan& mine, const Plan& theirs);

// One side of a conflict as the window asks about it (GBK): "预算“全部支出”：2026-03起每月3000.00元，
// 结转", "定期记账“房租”：支出2600.00元，每月31日", or "已删除".
std::string planConflictSide(const PlanConflict& conflict, bool mine);

// The merged plan with each conflict settled (Both counts as Mine: one entry has one form).
Plan resolvePlanMerge(const PlanMerge& merge, const std::vector<ConflictChoice>& choices);
