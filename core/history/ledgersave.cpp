/*
 * Writes a record file under a lock on its folder, so that saves of one file by several programs
 * take turns. saveWithHistory checks that the file on disk is still the expected one and, if
 * asked, keeps that file first. It then writes a temporary file, links it as a pending version,
 * commits it and queues the keeper to write the version. replaceDamagedRecordFile keeps an
 * unreadable file beside itself under a timestamped name before writing a version's bytes in its
 * place. isDamagedCopyName recognises those names.
 */
#include "core/history/ledgersave.h"

#include "core/encryption/ledgerkeys.h"
#include "core/ledger/recordfile.h"

#include <array>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr std::string_view DAMAGED_INFIX = ".damaged-";

bool noSpace(int error) { return error == ENOSPC || error == EDQUOT; }

} // namespace

SaveResult saveWithHistory(const Ledger& ledger, HistoryKeeper* keeper, const SaveRequest& request, FileOps& ops) {
    const std::string& path = ledger.recordFilePath;
    SaveResult result;
    // The lock is on the folder of the link's target, where the real file lives, and it is held
    // until the function returns. When it is Busy, the function returns before anything is read or
    // written.
    const FolderLock lock(folderOf(linkTarget(path)), SAVE_WAIT_MS);
    if (lock.status() == FolderLock::Status::Busy) {
        result.status = SaveResult::Status::Busy;
        return result;
    }
    // The keeper's clock is used when there is a keeper, so the pending version's time comes from
    // the same clock the keeper uses later.
    const std::time_t now = keeper ? keeper->now() : std::time(nullptr);
    const FileIdentity onDisk = fileIdentity(path);
    // The identity is compared only when the request names one; a mismatch writes nothing and
    // hands back the identity that was found.
    if (request.expected && onDisk != *request.expected) {
        result.status = SaveResult::Status::OtherWriter;
        result.identity = onDisk;
        return result;
    }
    // The file now on disk is linked into the history before anything is written; if that fails,
    // the save stops with KeepFailed.
    if (request.keepOnDisk && onDisk.exists) {
        HistoryProblem problem;
        if (!keepPendingVersion(path, linkTarget(path), VersionReason::OtherWriter, now, problem, ops)) {
            result.status = SaveResult::Status::KeepFailed;
            result.historyProblem = problem;
            return result;
        }
    }
    // This runs at most twice. The only retry is on attempt 0, after a full disk, when the
    // keeper's yieldSpace freed some bytes; every other failure returns.
    for (int attempt = 0;; ++attempt) {
        AtomicFile file(path, ops);
        KeptSink toFile(path, [&file](std::string_view chunk) { return file.write(chunk); });
        // finish() is part of the success check, so a failure inside KeptSink counts as a failed
        // write just like a failed open, write or flush.
        if (!file.open() || !serializeLedger(ledger, toFile.sink(), request.formatVersion) || !toFile.finish() ||
            !file.flush()) {
            // Versions waiting to be written hold old copies of the ledger on the disk: the save
            // comes first.
            if (attempt == 0 && noSpace(file.error()) && keeper && keeper->yieldSpace(path) > 0)
                continue;
            result.status = SaveResult::Status::Failed;
            result.error = file.error();
            if (noSpace(result.error)) { // what the full disk costs: said with the failure
                // The size needed is found by serialising the ledger again into a sink that only
                // counts bytes, so nothing more is written; free space reads 0 when it cannot be
                // had.
                std::uint64_t needed = 0;
                serializeLedger(
                    ledger, [&needed](std::string_view chunk) { return needed += chunk.size(), true; },
                    request.formatVersion);
                result.needed = needed;
                result.free = ops.freeSpace(folderOf(linkTarget(path)).c_str()).value_or(0);
            }
            return result;
        }
        // The version exists from the moment the file does: linked before it is put in place.
        HistoryProblem problem;
        // The pending link is made from the temporary file before commit, and only with a keeper.
        // A failure here does not fail the save; it is returned in historyProblem.
        const bool kept = keeper && keepPendingVersion(path, file.temporaryPath(), request.reason, now, problem, ops);
        if (keeper && !kept)
            result.historyProblem = problem;
        if (!file.commit()) {
            // The pending link stays: a version of bytes that never were the file costs nothing.
            result.status = SaveResult::Status::Failed;
            result.error = file.error();
            return result;
        }
        break;
    }
    result.status = SaveResult::Status::Saved;
    // The identity is read again after the commit, so it describes the file now in place.
    result.identity = fileIdentity(path);
    if (keeper)
        keeper->queue(path);
    return result;
}

std::optional<std::string> replaceDamagedRecordFile(const std::string& recordFile, std::string_view versionBytes,
                                                    std::time_t now) {
    const std::string target = linkTarget(recordFile);
    // This takes the same folder lock as saveWithHistory, so a replacement never runs during a
    // save of that folder.
    const FolderLock lock(folderOf(target), SAVE_WAIT_MS);
    if (lock.status() == FolderLock::Status::Busy)
        return std::nullopt;
    std::string kept;
    // Only an existing file is kept. Without one, kept stays "" and the bytes are written
    // directly.
    if (fileExists(target)) {
        const std::string stem = besideLedger(target, "");
        std::tm local{};
        ::localtime_r(&now, &local);
        std::array<char, 32> stamp{};
        std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local);
        // Names are tried in turn: "<stem>.damaged-YYYYMMDD-HHMMSS.rec", then with "-2", "-3" and
        // so on before ".rec". The loop stops once one is taken.
        for (int n = 1; kept.empty(); ++n) {
            const std::string name =
                stem + std::string(DAMAGED_INFIX) + stamp.data() + (n == 1 ? "" : "-" + std::to_string(n)) + ".rec";
            // A hard link keeps the damaged bytes under the new name without copying them, and it
            // fails with EEXIST when the name is taken.
            if (::link(target.c_str(), name.c_str()) == 0)
                kept = name;
            else if (errno != EEXIST && (errno == EPERM || errno == ENOTSUP || errno == EXDEV)) {
                // On a file system that refuses links, a copy is created exclusively, so an
                // existing file is never overwritten. If the file cannot be read or created,
                // nothing is replaced.
                const FileRead damaged = readFile(target); // a file system without links: a copy
                if (damaged.status == FileRead::Status::Ok &&
                    createFileExclusively(name, damaged.bytes) == CreateFileResult::Created)
                    kept = name;
                else
                    return std::nullopt;
            } else if (errno != EEXIST || n > 100) {
                return std::nullopt; // the damaged file would not be kept: it is not replaced
            }
        }
    }
    // The version's bytes are written only after the damaged file has a name of its own.
    if (!writeKeptFile(recordFile, recordFile, versionBytes))
        return std::nullopt;
    return kept;
}

bool isDamagedCopyName(std::string_view fileName) {
    // rfind takes the last infix. For "x.damaged-12-3.rec" the stamp is "12-3" and it matches,
    // while "x.damaged-.rec" gives an empty stamp and does not match.
    const std::size_t at = fileName.rfind(DAMAGED_INFIX);
    if (at == std::string_view::npos || !fileName.ends_with(".rec"))
        return false;
    const std::string_view stamp =
        fileName.substr(at + DAMAGED_INFIX.size(), fileName.size() - at - DAMAGED_INFIX.size() - 4);
    return !stamp.empty() && stamp.find_first_not_of("0123456789-") == std::string_view::npos;
}
