/*
 * Keeps records as one byte string. Each record is 27 fixed bytes followed by its five texts, each
 * text a length in seven-bit groups and then its bytes. `assign` first sizes the buffer with
 * `packedSize` and then fills it with `pack`, on two threads for a large ledger. `unpack` and
 * `holds` walk the same layout with a `Reader`, so all of them depend on the shared order in
 * `TEXTS` and on the offsets used by `putFixed` and `getFixed`.
 */
#include "core/ledger/packedrecords.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

// id, kind, year, month, day, account, fee-of and reconciled, in this order.
constexpr std::size_t FIXED = 4 + 2 + 4 + 4 + 4 + 4 + 4 + 1;

// The order here is the order of the texts in the buffer, used by `packedSize`, `pack`, `unpack`
// and `holds` alike.
constexpr std::string LedgerRecord::*TEXTS[] = {&LedgerRecord::item, &LedgerRecord::quantity, &LedgerRecord::amount,
                                                &LedgerRecord::writtenOff, &LedgerRecord::note};

// Offsets 0 id, 4 kind, 6 year, 10 month, 14 day, 18 account, 22 fee-of, 26 reconciled, in native
// byte order. `getFixed` reads back the same offsets.
void putFixed(const LedgerRecord& record, char* out) {
    const auto kind = static_cast<std::int16_t>(record.kind);
    const char reconciled = record.tags.reconciled ? 1 : 0;
    std::memcpy(out, &record.id, 4);
    std::memcpy(out + 4, &kind, 2);
    std::memcpy(out + 6, &record.year, 4);
    std::memcpy(out + 10, &record.month, 4);
    std::memcpy(out + 14, &record.day, 4);
    std::memcpy(out + 18, &record.tags.account, 4);
    std::memcpy(out + 22, &record.tags.feeOf, 4);
    out[26] = reconciled;
}

void getFixed(const char* in, LedgerRecord& record) {
    std::int16_t kind = 0;
    std::memcpy(&record.id, in, 4);
    std::memcpy(&kind, in + 4, 2);
    std::memcpy(&record.year, in + 6, 4);
    std::memcpy(&record.month, in + 10, 4);
    std::memcpy(&record.day, in + 14, 4);
    std::memcpy(&record.tags.account, in + 18, 4);
    std::memcpy(&record.tags.feeOf, in + 22, 4);
    record.kind = static_cast<RecordKind>(kind);
    record.tags.reconciled = in[26] != 0;
}

// A text's length, seven bits to a byte, the last byte without its high bit.
std::size_t lengthBytes(std::size_t length) {
    // Must agree with `putLength`. For example, 300 is at least 0x80, so it takes a second byte;
    // 300 >> 7 is 2, which fits, so 2 bytes in all.
    std::size_t bytes = 1;
    for (; length >= 0x80; length >>= 7)
        ++bytes;
    return bytes;
}

char* putLength(std::size_t length, char* out) {
    // Low seven bits first. For 300 this writes 0xAC (44 with the high bit set) and then 0x02.
    for (; length >= 0x80; length >>= 7)
        *out++ = static_cast<char>((length & 0x7F) | 0x80);
    *out++ = static_cast<char>(length);
    return out;
}

// Reads the texts of records packed by this program: the buffer is never anyone else's.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_at(bytes.data()) {}

    void fixed(LedgerRecord& record) {
        getFixed(m_at, record);
        m_at += FIXED;
    }
    const char* fixedBytes() {
        const char* at = m_at;
        m_at += FIXED;
        return at;
    }
    // Decodes `putLength`'s form: 0xAC, 0x02 gives 44 | 2 << 7 = 300. The view points into the
    // buffer.
    std::string_view text() {
        std::size_t length = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(*m_at++);
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (byte < 0x80)
                break;
        }
        const std::string_view text(m_at, length);
        m_at += length;
        return text;
    }

private:
    const char* m_at;
};

} // namespace

namespace {

// Must count exactly what `pack` writes, since `pack` writes into a buffer resized to this size.
std::size_t packedSize(std::span<const LedgerRecord> records) {
    std::size_t size = 0;
    for (const LedgerRecord& record : records) {
        size += FIXED;
        for (const auto text : TEXTS)
            size += lengthBytes((record.*text).size()) + (record.*text).size();
    }
    return size;
}

void pack(std::span<const LedgerRecord> records, char* out) {
    for (const LedgerRecord& record : records) {
        putFixed(record, out);
        out += FIXED;
        for (const auto text : TEXTS) {
            const std::string& t = record.*text;
            out = putLength(t.size(), out);
            std::memcpy(out, t.data(), t.size());
            out += t.size();
        }
    }
}

} // namespace

void PackedRecords::assign(const std::vector<LedgerRecord>& records) {
    // A large ledger is packed in two halves at once, each into its own part of the buffer.
    constexpr std::size_t WORTH_A_SECOND_THREAD = 20'000;
    const std::span<const LedgerRecord> all = records;
    // With 5 records the first half is 2 and the second is 3. The second half's bytes start at
    // `firstSize`.
    const std::span<const LedgerRecord> first = all.first(all.size() / 2), second = all.subspan(all.size() / 2);
    const std::size_t firstSize = packedSize(first), size = firstSize + packedSize(second);
    // Swapping with an empty string frees the old block, so the `resize` after it allocates only
    // what is needed.
    if (m_bytes.capacity() > 2 * size) // far fewer records than before: the room goes back
        std::string().swap(m_bytes);
    m_bytes.resize(size);
    m_count = records.size();
    if (records.size() >= WORTH_A_SECOND_THREAD && std::thread::hardware_concurrency() > 1) {
        try {
            // The two threads write disjoint ranges of a buffer already sized, so neither needs a
            // lock. When the thread cannot start, nothing has been packed yet, and the single
            // `pack` below writes everything.
            std::thread helper([this, second, firstSize] { pack(second, m_bytes.data() + firstSize); });
            pack(first, m_bytes.data());
            helper.join();
            return;
        } catch (const std::system_error&) { // no second thread: one packs all
        }
    }
    pack(all, m_bytes.data());
}

std::vector<LedgerRecord> PackedRecords::unpack() const {
    std::vector<LedgerRecord> records(m_count);
    Reader reader(m_bytes);
    for (LedgerRecord& record : records) {
        reader.fixed(record);
        for (const auto text : TEXTS)
            record.*text = reader.text();
    }
    return records;
}

bool PackedRecords::holds(const std::vector<LedgerRecord>& records) const {
    // Checked first: with the counts equal, the reader never walks past the last packed record.
    if (records.size() != m_count)
        return false;
    Reader reader(m_bytes);
    char fixed[FIXED];
    for (const LedgerRecord& record : records) {
        putFixed(record, fixed);
        if (std::memcmp(fixed, reader.fixedBytes(), FIXED) != 0)
            return false;
        for (const auto text : TEXTS)
            if (reader.text() != record.*text)
                return false;
    }
    return true;
}
