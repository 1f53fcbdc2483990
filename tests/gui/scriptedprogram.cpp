// The program itself, its login answered from the environment (MZ_TEST_USER, MZ_TEST_PASSWORD),
// for tests that send the running program signals. Once its window shows, it deletes the first
// record, a change that only a save writes, and prints "ready". With MZ_TEST_SAVES=N it then adds
// a record and saves N times, as the pages do, printing "saved <note>" after each save that is
// done: scripts/killrounds kills it at random moments and looks for every one of them.
#include "gui/app/ledgercontext.h"
#include "gui/app/program.h"

#include <cstdio>

int main(int argc, char** argv) {
    const auto login = [](Ledger& ledger, QWidget*) {
        ledger.userName = qEnvironmentVariable("MZ_TEST_USER").toStdString();
        ledger.password = qEnvironmentVariable("MZ_TEST_PASSWORD").toStdString();
        return true;
    };
    return runProgram(argc, argv, login, [](MainWindow& window) {
        LedgerContext& context = window.context();
        std::vector<LedgerRecord>& records = context.ledger().records;
        if (!records.empty())
            records.erase(records.begin());
        std::puts("ready");
        std::fflush(stdout);
        const int saves = qEnvironmentVariableIntValue("MZ_TEST_SAVES");
        const std::string tag = qEnvironmentVariable("MZ_TEST_TAG").toStdString();
        for (int i = 0; i < saves; ++i) {
            const std::string note = tag + "-" + std::to_string(i);
            records.push_back(LedgerRecord{.id = context.newRecordId(), .item = "x", .amount = "1.00", .note = note});
            if (context.save(&window))
                std::printf("saved %s\n", note.c_str());
            std::fflush(stdout);
        }
    });
}
