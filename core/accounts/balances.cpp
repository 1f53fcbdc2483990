/*
 * Turns opening balances, records and transfers into whole cents and sums them per account.
 * balancesOn does one pass over all records and transfers for every account at once, finding each
 * account through a hashed id index. accountStatement and startReconciliation both build one
 * account's dated lines through linesOf: the first runs a balance through them, the second splits
 * them into reconciled and open. finishReconciliation writes the ticked lines' flags back by the
 * positions those lines carry. Dates are compared as year*10000 + month*100 + day keys.
 */
#include "core/accounts/balances.h"

#include "core/ledger/decimal.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <cmath>

namespace {

// Month and day each take two decimal places, so keys order as dates do: month 1 day 31 gives
// …0131, which sits below month 2 day 1 at …0201.
std::int64_t dayKey(int year, int month, int day) {
    return static_cast<std::int64_t>(year) * 10000 + static_cast<std::int64_t>(month) * 100 + day;
}
std::int64_t dayKey(CalendarDate date) { return dayKey(date.year, date.month, date.day); }
std::int64_t dayKey(const LedgerRecord& r) { return dayKey(r.year, r.month, r.day); }

// Rounded half away from zero, as llround does, without its call: this runs once per record.
std::int64_t cents(double value) {
    // NaN fails every comparison and huge values fail the bound, so both count as 0 instead of
    // overflowing the cast.
    const double scaled = value * 100;
    if (!(std::fabs(scaled) < 9e18))
        return 0;
    // Adding ±0.5 and then truncating rounds half away from zero: -0.125 scales to -12.5 and gives
    // -13, and 0.125 gives 13.
    return static_cast<std::int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
}

// Where each account sits in the book, for the accounts' ids: an open-addressed table with room to
// spare, as records mostly alternate between a few accounts.
class AccountIndex {
public:
    explicit AccountIndex(const AccountBook& book) {
        // Slots are a power of two, at least 16 and at least four times the accounts (5 accounts
        // need 20, so 16 grows to 32). The table is thus never more than a quarter full, and every
        // probe reaches an empty slot.
        std::size_t size = 16;
        while (size < book.accounts.size() * 4)
            size *= 2;
        m_mask = size - 1;
        m_slots.assign(size, {0, npos});
        for (std::size_t i = 0; i < book.accounts.size(); ++i) {
            std::size_t at = slotOf(book.accounts[i].id);
            // Id 0 marks an empty slot, so linear probing steps on until one is free; account ids
            // start from 1.
            while (m_slots[at].first != 0)
                at = (at + 1) & m_mask;
            m_slots[at] = {book.accounts[i].id, i};
        }
    }
    // The position of the account, or npos when the book has none of that id.
    std::size_t of(std::uint32_t id) const {
        // Probing ends at the id or at the first empty slot, and the table always keeps free
        // slots, so the loop ends.
        for (std::size_t at = slotOf(id);; at = (at + 1) & m_mask) {
            if (m_slots[at].first == id)
                return m_slots[at].second;
            if (m_slots[at].first == 0)
                return npos;
        }
    }
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    // Multiplicative hashing in 32-bit arithmetic where the product wraps; the shift drops low
    // bits before masking to the table size.
    std::size_t slotOf(std::uint32_t id) const { return (id * 2654435761u >> 7) & m_mask; }
    std::vector<std::pair<std::uint32_t, std::size_t>> m_slots;
    std::size_t m_mask = 0;
};

} // namespace

std::int64_t recordCents(const LedgerRecord& record) { return cents(balanceContribution(record, true)); }

std::int64_t transferCents(const Transfer& transfer, std::uint32_t account) {
    const std::int64_t amount = centsOf(transfer.amount);
    // When from and to are both `account`, the two terms cancel to 0.
    return (transfer.to == account ? amount : 0) - (transfer.from == account ? amount : 0);
}

std::int64_t centsOf(const std::string& amount) { return cents(parseDecimal(amount)); }

std::string centsText(std::int64_t value) {
    char text[32];
    // Negating through uint64 keeps the most negative int64 representable. For example, -5 becomes
    // "-0.05" and 12345 becomes "123.45".
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::snprintf(text, sizeof text, "%s%llu.%02llu", value < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100), static_cast<unsigned long long>(magnitude % 100));
    return text;
}

std::vector<std::int64_t> balancesOn(const std::vector<LedgerRecord>& records, const AccountBook& book,
                                     CalendarDate day) {
    const std::size_t count = book.accounts.size();
    std::vector<std::int64_t> balances(count);
    std::vector<std::int64_t> opens(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Every account starts from its opening balance whatever `day` is; only records and
        // transfers are held to the opening date.
        balances[i] = centsOf(book.accounts[i].opening);
        opens[i] = dayKey(book.accounts[i].openingDate);
    }
    if (count == 0)
        return balances;
    const AccountIndex index(book);
    // Records tagged 0 belong to the default account; if the default id is not in the book, they
    // are counted nowhere.
    const std::size_t byDefault = index.of(book.defaultAccount);
    const std::int64_t last = dayKey(day);
    for (const LedgerRecord& record : records) {
        const std::int64_t key = dayKey(record);
        if (key > last)
            continue;
        const std::size_t at = record.tags.account == 0 ? byDefault : index.of(record.tags.account);
        if (at != AccountIndex::npos && key >= opens[at])
            balances[at] += recordCents(record);
    }
    for (const Transfer& transfer : book.transfers) {
        const std::int64_t key = dayKey(transfer.date);
        if (key > last)
            continue;
        // A transfer is visited once per side, and transferCents gives each side its sign. A side
        // missing from the book, or dated before that side's opening, is skipped.
        for (const std::uint32_t side : {transfer.from, transfer.to}) {
            const std::size_t at = index.of(side);
            if (at != AccountIndex::npos && key >= opens[at])
                balances[at] += transferCents(transfer, side);
        }
    }
    return balances;
}

namespace {

// Every line of the account dated from its opening through `to`, in statement order.
std::vector<StatementLine> linesOf(const std::vector<LedgerRecord>& records, const AccountBook& book,
                                   std::uint32_t account, CalendarDate to) {
    std::vector<StatementLine> lines;
    const Account* found = findAccount(book, account);
    if (!found)
        return lines;
    const std::int64_t first = dayKey(found->openingDate), last = dayKey(to);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LedgerRecord& r = records[i];
        const std::int64_t key = dayKey(r);
        if (key >= first && key <= last && accountOf(book, r) == account)
            lines.push_back({false, i, {r.year, r.month, r.day}, recordCents(r), 0, r.tags.reconciled});
    }
    for (std::size_t i = 0; i < book.transfers.size(); ++i) {
        const Transfer& t = book.transfers[i];
        const std::int64_t key = dayKey(t.date);
        if (key >= first && key <= last && (t.from == account || t.to == account))
            lines.push_back({true, i, t.date, transferCents(t, account), 0, t.reconciled});
    }
    // Records are pushed before transfers, and the stable sort keeps that order within a day, so
    // records come in ledger order ahead of transfers.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const StatementLine& a, const StatementLine& b) { return dayKey(a.date) < dayKey(b.date); });
    return lines;
}

} // namespace

Statement accountStatement(const std::vector<LedgerRecord>& records, const AccountBook& book, std::uint32_t account,
                           CalendarDate from, CalendarDate to) {
    Statement statement;
    const Account* found = findAccount(book, account);
    if (!found)
        return statement;
    std::int64_t balance = centsOf(found->opening);
    const std::int64_t start = dayKey(from);
    for (StatementLine& line : linesOf(records, book, account, to)) {
        // Lines before `from` only move the running balance and are not shown.
        if (dayKey(line.date) < start) {
            balance += line.cents;
            continue;
        }
        // `before` is the balance just ahead of the first shown line. For example, opening 10000
        // cents, an earlier line of -2500 and then a shown +500 give before 7500 and that line's
        // balance 8000.
        if (statement.lines.empty())
            statement.before = balance;
        balance += line.cents;
        line.balance = balance;
        statement.lines.push_back(line);
    }
    // With no lines in range, `before` is the balance through `to`.
    if (statement.lines.empty())
        statement.before = balance;
    return statement;
}

Reconciliation startReconciliation(const std::vector<LedgerRecord>& records, const AccountBook& book,
                                   std::uint32_t account, CalendarDate statementDate) {
    Reconciliation reconciliation;
    const Account* found = findAccount(book, account);
    if (!found)
        return reconciliation;
    reconciliation.cleared = centsOf(found->opening);
    for (const StatementLine& line : linesOf(records, book, account, statementDate)) {
        // Only unreconciled lines are returned as open, so ticking happens among them against the
        // fixed cleared total.
        if (line.reconciled)
            reconciliation.cleared += line.cents;
        else
            reconciliation.open.push_back(line);
    }
    return reconciliation;
}

void finishReconciliation(std::vector<LedgerRecord>& records, AccountBook& book,
                          const std::vector<StatementLine>& ticked) {
    for (const StatementLine& line : ticked) {
        // `index` is a position taken when the lines were built, so records and transfers must not
        // be reordered or removed in between. Positions past the end are ignored.
        if (line.transfer && line.index < book.transfers.size())
            book.transfers[line.index].reconciled = true;
        else if (!line.transfer && line.index < records.size())
            records[line.index].tags.reconciled = true;
    }
}
