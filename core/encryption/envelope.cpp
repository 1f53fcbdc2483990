/*
 * Seals ledger files with a random 32-byte data key and opens them again. The data key sits in
 * every header twice, wrapped with XChaCha20-Poly1305: once under an Argon2id key from the
 * password, once under a key hashed from a 20-byte recovery secret. makeLedgerKey builds that
 * header, rewrapLedgerKey replaces the password wrap, and unlockSealed or unlockWithRecoveryKey
 * rebuild a LedgerKey from a header. Sealer writes the header and then the body as a secretstream
 * of 64 KiB chunks; OpeningSource reads one back chunk by chunk and records the first SealProblem
 * it meets. ready() initialises libsodium once for all of them.
 */
#include "core/encryption/envelope.h"

#include "core/ledger/gbk.h"

#include <algorithm>
#include <cstring>
#include <sodium.h>

namespace {

// Eight bytes long, exactly the span before AT_VERSION, so the version byte follows it directly.
constexpr std::string_view MAGIC = "MZLOCK\r\n";
constexpr unsigned char FORMAT_VERSION = 1;

// The header, byte by byte.
constexpr std::size_t AT_VERSION = 8, AT_ALGORITHM = 9, AT_OPS = 12, AT_MEMORY = 16, AT_SALT = 20, AT_KEY_ID = 36,
                      AT_PASSWORD_WRAP = 52, AT_RECOVERY_WRAP = 124, AT_CHECK = 196, KEY_HEADER = 212;
constexpr std::size_t SALT = 16, KEY_ID = 16, CHECK = 16;
// A wrap is a 24-byte nonce, the 32-byte data key encrypted, and a 16-byte tag: 72 bytes. So the
// password wrap fills bytes 52 to 123, the recovery wrap 124 to 195, and the 16-byte check ends
// the key header at 212.
constexpr std::size_t WRAP =
    crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + 32 + crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t STREAM_HEADER = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// The 212-byte key header plus the secretstream's own 24-byte header: 236 bytes before the first
// chunk.
constexpr std::size_t FILE_HEADER = KEY_HEADER + STREAM_HEADER;
// Each sealed chunk is its plain bytes plus 17 bytes of tag and authentication, so a full chunk
// takes 65553 bytes in the file.
constexpr std::size_t CHUNK_EXTRA = crypto_secretstream_xchacha20poly1305_ABYTES;
static_assert(AT_RECOVERY_WRAP == AT_PASSWORD_WRAP + WRAP && AT_CHECK == AT_RECOVERY_WRAP + WRAP);

// The recovery key: 20 random bytes written as 32 letters and digits that cannot be mistaken for
// each other, in groups of four.
constexpr std::string_view RECOVERY_LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// 20 bytes are 160 bits, exactly 32 letters of five bits each, so the written form needs no
// padding.
constexpr std::size_t RECOVERY_BYTES = 20;
// What a header may ask of the key derivation: a planted header never makes a login take
// minutes or all the memory.
constexpr std::uint32_t MOST_OPS = 64;
// In KiB like the header field: 1024 * 1024 KiB is one GiB, the most memory headerProblem accepts.
constexpr std::uint32_t MOST_MEMORY_KIB = 1024 * 1024;

struct Cost {
    std::uint32_t ops;
    std::uint32_t memoryKib;
};
// Login asks 5 passes over 131072 KiB (128 MiB). Least takes libsodium's minimums, turning the
// memory minimum from bytes into KiB as the header stores it.
Cost costOf(KdfCost cost) {
    if (cost == KdfCost::Least)
        return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN / 1024};
    return {5, 128 * 1024};
}

// A function-local static, so sodium_init runs once, on the first call, and its result is reused;
// a failed initialisation is not retried.
bool ready() {
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytesOf(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// Little-endian: 131072 (0x00020000) is stored as the bytes 00 00 02 00. The header must already
// be at least at+4 bytes long.
void putU32(std::string& header, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        header[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
std::uint32_t getU32(std::string_view header, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + i])) << (8 * i);
    return value;
}

// An unkeyed BLAKE2b hash of the 196 bytes before the check itself, so it covers the cost, salt,
// key id and both wraps.
std::string headerCheck(std::string_view header) {
    std::string check(CHECK, '\0');
    crypto_generichash(bytesOf(check), CHECK, bytesOf(header), AT_CHECK, nullptr, 0);
    return check;
}

// The data key is the hash's key and the fixed purpose text its input. This gives a 16-byte id
// that tells ledgers apart and confirms an unwrap without storing the key.
std::string keyId(const LedgerKey::Bytes& data) {
    constexpr std::string_view purpose = "mingzhang ledger key id";
    std::string id(KEY_ID, '\0');
    crypto_generichash(bytesOf(id), KEY_ID, bytesOf(purpose), purpose.size(), data.data(), data.size());
    return id;
}

// What a wrap of the data key is bound to: the password's to the cost and salt, the recovery key's
// only to what a password change keeps.
std::string passwordWrapData(std::string_view header) { return std::string(header.substr(0, AT_PASSWORD_WRAP)); }
// The first 12 bytes (marker, version, algorithm, two zero bytes) and the key id, 28 bytes in all.
// Leaving out cost and salt is what lets rewrapLedgerKey change them without breaking this wrap.
std::string recoveryWrapData(std::string_view header) {
    return std::string(header.substr(0, AT_OPS)) + std::string(header.substr(AT_KEY_ID, KEY_ID));
}

// Writes a fresh random nonce at `at` in the header and the encrypted key right after it.
// `boundTo` is authenticated but not stored, so the very same bytes must be rebuilt to unwrap.
bool wrap(const LedgerKey::Bytes& data, const unsigned char* wrapKey, const std::string& boundTo, std::string& header,
          std::size_t at) {
    unsigned char* nonce = bytesOf(header) + at;
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long length = 0;
    return crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &length,
                                                      data.data(), data.size(), bytesOf(boundTo), boundTo.size(),
                                                      nullptr, nonce, wrapKey) == 0;
}

// Reads the nonce at `at` and decrypts the 48 bytes after it into `data`. It fails on any change
// to the wrap, the bound bytes or the wrapping key, and on a plain result that is not 32 bytes.
bool unwrap(std::string_view header, std::size_t at, const unsigned char* wrapKey, const std::string& boundTo,
            LedgerKey::Bytes& data) {
    const unsigned char* nonce = bytesOf(header) + at;
    unsigned long long length = 0;
    return crypto_aead_xchacha20poly1305_ietf_decrypt(data.data(), &length, nullptr,
                                                      nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                                                      WRAP - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                                                      bytesOf(boundTo), boundTo.size(), nonce, wrapKey) == 0 &&
           length == data.size();
}

// Argon2id over the password, with the salt, passes and memory taken from the header itself. The
// memory is widened to size_t before being turned from KiB into bytes. Callers set or check those
// fields first: rewrapLedgerKey writes them, and the unlocks run headerProblem.
bool passwordKey(std::string_view password, std::string_view header, LedgerKey::Bytes& derived) {
    return crypto_pwhash(derived.data(), derived.size(), password.data(), password.size(), bytesOf(header) + AT_SALT,
                         getU32(header, AT_OPS), std::size_t{getU32(header, AT_MEMORY)} * 1024,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// A keyed BLAKE2b hash with the recovery secret as key, turning the 20 random bytes into a 32-byte
// wrapping key.
void recoveryKeyOf(const std::string& secret, LedgerKey::Bytes& derived) {
    constexpr std::string_view purpose = "mingzhang recovery key";
    crypto_generichash(derived.data(), derived.size(), bytesOf(purpose), purpose.size(), bytesOf(secret),
                       secret.size());
}

// Base32 over RECOVERY_LETTERS: each byte pushes eight bits in, and while five or more are held
// the top five become a letter. Only the low `held` bits are used, so older bits shifting out of
// the 32-bit word do not matter. 20 bytes give exactly 32 letters with nothing left over.
std::string recoveryText(const std::string& secret) {
    std::string text;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char byte : secret) {
        bits = (bits << 8) | static_cast<unsigned char>(byte);
        held += 8;
        while (held >= 5) {
            held -= 5;
            // Puts a dash before every fifth character, at text sizes 4, 9, 14 and so on. This
            // gives groups of four and 39 characters in all for 32 letters.
            if (!text.empty() && (text.size() + 1) % 5 == 0)
                text += '-';
            text += RECOVERY_LETTERS[(bits >> held) & 31];
        }
    }
    return text;
}

// The inverse of recoveryText. It expects only alphabet letters and dashes, which
// normalRecoveryKey ensures before calling it. Leftover bits at the end, fewer than eight, are
// dropped.
std::optional<std::string> recoverySecret(std::string_view written) {
    std::string secret;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char letter : written) {
        if (letter == '-')
            continue;
        bits = (bits << 5) | static_cast<std::uint32_t>(RECOVERY_LETTERS.find(letter));
        held += 5;
        if (held >= 8) {
            held -= 8;
            secret += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    // Only the byte count is checked here. 32 letters and 33 letters both give 20 bytes (160 and
    // 165 bits), which is why normalRecoveryKey also counts the letters.
    if (secret.size() != RECOVERY_BYTES)
        return std::nullopt;
    return secret;
}

// Checks a header read from a file: nullopt when it is sound.
std::optional<SealProblem> headerProblem(std::string_view header) {
    // The order matters: marker and length come before any field is read, and the check comes
    // before the cost fields are looked at. So a damaged header reports HeaderDamaged rather than
    // an odd cost.
    if (!isSealed(header))
        return SealProblem::NotSealed;
    if (header.size() < KEY_HEADER)
        return SealProblem::CutShort;
    if (static_cast<unsigned char>(header[AT_VERSION]) != FORMAT_VERSION)
        return SealProblem::UnknownFormat;
    if (sodium_memcmp(headerCheck(header).data(), header.data() + AT_CHECK, CHECK) != 0)
        return SealProblem::HeaderDamaged;
    const std::uint32_t ops = getU32(header, AT_OPS), memoryKib = getU32(header, AT_MEMORY);
    // These bounds hold even for a header whose check matches: one asking 2097152 KiB (2 GiB) is
    // UnknownFormat.
    if (static_cast<unsigned char>(header[AT_ALGORITHM]) != crypto_pwhash_ALG_ARGON2ID13 ||
        ops < crypto_pwhash_OPSLIMIT_MIN || ops > MOST_OPS || memoryKib < crypto_pwhash_MEMLIMIT_MIN / 1024 ||
        memoryKib > MOST_MEMORY_KIB)
        return SealProblem::UnknownFormat;
    return std::nullopt;
}

struct ProblemName {
    SealProblem problem;
    const char* text;
    const char* english;
};
constexpr ProblemName PROBLEMS[] = {
    {SealProblem::NotSealed, "不是加密文件", "not an encrypted file"},
    {SealProblem::UnknownFormat, "加密文件的格式版本未知", "unknown format version of the encrypted file"},
    {SealProblem::HeaderDamaged, "加密文件的文件头已损坏", "the header of the encrypted file is damaged"},
    {SealProblem::ChunkDamaged, "加密文件的内容已损坏或被改动", "the encrypted file is damaged or was altered"},
    {SealProblem::CutShort, "加密文件不完整", "the encrypted file is cut short"},
    {SealProblem::TrailingBytes, "加密文件末尾有多余的内容", "the encrypted file has bytes after its end"},
    {SealProblem::OtherKey, "文件是用另一个账本的密钥加密的", "the file was encrypted with another ledger's key"},
    {SealProblem::Locked, "文件已加密，需要账本的密码", "the file is encrypted and needs the ledger's password"},
};

// A linear search. None, and any value not in the table, gives nullptr, which both text functions
// turn into an empty string.
const ProblemName* nameOf(SealProblem problem) {
    for (const ProblemName& name : PROBLEMS)
        if (name.problem == problem)
            return &name;
    return nullptr;
}

} // namespace

LedgerKey::LedgerKey(const Bytes& data, std::string header) : m_data(data), m_header(std::move(header)) {}

// Zeroes the data key; the header holds the key only in wrapped form and is left as it is.
LedgerKey::~LedgerKey() { sodium_memzero(m_data.data(), m_data.size()); }

// Fills the header fields that never change (marker, version, algorithm, key id). It seals the
// recovery wrap while cost and salt are still zero, since that wrap is not bound to them, then
// leaves the cost, salt, password wrap and check to rewrapLedgerKey. Any libsodium failure gives
// nullopt.
std::optional<NewLedgerKey> makeLedgerKey(std::string_view password, KdfCost cost) {
    if (!ready())
        return std::nullopt;
    LedgerKey::Bytes data{};
    randombytes_buf(data.data(), data.size());
    std::string secret(RECOVERY_BYTES, '\0');
    randombytes_buf(secret.data(), secret.size());

    std::string header(KEY_HEADER, '\0');
    header.replace(0, MAGIC.size(), MAGIC);
    header[AT_VERSION] = static_cast<char>(FORMAT_VERSION);
    header[AT_ALGORITHM] = static_cast<char>(crypto_pwhash_ALG_ARGON2ID13);
    header.replace(AT_KEY_ID, KEY_ID, keyId(data));
    LedgerKey::Bytes recoveryKey{};
    recoveryKeyOf(secret, recoveryKey);
    const bool wrapped = wrap(data, recoveryKey.data(), recoveryWrapData(header), header, AT_RECOVERY_WRAP);
    sodium_memzero(recoveryKey.data(), recoveryKey.size());
    // The temporary key copies the data key so `data` can be zeroed at once; the temporary's
    // destructor zeroes its copy when this function returns.
    const LedgerKey withRecovery(data, header);
    sodium_memzero(data.data(), data.size());
    if (!wrapped)
        return std::nullopt;
    std::shared_ptr<const LedgerKey> key = rewrapLedgerKey(withRecovery, password, cost);
    if (!key)
        return std::nullopt;
    return NewLedgerKey{std::move(key), recoveryText(secret)};
}

// Works on a copy of the key's header: new cost, fresh salt, and a password wrap bound to both.
// The key id and recovery wrap are copied unchanged, so the old recovery key still unwraps the
// same data key.
std::shared_ptr<const LedgerKey> rewrapLedgerKey(const LedgerKey& key, std::string_view newPassword, KdfCost cost) {
    if (!ready())
        return nullptr;
    std::string header = key.header();
    const Cost chosen = costOf(cost);
    putU32(header, AT_OPS, chosen.ops);
    putU32(header, AT_MEMORY, chosen.memoryKib);
    randombytes_buf(bytesOf(header) + AT_SALT, SALT);
    LedgerKey::Bytes derived{};
    const bool wrapped = passwordKey(newPassword, header, derived) &&
                         wrap(key.data(), derived.data(), passwordWrapData(header), header, AT_PASSWORD_WRAP);
    sodium_memzero(derived.data(), derived.size());
    if (!wrapped)
        return nullptr;
    // Must come after the wrap, because the check covers bytes 0 to 195, the password wrap
    // included.
    header.replace(AT_CHECK, CHECK, headerCheck(header));
    return std::make_shared<const LedgerKey>(key.data(), std::move(header));
}

// Accepts any case and ignores dashes and whitespace, so "abcd efgh …" and "ABCD-EFGH-…" both
// become the latter. A character outside the alphabet, such as I, O, 0 or 1, or a count other than
// 32 letters, gives nullopt.
std::optional<std::string> normalRecoveryKey(std::string_view text) {
    std::string letters;
    for (char letter : text) {
        if (letter == '-' || letter == ' ' || letter == '\t' || letter == '\r' || letter == '\n')
            continue;
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        if (RECOVERY_LETTERS.find(letter) == std::string_view::npos)
            return std::nullopt;
        letters += letter;
    }
    const std::optional<std::string> secret = recoverySecret(letters);
    if (!secret || letters.size() != 32)
        return std::nullopt;
    return recoveryText(*secret);
}

// A prefix test, so input shorter than eight bytes never counts as sealed.
bool isSealed(std::string_view firstBytes) { return firstBytes.starts_with(MAGIC); }

std::size_t sealedHeaderSize() { return FILE_HEADER; }

// Compares only the key ids of a sound header, without unwrapping anything, so it needs no secret.
bool sealedWith(std::string_view header, const LedgerKey& key) {
    return !headerProblem(header) &&
           header.substr(AT_KEY_ID, KEY_ID) == std::string_view(key.header()).substr(AT_KEY_ID, KEY_ID);
}

std::string sealProblemText(SealProblem problem) {
    const ProblemName* name = nameOf(problem);
    return name ? gbkText(name->text) : std::string();
}

std::string sealProblemEnglish(SealProblem problem) {
    const ProblemName* name = nameOf(problem);
    return name ? name->english : "";
}

// Status stays Damaged, with the header's problem, when the header is unsound. Once the header
// passes it becomes WrongSecret, and Unlocked only when the unwrap succeeds and the unwrapped key
// hashes to the stored id.
Unlock unlockWithRecoveryKey(std::string_view header, std::string_view recoveryKey) {
    Unlock unlock;
    if (const std::optional<SealProblem> problem = headerProblem(header)) {
        unlock.problem = *problem;
        return unlock;
    }
    unlock.status = Unlock::Status::WrongSecret;
    const std::optional<std::string> written = normalRecoveryKey(recoveryKey);
    if (!written || !ready())
        return unlock;
    LedgerKey::Bytes derived{}, data{};
    // `written` is already normalised, so recoverySecret cannot fail here.
    recoveryKeyOf(*recoverySecret(*written), derived);
    // The key keeps only the 212-byte key header, not the stream header that follows it in a file.
    const std::string ownHeader(header.substr(0, KEY_HEADER));
    if (unwrap(header, AT_RECOVERY_WRAP, derived.data(), recoveryWrapData(ownHeader), data) &&
        keyId(data) == ownHeader.substr(AT_KEY_ID, KEY_ID)) {
        unlock.status = Unlock::Status::Unlocked;
        unlock.byRecoveryKey = true;
        unlock.key = std::make_shared<const LedgerKey>(data, ownHeader);
    }
    sodium_memzero(derived.data(), derived.size());
    sodium_memzero(data.data(), data.size());
    return unlock;
}

// A secret that reads as a recovery key is tried that way first, and only WrongSecret falls
// through. So a damaged header answers at once, and a password shaped like a recovery key still
// gets its Argon2id attempt.
Unlock unlockSealed(std::string_view header, std::string_view secret) {
    if (normalRecoveryKey(secret)) {
        Unlock byRecovery = unlockWithRecoveryKey(header, secret);
        if (byRecovery.status != Unlock::Status::WrongSecret)
            return byRecovery;
    }
    Unlock unlock;
    if (const std::optional<SealProblem> problem = headerProblem(header)) {
        unlock.problem = *problem;
        return unlock;
    }
    unlock.status = Unlock::Status::WrongSecret;
    if (!ready())
        return unlock;
    const std::string ownHeader(header.substr(0, KEY_HEADER));
    LedgerKey::Bytes derived{}, data{};
    if (passwordKey(secret, ownHeader, derived) &&
        unwrap(ownHeader, AT_PASSWORD_WRAP, derived.data(), passwordWrapData(ownHeader), data) &&
        keyId(data) == ownHeader.substr(AT_KEY_ID, KEY_ID)) {
        unlock.status = Unlock::Status::Unlocked;
        unlock.key = std::make_shared<const LedgerKey>(data, ownHeader);
    }
    sodium_memzero(derived.data(), derived.size());
    sodium_memzero(data.data(), data.size());
    return unlock;
}

// `key` is borrowed, so the LedgerKey must outlive the Sealer. `sealed` is the output buffer for
// one chunk, reused from chunk to chunk.
struct Sealer::State {
    crypto_secretstream_xchacha20poly1305_state stream;
    const LedgerKey* key;
    bool started = false;
    std::string sealed;
};

Sealer::Sealer(const LedgerKey& key, ByteSink out) : m_state(std::make_unique<State>()), m_out(std::move(out)) {
    m_state->key = &key;
    m_ok = ready();
}

// Zeroes the stream state, which holds key material derived from the data key.
Sealer::~Sealer() { sodium_memzero(&m_state->stream, sizeof m_state->stream); }

bool Sealer::push(std::string_view bytes, bool last) {
    std::string& sealed = m_state->sealed; // kept from chunk to chunk
    sealed.clear();
    const std::string& header = m_state->key->header();
    // The first push puts the 212-byte key header and the 24-byte stream header from init_push in
    // front of the first chunk.
    if (!m_state->started) {
        sealed = header;
        sealed.resize(FILE_HEADER);
        if (crypto_secretstream_xchacha20poly1305_init_push(&m_state->stream, bytesOf(sealed) + KEY_HEADER,
                                                            m_state->key->data().data()) != 0)
            return m_ok = false;
    }
    const std::size_t at = sealed.size();
    sealed.resize(at + bytes.size() + CHUNK_EXTRA);
    // The first chunk is bound to the header, so a header from elsewhere makes the file damaged.
    const std::string_view boundTo = m_state->started ? std::string_view() : std::string_view(header);
    m_state->started = true;
    if (crypto_secretstream_xchacha20poly1305_push(&m_state->stream, bytesOf(sealed) + at, nullptr, bytesOf(bytes),
                                                   bytes.size(), bytesOf(boundTo), boundTo.size(),
                                                   last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                        : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) != 0)
        return m_ok = false;
    // The sink's answer becomes m_ok, so one failed hand-over stops every later write and finish.
    return m_ok = m_out(sealed);
}

bool Sealer::write(std::string_view bytes) {
    while (m_ok && !bytes.empty()) {
        // Example: writing 65537 bytes in one call pushes 65536 as an ordinary chunk and leaves 1
        // byte pending. Writing exactly 65536 leaves all of them pending, for finish to seal as
        // final.
        const std::size_t take = std::min(bytes.size(), SEALED_CHUNK - m_pending.size());
        m_pending.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // A full chunk waits for the next byte: the last chunk must be sealed as the last.
        if (m_pending.size() == SEALED_CHUNK && !bytes.empty()) {
            push(m_pending, false);
            m_pending.clear();
        }
    }
    return m_ok;
}

// Pushes even when nothing is pending. An empty plain file therefore still becomes a header and
// one final 17-byte chunk, 253 bytes in all.
bool Sealer::finish() {
    if (m_ok)
        push(m_pending, true);
    m_pending.clear();
    return m_ok;
}

std::string sealBytes(std::string_view plain, const LedgerKey& key) {
    std::string sealed;
    // Reserves room for the header, the plain bytes and 17 bytes per chunk, counting one chunk
    // more than the whole 64 KiB blocks.
    sealed.reserve(FILE_HEADER + plain.size() + (plain.size() / SEALED_CHUNK + 1) * CHUNK_EXTRA);
    Sealer sealer(key, [&sealed](std::string_view chunk) { return sealed.append(chunk), true; });
    sealer.write(plain);
    sealer.finish();
    return sealed;
}

// The key is borrowed as in Sealer's state; `sealed` is the read buffer for one sealed chunk.
struct OpeningSource::State {
    crypto_secretstream_xchacha20poly1305_state stream;
    const LedgerKey* key;
    std::string sealed;
};

OpeningSource::OpeningSource(ByteSource& sealed, const LedgerKey& key)
    : m_sealed(sealed), m_state(std::make_unique<State>()) {
    m_state->key = &key;
    // What the file holds once opened: its size without the header and each chunk's tag.
    if (sealed.size() > FILE_HEADER) {
        const std::size_t body = sealed.size() - FILE_HEADER;
        // Rounds up by full sealed chunks of 65553 bytes, then takes 17 bytes per chunk away. For
        // 100000 plain bytes the body is 65553 + 34481 = 100034 bytes, giving 2 chunks and a size
        // of 100000. An empty file's 17-byte body gives 0. The estimate rests on the sealed length
        // alone.
        const std::size_t chunks = (body + SEALED_CHUNK + CHUNK_EXTRA - 1) / (SEALED_CHUNK + CHUNK_EXTRA);
        m_size = body > chunks * CHUNK_EXTRA ? body - chunks * CHUNK_EXTRA : 0;
    }
}

OpeningSource::~OpeningSource() { sodium_memzero(&m_state->stream, sizeof m_state->stream); }

namespace {
// Up to `size` bytes into `bytes`, fewer only at the end.
void readUpTo(ByteSource& source, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t read = source.read(bytes.data() + done, size - done);
        if (read == 0)
            break;
        done += read;
    }
    bytes.resize(done);
}
std::string readUpTo(ByteSource& source, std::size_t size) {
    std::string bytes;
    readUpTo(source, size, bytes);
    return bytes;
}
} // namespace

// Pulls one chunk into m_chunk, checking the file header on the first call. It returns false with
// m_problem set for damage, or with it unset when the sealed source failed or nothing follows an
// already final chunk.
bool OpeningSource::nextChunk() {
    if (!ready()) {
        m_problem = SealProblem::ChunkDamaged;
        return false;
    }
    const std::string& keyHeader = m_state->key->header();
    std::string boundTo;
    if (!m_started) {
        m_started = true;
        const std::string header = readUpTo(m_sealed, FILE_HEADER);
        if (const std::optional<SealProblem> problem = headerProblem(header)) {
            m_problem = *problem;
            return false;
        }
        // headerProblem accepts 212 bytes, but the stream header needs all 236.
        if (header.size() < FILE_HEADER) {
            m_problem = SealProblem::CutShort;
            return false;
        }
        // The key ids are compared before any decryption, so a file of another ledger is reported
        // as OtherKey rather than as damage.
        if (header.compare(AT_KEY_ID, KEY_ID, keyHeader, AT_KEY_ID, KEY_ID) != 0) {
            m_problem = SealProblem::OtherKey;
            return false;
        }
        if (crypto_secretstream_xchacha20poly1305_init_pull(&m_state->stream, bytesOf(header) + KEY_HEADER,
                                                            m_state->key->data().data()) != 0) {
            m_problem = SealProblem::HeaderDamaged;
            return false;
        }
        // Only the first chunk gets the key header as additional data, matching Sealer::push;
        // later chunks pass an empty string.
        boundTo = header.substr(0, KEY_HEADER); // the first chunk is bound to it
    }
    m_chunk.clear();
    m_taken = 0;
    std::string& sealed = m_state->sealed; // kept from chunk to chunk: read into, never allocated again
    readUpTo(m_sealed, SEALED_CHUNK + CHUNK_EXTRA, sealed);
    // A failing source sets no problem here; failed() still reports it through m_sealed.
    if (m_sealed.failed())
        return false;
    if (m_final) {
        if (!sealed.empty())
            m_problem = SealProblem::TrailingBytes;
        return false;
    }
    // Fewer than 17 bytes cannot be a chunk. Reaching the end with no bytes at all before any
    // final tag lands here too.
    if (sealed.size() < CHUNK_EXTRA) {
        m_problem = SealProblem::CutShort;
        return false;
    }
    m_chunk.resize(sealed.size() - CHUNK_EXTRA);
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&m_state->stream, bytesOf(m_chunk), nullptr, &tag, bytesOf(sealed),
                                                   sealed.size(), bytesOf(boundTo), boundTo.size()) != 0) {
        m_problem = SealProblem::ChunkDamaged;
        m_chunk.clear();
        return false;
    }
    m_final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    // Only the final chunk may be short, since Sealer pushes full 64 KiB chunks until finish.
    if (!m_final && sealed.size() < SEALED_CHUNK + CHUNK_EXTRA) {
        m_problem = SealProblem::CutShort; // a short chunk that is not the last
        return false;
    }
    // Probes one byte past the final chunk, so trailing bytes are found as soon as that chunk is
    // read.
    if (m_final && !readUpTo(m_sealed, 1).empty()) {
        m_problem = SealProblem::TrailingBytes;
        return false;
    }
    return true;
}

// Copies from the current chunk and pulls the next one when it runs out. Any problem makes it
// return 0, even if bytes were already copied in this call, so partly read data comes back as a
// failed read.
std::size_t OpeningSource::read(char* into, std::size_t max) {
    std::size_t done = 0;
    while (done < max && m_problem == SealProblem::None) {
        if (m_taken == m_chunk.size()) {
            // Once the final chunk is used up no more are pulled, and every later read returns 0.
            if (m_started && m_final) {
                m_chunk.clear();
                m_taken = 0;
                break;
            }
            if (!nextChunk())
                break;
            if (!m_final && m_chunk.empty())
                continue;
            if (m_chunk.empty())
                break;
        }
        const std::size_t take = std::min(max - done, m_chunk.size() - m_taken);
        std::memcpy(into + done, m_chunk.data() + m_taken, take);
        m_taken += take;
        done += take;
    }
    if (m_problem != SealProblem::None)
        return 0;
    return done;
}

// Reads into a buffer sized by the estimated plain size or by `limit`, whichever is smaller.
Opened openSealed(std::string_view sealed, const LedgerKey& key, std::size_t limit) {
    BufferSource source(sealed);
    OpeningSource opening(source, key);
    Opened opened;
    opened.bytes.resize(std::min(limit, opening.size()));
    std::size_t done = 0;
    while (done < opened.bytes.size()) {
        const std::size_t read = opening.read(opened.bytes.data() + done, opened.bytes.size() - done);
        if (read == 0)
            break;
        done += read;
    }
    // Without a limit, one more read after the buffer fills makes the source pull any chunk the
    // estimate missed. Example: a file cut after two full non-final chunks estimates 131072 bytes.
    // Filling them leaves the missing final chunk unseen until this read meets the end and reports
    // CutShort.
    if (limit == SIZE_MAX) {
        char extra = 0;
        if (opening.problem() == SealProblem::None && done == opened.bytes.size())
            opening.read(&extra, 1); // reads on to the final chunk's check
    }
    opened.problem = opening.problem();
    // Fewer bytes than estimated with no problem recorded, as when the sealed source fails, counts
    // as cut short. With a limit, a short result is accepted as it is.
    if (opened.problem == SealProblem::None && done < opened.bytes.size() && limit == SIZE_MAX)
        opened.problem = SealProblem::CutShort;
    opened.bytes.resize(done);
    // A failed open returns no bytes at all, never a damaged prefix.
    if (!opened.ok())
        opened.bytes.clear();
    return opened;
}
