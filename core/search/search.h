#pragma once

#include "core/ledger/calendar.h"
#include "core/ledger/ledger.h"
#include "core/pages/listtable.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finding records by anything one remembers of them: a text in the item (or counterpart) or the
// note, a period, kinds, an amount range on the record's total, and for debts whether they are
// written off. Texts are GBK, as in the ledger.

struct SearchQuery {
    std::string text{};                                            // "" finds every record
    std::optional<CalendarDate> from{}, to{};                      // both days included
    std::vector<RecordKind> kinds{};                               // empty: every kind
    std::optional<double> least{}, most{};                         // on quantity × amount
    enum class Debts { Any, Open, WrittenOff } debts = Debts::Any; // for debts only
};

struct SearchResult {
    std::vector<std::size_t> records; // positions in the ledger, newest day first (the later added first)
    double expense = 0, income = 0, lent = 0, borrowed = 0; // totals of what was found, by kind
};

// Whether `needle` stands in `haystack` starting at a character of it (never inside a two-byte
// character), Latin letters matched without regard to case. An empty needle stands everywhere.
bool containsText(std::string_view haystack, std::string_view needle);

// The records matching every condition. One pass over the records.
SearchResult searchRecords(const std::vector<LedgerRecord>& records, const SearchQuery& query);

// The results as a list: 日期, 类别, 项目, 数量, 金额, 总额, 销账额 (debts only), 备注, each row's
// ledger position hidden in front; fields 条数, 支出合计, 收入合计, 借出合计, 借入合计.
ListTable searchList(const std::vector<LedgerRecord>& records, const SearchResult& result);
