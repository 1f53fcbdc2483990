#pragma once

#include "core/pages/listtable.h"
#include "core/plan/plan.h"

#include <string>
#include <utility>
#include <vector>

// What each budget stands at in a month.
struct BudgetLine {
    std::string item; // "" for all expenses
    double budget = 0;
    double carried = 0; // from the month before: left over (+) or overspent (-)
    double spent = 0;   // the month's expenses of the item, quantity × amount
    double left = 0;    // budget + carried - spent
};

// The budgets in force in `month`, all expenses first, then the items in the order the plan
// first names them. An item's spending is that of the records with exactly its name; all
// expenses count every expense record.
std::vector<BudgetLine> budgetMonth(const Plan& plan, const std::vector<LedgerRecord>& records, YearMonth month);

// The budget in force for an item in a month, if any: the latest one from that month or before.
const Budget* budgetInForce(const Plan& plan, const std::string& item, YearMonth month);

// "预算": 项目, 预算, 结转, 已支出, 剩余, 进度 (spent as a share of budget + carried, "%.0f%%", with
// "（上月超支）" after a month that starts overspent; over budget rows have no kind of their own but
// are marked by a left below 0).
ListTable budgetList(const std::vector<BudgetLine>& lines);

// The statistics page's row for the month: 本月预算 (the month's own), 上月结转 (where something was
// carried), 已支出, 剩余 of the all-expenses budget, or of the item budgets together where there is
// none; empty without budgets.
std::vector<std::pair<std::string, std::string>> budgetFigures(const std::vector<BudgetLine>& lines);

// A budget set from its month on: it replaces the item's budget from that same month, if any.
void setBudget(Plan& plan, const Budget& budget);
// The item's budgets of every month go.
void removeBudgets(Plan& plan, const std::string& item);

// "全部支出", the name the lists give the budget of all expenses (GBK).
const std::string& allExpensesName();
