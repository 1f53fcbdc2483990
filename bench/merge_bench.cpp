// Merging two ledgers of 100,000 records that went apart from one base by a few hundred changes on
// each side (records added, deleted and edited here and there), against reading the three record
// files the merge starts from.
#include "bench/benchsupport.h"
#include "core/ledger/filestore.h"
#include "core/ledger/recordfile.h"
#include "core/merge/merge.h"

#include <cstdio>
#include <random>
#include <unistd.h>

namespace {

constexpr int RECORDS = 100'000;
// Each side gets a hundred changes of each kind, and with as many inserts as erases each side ends
// with RECORDS records again.
constexpr int CHANGES = 300; // on each side

// A side that went on from `base`: a third of the changes added records, a third deleted ones, a
// third edited notes, at random places.
std::vector<LedgerRecord> wentOn(const std::vector<LedgerRecord>& base, unsigned seed, const char* who) {
    // The side is a copy, so base keeps its records and both sides start from the same ones.
    std::vector<LedgerRecord> side = base;
    // A fixed seed gives the same changes on every run; the fixture passes 1 and 2, so the two
    // sides differ.
    std::mt19937 random(seed);
    for (int i = 0; i < CHANGES; ++i) {
        // The place is drawn against the side's current size, which earlier inserts have grown or
        // erases shrunk.
        const auto at = static_cast<std::ptrdiff_t>(random() % side.size());
        switch (i % 3) {
        case 0: {
            // The added record copies every field of the one at `at` except its note, which
            // becomes e.g. mine0 for the first change of mine, and it goes in before that record.
            LedgerRecord added = side[static_cast<std::size_t>(at)];
            added.note = std::string(who) + std::to_string(i);
            side.insert(side.begin() + at, added);
            break;
        }
        case 1:
            side.erase(side.begin() + at);
            break;
        default:
            // An edit appends the side's name to the note; the same record may be drawn more than
            // once.
            side[static_cast<std::size_t>(at)].note += who;
            break;
        }
    }
    return side;
}

struct Fixture {
    Fixture() {
        const Ledger base = realisticLedger(RECORDS, 2020, 6);
        char pattern[] = "/tmp/mzmerge-XXXXXX";
        dir = ::mkdtemp(pattern);
        const std::vector<LedgerRecord> sides[] = {base.records, wentOn(base.records, 1, "mine"),
                                                   wentOn(base.records, 2, "theirs")};
        for (const std::vector<LedgerRecord>& records : sides) {
            Ledger ledger = base;
            ledger.records = records;
            std::string bytes;
            serializeLedger(ledger, bytes, 2.0);
            // Taking paths.size() before the push names the files 0.rec, 1.rec and 2.rec, in the
            // order base, mine, theirs.
            paths.push_back(dir + "/" + std::to_string(paths.size()) + ".rec");
            writeFileAtomically(paths.back(), bytes);
            // The records are also kept in memory, so BM_Merge times the merge alone while the
            // baseline reads the files.
            ledgers.push_back(records);
        }
    }
    ~Fixture() {
        for (const std::string& path : paths)
            std::remove(path.c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir;
    std::vector<std::string> paths;
    std::vector<std::vector<LedgerRecord>> ledgers; // base, mine, theirs
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_Merge(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        // Each iteration merges and then resolves the result, so both steps are timed.
        const MergeResult result = mergeRecords(&f.ledgers[0], f.ledgers[1], f.ledgers[2]);
        benchmark::DoNotOptimize(resolveMerge(result, {}, RECORDS * 2));
    }
}

void BM_ReadThreeFiles(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state)
        for (const std::string& path : f.paths) {
            // Each of the three files is read and parsed into a fresh header and records on every
            // iteration.
            const FileRead file = readFile(path);
            StoredHeader header;
            std::vector<LedgerRecord> records;
            benchmark::DoNotOptimize(readStoredLedger(file.bytes, header, records));
        }
}

BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadThreeFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // One merge outside the timings gives the counts printed; calling fixture() here also builds
    // the files before the benchmarks run.
    const MergeResult result = mergeRecords(&fixture().ledgers[0], fixture().ledgers[1], fixture().ledgers[2]);
    std::printf("two ledgers of about %d records, %d changes on each side: %zu added, %zu deleted, %zu edited, "
                "%zu conflicts\n",
                RECORDS, CHANGES, result.added, result.deleted, result.edited, result.conflicts.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("merge / reading the three record files", "BM_Merge", "BM_ReadThreeFiles");
    benchmark::Shutdown();
    return 0;
}
