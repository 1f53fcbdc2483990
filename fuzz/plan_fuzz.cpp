// Feeds arbitrary bytes to the reading of a plan file: a plan read is written back the same, and
// everything the windows make of it (what is due, the budgets of a month) holds up.
#include "core/plan/budgets.h"
#include "core/plan/planfile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<Plan> plan = parsePlan(bytes, error);
    if (!plan) {
        if (error.empty())
            __builtin_trap(); // a plan refused says why
        return 0;
    }
    std::string again;
    const std::optional<Plan> reread = parsePlan(serializePlan(*plan), again);
    if (!reread || serializePlan(*reread) != serializePlan(*plan))
        __builtin_trap();
    const std::vector<LedgerRecord> records = {
        LedgerRecord{.kind = RecordKind::Expense, .year = 2026, .month = 3, .day = 1, .amount = "5"}};
    for (const DueOccurrence& due : dueOccurrences(*plan, {2030, 12, 31}))
        if (due.entry >= plan->recurring.size())
            __builtin_trap();
    budgetList(budgetMonth(*plan, records, {2026, 12}));
    return 0;
}
