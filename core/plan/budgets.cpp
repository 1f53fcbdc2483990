/*
 * Keeps budgets per item, where an empty item means all expenses, each with a starting month. The
 * budget in force for a month is the one with the latest start not after it. budgetMonth totals
 * expenses per month from the earliest budget up to the asked month and walks those months in
 * order, so a leftover can carry into the next month. budgetList and budgetFigures turn its lines
 * into the page's rows and side totals.
 */
#include "core/plan/budgets.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// The items with a budget, all expenses first, then in the order the plan first names them.
std::vector<std::string> budgetItems(const Plan& plan) {
    std::vector<std::string> items;
    for (const Budget& budget : plan.budgets)
        if (std::find(items.begin(), items.end(), budget.item) == items.end())
            items.push_back(budget.item);
    // Puts the empty item, all expenses, first, which budgetFigures relies on when it looks only
    // at the first line. The dedup above leaves at most one.
    std::stable_partition(items.begin(), items.end(), [](const std::string& item) { return item.empty(); });
    return items;
}

} // namespace

const std::string& allExpensesName() {
    static const std::string name = gbkText("全部支出");
    return name;
}

const Budget* budgetInForce(const Plan& plan, const std::string& item, YearMonth month) {
    const Budget* found = nullptr;
    for (const Budget& budget : plan.budgets)
        if (budget.item == item && budget.from <= month && (!found || found->from <= budget.from))
            found = &budget;
    return found;
}

std::vector<BudgetLine> budgetMonth(const Plan& plan, const std::vector<LedgerRecord>& records, YearMonth month) {
    const std::vector<std::string> items = budgetItems(plan);
    if (items.empty())
        return {};
    // The months a carry-over can reach back to: from the earliest budget on.
    int first = month.index();
    for (const Budget& budget : plan.budgets)
        first = std::min(first, budget.from.index());
    // One slot per month from first to the asked month inclusive: a budget starting two months
    // before the asked month gives 3 slots.
    const auto months = static_cast<std::size_t>(month.index() - first + 1);
    std::vector<double> all(months, 0.0);              // every expense, per month from `first`
    std::map<std::string, std::vector<double>> byItem; // the items with a budget
    for (const std::string& item : items)
        if (!item.empty())
            byItem[item].assign(months, 0.0);
    for (const LedgerRecord& record : records) {
        // Records with an impossible month or year are skipped, as are records before the first
        // budget or after the asked month.
        if (record.kind != RecordKind::Expense || record.month < 1 || record.month > 12 || record.year < 1 ||
            record.year > 9999)
            continue;
        const int at = YearMonth{record.year, record.month}.index() - first;
        if (at < 0 || at >= static_cast<int>(months))
            continue;
        const double total = recordTotal(record);
        all[static_cast<std::size_t>(at)] += total;
        if (const auto own = byItem.find(record.item); own != byItem.end())
            own->second[static_cast<std::size_t>(at)] += total;
    }

    std::vector<BudgetLine> lines;
    for (const std::string& item : items) {
        BudgetLine line{.item = item};
        bool carries = false; // whether what the month before left moves on: by that month's budget
        for (int at = 0; at < static_cast<int>(months); ++at) {
            const Budget* budget = budgetInForce(plan, item, YearMonth::fromIndex(first + at));
            // Carries only when this month has a budget and the month before had one with
            // carryOver. For example, 3000 budgeted with 2500 spent leaves 500; a next month of
            // 3000 with 3800 spent then leaves -300, which the following month inherits.
            const double carried = budget && carries ? line.left : 0.0;
            carries = budget && budget->carryOver;
            // A month with no budget has budget 0, so its spending makes left negative, but
            // carries is false, so that deficit is dropped.
            line.budget = budget ? budget->amount : 0.0;
            line.carried = carried;
            line.spent = (item.empty() ? all : byItem[item])[static_cast<std::size_t>(at)];
            line.left = line.budget + line.carried - line.spent;
        }
        // After the loop the line holds the asked month's figures; an item with no budget in force
        // then is left out.
        if (budgetInForce(plan, item, month))
            lines.push_back(line);
    }
    return lines;
}

ListTable budgetList(const std::vector<BudgetLine>& lines) {
    ListTable list;
    list.columns = makeColumns({{"项目", 110, Align::Center},
                                {"预算", 90, Align::Right},
                                {"结转", 90, Align::Right},
                                {"已支出", 90, Align::Right},
                                {"剩余", 90, Align::Right},
                                {"进度", 160, Align::Left}});
    for (const BudgetLine& line : lines) {
        const double available = line.budget + line.carried;
        // A month that starts overspent (carried more than its budget) is full from its first day.
        const double share = available > 0 ? line.spent / available * 100 : (toCents(line.left) < 0 ? 100 : 0);
        char percent[32];
        // The cap keeps the text short however far the spending overshoots.
        std::snprintf(percent, sizeof percent, "%.0f%%", std::min(share, 9999.0));
        // Overspent before the month began: the bar is full, and says why.
        const std::string progress = toCents(available) < 0 ? percent + gbkText("（上月超支）") : std::string(percent);
        list.rows.push_back({line.item.empty() ? allExpensesName() : line.item, money(line.budget), money(line.carried),
                             money(line.spent), money(line.left), progress});
        list.rowKinds.push_back(RecordKind::Expense);
    }
    return list;
}

std::vector<std::pair<std::string, std::string>> budgetFigures(const std::vector<BudgetLine>& lines) {
    if (lines.empty())
        return {};
    double budget = 0, carried = 0, spent = 0;
    for (const BudgetLine& line : lines) {
        budget += line.budget;
        carried += line.carried;
        spent += line.spent;
        // The all-expenses line already counts every item's spending, so adding the item lines
        // would count it twice.
        if (lines.front().item.empty()) // all expenses: that budget alone
            break;
    }
    std::vector<std::pair<std::string, std::string>> figures = {{gbkText("本月预算："), money(budget)}};
    // The carry-over figure is shown only when it is nonzero to the cent.
    if (toCents(carried) != 0)
        figures.push_back({gbkText("上月结转："), money(carried)});
    figures.push_back({gbkText("已支出："), money(spent)});
    figures.push_back({gbkText("剩余："), money(budget + carried - spent)});
    return figures;
}

void setBudget(Plan& plan, const Budget& budget) {
    // Item and start month identify a budget: a match is replaced in place, and anything else is
    // appended.
    for (Budget& kept : plan.budgets)
        if (kept.item == budget.item && kept.from == budget.from) {
            kept = budget;
            return;
        }
    plan.budgets.push_back(budget);
}

void removeBudgets(Plan& plan, const std::string& item) {
    // Removes the item's budgets for every start month, not just one.
    std::erase_if(plan.budgets, [&](const Budget& budget) { return budget.item == item; });
}
