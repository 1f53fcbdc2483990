// Feeds arbitrary bytes to the reading of an accounts file: a book read is written back the same,
// and the balances, statements and reconciliations made of it hold up.
#include "core/accounts/accountsfile.h"
#include "core/accounts/balances.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<AccountsData> read = parseAccounts(bytes, error);
    if (!read) {
        if (error.empty())
            __builtin_trap(); // a file refused says why
        return 0;
    }
    // Records that carry every key the file names, so its tags are all applied.
    std::vector<LedgerRecord> records(
        3,
        LedgerRecord{.kind = RecordKind::Lent, .year = 2026, .month = 3, .day = 1, .amount = "5", .writtenOff = "2"});
    applyTags(records, read->tags);
    std::string again;
    const std::string written = serializeAccounts(read->book, records);
    const std::optional<AccountsData> reread = parseAccounts(written, again);
    if (!reread || reread->book != read->book || serializeAccounts(reread->book, records) != written)
        __builtin_trap();
    const std::vector<std::int64_t> balances = balancesOn(records, read->book, {2030, 1, 1});
    if (balances.size() != read->book.accounts.size())
        __builtin_trap();
    for (std::size_t i = 0; i < read->book.accounts.size(); ++i) {
        const std::uint32_t id = read->book.accounts[i].id;
        const Statement statement = accountStatement(records, read->book, id, {1900, 1, 1}, {2030, 1, 1});
        if ((statement.lines.empty() ? statement.before : statement.lines.back().balance) != balances[i])
            __builtin_trap();
        startReconciliation(records, read->book, id, {2030, 1, 1});
    }
    return 0;
}
