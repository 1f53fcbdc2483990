/*
 * Converts a ledger and everything stored with it from key `from` to key `to`, where a null key
 * means plain, so it serves to encrypt, decrypt or change keys. convertLedger takes the folder
 * lock, flushes pending history versions under the old key and keeps the current ledger as a
 * version under the new key. It then converts each path from ledgerFiles through convertFile,
 * stopping at the first failure. The key held for the ledger is switched as it goes, and is put
 * back to `from` wherever the record file is left in its old form.
 */
#include "core/encryption/conversion.h"

#include "core/encryption/ledgerkeys.h"
#include "core/history/history.h"
#include "core/history/ledgersave.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::string_view BESIDE_LEDGER[] = {".plan", ".import", ".accounts"};
constexpr std::string_view QUICK_INPUT_LISTS[] = {".lio", ".lii", ".dio"};

// One file in the form of `to`. A missing file is nothing to convert.
ConversionResult convertFile(const std::string& path, const std::shared_ptr<const LedgerKey>& from,
                             const std::shared_ptr<const LedgerKey>& to, FileSource::Open rule) {
    ConversionResult result;
    // A missing file returns the default result with no path.
    const FileRead file = readFile(path, rule);
    if (file.status == FileRead::Status::Missing)
        return result;
    result.path = path;
    if (file.status != FileRead::Status::Ok) {
        result.ok = false;
        result.error = EIO;
        return result;
    }
    // A file already sealed with the new key is skipped, so running the conversion again after a
    // failure carries on where it stopped.
    if (isSealed(file.bytes) && to && sealedWith(file.bytes, *to))
        return result; // already in its new form (a conversion run again)
    std::string plain;
    if (isSealed(file.bytes)) {
        // A sealed file with no old key reports Locked instead of being read.
        Opened opened = from ? openSealed(file.bytes, *from) : Opened{SealProblem::Locked, {}};
        if (!opened.ok()) {
            result.ok = false;
            result.problem = opened.problem;
            return result;
        }
        plain = std::move(opened.bytes);
    } else {
        if (!to)
            return result; // plain already
        plain = file.bytes;
    }
    const std::string stored = to ? sealBytes(plain, *to) : plain;
    if (!writeFileAtomically(path, stored)) {
        result.ok = false;
        // The errno of the failed write is passed on, or EIO when it is not set.
        result.error = errno != 0 ? errno : EIO;
    }
    return result;
}

} // namespace

std::vector<std::string> ledgerFiles(const std::string& recordFile) {
    std::vector<std::string> files{recordFile};
    for (const std::string_view suffix : BESIDE_LEDGER)
        files.push_back(besideLedger(recordFile, suffix));
    // The quick-input lists sit beside the stem without ".rec": "a.rec" gives "a.lio".
    const std::string stem = recordFile.ends_with(".rec") ? recordFile.substr(0, recordFile.size() - 4) : recordFile;
    for (const std::string_view suffix : QUICK_INPUT_LISTS)
        files.push_back(stem + std::string(suffix));
    for (std::string& version : historyFiles(recordFile))
        files.push_back(std::move(version));
    return files;
}

ConversionResult convertLedger(const std::string& recordFile, const std::shared_ptr<const LedgerKey>& from,
                               const std::shared_ptr<const LedgerKey>& to, std::time_t now) {
    ConversionResult result;
    // The lock is taken on the folder of the link's target; if it stays busy, nothing is
    // converted.
    const FolderLock lock(folderOf(linkTarget(recordFile)), SAVE_WAIT_MS);
    if (lock.status() == FolderLock::Status::Busy) {
        result.ok = false;
        result.path = recordFile;
        result.error = EBUSY;
        return result;
    }
    // What waits to be written into the history is written in the old form, then everything
    // turned into the new.
    holdLedgerKey(recordFile, from);
    HistoryProblem problem;
    if (!completePendingVersions(recordFile, now, problem, 10'000)) {
        result.ok = false;
        result.path = problem.folder;
        result.error = problem.error;
        return result;
    }
    // The ledger's current content is opened, then kept as a history version under the new key,
    // before any file is rewritten.
    const FileRead before = readFile(recordFile);
    if (before.status == FileRead::Status::Ok) {
        const Opened opened = openedForLedger(recordFile, before.bytes);
        holdLedgerKey(recordFile, to);
        if (!opened.ok() || !keepPendingBytes(recordFile, opened.bytes, VersionReason::Save, now, problem) ||
            !completePendingVersions(recordFile, now, problem, 10'000)) {
            // On failure the old key is held again, since no file has been converted yet.
            holdLedgerKey(recordFile, from);
            result.ok = false;
            result.path = opened.ok() ? problem.folder : recordFile;
            result.error = opened.ok() ? problem.error : 0;
            result.problem = opened.problem;
            return result;
        }
    }
    holdLedgerKey(recordFile, to);
    // The files beside the ledger, then the history's, with the record file first or last.
    std::vector<std::pair<std::string, FileSource::Open>> files;
    for (const std::string& path : ledgerFiles(recordFile))
        files.emplace_back(path, files.size() <= std::size(BESIDE_LEDGER) + std::size(QUICK_INPUT_LISTS)
                                     ? FileSource::Open::Any
                                     : FileSource::Open::OwnFileOnly);
    // When decrypting, the record file moves to the end, so it stays sealed with `from` until
    // every other file is plain.
    if (!to)
        std::rotate(files.begin(), files.begin() + 1, files.end());
    for (const auto& [path, rule] : files) {
        result = convertFile(path, from, to, rule);
        if (!result.ok) {
            if (!to)
                holdLedgerKey(recordFile, from); // the record file is still encrypted
            return result;
        }
    }
    // The result returned is the last file's, with an empty path if that file was missing.
    return result;
}
