#pragma once

#include "core/ledger/calendar.h"
#include "core/ledger/ledger.h"

#include <optional>
#include <string>
#include <vector>

// Every record as a CSV file a spreadsheet opens as it is: UTF-8 with a byte-order mark, a header
// row 日期, 类别, 项目, 数量, 金额, 已销账, 备注, then one row per record in ledger order, fields
// quoted where RFC 4180 asks for it, lines ending in CR LF. The import recognises the file again.

// The records dated within [from, to] (both optional: no bound).
std::string recordsCsv(const std::vector<LedgerRecord>& records, const std::optional<CalendarDate>& from = {},
                       const std::optional<CalendarDate>& to = {});
