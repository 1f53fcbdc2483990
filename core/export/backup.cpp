/*
 * Picks the records a backup takes, writes them as backup bytes in a chosen format, reads a backup
 * back, and appends imported records with fresh ids. readBackup first peels an encryption envelope
 * with the typed secret and recurses on the plain bytes. It then checks the stored password and
 * reads the records through a source that reports progress and can be cancelled.
 */
#include "core/export/backup.h"

#include "core/encryption/envelope.h"

#include "core/stats/figures.h"

#include <algorithm>

std::vector<LedgerRecord> chosenRecords(const std::vector<LedgerRecord>& records, const BackupChoice& choice) {
    switch (choice.kind) {
    case BackupChoice::Kind::All:
        // The records are copied whole; no filter applies.
        return records;
    case BackupChoice::Kind::Year: {
        std::vector<LedgerRecord> chosen;
        std::copy_if(records.begin(), records.end(), std::back_inserter(chosen),
                     [&](const LedgerRecord& r) { return r.year == choice.year; });
        return chosen;
    }
    case BackupChoice::Kind::Range:
        break;
    }
    // Range: a record is kept when dayInPeriod places it within the `days` days counted from
    // `from`'s day number.
    const long long first = dayNumber(choice.from);
    const long long days = daysInPeriod(choice.from, choice.to);
    std::vector<LedgerRecord> chosen;
    std::copy_if(records.begin(), records.end(), std::back_inserter(chosen),
                 [&](const LedgerRecord& r) { return dayInPeriod(r, first, days).has_value(); });
    return chosen;
}

std::string backupBytes(const Ledger& ledger, std::vector<LedgerRecord> records, double formatVersion) {
    Ledger backup;
    backup.userName = ledger.userName;
    backup.password = ledger.password;
    backup.records = std::move(records);
    std::string bytes;
    serializeLedger(backup, bytes, formatVersion);
    return bytes;
}

namespace {

// The backup's bytes, telling the progress as the reader takes them, and ending early when told to.
class ProgressSource final : public ByteSource {
public:
    ProgressSource(std::string_view bytes, const ReadProgress& progress) : m_bytes(bytes), m_progress(progress) {}
    std::size_t size() const override { return m_bytes.size(); }
    std::size_t read(char* into, std::size_t max) override {
        // The callback runs before every read with the bytes done so far; once it returns false,
        // each later read returns 0 at once without asking again.
        if (m_cancelled || (m_progress && !m_progress(m_done, m_bytes.size()))) {
            m_cancelled = true;
            return 0;
        }
        // Never more than what is left: with 10 bytes and 4 done, a request for 100 copies 6.
        const std::size_t n = std::min(max, m_bytes.size() - m_done);
        m_bytes.copy(into, n, m_done);
        m_done += n;
        return n;
    }
    bool cancelled() const { return m_cancelled; }

private:
    std::string_view m_bytes;
    // Held by reference: the source must not outlive the caller's callback.
    const ReadProgress& m_progress;
    std::size_t m_done = 0;
    bool m_cancelled = false;
};

} // namespace

BackupRead readBackup(std::string_view bytes, const std::string& password, const ReadProgress& progress) {
    BackupRead read;
    if (isSealed(bytes)) {
        // An encrypted backup: its password (or recovery key) opens it, then the backup inside
        // reads as any other, with the password it stores.
        const Unlock unlock = unlockSealed(bytes, password);
        if (unlock.status != Unlock::Status::Unlocked) {
            read.status = unlock.status == Unlock::Status::WrongSecret ? BackupRead::Status::WrongPassword
                                                                       : BackupRead::Status::Damaged;
            return read;
        }
        const Opened opened = openSealed(bytes, *unlock.key);
        StoredHeader inside;
        if (!opened.ok() || !readStoredHeader(opened.bytes, inside).ok()) {
            read.status = BackupRead::Status::Damaged;
            return read;
        }
        // After a recovery key the stored password replaces the typed one, so the recursive
        // password check passes.
        return readBackup(opened.bytes, unlock.byRecoveryKey ? inside.password : password, progress);
    }
    StoredHeader header;
    if (!readStoredHeader(bytes, header).ok()) {
        read.status = BackupRead::Status::Damaged;
        return read;
    }
    if (header.password != password) {
        read.status = BackupRead::Status::WrongPassword;
        return read;
    }
    ProgressSource source(bytes, progress);
    if (!readStoredLedger(source, header, read.records).ok()) {
        // A failed read is Cancelled only when the callback stopped it; either way no partial
        // records are returned.
        read.status = source.cancelled() ? BackupRead::Status::Cancelled : BackupRead::Status::Damaged;
        read.records.clear();
    }
    return read;
}

void appendImported(Ledger& ledger, std::vector<LedgerRecord> imported, bool clearFirst, std::int32_t idFloor) {
    if (clearFirst)
        ledger.records.clear();
    // Taken once: it rises by one with every record appended (and wraps as 32-bit ids do).
    auto id = static_cast<std::uint32_t>(std::max(nextRecordId(ledger), idFloor));
    ledger.records.reserve(ledger.records.size() + imported.size());
    for (LedgerRecord& record : imported) {
        record.id = static_cast<std::int32_t>(id++);
        ledger.records.push_back(std::move(record));
    }
}
