/*
 * Merges the budgets and recurring entries of three plans entry by entry, then builds a finished
 * plan from the sides chosen for any conflicts. byKey lines up each list's entries by key into
 * base/mine/theirs rows, and mergeRows takes the side that changed. For a conflict, mergeRows
 * records a slot pointing at its place in the merged list, which resolvePlanMerge later fills or
 * removes. Whichever recurring entry is kept takes the later handledThrough of the two sides, so
 * that field alone never causes a conflict.
 */
#include "core/merge/planmerge.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <type_traits>

namespace {

// An absent date counts as earlier than any date, and also as earlier than another absent one. So
// an absent handledThrough is always overwritten by the other side's.
bool before(const std::optional<CalendarDate>& a, const std::optional<CalendarDate>& b) {
    return !a || (b && ::before(*a, *b));
}

// What a recurring entry is, apart from what it has handled.
bool sameEntry(const std::optional<Recurring>& a, const std::optional<Recurring>& b) {
    if (!a || !b)
        return !a && !b;
    // Copying b's handledThrough into a copy of a makes the comparison ignore that field.
    Recurring left = *a;
    left.handledThrough = b->handledThrough;
    return left == *b;
}

bool sameEntry(const std::optional<Budget>& a, const std::optional<Budget>& b) { return a == b; }

void takeLaterHandled(std::optional<Recurring>& entry, const std::optional<Recurring>& other) {
    if (entry && other && before(entry->handledThrough, other->handledThrough))
        entry->handledThrough = other->handledThrough;
}
void takeLaterHandled(std::optional<Budget>&, const std::optional<Budget>&) {}

// The entries of three lists by key: mine's order, then theirs' new ones, then the base's rest.
template <typename Entry, typename Key>
std::vector<std::array<std::optional<Entry>, 3>> byKey(const std::vector<Entry>& base, const std::vector<Entry>& mine,
                                                       const std::vector<Entry>& theirs, Key key) {
    std::vector<std::array<std::optional<Entry>, 3>> rows;
    const auto place = [&](const Entry& entry, std::size_t side) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
            return std::any_of(row.begin(), row.end(), [&](const auto& e) { return e && key(*e) == key(entry); });
        });
        if (found == rows.end())
            rows.emplace_back()[side] = entry;
        else
            (*found)[side] = entry;
    };
    // Mine goes first, so rows follow mine's order. Theirs then adds rows only for keys mine
    // lacks, and base adds rows last, only for keys neither side still has.
    for (const Entry& entry : mine)
        place(entry, 1);
    for (const Entry& entry : theirs)
        place(entry, 2);
    for (const Entry& entry : base)
        place(entry, 0);
    return rows;
}

template <typename Entry>
void mergeRows(const std::vector<std::array<std::optional<Entry>, 3>>& rows, std::vector<Entry>& out, PlanMerge& merge,
               bool budget) {
    for (const auto& [base, mine, theirs] : rows) {
        std::optional<Entry> taken;
        // When both sides deleted an entry, mine and theirs are both absent and count as the same.
        // taken then stays empty, and nothing is output for the row.
        if (sameEntry(mine, theirs) || sameEntry(theirs, base)) {
            taken = mine;
            takeLaterHandled(taken, theirs);
        } else if (sameEntry(mine, base)) {
            taken = theirs;
            takeLaterHandled(taken, mine);
            // Counts only the changes taken from theirs; taking mine changes nothing for this
            // side.
            ++merge.taken;
        } else {
            PlanConflict conflict;
            if constexpr (std::is_same_v<Entry, Budget>) {
                conflict.baseBudget = base;
                conflict.mineBudget = mine;
                conflict.theirBudget = theirs;
            } else {
                conflict.baseEntry = base;
                conflict.mineEntry = mine;
                conflict.theirEntry = theirs;
            }
            // The slot records which list it is in, the position its entry will occupy in `out`,
            // and the conflict's index. `out` only grows, so the position stays valid until
            // resolvePlanMerge drops entries.
            merge.slots.push_back({budget, out.size(), merge.conflicts.size()});
            merge.conflicts.push_back(std::move(conflict));
            taken = mine;
            takeLaterHandled(taken, theirs);
            if (!taken) { // deleted here: a place held for theirs, empty until chosen
                // theirs is present here: mine is absent, and the sides differ.
                out.push_back(*theirs);
                merge.slots.back().index = out.size() - 1;
                continue;
            }
        }
        if (taken)
            out.push_back(std::move(*taken));
    }
}

} // namespace

PlanMerge mergePlans(const Plan& base, const Plan& mine, const Plan& theirs) {
    Plan b = base, m = mine, t = theirs;
    // Ids are assigned on copies, so the caller's plans are left as they are; recurring entries
    // are then matched by id.
    for (Plan* plan : {&b, &m, &t})
        assignRecurringIds(*plan);
    PlanMerge merge;
    mergeRows(byKey(b.budgets, m.budgets, t.budgets,
                    [](const Budget& budget) { return std::make_pair(budget.item, budget.from); }),
              merge.plan.budgets, merge, true);
    mergeRows(byKey(b.recurring, m.recurring, t.recurring, [](const Recurring& entry) { return entry.id; }),
              merge.plan.recurring, merge, false);
    return merge;
}

Plan resolvePlanMerge(const PlanMerge& merge, const std::vector<ConflictChoice>& choices) {
    Plan plan = merge.plan;
    std::vector<std::size_t> dropBudgets, dropEntries;
    for (const PlanMerge::Slot& slot : merge.slots) {
        const PlanConflict& conflict = merge.conflicts[slot.conflict];
        // Any choice other than Theirs keeps mine. This includes Both, and also a conflict whose
        // index lies beyond `choices`.
        const bool theirs = slot.conflict < choices.size() && choices[slot.conflict] == ConflictChoice::Theirs;
        if (slot.budget) {
            const std::optional<Budget>& chosen = theirs ? conflict.theirBudget : conflict.mineBudget;
            if (chosen)
                plan.budgets[slot.index] = *chosen;
            else
                dropBudgets.push_back(slot.index);
        } else {
            std::optional<Recurring> chosen = theirs ? conflict.theirEntry : conflict.mineEntry;
            // The kept entry takes the later handledThrough of the two sides, as in mergeRows.
            takeLaterHandled(chosen, theirs ? conflict.mineEntry : conflict.theirEntry);
            if (chosen)
                plan.recurring[slot.index] = *chosen;
            else
                dropEntries.push_back(slot.index);
        }
    }
    const auto drop = [](auto& list, std::vector<std::size_t>& places) {
        // Erasing from the highest index down keeps the lower indices pointing at their entries.
        std::sort(places.rbegin(), places.rend());
        for (const std::size_t at : places)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    };
    drop(plan.budgets, dropBudgets);
    drop(plan.recurring, dropEntries);
    return plan;
}

std::string planConflictSide(const PlanConflict& conflict, bool mine) {
    const std::optional<Budget>& budget = mine ? conflict.mineBudget : conflict.theirBudget;
    const std::optional<Recurring>& entry = mine ? conflict.mineEntry : conflict.theirEntry;
    // A conflict holds either budgets or recurring entries; a side that has neither was deleted.
    if (budget) {
        char month[16];
        std::snprintf(month, sizeof month, "%04d-%02d", budget->from.year, budget->from.month);
        return gbkText("预算“") + (budget->item.empty() ? gbkText("全部支出") : budget->item) + gbkText("”：") + month +
               gbkText("起每月") + formatDecimal(budget->amount) + gbkText("元") +
               (budget->carryOver ? gbkText("，结转") : "");
    }
    if (entry)
        return gbkText("定期记账“") + entry->item + gbkText("”：") +
               gbkText(entry->kind == RecordKind::Income ? "收入" : "支出") + entry->amount + gbkText("元，") +
               ruleText(*entry);
    return gbkText("已删除");
}
