/*
 * Runs mzledger with standard output behind a CheckedOutput, so failed writes are caught, and
 * tells it whether standard input is a terminal.
 */
#include "cli/ledgercommands.h"
#include "core/ledger/filestore.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    ignoreFileSizeLimitSignal();
    std::ios::sync_with_stdio(false);
    CheckedOutput checked(STDOUT_FILENO);
    std::ostream out(&checked);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return runLedgerCommand(args, std::cin, out, std::cerr, ::isatty(STDIN_FILENO) == 1);
}
