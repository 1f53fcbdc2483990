// Search and trend: tables of hand-worked cases, and the search against a plain reference over
// thousands of random ledgers.
#include "core/ledger/gbk.h"
#include "core/search/search.h"
#include "core/stats/figures.h"
#include "core/stats/trend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

LedgerRecord record(RecordKind kind, const char* date, const char* item, const char* amount, const char* note = "",
                    const char* writtenOff = "0.00") {
    // Dereferences the parsed date, so every date given must parse. Item and note go through
    // gbkText.
    const CalendarDate day = *parseDate(date);
    return LedgerRecord{.kind = kind,
                        .year = day.year,
                        .month = day.month,
                        .day = day.day,
                        .item = gbkText(item),
                        .amount = amount,
                        .writtenOff = writtenOff,
                        .note = gbkText(note)};
}

// The empty needle is found in any text, and a needle longer than the haystack is never found.
TEST(Search, TextsAreFoundAtCharactersWithoutRegardToTheCaseOfLatinLetters) {
    const struct {
        const char *haystack, *needle;
        bool found;
    } cases[] = {
        {"水电费", "电", true},
        {"KFC午餐", "kfc", true},
        {"午餐", "", true},
        {"午餐", "午餐啊", false},
        {"Plumber 王师傅", "PLUMBER", true},
        {"饭", "饭饭", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsText(gbkText(c.haystack), gbkText(c.needle)), c.found) << c.haystack << " / " << c.needle;
    // "乃" is C4 CB; a needle of the bytes CB C4 stands in "乃乃" only across the two characters.
    EXPECT_FALSE(containsText("\xC4\xCB\xC4\xCB", "\xCB\xC4"));
    // A two-byte character whose second byte is a Latin letter ("丄" is 81 41): never an "a".
    EXPECT_FALSE(containsText("\x81\x41", "a"));
    EXPECT_FALSE(containsText("\x81\x41", "A"));
    // The leading Latin x still matches "X" without regard to case.
    EXPECT_TRUE(containsText("x\x81\x41", "X"));
}

// Records are indexed 0 to 5 in the order listed; results list indexes.
TEST(Search, EveryConditionTogetherNewestFirstWithTheSumsOfEachKind) {
    const std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, "2026-03-02", "水电", "300.00", "王师傅修水管"),
        record(RecordKind::Expense, "2026-03-10", "水电费", "120.00"),
        record(RecordKind::Income, "2026-04-01", "工资", "9000.00"),
        record(RecordKind::Lent, "2026-02-01", "老王", "500.00", "", "500.00"),
        record(RecordKind::Lent, "2026-02-05", "老王", "200.00"),
        record(RecordKind::Expense, "2025-12-31", "水电", "80.00"),
    };
    const auto found = [&](SearchQuery query) {
        std::vector<std::size_t> at = searchRecords(records, query).records;
        return at;
    };
    using Found = std::vector<std::size_t>;
    const CalendarDate march1{2026, 3, 1}, march31{2026, 3, 31};
    // An item that is the start of another finds both; a note finds its record.
    EXPECT_EQ(found({.text = gbkText("水电")}), (Found{1, 0, 5}));
    EXPECT_EQ(found({.text = gbkText("王师傅")}), (Found{0}));
    EXPECT_EQ(found({.text = gbkText("水电"), .from = march1, .to = march31}), (Found{1, 0}));
    // Bounds are inclusive on the total: 300 (0), 120 (1) and 200 (4) pass, while 500, 80 and 9000
    // do not.
    EXPECT_EQ(found({.least = 100, .most = 300}), (Found{1, 0, 4}));
    // Record 3 is fully written off (500 of 500), so only record 4 is still open.
    EXPECT_EQ(found({.kinds = {RecordKind::Lent}, .debts = SearchQuery::Debts::Open}), (Found{4}));
    EXPECT_EQ(found({.debts = SearchQuery::Debts::WrittenOff}), (Found{3}));
    const SearchResult all = searchRecords(records, {});
    EXPECT_EQ(all.records.size(), records.size());
    // Expense is 300 + 120 + 80 = 500, and lent is 500 + 200 = 700, whatever was written off.
    EXPECT_DOUBLE_EQ(all.expense, 500);
    EXPECT_DOUBLE_EQ(all.income, 9000);
    EXPECT_DOUBLE_EQ(all.lent, 700);
    const ListTable list = searchList(records, searchRecords(records, {.text = gbkText("老王")}));
    ASSERT_EQ(list.rows.size(), 2u);
    // The first column matches the record's position (4). The following columns are date, kind,
    // item, quantity, amount, total, write-off and note.
    EXPECT_EQ(list.rows[0], (std::vector<std::string>{"4", "2026-02-05", gbkText("借出"), gbkText("老王"), "1.00",
                                                      "200.00", "200.00", "0.00", ""}));
    // The summary fields give the count of found records (2) and, fourth, their lent sum of
    // 700.00.
    EXPECT_EQ(list.fields[0].second, "2");
    EXPECT_EQ(list.fields[3].second, "700.00");
}

// The search against a plain one: texts compared in UTF-8 (whose characters cannot be cut), every
// condition tested apart, the order by sorting.
TEST(Search, AgreesWithAPlainSearchOverRandomLedgers) {
    // The fixed seed makes every round reproducible from its round number.
    std::mt19937 random(32);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Texts of Latin letters and two-byte characters whose second byte is a Latin letter.
    const auto text = [&](int most) {
        std::string made;
        for (int i = pick(most); i > 0; --i) {
            if (pick(2) == 0) {
                made += static_cast<char>((pick(2) ? 'a' : 'A') + pick(3));
            } else {
                made += static_cast<char>(0x81 + pick(2));
                made += static_cast<char>('A' + pick(3));
            }
        }
        return made;
    };
    // Lowers ASCII only, the same case rule as the search for Latin letters.
    const auto lower = [](std::string utf8) {
        for (char& c : utf8)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return utf8;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<LedgerRecord> records;
        for (int i = pick(15); i > 0; --i)
            records.push_back(LedgerRecord{.kind = static_cast<RecordKind>(1 + pick(4)),
                                           .year = 2026,
                                           .month = 1 + pick(3),
                                           .day = 1 + pick(3),
                                           .item = text(4),
                                           .amount = std::to_string(pick(5)) + ".00",
                                           .writtenOff = pick(2) ? "0.00" : std::to_string(pick(5)) + ".00",
                                           .note = text(6)});
        SearchQuery query;
        query.text = text(3);
        if (pick(3) == 0)
            query.from = CalendarDate{2026, 1 + pick(3), 1 + pick(3)};
        if (pick(3) == 0)
            query.to = CalendarDate{2026, 1 + pick(3), 1 + pick(3)};
        if (pick(3) == 0)
            query.kinds = {static_cast<RecordKind>(1 + pick(4)), static_cast<RecordKind>(1 + pick(4))};
        if (pick(3) == 0)
            query.least = pick(4);
        if (pick(3) == 0)
            query.most = pick(5);
        // The three Debts values are picked by casting 0 to 2.
        query.debts = static_cast<SearchQuery::Debts>(pick(3));

        std::vector<std::size_t> expected;
        const std::string needle = lower(gbkToUtf8(query.text));
        for (std::size_t i = 0; i < records.size(); ++i) {
            const LedgerRecord& r = records[i];
            const CalendarDate day{r.year, r.month, r.day};
            const bool debt = r.kind == RecordKind::Lent || r.kind == RecordKind::Borrowed;
            const double total = recordTotal(r);
            // The reference filter has inclusive from and to bounds, kinds, least and most on
            // recordTotal, and debts: Open or WrittenOff keep only Lent and Borrowed records,
            // split by whether openAmount is zero.
            if ((query.from && before(day, *query.from)) || (query.to && before(*query.to, day)) ||
                (!query.kinds.empty() &&
                 std::find(query.kinds.begin(), query.kinds.end(), r.kind) == query.kinds.end()) ||
                (query.least && total < *query.least) || (query.most && total > *query.most) ||
                (query.debts != SearchQuery::Debts::Any &&
                 (!debt || (openAmount(r) == 0) != (query.debts == SearchQuery::Debts::WrittenOff))))
                continue;
            // The needle may be in the item or the note, compared in lowered UTF-8.
            if (lower(gbkToUtf8(r.item)).find(needle) == std::string::npos &&
                lower(gbkToUtf8(r.note)).find(needle) == std::string::npos)
                continue;
            expected.push_back(i);
        }
        // Every year is 2026, so newest first means by month then day descending, with ties broken
        // by the larger index first.
        std::sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            const LedgerRecord &x = records[a], &y = records[b];
            return std::tie(x.month, x.day, a) > std::tie(y.month, y.day, b);
        });
        ASSERT_EQ(searchRecords(records, query).records, expected) << round;
    }
}

TEST(Trend, MonthsLastYearAndTheAverageOfThree) {
    const std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, "2025-01-15", "午饭", "30.00"),
        record(RecordKind::Expense, "2025-11-03", "午饭", "60.00"),
        record(RecordKind::Expense, "2025-12-20", "午饭", "90.00"),
        record(RecordKind::Expense, "2025-12-21", "午饭饭", "1000.00"), // another item, its name longer
        record(RecordKind::Expense, "2026-01-05", "午饭", "30.00"),
        record(RecordKind::Income, "2026-01-05", "午饭", "500.00"), // another kind
        record(RecordKind::Expense, "2026-03-10", "晚饭", "40.00"),
    };
    // From December 2025 to March 2026, expenses whose item is exactly this text; "午饭饭" and "晚饭"
    // are other items.
    const TrendQuery lunch{{2025, 12}, {2026, 3}, RecordKind::Expense, gbkText("午饭")};
    const ListTable list = trendList(trend(records, lunch));
    // February has no record: 0.00, not missing; December's average reaches back past the range.
    const std::vector<std::vector<std::string>> expected = {
        {"2025-12", "90.00", "0.00", "50.00"},
        {"2026-01", "30.00", "30.00", "60.00"},
        {"2026-02", "0.00", "0.00", "40.00"},
        {"2026-03", "0.00", "0.00", "10.00"},
    };
    // The columns are month, amount, the same month a year earlier, and the average of three
    // months ending at this one. For example, January's average is (60 + 90 + 30) / 3 = 60, and
    // March's is (30 + 0 + 0) / 3 = 10.
    EXPECT_EQ(list.rows, expected);
    const std::vector<TrendMonth> all = trend(records, {{2026, 1}, {2026, 3}, RecordKind::Expense, std::nullopt});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_DOUBLE_EQ(all[0].amount, 30);
    // With no item, every expense counts, so December is 90 + 1000 = 1090 and January's average is
    // (60 + 1090 + 30) / 3.
    EXPECT_DOUBLE_EQ(all[0].average, (30 + 1090 + 60) / 3.0);
    EXPECT_DOUBLE_EQ(all[2].amount, 40);
    // A range whose start is after its end gives no months.
    EXPECT_TRUE(trend(records, {{2026, 3}, {2026, 1}, RecordKind::Expense, std::nullopt}).empty());
    const ListTable january = trendMonthRecords(records, lunch, {2026, 1});
    ASSERT_EQ(january.rows.size(), 1u);
    // The one January lunch expense is at position 4; the income on the same day is another kind.
    EXPECT_EQ(january.rows[0][0], "4");
}

} // namespace
