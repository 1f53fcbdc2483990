/*
 * Hashes bytes eight at a time: add completes words across calls through m_tail, mix folds each
 * word into m_state, and value finishes on a copy so adding can go on. Words are loaded in the
 * host's byte order.
 */
#include "core/ledger/contenthash.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

std::uint64_t loadWord(const char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

void ContentHash::mix(std::uint64_t word) {
    m_state ^= word * 0xBF58476D1CE4E5B9ULL;
    m_state = std::rotl(m_state, 27) * 0x94D049BB133111EBULL + 0x5851F42D4C957F2DULL;
}

void ContentHash::add(std::string_view bytes) {
    m_length += bytes.size();
    if (!m_tail.empty()) {
        // With 5 bytes waiting and 10 arriving, 3 complete the word and the other 7 wait in the
        // tail.
        const std::size_t wanted = std::min(bytes.size(), 8 - m_tail.size());
        m_tail.append(bytes.substr(0, wanted));
        bytes.remove_prefix(wanted);
        if (m_tail.size() < 8)
            return;
        mix(loadWord(m_tail.data()));
        m_tail.clear();
    }
    for (; bytes.size() >= 8; bytes.remove_prefix(8))
        mix(loadWord(bytes.data()));
    m_tail.assign(bytes);
}

std::uint64_t ContentHash::value() const {
    ContentHash last = *this;
    std::uint64_t word = 0;
    std::memcpy(&word, m_tail.data(), m_tail.size());
    last.mix(word);
    // The tail is zero-padded, so mixing the length keeps "a" and "a\0" apart.
    last.mix(m_length);
    std::uint64_t h = last.m_state;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ULL;
    return h ^ (h >> 32);
}

std::string hashText(std::string_view text) {
    ContentHash hash;
    hash.add(text);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash.value()));
    return hex;
}
