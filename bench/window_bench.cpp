// The program's window, offscreen, over a ledger of realistic records: the time from the login's
// answer to a window that answers (its ledger loaded, its page filled, shown and painted, its first
// events handled), against the bare load of the same file in the same run, and the memory the
// program holds once the window is up. Then a record is added as a page adds one: how long the
// window waits before it answers again, against the whole save that follows, written behind it.
// One opening per run, so the memory is the window's own: bench/window runs it over several sizes,
// in alternating rounds, and prints the medians. Given a bill, the window then opens it in the
// import's preview, and the memory the open preview holds is measured too; and then another
// computer's save of the ledger is merged with a change here, and the most memory the merge takes
// above the window is measured (bench/commands).
//
//   window_bench RECORDS DATA_HOME [BILL]
//
// writes DATA_HOME/DataRec/张三.rec when it is missing and prints one line:
//   records file_bytes load_ms open_ms rss_kib change_ms save_ms [preview_kib merge_kib]
#include "bench/benchsupport.h"
#include "core/app/datapaths.h"
#include "core/import/billimport.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordchange.h"
#include "core/ledger/recordfile.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/mainwindow.h"
#include "gui/app/program.h"
#include "gui/import/billimportdialog.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A figure of this process's /proc status in KiB: VmRSS now, VmHWM its peak.
long statusKib(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(name), nullptr, 10);
    return -1;
}
long residentKib() { return statusKib("VmRSS:"); }
long peakKib() { return statusKib("VmHWM:"); }

// The same bare load the window starts with, the file read and its records parsed, in a child
// process: what it allocates and frees stays out of the window's memory.
double bareLoadMilliseconds(const std::string& path) {
    int pipe[2];
    if (::pipe(pipe) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const Clock::time_point start = Clock::now();
        Ledger ledger;
        ledger.userName = gbkText("张三");
        ledger.password = "secret";
        FileSource file(path);
        const bool ok = file.status() == FileRead::Status::Ok && serializeLedger(ledger, file).ok();
        const double elapsed = ok ? millisecondsSince(start) : -1;
        ::_exit(::write(pipe[1], &elapsed, sizeof elapsed) == sizeof elapsed ? 0 : 1);
    }
    ::close(pipe[1]);
    double elapsed = -1;
    if (child < 0 || ::read(pipe[0], &elapsed, sizeof elapsed) != sizeof elapsed)
        elapsed = -1;
    ::close(pipe[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return elapsed;
}

// The memory the import's preview of `bill` holds while it is open, its rows read and prepared.
long previewKib(LedgerContext& context, MainWindow& window, const std::string& bill) {
    // The preview hands freed memory back to the system: what the window had freed before goes
    // back first, so that only what the preview holds is counted.
    malloc_trim(0);
    const long before = residentKib();
    FileRead file = readFile(bill);
    TableProblem problem;
    std::optional<OpenedBill> opened =
        file.status == FileRead::Status::Ok ? openBill(file.bytes, problem) : std::nullopt;
    if (!opened)
        return -1;
    ImportMemory memory;
    BillImportDialog dialog(context, std::move(file.bytes), std::move(*opened), memory, &window);
    dialog.show();
    QCoreApplication::processEvents();
    return dialog.ready() ? residentKib() - before : -1;
}

// The most memory the window's merge takes above what the window held before: another computer
// changed a few hundred records and saved, while this run made a change of its own.
long mergeKib(LedgerContext& context, MainWindow& window) {
    Ledger theirs = context.ledger();
    theirs.records = context.base();
    for (std::size_t i = 0; i < theirs.records.size(); i += theirs.records.size() / 300 + 1)
        theirs.records[i].note += gbkText("那里");
    theirs.records.push_back(LedgerRecord{
        .id = nextRecordId(theirs), .year = 2026, .month = 2, .day = 1, .item = gbkText("晚饭"), .amount = "30.00"});
    if (!saveLedger(theirs))
        return -1;
    theirs = {};
    std::vector<LedgerRecord>& records = context.ledger().records;
    records.push_back(LedgerRecord{
        .id = context.newRecordId(), .year = 2026, .month = 2, .day = 2, .item = gbkText("早饭"), .amount = "5.00"});
    malloc_trim(0);
    const long before = residentKib();
    std::ofstream peakFromHere("/proc/self/clear_refs");
    if (!(peakFromHere << "5" << std::flush))
        return -1;
    const LedgerContext::SaveOutcome outcome = context.save(&window, LedgerContext::AnotherWriter::MergeQuietly);
    return outcome == LedgerContext::SaveOutcome::Saved ? peakKib() - before : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: window_bench RECORDS DATA_HOME [BILL]\n");
        return 2;
    }
    const std::string bill = argc == 4 ? argv[3] : "";
    const int count = std::atoi(argv[1]);
    const std::string home = std::string(argv[2]) + "/";
    setenv("MINGZHANG_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "runtime").c_str(), 0700);

    const std::string dataDir = dataDirectory(programDirectory());
    ensureDirectory(dataDir);
    const std::string path = recordFilePathFor(dataDir, gbkText("张三"));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        Ledger ledger = realisticLedger(count, 2016, 10);
        ledger.recordFilePath = path;
        if (!saveLedger(ledger) || ::stat(path.c_str(), &info) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    const double load = bareLoadMilliseconds(path);

    Clock::time_point loggedIn;
    double open = -1, change = -1, save = -1;
    long resident = -1, preview = -1, merge = -1;
    const auto login = [&loggedIn](Ledger& ledger, QWidget*) {
        ledger.userName = gbkText("张三");
        ledger.password = "secret";
        loggedIn = Clock::now();
        return true;
    };
    // Shown by now; the timer runs once the loop has painted it and handled what waited.
    const int status = runProgram(argc, argv, login, [&](MainWindow& window) {
        QTimer::singleShot(0, [&] {
            open = millisecondsSince(loggedIn);
            resident = residentKib();
            LedgerContext& context = window.context();
            std::vector<LedgerRecord>& records = context.ledger().records;
            const std::size_t kept = records.size();
            records.push_back(LedgerRecord{.id = context.newRecordId(),
                                           .year = 2026,
                                           .month = 1,
                                           .day = 1,
                                           .item = gbkText("午饭"),
                                           .amount = "20.00"});
            const Clock::time_point added = Clock::now(); // what the save asks of the window, from here
            context.recordChange(&window, appendedRecords(ChangeKind::Add, records, kept));
            change = millisecondsSince(added);
            context.finishSaving();
            save = context.changedSinceSaved() ? -1 : millisecondsSince(added);
            if (!bill.empty()) { // as the window's import opens it
                preview = previewKib(context, window, bill);
                merge = mergeKib(context, window);
            }
            QCoreApplication::exit(0);
        });
    });
    if (status != 0 || open < 0 || load < 0 || save < 0 || (!bill.empty() && (preview < 0 || merge < 0)))
        return 1;
    std::printf("%d %lld %.1f %.1f %ld %.1f %.1f", count, static_cast<long long>(info.st_size), load, open, resident,
                change, save);
    if (!bill.empty())
        std::printf(" %ld %ld", preview, merge);
    std::printf("\n");
    return 0;
}
