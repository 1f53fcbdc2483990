// Feeds bytes to the opening of encrypted files: as they are, and as a file sealed here and then
// altered as the first bytes say (a byte changed, the end cut, a stretch removed). Nothing altered
// is ever opened as anything but the bytes sealed, and nothing crashes.
#include "core/encryption/envelope.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

const LedgerKey& fuzzKey() {
    static const NewLedgerKey made = *makeLedgerKey("pw", KdfCost::Least);
    return *made.key;
}

std::uint32_t number(std::string_view& bytes) {
    std::uint32_t value = 0;
    const std::size_t take = std::min<std::size_t>(4, bytes.size());
    std::memcpy(&value, bytes.data(), take);
    bytes.remove_prefix(take);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const LedgerKey& key = fuzzKey();
    // As a file found on disk.
    const Opened raw = openSealed(input, key);
    if (!raw.ok() && !raw.bytes.empty())
        __builtin_trap();
    if (unlockSealed(input, "pw").status == Unlock::Status::Unlocked)
        __builtin_trap(); // no header made elsewhere holds this key
    // As a file sealed here, then altered.
    const std::uint32_t mode = number(input), at = number(input), length = number(input);
    const std::string plain(input);
    const std::string sealed = sealBytes(plain, key);
    std::string altered = sealed;
    switch (mode % 4) {
    case 0:
        break;
    case 1:
        altered[at % altered.size()] = static_cast<char>(altered[at % altered.size()] ^ (length % 255 + 1));
        break;
    case 2:
        altered.resize(at % altered.size());
        break;
    case 3:
        altered.erase(at % altered.size(), length % 70000 + 1);
        break;
    }
    const Opened opened = openSealed(altered, key);
    if (altered == sealed ? !opened.ok() || opened.bytes != plain : opened.ok())
        __builtin_trap();
    return 0;
}
