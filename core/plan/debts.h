#pragma once

#include "core/pages/listtable.h"

#include <string>
#include <vector>

// Every person's debts across all years: what was lent to them and borrowed from them, what of
// each was written off, and what is still open.
struct PersonDebts {
    std::string person; // GBK, the debts' counterpart
    double lent = 0, lentWrittenOff = 0;
    double borrowed = 0, borrowedWrittenOff = 0;

    double openLent() const { return lent - lentWrittenOff; }
    double openBorrowed() const { return borrowed - borrowedWrittenOff; }
};

// The people, the most still open (lent and borrowed together) first; equal ones by name.
std::vector<PersonDebts> debtsByPerson(const std::vector<LedgerRecord>& records);

// "债务一览": 对象, 借出, 已收回, 待收回, 借入, 已归还, 待归还, one row per person and "合计" last;
// the fields are the two open totals.
ListTable debtsByPersonList(const std::vector<PersonDebts>& people);

// One person's debt records, latest first, with the debt page's columns (hidden column: id), so
// that "修改" and "销账" find them as they do there.
ListTable personDebtList(const std::vector<LedgerRecord>& records, const std::string& person);
