// Feeds arbitrary bytes to the reader of .xlsx workbooks: libzip's archive, expat's XML, the cells.
#include "core/import/xlsxreader.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TableProblem problem;
    const std::optional<TextTable> table =
        readWorkbookTable(std::string_view(reinterpret_cast<const char*>(data), size), problem);
    if (!table && problem.message.empty())
        __builtin_trap();
    if (table && table->rows.size() != table->lines.size())
        __builtin_trap();
    return 0;
}
