// Search and trend on a ledger of 100,000 records over ten years, against one pass over the
// records that reads each one's texts and total (what any look at every record costs).
#include "bench/benchsupport.h"
#include "core/ledger/gbk.h"
#include "core/search/search.h"
#include "core/stats/figures.h"
#include "core/stats/trend.h"

#include <cstdio>

namespace {

constexpr int RECORD_COUNT = 100'000;

// Built on the first call; main makes that call before the benchmarks run, so building the ledger
// stays out of the timings.
const std::vector<LedgerRecord>& records() {
    static const std::vector<LedgerRecord> made = realisticLedger(RECORD_COUNT, 2016, 10).records;
    return made;
}

// The baseline sums each record's total and the sizes of its item and note, so it reads the texts
// as well as the total; both sums go to DoNotOptimize so the loop is kept.
void BM_OnePass(benchmark::State& state) {
    for (auto _ : state) {
        double total = 0;
        std::size_t bytes = 0;
        for (const LedgerRecord& r : records()) {
            total += recordTotal(r);
            bytes += r.item.size() + r.note.size();
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_SearchText(benchmark::State& state) {
    // The query is built once outside the loop, so only searchRecords over the 100,000 records is
    // timed.
    const SearchQuery query{.text = gbkText("午饭")};
    for (auto _ : state)
        benchmark::DoNotOptimize(searchRecords(records(), query));
}

// A text that is seldom there, with every other condition: the worst of the text search.
void BM_SearchEveryCondition(benchmark::State& state) {
    // Besides the text, the query sets a date range of 2018-01-01 to 2024-12-31, two kinds, and
    // bounds of 10 and 3000.
    const SearchQuery query{.text = gbkText("水管"),
                            .from = CalendarDate{2018, 1, 1},
                            .to = CalendarDate{2024, 12, 31},
                            .kinds = {RecordKind::Expense, RecordKind::Lent},
                            .least = 10,
                            .most = 3000};
    for (auto _ : state)
        benchmark::DoNotOptimize(searchRecords(records(), query));
}

void BM_Trend(benchmark::State& state) {
    // From 2024-01 to 2025-12 is 24 months, the span named in the ratio printed by main.
    const TrendQuery query{{2024, 1}, {2025, 12}, RecordKind::Expense, gbkText("午饭")};
    for (auto _ : state)
        benchmark::DoNotOptimize(trend(records(), query));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    using Measure = void (*)(benchmark::State&);
    // Registered from a table rather than one macro each, so all four get the same seven
    // repetitions of at least 0.2 s, reported as aggregates only.
    const std::pair<const char*, Measure> measures[] = {{"BM_OnePass", BM_OnePass},
                                                        {"BM_SearchText", BM_SearchText},
                                                        {"BM_SearchEveryCondition", BM_SearchEveryCondition},
                                                        {"BM_Trend", BM_Trend}};
    for (const auto& [name, function] : measures)
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.2);
    records();
    std::printf("ledger of %d records over ten years\n", RECORD_COUNT);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("search for a text / one pass", "BM_SearchText", "BM_OnePass");
    reporter.printRatio("search with every condition / one pass", "BM_SearchEveryCondition", "BM_OnePass");
    reporter.printRatio("trend of an item over 24 months / one pass", "BM_Trend", "BM_OnePass");
    benchmark::Shutdown();
    return 0;
}
