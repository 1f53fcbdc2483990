#pragma once

#include "core/ledger/filestore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// An encrypted file of a ledger: a short header, then the very bytes the file would hold
// unencrypted, in chunks of 64 KiB sealed one after the other (libsodium's XChaCha20-Poly1305
// secretstream), the last one marked final. A chunk altered, dropped, moved or cut off, or a
// header altered, makes the file damaged, never shorter.
//
// The header: "MZLOCK\r\n", the format version, the Argon2id cost and salt, a key id, and the data
// key twice: sealed with a key derived from the password and with one derived from the recovery
// key. Every file of one ledger is sealed with the same data key; a password change seals that key
// anew and nothing else.

inline constexpr std::size_t SEALED_CHUNK = 64 * 1024;

// A ledger's data key, unlocked, with the header written in front of every file it seals.
class LedgerKey {
public:
    using Bytes = std::array<unsigned char, 32>;
    LedgerKey(const Bytes& data, std::string header);
    ~LedgerKey();
    LedgerKey(const LedgerKey&) = delete;
    LedgerKey& operator=(const LedgerKey&) = delete;

    const Bytes& data() const { return m_data; }
    const std::string& header() const { return m_header; }

private:
    Bytes m_data;
    std::string m_header;
};

// How long deriving the key from a password takes: about a third of a second at login for a
// person, the least libsodium allows for tests.
enum class KdfCost { Login, Least };

struct NewLedgerKey {
    std::shared_ptr<const LedgerKey> key;
    std::string recoveryKey; // "ABCD-EFGH-…", shown once to be written down
};
// A fresh data key for a ledger protected by `password` (GBK bytes); nullopt when libsodium fails.
std::optional<NewLedgerKey> makeLedgerKey(std::string_view password, KdfCost cost = KdfCost::Login);
// The same data key under a new password; the recovery key stays as it was.
std::shared_ptr<const LedgerKey> rewrapLedgerKey(const LedgerKey& key, std::string_view newPassword,
                                                 KdfCost cost = KdfCost::Login);

// A recovery key as typed or kept in a file, in its written form; nullopt when it is none.
std::optional<std::string> normalRecoveryKey(std::string_view text);

// Whether bytes (the first 8 are enough) are an encrypted file.
bool isSealed(std::string_view firstBytes);
// The bytes of a header, for reading it from the start of a file.
std::size_t sealedHeaderSize();
// Whether the encrypted file starting with `header` was sealed with `key`.
bool sealedWith(std::string_view header, const LedgerKey& key);

enum class SealProblem {
    None,
    NotSealed,     // no encrypted file at all
    UnknownFormat, // a format version this release does not know
    HeaderDamaged, // the header's check fails
    ChunkDamaged,  // a chunk fails its authentication
    CutShort,      // the end comes before the final chunk
    TrailingBytes, // bytes after the final chunk
    OtherKey,      // sealed with another ledger's key
    Locked,        // encrypted, and the ledger's key is not unlocked
};
// As the window shows it (GBK), and as mzledger says it.
std::string sealProblemText(SealProblem problem);
std::string sealProblemEnglish(SealProblem problem);

struct Unlock {
    enum class Status { Unlocked, WrongSecret, Damaged } status = Status::Damaged;
    std::shared_ptr<const LedgerKey> key;
    bool byRecoveryKey = false;
    SealProblem problem = SealProblem::None; // for Damaged
};
// Unlocks the data key of an encrypted file from its header with `secret`: the password, or the
// recovery key in its written form (tried first when the secret reads as one).
Unlock unlockSealed(std::string_view header, std::string_view secret);
// The same with the recovery key only.
Unlock unlockWithRecoveryKey(std::string_view header, std::string_view recoveryKey);

// Seals bytes handed over a chunk at a time and hands the encrypted file to `out`.
class Sealer {
public:
    Sealer(const LedgerKey& key, ByteSink out);
    ~Sealer();
    Sealer(const Sealer&) = delete;
    Sealer& operator=(const Sealer&) = delete;
    bool write(std::string_view bytes);
    // Seals the last chunk; false when it or any write before failed.
    bool finish();

private:
    bool push(std::string_view bytes, bool last);

    struct State;
    std::unique_ptr<State> m_state;
    ByteSink m_out;
    std::string m_pending;
    bool m_ok = true;
};

std::string sealBytes(std::string_view plain, const LedgerKey& key);

// The bytes of an encrypted file read from another source, chunk by chunk as they are asked for.
// A damaged file makes it fail, with the problem.
class OpeningSource final : public ByteSource {
public:
    OpeningSource(ByteSource& sealed, const LedgerKey& key);
    ~OpeningSource() override;
    std::size_t size() const override { return m_size; }
    std::size_t read(char* into, std::size_t max) override;
    bool failed() const override { return m_problem != SealProblem::None || m_sealed.failed(); }
    SealProblem problem() const { return m_problem; }

private:
    bool nextChunk();

    struct State;
    ByteSource& m_sealed;
    std::unique_ptr<State> m_state;
    std::size_t m_size = 0;
    std::string m_chunk;
    std::size_t m_taken = 0;
    bool m_final = false;
    bool m_started = false;
    SealProblem m_problem = SealProblem::None;
};

struct Opened {
    SealProblem problem = SealProblem::None;
    std::string bytes;
    bool ok() const { return problem == SealProblem::None; }
};
// The whole of an encrypted file; `limit` bounds what is opened (the first chunks are enough for
// the start of a file): past it the rest is not read and not checked.
Opened openSealed(std::string_view sealed, const LedgerKey& key, std::size_t limit = SIZE_MAX);
