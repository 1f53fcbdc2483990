// An encrypted ledger of 100,000 records against the same ledger plain, in one run: its save (the
// bytes sealed as they are written, flushed and renamed) and its load (opened as they are read),
// the key already unlocked, as it is once per login. Prints the ratios, what unlocking the key
// costs, and the size of a version of each in the history.
#include "bench/benchsupport.h"
#include "core/encryption/ledgerkeys.h"
#include "core/encryption/unlock.h"
#include "core/history/history.h"
#include "core/ledger/recordfile.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int RECORD_COUNT = 100'000;

struct Fixture {
    Fixture() : plain(realisticLedger(RECORD_COUNT, 2000, 27)), made(*makeLedgerKey(plain.password)) {
        char pattern[] = "/tmp/mzbench-XXXXXX";
        dir = ::mkdtemp(pattern);
        sealed = plain;
        plain.recordFilePath = dir + "/plain.rec";
        sealed.recordFilePath = dir + "/sealed.rec";
        holdLedgerKey(sealed.recordFilePath, made.key);
        saveLedger(plain);
        saveLedger(sealed);
    }
    ~Fixture() {
        for (const Ledger* ledger : {&plain, &sealed})
            removeHistory(ledger->recordFilePath);
        std::filesystem::remove_all(dir);
    }
    Ledger plain, sealed;
    NewLedgerKey made;
    std::string dir;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void save(benchmark::State& state, const Ledger& ledger) {
    for (auto _ : state)
        if (!saveLedger(ledger))
            state.SkipWithError("not saved");
}

void load(benchmark::State& state, const Ledger& stored) {
    for (auto _ : state) {
        Ledger ledger;
        ledger.userName = stored.userName;
        ledger.password = stored.password;
        {
            KeptSource file(stored.recordFilePath, stored.recordFilePath);
            if (!serializeLedger(ledger, file.bytes()).ok() || file.problem() != SealProblem::None)
                state.SkipWithError("not loaded");
        }
        state.PauseTiming();
        ledger = Ledger();
        state.ResumeTiming();
    }
}

void BM_SavePlain(benchmark::State& state) { save(state, fixture().plain); }
void BM_SaveEncrypted(benchmark::State& state) { save(state, fixture().sealed); }
void BM_LoadPlain(benchmark::State& state) { load(state, fixture().plain); }
void BM_LoadEncrypted(benchmark::State& state) { load(state, fixture().sealed); }

// Unlocking the key from the password: once per login or per command.
void BM_UnlockKey(benchmark::State& state) {
    for (auto _ : state)
        if (!unlockRecordFile(fixture().sealed.recordFilePath, fixture().plain.password).ok())
            state.SkipWithError("not unlocked");
}

} // namespace

BENCHMARK(BM_SavePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveEncrypted)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadEncrypted)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UnlockKey)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("ledger of %d records\n", RECORD_COUNT);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("save, encrypted / plain", "BM_SaveEncrypted", "BM_SavePlain");
    reporter.printRatio("load, encrypted / plain", "BM_LoadEncrypted", "BM_LoadPlain");
    // A version of each: compressed, then (for the encrypted one) sealed.
    for (const Ledger* ledger : {&fixture().plain, &fixture().sealed}) {
        HistoryProblem problem;
        addVersion(ledger->recordFilePath, ledger->recordFilePath, VersionReason::Save, std::time(nullptr), problem);
        const std::vector<HistoryVersion> versions = listVersions(ledger->recordFilePath).versions;
        if (!versions.empty())
            std::printf("a version of the %s ledger takes %llu bytes\n",
                        ledger == &fixture().plain ? "plain" : "encrypted",
                        static_cast<unsigned long long>(versions.front().size));
    }
    benchmark::Shutdown();
    return 0;
}
