/*
 * Checks a secret against a record file, finds an encrypted file's key, and lets a recovery-key
 * login set a new password. unlockRecordFile reads at most the first 64 KiB. A sealed start is
 * unlocked by a recovery key, a key already unlocked, or the password, tried in that order. Its
 * first chunks are then opened to reach the plain header, which both kinds of file are finally
 * checked against. resetLedgerPassword holds the old key to read the ledger, rewraps the key,
 * holds the new one and saves, putting the old key back when the save fails.
 */
#include "core/encryption/unlock.h"

#include "core/encryption/ledgerkeys.h"
#include "core/history/ledgersave.h"

namespace {

// The start of a record file holds its header whole: a name and a password of a few dozen bytes.
constexpr std::size_t HEADER_WINDOW = 64 * 1024;

} // namespace

LedgerUnlock unlockRecordFile(const std::string& file, const std::string& secret,
                              const std::optional<std::string>& userName,
                              const std::vector<std::shared_ptr<const LedgerKey>>& unlocked) {
    LedgerUnlock unlock;
    FileSource source(file);
    if (source.status() != FileRead::Status::Ok)
        return unlock;
    // A file shorter than the window is read whole; a short read returns with the status still
    // Unreadable.
    std::string start(std::min(source.size(), HEADER_WINDOW), '\0');
    if (source.readAt(0, start.data(), start.size()) != static_cast<std::int64_t>(start.size()))
        return unlock;
    if (isSealed(start)) {
        // A recovery key is checked at once: it needs no key derived from a password.
        if (normalRecoveryKey(secret)) {
            Unlock opened = unlockWithRecoveryKey(start, secret);
            unlock.key = std::move(opened.key);
            unlock.byRecoveryKey = unlock.key != nullptr;
        }
        // A key found here leaves byRecoveryKey false, so the stored password must still equal
        // `secret` further down.
        for (const std::shared_ptr<const LedgerKey>& key : unlocked)
            if (!unlock.key && sealedWith(start, *key))
                unlock.key = key;
        if (!unlock.key) {
            Unlock opened = unlockSealed(start, secret);
            if (opened.status == Unlock::Status::WrongSecret) {
                unlock.status = ReadResult::Status::WrongCredentials;
                return unlock;
            }
            if (opened.status == Unlock::Status::Damaged) {
                unlock.status = ReadResult::Status::Damaged;
                unlock.problem = opened.problem;
                return unlock;
            }
            unlock.key = std::move(opened.key);
            unlock.byRecoveryKey = opened.byRecoveryKey;
        }
        // The header of the record file inside: the first chunk is enough.
        std::string sealedStart(std::min(source.size(), sealedHeaderSize() + 2 * SEALED_CHUNK), '\0');
        if (source.readAt(0, sealedStart.data(), sealedStart.size()) != static_cast<std::int64_t>(sealedStart.size()))
            return unlock;
        Opened inside = openSealed(sealedStart, *unlock.key, HEADER_WINDOW);
        if (!inside.ok()) {
            unlock.status = ReadResult::Status::Damaged;
            unlock.problem = inside.problem;
            return unlock;
        }
        start = std::move(inside.bytes);
    }
    const ReadResult header = readStoredHeader(start, unlock.header);
    unlock.status = header.status;
    if (!header.ok())
        return unlock;
    // A recovery key stands in for the password, but a given user name is still compared.
    const bool passwordHolds = unlock.byRecoveryKey || unlock.header.password == secret;
    if (!passwordHolds || (userName && unlock.header.userName != *userName))
        unlock.status = ReadResult::Status::WrongCredentials;
    return unlock;
}

bool resetLedgerPassword(const std::string& recordFile, const LedgerUnlock& unlock, const std::string& newPassword,
                         KdfCost cost) {
    if (!unlock.ok() || !unlock.key)
        return false;
    Ledger ledger;
    ledger.userName = unlock.header.userName;
    ledger.password = unlock.header.password;
    ledger.recordFilePath = recordFile;
    // Holding the old key first lets KeptSource open the sealed record file.
    holdLedgerKey(recordFile, unlock.key);
    {
        KeptSource source(recordFile, recordFile);
        // A sealing problem fails the read even when the ledger itself was read without error.
        if (source.status() != FileRead::Status::Ok || !serializeLedger(ledger, source.bytes()).ok() ||
            source.problem() != SealProblem::None)
            return false;
    }
    const std::shared_ptr<const LedgerKey> rewrapped = rewrapLedgerKey(*unlock.key, newPassword, cost);
    if (!rewrapped)
        return false;
    ledger.password = newPassword;
    holdLedgerKey(recordFile, rewrapped);
    HistoryKeeper keeper;
    if (!saveWithHistory(ledger, &keeper).saved()) {
        // The old key is held again so the held key matches the one from before the attempt.
        holdLedgerKey(recordFile, unlock.key);
        return false;
    }
    return true;
}
