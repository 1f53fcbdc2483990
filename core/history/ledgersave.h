#pragma once

#include "core/history/history.h"
#include "core/ledger/filestore.h"
#include "core/ledger/ledger.h"

#include <optional>
#include <string>

// Saving a ledger with its history, the one way every program of ours writes a record file.
// Saves of one file are serialised between programs by a lock on its folder; each writes a
// temporary file of its own, links it into the history, and only then puts it in place, so every
// save that reports success is in the file or the history, and none that did not is reported done.

// How long a save waits for another program's save of the same folder before it gives up.
inline constexpr int SAVE_WAIT_MS = 5000;

struct SaveRequest {
    // Write only over this file (the one loaded or saved last); nullopt writes over anything.
    std::optional<FileIdentity> expected;
    // First keep the file now on disk in the history (another program's, which is about to be
    // replaced); when it cannot be kept, nothing is written.
    bool keepOnDisk = false;
    VersionReason reason = VersionReason::Save;
    double formatVersion = 2.0; // below 2.0: the 1.x format, as a command may ask
};

struct SaveResult {
    enum class Status {
        Saved,
        OtherWriter, // the file on disk is not the one expected: nothing written
        Busy,        // another program kept saving this folder: nothing written
        KeepFailed,  // the file on disk could not be kept in the history: nothing written
        Failed,      // the file could not be written: the old one is whole
    };
    Status status = Status::Failed;
    int error = 0;                                // for Failed: why, an errno value
    std::uint64_t needed = 0, free = 0;           // for a full disk: the bytes of the ledger, and free
    FileIdentity identity;                        // Saved: the file now on disk; OtherWriter: the one found there
    std::optional<HistoryProblem> historyProblem; // the save is done but its version was not kept
    bool saved() const { return status == Status::Saved; }
};

// Saves `ledger` to its record file. With a keeper the save's version goes into the history and
// the keeper writes it; without one no version is kept.
SaveResult saveWithHistory(const Ledger& ledger, HistoryKeeper* keeper, const SaveRequest& request = {},
                           FileOps& ops = systemFileOps());

// Puts the bytes of a version in place of a record file that cannot be read; the damaged file
// stays beside it as "<name>.damaged-<YYYYMMDD-HHMMSS>.rec" and is never deleted. Returns the
// name it was kept under ("" when there was no file), nullopt when the file could not be replaced.
std::optional<std::string> replaceDamagedRecordFile(const std::string& recordFile, std::string_view versionBytes,
                                                    std::time_t now);

// Whether a file name of the data folder is a kept damaged ledger ("<name>.damaged-….rec"),
// which is never a user.
bool isDamagedCopyName(std::string_view fileName);
