#pragma once

#include "core/accounts/accountbook.h"
#include "core/ledger/calendar.h"
#include "core/ledger/ledger.h"

#include <optional>
#include <string>
#include <vector>

// Every record as a CSV file a spreadsheet opens as it is: UTF-8 with a byte-order mark, a header
// row 日期, 类别, 项目, 数量, 金额, 已销账, 备注, then one row per record in ledger order, fields
// quoted where RFC 4180 asks for it, lines ending in CR LF. The import recognises the file again.
// While the user keeps accounts, two more columns follow: 账户 (each record's account) and 手续费;
// each transfer is a row of its own after the records (类别 转账, 项目 the account it went to, 账户
// the one it came from, 手续费 its fee), and a fee's record is not written apart from its transfer.

// The records (and transfers) dated within [from, to] (both optional: no bound).
std::string recordsCsv(const std::vector<LedgerRecord>& records, const std::optional<CalendarDate>& from = {},
                       const std::optional<CalendarDate>& to = {}, const AccountBook& book = {});
