// Feeds arbitrary bytes to the reading of an import memory file: a memory read is written back the
// same, and merging it with itself or a fresh one holds up.
#include "core/import/importmemory.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<ImportMemory> memory = parseImportMemory(bytes);
    if (!memory)
        return 0;
    const std::string written = serializeImportMemory(*memory);
    const std::optional<ImportMemory> reread = parseImportMemory(written);
    if (!reread || serializeImportMemory(*reread) != written)
        __builtin_trap();
    if (serializeImportMemory(mergeImportMemories(*memory, *memory, *memory)) != written)
        __builtin_trap(); // nothing changed on either side: nothing changes
    const ImportMemory fresh;
    const ImportMemory both = mergeImportMemories(fresh, fresh, *memory);
    for (const std::string& key : memory->imported)
        if (!both.imported.contains(key))
            __builtin_trap(); // what the other side imported stays imported
    return 0;
}
