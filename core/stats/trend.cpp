/*
 * Builds month-by-month totals for one record kind, optionally limited to one item, and lists
 * them. trend sums each matching record into month slots that begin twelve months before the
 * range, so every month can look back a year and two months. trendList formats that result,
 * trendItems ranks items for choosing a query, and trendMonthRecords lists one month's matching
 * records by ledger position.
 */
#include "core/stats/trend.h"

#include "core/ledger/calendar.h"
#include "core/pages/pagelists.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

bool counts(const LedgerRecord& r, const TrendQuery& query) {
    // The item is compared as exact bytes; with no item set, every record of the kind counts.
    return r.kind == query.kind && (!query.item || r.item == *query.item);
}

std::string monthText(YearMonth month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", month.year, month.month);
    return text;
}

} // namespace

std::vector<TrendMonth> trend(const std::vector<LedgerRecord>& records, const TrendQuery& query) {
    const int first = query.from.index(), last = query.to.index();
    if (last < first)
        return {};
    // The months a year before the range on: what last year and the average reach back to.
    const int start = first - 12;
    std::vector<double> totals(static_cast<std::size_t>(last - start + 1), 0.0);
    for (const LedgerRecord& r : records) {
        if (r.month < 1 || r.month > 12 || !counts(r, query))
            continue;
        // The value is widened to long long because a year may be any int, and a record falling
        // outside the slots is skipped.
        const long long at = static_cast<long long>(r.year) * 12 + r.month - 1 - start;
        if (at >= 0 && at < static_cast<long long>(totals.size()))
            totals[static_cast<std::size_t>(at)] += recordTotal(r);
    }
    std::vector<TrendMonth> months;
    for (int index = first; index <= last; ++index) {
        const auto at = static_cast<std::size_t>(index - start);
        // Every at is at least 12, so at - 12, at - 1 and at - 2 are valid slots. The first
        // month's average therefore reaches back into the months before the range.
        months.push_back({YearMonth::fromIndex(index), totals[at], totals[at - 12],
                          (totals[at] + totals[at - 1] + totals[at - 2]) / 3});
    }
    return months;
}

std::vector<std::string> trendItems(const std::vector<LedgerRecord>& records, RecordKind kind) {
    std::unordered_map<std::string, std::size_t> uses;
    for (const LedgerRecord& r : records)
        if (r.kind == kind)
            ++uses[r.item];
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (auto& [item, count] : uses)
        ranked.emplace_back(count, item);
    // A tie in use count goes to the bytewise smaller item, so the result does not depend on the
    // hash map's iteration order.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::string> items;
    for (auto& [count, item] : ranked)
        items.push_back(std::move(item));
    return items;
}

ListTable trendList(const std::vector<TrendMonth>& months) {
    ListTable list;
    list.columns = makeColumns({{"月份", 80, Align::Center},
                                {"金额", 100, Align::Right},
                                {"去年同期", 100, Align::Right},
                                {"三月平均", 100, Align::Right}});
    for (const TrendMonth& month : months) {
        list.rows.push_back({monthText(month.month), money(month.amount), money(month.lastYear), money(month.average)});
        // Month rows belong to no record kind.
        list.rowKinds.push_back(NO_KIND);
    }
    return list;
}

ListTable trendMonthRecords(const std::vector<LedgerRecord>& records, const TrendQuery& query, YearMonth month) {
    ListTable list;
    list.hidden = HiddenNumber::Position;
    list.columns = pageColumns(PageView::Combined); // a month's records as the combined page lists them
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LedgerRecord& r = records[i];
        if (r.year != month.year || r.month != month.month || !counts(r, query))
            continue;
        list.rows.push_back({std::to_string(i), formatDate(r.year, r.month, r.day), kindName(r.kind), r.item,
                             r.quantity, r.amount, money(recordTotal(r)), r.note});
        list.rowKinds.push_back(r.kind);
    }
    return list;
}
