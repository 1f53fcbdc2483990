/*
 * Checks the encryption layer that seals ledger files. It covers sealing and opening in fixed-size
 * chunks, unlocking by password or recovery key, rewrapping the key on a password change, and
 * telling damaged, cut and foreign files apart. It also covers per-record-file key holding used by
 * kept files, history versions, backups and saves whose writes fail. Every test shares one ledger
 * key from keys(), so the password "secret" and its recovery key hold throughout. Tests that call
 * holdLedgerKey call forgetLedgerKey before they end, because the held key stays registered under
 * the record file path.
 */
#include "core/encryption/envelope.h"
#include "core/encryption/ledgerkeys.h"
#include "core/encryption/unlock.h"
#include "core/export/backup.h"
#include "core/history/history.h"
#include "core/history/ledgersave.h"
#include "core/ledger/gbk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Builds deterministic, non-repeating-looking bytes, so a slice from the middle is a real
// fingerprint. For example, i=1 gives 131 and i=7 gives (917+1)&0xFF = 150.
std::string sample(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return bytes;
}

// Deriving a key with the cheapest KDF cost still takes real time, so it is done only once.
struct Keys {
    NewLedgerKey made = *makeLedgerKey("secret", KdfCost::Least);
};
// A function-local static makes the key and its recovery key identical across all tests in the
// process.
const Keys& keys() {
    static const Keys made;
    return made;
}

} // namespace

TEST(Envelope, SealedBytesOpenAsTheyWereAtEverySizeAroundAChunk) {
    const LedgerKey& key = *keys().made.key;
    // Covers the empty input, one byte, both sides of a chunk boundary, and several full chunks
    // with and without a remainder.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, SEALED_CHUNK - 1, SEALED_CHUNK, SEALED_CHUNK + 1,
                                   3 * SEALED_CHUNK, 3 * SEALED_CHUNK + 17}) {
        const std::string plain = sample(size);
        // Handed over in uneven pieces, as a writer does.
        std::string sealed;
        // The comma operator appends and then returns true, so the sink never refuses a chunk.
        Sealer sealer(key, [&](std::string_view chunk) { return sealed.append(chunk), true; });
        // The 1000-byte pieces do not line up with SEALED_CHUNK, so the Sealer must carry partial
        // chunks across write calls. At size 0 the loop never runs and only finish() produces
        // output.
        for (std::size_t at = 0; at < size; at += 1000)
            ASSERT_TRUE(sealer.write(std::string_view(plain).substr(at, 1000)));
        ASSERT_TRUE(sealer.finish());
        EXPECT_TRUE(isSealed(sealed));
        // Compares sealed with itself only when the one-shot sealBytes gives the same length. The
        // check therefore asserts equal sizes, not equal bytes, since the two seals may differ in
        // content.
        EXPECT_EQ(sealed, sealBytes(plain, key).size() == sealed.size() ? sealed : "") << size;
        const Opened opened = openSealed(sealed, key);
        ASSERT_TRUE(opened.ok()) << size << " " << sealProblemEnglish(opened.problem);
        EXPECT_EQ(opened.bytes, plain) << size;
        BufferSource source(sealed);
        // OpeningSource must report the plaintext length of the sealed stream.
        EXPECT_EQ(OpeningSource(source, key).size(), size);
        // Nothing of the bytes shows through.
        if (size >= 64) {
            // Looks for a 16-byte slice of the plaintext inside the sealed bytes; it must not be
            // found.
            EXPECT_EQ(sealed.find(plain.substr(size / 2, 16)), std::string::npos);
        }
    }
}

TEST(Envelope, PasswordAndRecoveryKeyUnlockAndNothingElseDoes) {
    const NewLedgerKey& made = keys().made;
    const std::string sealed = sealBytes("账本", *made.key);
    const Unlock byPassword = unlockSealed(sealed, "secret");
    ASSERT_EQ(byPassword.status, Unlock::Status::Unlocked);
    EXPECT_FALSE(byPassword.byRecoveryKey);
    EXPECT_EQ(openSealed(sealed, *byPassword.key).bytes, "账本");

    ASSERT_EQ(made.recoveryKey.size(), 39u);
    std::string typed = made.recoveryKey; // as a person types it: small letters, spaces for dashes
    for (char& letter : typed)
        letter = letter == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const Unlock byRecovery = unlockSealed(sealed, typed);
    ASSERT_EQ(byRecovery.status, Unlock::Status::Unlocked);
    EXPECT_TRUE(byRecovery.byRecoveryKey);
    EXPECT_EQ(openSealed(sealed, *byRecovery.key).bytes, "账本");

    // Passwords compare case-sensitively.
    EXPECT_EQ(unlockSealed(sealed, "Secret").status, Unlock::Status::WrongSecret);
    EXPECT_EQ(unlockSealed(sealed, "").status, Unlock::Status::WrongSecret);
    std::string otherRecovery = made.recoveryKey;
    // Changes only the first character, keeping the key's shape, so the refusal comes from the key
    // not matching.
    otherRecovery[0] = otherRecovery[0] == 'A' ? 'B' : 'A';
    EXPECT_EQ(unlockWithRecoveryKey(sealed, otherRecovery).status, Unlock::Status::WrongSecret);
    // The recovery-key path does not fall back to the password.
    EXPECT_EQ(unlockWithRecoveryKey(sealed, "secret").status, Unlock::Status::WrongSecret);
}

TEST(Envelope, APasswordChangeRewrapsTheKeyAndOldFilesStillOpen) {
    const NewLedgerKey& made = keys().made;
    const std::string old = sealBytes("旧版本", *made.key);
    // Rewrapping keeps the data key and changes only how it is wrapped. That is why the old file
    // opens with the key unlocked from the fresh one, and why the recovery key still works.
    const std::shared_ptr<const LedgerKey> changed = rewrapLedgerKey(*made.key, "new password", KdfCost::Least);
    ASSERT_TRUE(changed);
    const std::string fresh = sealBytes("新版本", *changed);
    EXPECT_EQ(unlockSealed(fresh, "secret").status, Unlock::Status::WrongSecret);
    const Unlock unlocked = unlockSealed(fresh, "new password");
    ASSERT_EQ(unlocked.status, Unlock::Status::Unlocked);
    EXPECT_EQ(openSealed(old, *unlocked.key).bytes, "旧版本");
    EXPECT_EQ(unlockSealed(fresh, made.recoveryKey).status, Unlock::Status::Unlocked);

    // A second key made from the same password cannot open the file, so the data key does not come
    // from the password alone.
    const std::shared_ptr<const LedgerKey> other = makeLedgerKey("secret", KdfCost::Least)->key;
    EXPECT_EQ(openSealed(old, *other).problem, SealProblem::OtherKey);
}

TEST(Envelope, AnAlteredCutOrForeignFileIsReportedNeverReadShorter) {
    const LedgerKey& key = *keys().made.key;
    const std::string plain = sample(3 * SEALED_CHUNK + 100);
    const std::string sealed = sealBytes(plain, key);
    // Each full chunk takes SEALED_CHUNK + 17 bytes on disk; the offsets below rely on that.
    const std::size_t header = sealedHeaderSize(), chunk = SEALED_CHUNK + 17;
    auto flipped = [&](std::size_t at) {
        std::string bytes = sealed;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        return bytes;
    };
    std::string oldFormat = sealed;
    // Byte 8 holds the format version, and zero there is reported as UnknownFormat.
    oldFormat[8] = 0;
    std::string dropped = sealed;
    // Removes the second sealed chunk.
    dropped.erase(header + chunk, chunk);
    std::string swapped = sealed;
    // These two replaces swap the first and second chunks; each chunk must be tied to its
    // position.
    swapped.replace(header, chunk, sealed.substr(header + chunk, chunk));
    swapped.replace(header + chunk, chunk, sealed.substr(header, chunk));
    const struct {
        const char* name;
        std::string bytes;
        SealProblem problem;
    } cases[] = {
        {"plain bytes", plain, SealProblem::NotSealed},
        {"older format version", oldFormat, SealProblem::UnknownFormat},
        {"a bit of the salt", flipped(25), SealProblem::HeaderDamaged},
        {"a bit of the wrapped key", flipped(60), SealProblem::HeaderDamaged},
        {"a bit of the stream header", flipped(header - 3), SealProblem::ChunkDamaged},
        {"a bit in the first chunk", flipped(header + 100), SealProblem::ChunkDamaged},
        {"a bit in the last chunk", flipped(sealed.size() - 40), SealProblem::ChunkDamaged},
        {"a bit of the final tag", flipped(sealed.size() - 1), SealProblem::ChunkDamaged},
        {"a chunk dropped", dropped, SealProblem::ChunkDamaged},
        {"two chunks swapped", swapped, SealProblem::ChunkDamaged},
        {"bytes after the end", sealed + "x", SealProblem::ChunkDamaged},
        {"a chunk after the end", sealBytes(sample(SEALED_CHUNK), key) + sealed.substr(header, chunk),
         SealProblem::TrailingBytes},
        {"the header alone", sealed.substr(0, header), SealProblem::CutShort},
        {"half a header", sealed.substr(0, 100), SealProblem::CutShort},
    };
    // Every kind of damage must be named, and no partial plaintext may come back.
    for (const auto& c : cases) {
        const Opened opened = openSealed(c.bytes, key);
        EXPECT_EQ(opened.problem, c.problem) << c.name;
        EXPECT_TRUE(opened.bytes.empty()) << c.name;
    }
    // Cut at every chunk's end, and inside the last.
    for (std::size_t end = header + chunk; end < sealed.size(); end += chunk)
        EXPECT_EQ(openSealed(sealed.substr(0, end), key).problem, SealProblem::CutShort) << end;
    // A cut inside the last chunk need only fail; its exact problem is not fixed here.
    EXPECT_FALSE(openSealed(sealed.substr(0, sealed.size() - 5), key).ok());
    // A damaged header is never taken for a wrong password.
    EXPECT_EQ(unlockSealed(flipped(25), "secret").status, Unlock::Status::Damaged);
    EXPECT_EQ(unlockSealed(oldFormat, "secret").problem, SealProblem::UnknownFormat);
}

TEST(Envelope, RecoveryKeysAreReadAsWrittenOrNotAtAll) {
    const std::string& written = keys().made.recoveryKey;
    EXPECT_EQ(normalRecoveryKey(written), written);
    // One character short and one character extra must both be rejected rather than trimmed or
    // padded.
    EXPECT_FALSE(normalRecoveryKey(written.substr(0, 38)));
    EXPECT_FALSE(normalRecoveryKey(written + "A"));
    EXPECT_FALSE(normalRecoveryKey("secret"));
    EXPECT_FALSE(normalRecoveryKey("0000-0000-0000-0000-0000-0000-0000-0000")); // 0 is no letter of a key
}

TEST(LedgerKeys, FilesOfAHeldKeyAreSealedAndReadBack) {
    const std::string recordFile = testing::TempDir() + "/keys-user.rec";
    const std::string path = testing::TempDir() + "/keys-user.plan";
    // While no key is held for recordFile, writeKeptFile stores the text unsealed.
    ASSERT_TRUE(writeKeptFile(path, recordFile, "{\"plain\":1}"));
    EXPECT_EQ(readFile(path).bytes, "{\"plain\":1}");
    // Once a key is held under the record file path, later writes to files tied to it are sealed.
    holdLedgerKey(recordFile, keys().made.key);
    ASSERT_TRUE(writeKeptFile(path, recordFile, "{\"sealed\":1}"));
    EXPECT_TRUE(isSealed(readFile(path).bytes));
    EXPECT_EQ(readKeptFile(path, recordFile).bytes, "{\"sealed\":1}");
    // Forgetting the key makes the sealed file unreadable; the problem comes back as Locked.
    forgetLedgerKey(recordFile);
    SealProblem problem = SealProblem::None;
    EXPECT_EQ(readKeptFile(path, recordFile, &problem).status, FileRead::Status::Failed);
    EXPECT_EQ(problem, SealProblem::Locked);
    std::remove(path.c_str());
}

// A write that fails stops the sealing thread; finishing afterwards says so and does nothing more.
TEST(LedgerKeys, ASinkWhoseWriteFailsFinishesAsAFailure) {
    const std::string recordFile = testing::TempDir() + "/failing-sink.rec";
    holdLedgerKey(recordFile, keys().made.key);
    int calls = 0;
    // The callback accepts calls 1 and 2 and refuses from call 3 on.
    KeptSink sink(recordFile, [&calls](std::string_view) { return ++calls < 3; });
    const std::string megabyte(1 << 20, 'x');
    bool accepted = true;
    // Writes up to 16 MiB but stops at the first write the sink rejects.
    for (int i = 0; i < 16 && accepted; ++i)
        accepted = sink.write(megabyte);
    EXPECT_FALSE(accepted);
    // A second finish() must fail the same way and not seal again.
    EXPECT_FALSE(sink.finish());
    EXPECT_FALSE(sink.finish());
    forgetLedgerKey(recordFile);
}

TEST(LedgerKeys, AnEncryptedLedgersVersionsStayReadableAcrossAPasswordChange) {
    const std::string dir = testing::TempDir() + "/sealed-history-" + std::to_string(::getpid()) + "/";
    ASSERT_TRUE(ensureDirectory(dir));
    Ledger ledger;
    ledger.userName = "u";
    ledger.password = "secret";
    ledger.recordFilePath = dir + "u.rec";
    ledger.records.push_back({1, RecordKind::Expense, 2026, 12, 1, "早饭", "1.00", "5.00", "0.00", "豆浆", {}});
    holdLedgerKey(ledger.recordFilePath, keys().made.key);
    {
        HistoryKeeper keeper;
        ASSERT_TRUE(saveWithHistory(ledger, &keeper).saved());
        // The first save's history work is finished before the key is rewrapped, so that version
        // is sealed under the old wrapping.
        keeper.finish();
        ledger.password = "changed";
        // The same record path now holds the rewrapped key, and the next save seals under the new
        // password.
        holdLedgerKey(ledger.recordFilePath, rewrapLedgerKey(*keys().made.key, "changed", KdfCost::Least));
        ledger.records[0].amount = "6.00";
        ASSERT_TRUE(saveWithHistory(ledger, &keeper).saved());
    }
    const HistoryListing listing = listVersions(ledger.recordFilePath);
    ASSERT_EQ(listing.versions.size(), 2u);
    for (const HistoryVersion& version : listing.versions) {
        EXPECT_TRUE(isSealed(readFile(version.path).bytes)) << version.path;
        EXPECT_EQ(version.info.records, 1);
        const VersionContents contents = readVersion(version);
        ASSERT_TRUE(contents.ok()) << gbkToUtf8(contents.problem);
        Ledger read;
        read.userName = "u";
        // The test expects the last listed version to be the one saved under "secret".
        read.password = version.id == listing.versions.back().id ? "secret" : "changed";
        EXPECT_TRUE(serializeLedger(read, contents.bytes).ok());
    }
    // The login reads the new password from the record file; the old one no longer opens it.
    EXPECT_TRUE(unlockRecordFile(ledger.recordFilePath, "changed", std::string("u")).ok());
    EXPECT_EQ(unlockRecordFile(ledger.recordFilePath, "secret", std::string("u")).status,
              ReadResult::Status::WrongCredentials);
    // The recovery key still opens the record file after the password change.
    EXPECT_TRUE(unlockRecordFile(ledger.recordFilePath, keys().made.recoveryKey, std::string("u")).byRecoveryKey);
    // Without the key, the versions wait and say why.
    forgetLedgerKey(ledger.recordFilePath);
    // Once the key is forgotten, versions are listed but cannot be read.
    EXPECT_FALSE(readVersion(listVersions(ledger.recordFilePath).versions.front()).ok());
    removeHistory(ledger.recordFilePath);
    std::filesystem::remove_all(dir);
}

TEST(LedgerKeys, AnEncryptedBackupOpensWithThePasswordOrTheRecoveryKey) {
    Ledger ledger;
    ledger.userName = "u";
    ledger.password = "secret";
    ledger.records.push_back({1, RecordKind::Income, 2026, 12, 1, "工资", "1.00", "8800.00", "0.00", "", {}});
    // The backup is sealed with the shared key, so both the password and the recovery key must
    // open it.
    const std::string sealed = sealBytes(backupBytes(ledger, ledger.records, 2.0), *keys().made.key);
    EXPECT_EQ(readBackup(sealed, "secret", {}).records.size(), 1u);
    EXPECT_EQ(readBackup(sealed, keys().made.recoveryKey, {}).records.size(), 1u);
    EXPECT_EQ(readBackup(sealed, "other", {}).status, BackupRead::Status::WrongPassword);
    // Dropping three bytes is reported as Damaged, not as a wrong password.
    EXPECT_EQ(readBackup(sealed.substr(0, sealed.size() - 3), "secret", {}).status, BackupRead::Status::Damaged);
}

namespace {

// Fails the write at the given call; the writes before it go through.
class FailingWrites : public FileOps {
public:
    // Counting starts at 1, so failAt 0 never fails and only counts writes.
    explicit FailingWrites(int failAt) : m_failAt(failAt) {}
    int calls = 0;
    ssize_t write(int fd, const void* data, size_t size) override {
        // Fails with ENOSPC and -1, like a full disk; every other call goes through to the base
        // write.
        return ++calls == m_failAt ? (errno = ENOSPC, -1) : FileOps::write(fd, data, size);
    }

private:
    int m_failAt;
};

} // namespace

// The sealing runs beside the making of the bytes: a write that fails in the middle of a save of
// several megabytes ends the save as a failure, and the file before stays whole.
TEST(LedgerKeys, AnEncryptedSaveThatFailsHalfwayLeavesTheFileBeforeWhole) {
    const std::string dir = testing::TempDir() + "/sealed-save-" + std::to_string(::getpid()) + "/";
    ASSERT_TRUE(ensureDirectory(dir));
    Ledger ledger;
    ledger.userName = "u";
    ledger.password = "secret";
    ledger.recordFilePath = dir + "u.rec";
    // 4000 records make the sealed file larger than 3 MiB, which spans several batches of the
    // sealing thread.
    for (int i = 0; i < 4000; ++i)
        ledger.records.push_back({i + 1,
                                  RecordKind::Expense,
                                  2026,
                                  12,
                                  1 + i % 28,
                                  "早饭",
                                  "1.00",
                                  "5.00",
                                  "0.00",
                                  "note " + std::to_string(i),
                                  {}});
    holdLedgerKey(ledger.recordFilePath, keys().made.key);
    ASSERT_TRUE(saveLedger(ledger));
    const std::string before = readFile(ledger.recordFilePath).bytes;
    // 3u << 20 is 3 MiB.
    ASSERT_GT(before.size(), 3u << 20); // several batches of the sealing thread
    ledger.records.front().note = "changed";
    // A dry save that only counts writes, to choose where the later failures go.
    FailingWrites counting(0);
    ASSERT_TRUE(saveLedger(ledger, counting));
    ASSERT_GT(counting.calls, 40);
    // Fails at the first, second, middle and last write; the earlier file must survive each case.
    for (const int failAt : {1, 2, counting.calls / 2, counting.calls}) {
        // Restores the earlier bytes, since the counting save replaced them.
        ASSERT_TRUE(writeFileAtomically(ledger.recordFilePath, before));
        FailingWrites ops(failAt);
        EXPECT_FALSE(saveLedger(ledger, ops)) << failAt;
        EXPECT_TRUE(readFile(ledger.recordFilePath).bytes == before) << failAt;
    }
    FailingWrites ops(counting.calls / 3);
    // With no keeper, the failure must still come back as Failed carrying the ENOSPC errno.
    const SaveResult result = saveWithHistory(ledger, nullptr, {}, ops);
    EXPECT_EQ(result.status, SaveResult::Status::Failed);
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_TRUE(readFile(ledger.recordFilePath).bytes == before);
    forgetLedgerKey(ledger.recordFilePath);
    std::filesystem::remove_all(dir);
}
