// Accounts on a ledger of 100,000 records over ten years spread over 20 accounts, with 2,000
// transfers: the balances of every account on a day, opening a reconciliation and one tick in it,
// against one pass over the records that reads each one's total (what any look at every record
// costs).
#include "bench/benchsupport.h"
#include "core/accounts/balances.h"
#include "core/accounts/transfers.h"
#include "core/stats/figures.h"

#include <cstdio>
#include <random>

namespace {

constexpr int RECORD_COUNT = 100'000;
constexpr int ACCOUNT_COUNT = 20;

struct Books {
    std::vector<LedgerRecord> records;
    AccountBook book;
};

const Books& books() {
    static const Books made = [] {
        Books b;
        b.records = realisticLedger(RECORD_COUNT, 2016, 10).records;
        for (std::uint32_t id = 1; id <= ACCOUNT_COUNT; ++id)
            b.book.accounts.push_back(Account{
                .id = id * 1009, .name = "a" + std::to_string(id), .opening = "1000.00", .openingDate = {2016, 1, 1}});
        b.book.defaultAccount = b.book.accounts.front().id;
        std::mt19937 random(7);
        // Half the records on the default account, the rest spread over the others.
        for (LedgerRecord& r : b.records)
            if (random() % 2 == 0)
                r.tags.account = b.book.accounts[random() % ACCOUNT_COUNT].id;
        for (int t = 0; t < 2000; ++t)
            putTransfer(b.records, b.book,
                        Transfer{.date = {2016 + t % 10, 1 + t % 12, 1 + t % 28},
                                 .from = b.book.accounts[random() % 10].id,
                                 .to = b.book.accounts[10 + random() % 10].id,
                                 .amount = "100.00",
                                 .fee = t % 4 == 0 ? "1.00" : "0.00"},
                        RECORD_COUNT + t);
        return b;
    }();
    return made;
}

void BM_OnePass(benchmark::State& state) {
    for (auto _ : state) {
        double total = 0;
        for (const LedgerRecord& r : books().records)
            total += recordTotal(r);
        benchmark::DoNotOptimize(total);
    }
}

void BM_Balances(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(balancesOn(books().records, books().book, {2024, 6, 30}));
}

void BM_OpenReconciliation(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            startReconciliation(books().records, books().book, books().book.accounts[3].id, {2025, 12, 31}));
}

// A tick: the line's cents join the ticked sum and the difference is shown again.
void BM_ReconcileClick(benchmark::State& state) {
    const Reconciliation reconciliation =
        startReconciliation(books().records, books().book, books().book.accounts[3].id, {2025, 12, 31});
    std::int64_t ticked = 0;
    std::size_t next = 0;
    for (auto _ : state) {
        ticked += reconciliation.open[next++ % reconciliation.open.size()].cents;
        benchmark::DoNotOptimize(centsText(reconcileDifference(123456, reconciliation, ticked)));
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    using Measure = void (*)(benchmark::State&);
    const std::pair<const char*, Measure> measures[] = {{"BM_OnePass", BM_OnePass},
                                                        {"BM_Balances", BM_Balances},
                                                        {"BM_OpenReconciliation", BM_OpenReconciliation},
                                                        {"BM_ReconcileClick", BM_ReconcileClick}};
    for (const auto& [name, function] : measures)
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.2);
    books();
    std::printf("ledger of %d records over ten years, %d accounts, 2000 transfers\n", RECORD_COUNT, ACCOUNT_COUNT);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("balances of 20 accounts on a day / one pass", "BM_Balances", "BM_OnePass");
    reporter.printRatio("opening a reconciliation / one pass", "BM_OpenReconciliation", "BM_OnePass");
    reporter.printRatio("one tick of a reconciliation / one pass", "BM_ReconcileClick", "BM_OnePass");
    benchmark::Shutdown();
    return 0;
}
