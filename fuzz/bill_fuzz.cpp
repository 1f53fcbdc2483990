// Feeds arbitrary bytes to the reading of bills, as a file the user picked to import: decoding,
// the CSV reader or the workbook reader, recognition, the rows and their preview.
#include "core/import/billimport.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TableProblem problem;
    const std::optional<OpenedBill> opened = openBill(bytes, problem);
    if (!opened) {
        if (problem.message.empty())
            __builtin_trap(); // a file refused says why
        return 0;
    }
    if (opened->table.rows.size() != opened->table.lines.size() || opened->headerRow >= opened->table.rows.size())
        __builtin_trap();
    const ImportMemory memory;
    Bill bill = billRows(*opened, memory);
    const std::vector<LedgerRecord> ledger = {LedgerRecord{}};
    preparePreview(bill, memory, ledger);
    // What would be imported is what the preview checks, each a record with a date of the calendar.
    std::size_t checked = 0;
    for (const BillRow& row : bill.rows)
        checked += row.checked && importable(row.fate) ? 1 : 0;
    const std::vector<LedgerRecord> records = importedRecords(bill, 1);
    if (records.size() != checked)
        __builtin_trap();
    for (const LedgerRecord& record : records)
        if (record.month < 1 || record.month > 12 || record.day < 1 || record.day > 31 || record.amount.empty())
            __builtin_trap();
    return 0;
}
