/*
 * Filters a ledger's records against a search query and turns the matches into a list.
 * searchRecords applies the kind, day range, debt state, amount range and text tests to each
 * record, keeps the ledger positions that pass, sorts them newest first and sums their totals by
 * kind. searchList reads those positions back from the records vector, so both calls must be given
 * the same ledger. containsText is the text test and walks the GBK haystack one character at a
 * time.
 */
#include "core/search/search.h"

#include "core/ledger/gbk.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <tuple>

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isLead(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

} // namespace

bool containsText(std::string_view haystack, std::string_view needle) {
    if (needle.empty())
        return true;
    // Compared from a character of the haystack on, character by character of the needle: a
    // two-byte character byte for byte, a one-byte one with its Latin letters folded. The
    // haystack's characters then fall as the needle's do.
    const auto matchesAt = [&](std::size_t at) {
        for (std::size_t j = 0; j < needle.size(); ++j) {
            if (isLead(needle[j]) && j + 1 < needle.size()) {
                // haystack[at + j + 1] stays in range because the loop below only tries starts
                // where at + needle.size() <= haystack.size().
                if (haystack[at + j] != needle[j] || haystack[at + j + 1] != needle[j + 1])
                    return false;
                ++j;
            } else if (folded(haystack[at + j]) != folded(needle[j])) {
                return false;
            }
        }
        return true;
    };
    // The step follows the haystack's characters: two bytes after a lead byte, otherwise one, so
    // no start inside a two-byte character is ever tried. Example: with haystack "A\xB0\xA1b" and
    // needle "b", starts 0, 1 and 3 are tried, never 2.
    for (std::size_t at = 0; at + needle.size() <= haystack.size();
         at += isLead(haystack[at]) && at + 1 < haystack.size() ? 2 : 1)
        if (matchesAt(at))
            return true;
    return false;
}

SearchResult searchRecords(const std::vector<LedgerRecord>& records, const SearchQuery& query) {
    SearchResult result;
    const auto dayOf = [](int year, int month, int day) { return std::tuple(year, month, day); };
    const auto from = query.from ? dayOf(query.from->year, query.from->month, query.from->day) : std::tuple(0, 0, 0);
    const bool amounts = query.least || query.most;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LedgerRecord& r = records[i];
        if (!query.kinds.empty() && std::find(query.kinds.begin(), query.kinds.end(), r.kind) == query.kinds.end())
            continue;
        const auto day = dayOf(r.year, r.month, r.day);
        if ((query.from && day < from) || (query.to && day > dayOf(query.to->year, query.to->month, query.to->day)))
            continue;
        const bool debt = r.kind == RecordKind::Lent || r.kind == RecordKind::Borrowed;
        // With a debt filter set, non-debts drop out. A debt counts as written off when its open
        // amount rounds to 0 cents, and it is kept only when that agrees with the filter. Example:
        // total 100 with 99.996 written off leaves 0.004, which rounds to 0, so it passes
        // WrittenOff and fails Open.
        if (query.debts != SearchQuery::Debts::Any &&
            (!debt || (toCents(openAmount(r)) == 0) != (query.debts == SearchQuery::Debts::WrittenOff)))
            continue;
        if (amounts) {
            // The total is rounded to cents and each bound is widened by half a cent. A total of
            // 10.004 rounds to 10.00, so it passes both least = 10 and most = 10.
            const double total = toCents(recordTotal(r));
            if ((query.least && total < *query.least - 0.005) || (query.most && total > *query.most + 0.005))
                continue;
        }
        if (!containsText(r.item, query.text) && !containsText(r.note, query.text))
            continue;
        result.records.push_back(i);
    }
    // Newest day first; within a day the one added later first.
    std::stable_sort(result.records.begin(), result.records.end(), [&](std::size_t a, std::size_t b) {
        const LedgerRecord &x = records[a], &y = records[b];
        return std::tie(x.year, x.month, x.day, a) > std::tie(y.year, y.month, y.day, b);
    });
    for (const std::size_t i : result.records) {
        const double total = recordTotal(records[i]);
        switch (records[i].kind) {
        case RecordKind::Expense:
            result.expense += total;
            break;
        case RecordKind::Income:
            result.income += total;
            break;
        case RecordKind::Lent:
            result.lent += total;
            break;
        case RecordKind::Borrowed:
            result.borrowed += total;
            break;
        }
    }
    return result;
}

ListTable searchList(const std::vector<LedgerRecord>& records, const SearchResult& result) {
    ListTable list;
    list.hidden = HiddenNumber::Position;
    list.columns = makeColumns({{"序号", 0, Align::Center},
                                {"日期", 75, Align::Center},
                                {"类别", 40, Align::Center},
                                {"项目", 90, Align::Center},
                                {"数量", 40, Align::Right},
                                {"金额", 70, Align::Right},
                                {"总额", 80, Align::Right},
                                {"销账额", 70, Align::Right},
                                {"备注", 120, Align::Center}});
    list.rows.reserve(result.records.size());
    for (const std::size_t i : result.records) {
        const LedgerRecord& r = records[i];
        const bool debt = r.kind == RecordKind::Lent || r.kind == RecordKind::Borrowed;
        // Quantity, amount, written-off amount and note are shown as their stored text; only the
        // total is computed and formatted.
        list.rows.push_back({std::to_string(i), formatDate(r.year, r.month, r.day), kindName(r.kind), r.item,
                             r.quantity, r.amount, money(recordTotal(r)), debt ? r.writtenOff : std::string(), r.note});
        list.rowKinds.push_back(r.kind);
    }
    list.fields = {{gbkText("条数"), std::to_string(result.records.size())},
                   {gbkText("支出合计"), money(result.expense)},
                   {gbkText("收入合计"), money(result.income)},
                   {gbkText("借出合计"), money(result.lent)},
                   {gbkText("借入合计"), money(result.borrowed)}};
    return list;
}
