#pragma once

#include "core/encryption/envelope.h"

#include <ctime>
#include <memory>
#include <string>

struct ConversionResult {
    bool ok = true;
    std::string path;                        // the file that could not be converted
    int error = 0;                           // why: an errno value, or
    SealProblem problem = SealProblem::None; // what is wrong with its envelope
};

// Every file the program keeps for the ledger: the record file, the files beside it, the user's
// quick-input lists and the versions of its history (links at the record file and beside it
// followed, as a save follows them).
std::vector<std::string> ledgerFiles(const std::string& recordFile);

// Encrypts a ledger (`to` given) or decrypts it (`to` null) in place: every one of its files is
// replaced whole by the same bytes sealed with `to`, or plain; a sealed file opens with `from`.
// The state before goes into the history first, in the new form. The record file goes first when
// encrypting and last when decrypting, so a conversion cut short leaves every file readable once
// the record file is: a plain file is read as it is, and encrypted again by the next write.
// Afterwards the program holds `to` for the ledger (or no key).
ConversionResult convertLedger(const std::string& recordFile, const std::shared_ptr<const LedgerKey>& from,
                               const std::shared_ptr<const LedgerKey>& to, std::time_t now);
