/*
 * Converts text between UTF-8, GBK and GB18030 through iconv, with converters cached per thread.
 * Each public function skips iconv when every byte is below 0x80, since such text has the same
 * bytes in all three charsets. Otherwise Converter::convert runs the conversion and hands each
 * rejected sequence to a handler of the caller's choosing. Depending on the function, that handler
 * refuses, substitutes a replacement, copies the raw byte, or tries GB18030 for that one
 * character.
 */
#include "core/ledger/gbk.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// Owns one iconv descriptor for one direction; copying is deleted so the descriptor is closed
// exactly once.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; a sequence the source charset rejects is handed to `onInvalid`, which
    // appends its replacement and returns how many input bytes it consumed. Returns false when
    // `onInvalid` is empty and an invalid sequence was met.
    template <typename OnInvalid> bool convert(std::string_view in, std::string& out, OnInvalid onInvalid) {
        // Resets the shift state, so nothing left from an earlier call on this thread's converter
        // carries into this text.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // Whatever iconv produced before stopping is kept, whether it stopped on a full buffer
            // or on a bad sequence.
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            // E2BIG only means the 1024-byte buffer filled, so the loop drains it and goes on; any
            // other failure is a sequence the handler must deal with.
            if (rc != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            // The handler sees everything still unconverted, starting at the rejected sequence.
            const std::size_t used = onInvalid(std::string_view(src, srcLeft), out);
            if (used == 0)
                return false;
            src += used;
            srcLeft -= used;
            // After skipping the rejected bytes, the state is reset again so the next character
            // starts clean.
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t m_cd;
};

// The conversions the program makes, one converter each per thread.
enum Conversion { TO_GBK, FROM_GBK, TO_GB18030, FROM_GB18030 };

// Each thread gets its own four descriptors, built on first use, so no descriptor is shared
// between threads; the array order must match the Conversion enum.
Converter& converter(Conversion conversion) {
    thread_local Converter converters[] = {
        {"GBK", "UTF-8"}, {"UTF-8", "GBK"}, {"GB18030", "UTF-8"}, {"UTF-8", "GB18030"}};
    return converters[conversion];
}

// A GB18030 four-byte sequence: lead 0x81-0xFE, digit, lead, digit. Its second byte is no GBK
// trail byte, so it never occurs in a GBK text.
bool isFourByteSequence(std::string_view rest) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    return rest.size() >= 4 && at(0) >= 0x81 && at(0) <= 0xFE && at(1) >= 0x30 && at(1) <= 0x39 && at(2) >= 0x81 &&
           at(2) <= 0xFE && at(3) >= 0x30 && at(3) <= 0x39;
}

// The length of the UTF-8 sequence starting `rest`, 1 for a byte that starts none.
std::size_t utf8Length(std::string_view rest) {
    // Example: lead 0xE4 gives 3 and lead 0x41 gives 1. A stray continuation byte (0x80-0xBF) also
    // gives 1, so a handler consumes it alone.
    const auto lead = static_cast<unsigned char>(rest.front());
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Clamped so that a sequence cut off at the end of the text never consumes past it.
    return std::min(length, rest.size());
}

// For a conversion that must not replace anything.
std::size_t refuse(std::string_view, std::string&) { return 0; }

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8))
        return std::string(utf8);
    std::string out;
    if (!converter(TO_GBK).convert(utf8, out, refuse))
        return std::nullopt;
    return out;
}

std::string gbkToUtf8(std::string_view gbk) {
    if (isAscii(gbk))
        return std::string(gbk);
    std::string out;
    // For each rejected spot, the handler first tries a four-byte GB18030 character and consumes
    // all four bytes; otherwise it emits the replacement character and moves on by one byte, so
    // the conversion always finishes.
    converter(FROM_GBK).convert(gbk, out, [](std::string_view rest, std::string& o) {
        std::string character;
        if (isFourByteSequence(rest) && converter(FROM_GB18030).convert(rest.substr(0, 4), character, refuse)) {
            o += character;
            return std::size_t{4};
        }
        o += "\xEF\xBF\xBD";
        return std::size_t{1};
    });
    return out;
}

std::string shownGbk(std::string_view utf8) {
    if (isAscii(utf8))
        return std::string(utf8);
    std::string out;
    converter(TO_GBK).convert(utf8, out, [](std::string_view rest, std::string& o) {
        // The whole UTF-8 character GBK rejected is re-encoded alone; if it is not valid UTF-8
        // either, the GB18030 form of U+FFFD is written instead.
        const std::size_t length = utf8Length(rest);
        std::string character;
        if (converter(TO_GB18030).convert(rest.substr(0, length), character, refuse))
            o += character;
        else
            o += "\x84\x31\xA4\x37"; // U+FFFD
        return length;
    });
    return out;
}

std::string gbkToFileName(std::string_view gbk) {
    if (isAscii(gbk))
        return std::string(gbk);
    std::string out;
    converter(FROM_GBK).convert(gbk, out, [](std::string_view rest, std::string& o) {
        // The undecodable byte is copied raw, so the result need not be valid UTF-8, but distinct
        // inputs stay distinct.
        o += rest.front();
        return std::size_t{1};
    });
    return out;
}

// If strict conversion fails, the UTF-8 bytes are returned unchanged.
std::string gbkText(std::string_view utf8) { return utf8ToGbk(utf8).value_or(std::string(utf8)); }

bool isUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Leads 0xC0, 0xC1 and above 0xF4 give length 0 and are rejected. Example: "\xC3\xA9" has
        // lead 0xC3, so length 2, and 0xA9 & 0xC0 == 0x80 accepts it.
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

std::optional<std::string> gb18030ToUtf8(std::string_view text) {
    if (isAscii(text))
        return std::string(text);
    std::string out;
    if (!converter(FROM_GB18030).convert(text, out, refuse))
        return std::nullopt;
    return out;
}

std::string gbkReplacing(std::string_view utf8, std::vector<std::string>& replaced) {
    if (isAscii(utf8))
        return std::string(utf8);
    std::string out;
    // Each rejected UTF-8 sequence is recorded in `replaced` in order, and one placeholder is
    // written for it.
    converter(TO_GBK).convert(utf8, out, [&replaced](std::string_view rest, std::string& o) {
        const std::size_t length = utf8Length(rest);
        replaced.emplace_back(rest.substr(0, length));
        o += "\xA1\xF5"; // □
        return length;
    });
    return out;
}

std::string_view gbkPrefix(std::string_view gbk, std::size_t most) {
    std::size_t end = 0;
    while (end < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[end]);
        // A lead byte with a byte after it counts as one two-byte character; a lead on the last
        // byte counts as one. Example: "a" then a two-byte character with most 2: end 1, width 2,
        // and 1 + 2 > 2 stops, giving "a".
        const std::size_t width = lead >= 0x81 && lead <= 0xFE && end + 1 < gbk.size() ? 2 : 1;
        if (end + width > most)
            break;
        end += width;
    }
    return gbk.substr(0, end);
}
