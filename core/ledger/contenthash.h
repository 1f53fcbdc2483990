#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A 64-bit hash of bytes handed over in pieces: the same bytes give the same hash however they
// are cut. Tells two versions apart; it is no defence against anyone.
class ContentHash {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;

private:
    void mix(std::uint64_t word);
    std::uint64_t m_state = 0x9E3779B97F4A7C15ULL;
    std::uint64_t m_length = 0;
    std::string m_tail; // fewer than 8 bytes waiting for the rest of their word
};

// The hash of one text, as sixteen hex digits.
std::string hashText(std::string_view text);
