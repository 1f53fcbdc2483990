#pragma once

#include "core/accounts/accountbook.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// An account's balance on a day: its opening balance, plus what its records dated from the opening
// date through that day add to a balance (−total for an expense, +total for an income, −the open
// amount lent, +the open amount borrowed), plus transfers in and less transfers out dated in the
// same days. A transfer's fee counts through its record. Money is counted in whole cents.

// What a record adds to its account's balance, in cents.
std::int64_t recordCents(const LedgerRecord& record);
// What a transfer adds to `account`'s balance, in cents: +amount in, −amount out, 0 for others.
std::int64_t transferCents(const Transfer& transfer, std::uint32_t account);
// Cents of an amount text ("12.50", "-3.00").
std::int64_t centsOf(const std::string& amount);
// "%.2f" of cents.
std::string centsText(std::int64_t cents);

// The balance of each account of the book (in the book's order) at the end of `day`: one pass.
std::vector<std::int64_t> balancesOn(const std::vector<LedgerRecord>& records, const AccountBook& book,
                                     CalendarDate day);

// A line of an account's statement: a record of the account or a transfer in or out of it.
struct StatementLine {
    bool transfer = false;
    std::size_t index = 0; // into the records, or into the book's transfers
    CalendarDate date{};
    std::int64_t cents = 0;   // what it adds to the balance
    std::int64_t balance = 0; // the running balance after it
    bool reconciled = false;
};
// The account's lines dated from `from` through `to` that count towards its balance (none before
// its opening date), by date and, within a day, records in ledger order before transfers; and the
// balance before the first of them.
struct Statement {
    std::int64_t before = 0;
    std::vector<StatementLine> lines;
};
Statement accountStatement(const std::vector<LedgerRecord>& records, const AccountBook& book, std::uint32_t account,
                           CalendarDate from, CalendarDate to);

// Reconciling an account against a statement: the balance of what is already reconciled, and the
// lines up to the statement's date not reconciled yet, to be ticked off one by one. Ticking a line
// changes the difference by its cents alone, so a click costs nothing however long the ledger.
struct Reconciliation {
    std::int64_t cleared = 0; // opening + every reconciled line up to the date
    std::vector<StatementLine> open;
};
Reconciliation startReconciliation(const std::vector<LedgerRecord>& records, const AccountBook& book,
                                   std::uint32_t account, CalendarDate statementDate);
// What the statement's closing balance still differs by: statement − (cleared + ticked).
inline std::int64_t reconcileDifference(std::int64_t statement, const Reconciliation& r, std::int64_t ticked) {
    return statement - (r.cleared + ticked);
}
// Marks the ticked lines reconciled.
void finishReconciliation(std::vector<LedgerRecord>& records, AccountBook& book,
                          const std::vector<StatementLine>& ticked);
