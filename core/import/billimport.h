#pragma once

#include "core/import/billrows.h"
#include "core/import/importmemory.h"
#include "core/import/texttable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bringing a bill in: the file read and recognised, the preview of every row with its fate, and
// the records the checked rows become. Nothing here writes anything; the caller saves the ledger
// and the memory once the user said so.

struct OpenedBill {
    TextTable table;
    BillFormat format = BillFormat::Csv;
    std::size_t headerRow = 0;
    bool workbook = false;
};

// Reads a bill's bytes: an .xlsx workbook, or a text in UTF-8 (with or without BOM) or GB18030
// with its separator guessed. nullopt, with what was wrong, for a file that is neither.
std::optional<OpenedBill> openBill(std::string_view bytes, TableProblem& problem);

// The rows of an opened bill: a known format as it is, any other CSV under `mapping` (or, without
// one, the mapping remembered for its header, or a guess).
Bill billRows(const OpenedBill& opened, const ImportMemory& memory, const std::optional<CsvMapping>& mapping = {});

// Gives every row its item and fate: the item rules, the item of a refund's payment, what was
// imported before or stands twice, what the ledger may hold already (a record of the same kind, day
// and amount, each record standing for one row at most). Rows are checked as their fate says.
// `progress` (rows done, rows) may stop the work by returning false: then false is returned.
bool preparePreview(Bill& bill, const ImportMemory& memory, const std::vector<LedgerRecord>& ledger,
                    const std::function<bool(std::size_t, std::size_t)>& progress = {});

// What the preview shows above its table: the period of the bill's transactions.
struct BillSummary {
    std::optional<CalendarDate> from, to;
    std::size_t transactions = 0; // rows with a date
};
BillSummary summarize(const Bill& bill);

// What the checked rows add, per kind.
struct ImportTotals {
    std::size_t expenses = 0, incomes = 0, debts = 0, transfers = 0;
    double expense = 0, income = 0;
};
ImportTotals importTotals(const Bill& bill);

// The records the checked rows become, in the order of their dates (and times, and lines), or for
// the program's own export in the file's order, with ids from `firstId` on.
std::vector<LedgerRecord> importedRecords(const Bill& bill, std::int32_t firstId);

// What the memory learns from an import, so it can be taken back with the import.
struct ImportMark {
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> payments;
};
ImportMark markOf(const Bill& bill);
void rememberImport(ImportMemory& memory, const ImportMark& mark);
void forgetImport(ImportMemory& memory, const ImportMark& mark);

// An import is written into the memory twice: as pending, with the records it adds, before the
// ledger is saved, and once the ledger holds them, as imported. A program killed in between leaves
// the pending import, which the next import settles against the ledger: remembered when the
// ledger holds its records, forgotten when it does not, so a transaction is never imported twice
// nor lost to a save that never happened.
void beginImport(ImportMemory& memory, const ImportMark& mark, const std::vector<LedgerRecord>& added);
// Settles the pending imports against the ledger as saved; those whose records it lacks are
// forgotten, or with `keepUnsaved` left waiting. True when anything changed.
bool settlePendingImports(ImportMemory& memory, const std::vector<LedgerRecord>& ledger, bool keepUnsaved = false);
