#pragma once

#include "core/encryption/envelope.h"
#include "core/ledger/recordfile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Checking a password against a record file, plain or encrypted.
struct LedgerUnlock {
    ReadResult::Status status = ReadResult::Status::Unreadable;
    SealProblem problem = SealProblem::None; // Damaged: what is wrong with its envelope, if that is it
    std::shared_ptr<const LedgerKey> key;    // an encrypted file's key, unlocked
    bool byRecoveryKey = false;
    StoredHeader header; // the stored name and password
    bool ok() const { return status == ReadResult::Status::Ok; }
};

// Checks `secret` against the record file `file`: a plain file's stored password; an encrypted
// file's password, or its recovery key, which stands for the stored password. The stored name is
// checked where `userName` is given. A key in `unlocked` that sealed the file opens it without
// deriving a key from the password again (a command reading several files of one ledger).
LedgerUnlock unlockRecordFile(const std::string& file, const std::string& secret,
                              const std::optional<std::string>& userName = std::nullopt,
                              const std::vector<std::shared_ptr<const LedgerKey>>& unlocked = {});

// After a login with the recovery key: the encrypted ledger's password becomes `newPassword`, in the
// record file and in the wrap of its key, saved with a version in its history, and the program
// holds the key as wrapped anew. False when the file could not be read or written (nothing changed).
bool resetLedgerPassword(const std::string& recordFile, const LedgerUnlock& unlock, const std::string& newPassword,
                         KdfCost cost = KdfCost::Login);
