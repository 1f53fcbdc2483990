#pragma once

#include "core/import/texttable.h"

#include <optional>
#include <string_view>

// The first sheet of an .xlsx workbook as a table: each cell's text as the sheet holds it (a
// shared or inline string, or a number as written, "28.16" or a date's serial "45678.5"), cells
// the sheet leaves out as empty texts, and each row's number in the sheet as its line. Read with
// libzip and expat; a file that is no workbook, or whose parts unpack to more than a bill can
// hold, is a problem.
std::optional<TextTable> readWorkbookTable(std::string_view bytes, TableProblem& problem);

// Whether the bytes start as a zip archive does (an .xlsx is one).
bool looksLikeZip(std::string_view bytes);
