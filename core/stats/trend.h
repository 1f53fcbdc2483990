#pragma once

#include "core/ledger/ledger.h"
#include "core/pages/listtable.h"
#include "core/plan/plan.h"

#include <optional>
#include <string>
#include <vector>

// Where the money goes month by month: a kind's totals (or one item's, or one counterpart's), the
// same months a year earlier, and the average of each month and the two before it.

struct TrendQuery {
    YearMonth from, to;                    // both months included
    RecordKind kind = RecordKind::Expense; // Expense or Income
    std::optional<std::string> item{};     // GBK; none: every record of the kind
};

struct TrendMonth {
    YearMonth month;
    double amount = 0;   // quantity × amount of the month's records; 0 for a month without any
    double lastYear = 0; // the same month a year earlier
    double average = 0;  // of this month and the two before it (before the range too)
};

// One pass over the records. Empty when `to` is before `from`.
std::vector<TrendMonth> trend(const std::vector<LedgerRecord>& records, const TrendQuery& query);

// The items of a kind the records name, the most used first (by how many records), for a picker.
std::vector<std::string> trendItems(const std::vector<LedgerRecord>& records, RecordKind kind);

// "月份", "金额", "去年同期", "三月平均": "YYYY-MM" and "%.2f".
ListTable trendList(const std::vector<TrendMonth>& months);

// The records of the trend's kind (and item) in one month, as the statistics page lists a day's
// records: 日期, 类别, 项目, 数量, 金额, 总额, 备注, the ledger position hidden in front.
ListTable trendMonthRecords(const std::vector<LedgerRecord>& records, const TrendQuery& query, YearMonth month);
