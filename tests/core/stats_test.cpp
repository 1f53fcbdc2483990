/*
 * Checks the ledger statistics against expected figures. A seeded randomized test runs every fast
 * query beside a plain day-by-day walk over the same ledger and demands identical rows and
 * summaries. Fixed ledgers pin down running balances, year settlement, share percentages, pie
 * slices and keyword matching. The helper record builds one LedgerRecord with its item and note
 * passed through gbkText, and plainDaily rebuilds the daily list the slow way so it can be
 * compared with dailyRecords and dailyDebts. Non-finite, overflowing and out-of-range inputs are
 * fed in on purpose, and the expectations require that no shown text contains inf or nan.
 */
#include "core/export/spreadsheet.h"
#include "core/export/textreport.h"
#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"
#include "core/stats/dialoglists.h"
#include "core/stats/figures.h"
#include "core/stats/statistics.h"
#include "tests/support/plainwalks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace {

// Every Chinese literal goes through gbkText, so expected strings compare byte for byte with the
// GBK text the records and lists hold.
std::string g(const char* utf8) { return gbkText(utf8); }

using Rows = std::vector<std::vector<std::string>>;
using Fields = std::vector<std::pair<std::string, std::string>>;

// writtenOff and note have defaults, so most callers give only the five fields that a plain
// expense or income needs. Item and note are converted to GBK, while quantity and amount stay as
// the raw stored texts.
LedgerRecord record(RecordKind kind, CalendarDate date, const char* item, const char* quantity, const char* amount,
                    const char* writtenOff = "0.00", const char* note = "") {
    LedgerRecord r;
    r.kind = kind;
    r.year = date.year;
    r.month = date.month;
    r.day = date.day;
    r.item = g(item);
    r.quantity = quantity;
    r.amount = amount;
    r.writtenOff = writtenOff;
    r.note = g(note);
    return r;
}

// Builds the daily list one calendar day at a time, scanning every record for each day, so rows
// come ordered by day and then by record order within the day. In debt mode only Lent and Borrowed
// records give six-column rows, with the stored amount and written-off texts. Otherwise Expense
// and Income records give seven-column rows with the quantity and recordTotal. net always receives
// income minus expense, which stays 0 in debt mode.
Rows plainDaily(const std::vector<LedgerRecord>& records, CalendarDate from, CalendarDate to, bool debts, double* net) {
    Rows rows;
    double expense = 0, income = 0;
    eachDay(from, to, [&](CalendarDate d) {
        for (const LedgerRecord& r : records) {
            if (!on(r, d))
                continue;
            const std::string date = formatDate(d.year, d.month, d.day);
            if (debts && (r.kind == RecordKind::Lent || r.kind == RecordKind::Borrowed))
                rows.push_back({date, kindName(r.kind), r.item, r.amount, r.writtenOff, r.note});
            if (!debts && (r.kind == RecordKind::Expense || r.kind == RecordKind::Income)) {
                rows.push_back({date, kindName(r.kind), r.item, r.amount, r.quantity, money(recordTotal(r)), r.note});
                (r.kind == RecordKind::Expense ? expense : income) += recordTotal(r);
            }
        }
    });
    // The footer is one blank seven-cell row and then three caption rows with the value in column
    // 5: total expense, total income, and income minus expense. An empty period gets no footer at
    // all.
    if (!debts && !rows.empty()) {
        rows.push_back(std::vector<std::string>(7));
        for (const auto& [caption, value] :
             {std::pair(g("共支"), expense), std::pair(g("共收"), income), std::pair(g("结余"), income - expense)}) {
            std::vector<std::string> row(7);
            row[1] = caption;
            row[5] = money(value);
            rows.push_back(row);
        }
    }
    *net = income - expense;
    return rows;
}

// ---- random ledgers ----

std::vector<LedgerRecord> randomLedger(std::mt19937& random, std::size_t count) {
    // The item texts include a trailing-space variant and a case variant, so grouping and matching
    // see near-duplicate names as distinct. Amounts and quantities mix valid numbers with
    // negatives, empty text, non-numbers and exponent forms.
    const char* const items[] = {"早饭", "早饭 ", "晚饭", "交通", "Tea", "tea", "老王", "饭"};
    const char* const amounts[] = {"12.5", "-3", "abc", "", "0", "7.25", "100", "1e2", "-0"};
    const char* const quantities[] = {"1.00", "2", "0.5", "-1", "x"};
    std::vector<LedgerRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        LedgerRecord r;
        r.id = static_cast<std::int32_t>(i + 1);
        // The divisor 5 applies only at indices 0, 37, 74 and so on; every other record gets a
        // kind from 1 to 4.
        r.kind = static_cast<RecordKind>(1 + random() % (i % 37 == 0 ? 5 : 4)); // now and then no kind at all
        r.year = 2007 + static_cast<int>(random() % 3);                         // 2008 is a leap year
        // Every 53rd record may get month 0, 13 or 14, and every 41st record may get day 0 or days
        // 29 to 32, so the queries meet dates that no calendar holds.
        r.month = i % 53 == 0 ? static_cast<int>(random() % 15) : 1 + static_cast<int>(random() % 12);
        r.day = i % 41 == 0 ? static_cast<int>(random() % 33) : 1 + static_cast<int>(random() % 28);
        // Every 29th record becomes 29 February, which is a real day only in 2008. This runs after
        // the month and day draws, so it overrides them.
        if (i % 29 == 0)
            r.month = 2, r.day = 29;
        r.item = gbkText(items[random() % std::size(items)]);
        r.amount = amounts[random() % std::size(amounts)];
        r.quantity = quantities[random() % std::size(quantities)];
        r.writtenOff = amounts[random() % std::size(amounts)];
        // note carries the loop index, so distinct records differ in their note text. A duplicate
        // pushed below keeps the same note and the same id.
        r.note = std::to_string(i);
        records.push_back(r);
        if (random() % 4 == 0) // several records of one day
            records.push_back(records.back());
    }
    return records;
}

// Always returns a real date in 2007 to 2009, with the day bounded by daysInMonth, unlike the
// ledger dates above.
CalendarDate randomDate(std::mt19937& random) {
    const int year = 2007 + static_cast<int>(random() % 3);
    const int month = 1 + static_cast<int>(random() % 12);
    return {year, month, 1 + static_cast<int>(random() % static_cast<unsigned>(daysInMonth(year, month)))};
}

TEST(Statistics, FastWalksGiveExactlyWhatTheDayByDayWalksGive) {
    std::mt19937 random(2024);
    // The generator has a fixed seed, so the 150 rounds build the same ledgers on every run and
    // any failure reproduces.
    for (int round = 0; round < 150; ++round) {
        const std::vector<LedgerRecord> records = randomLedger(random, 20 + random() % 200);
        // from and to are drawn independently, so many rounds have from after to, and both walks
        // must then give empty results.
        CalendarDate from = randomDate(random), to = randomDate(random);
        if (round % 10 == 0)
            to = from; // one day
        // what names the round and the period, so a failing assertion shows which random case
        // broke.
        const std::string what = "round " + std::to_string(round) + " " + formatDate(from.year, from.month, from.day) +
                                 " " + formatDate(to.year, to.month, to.day);
        for (const bool withDebts : {false, true}) {
            const StatisticsView fast = queryPeriod(records, from, to, withDebts);
            const StatisticsView plain = plainQueryPeriod(records, from, to, withDebts);
            ASSERT_EQ(fast.periodList.rows, plain.periodList.rows) << what;
            // hasRows comes from the plain result and is passed to both summaryFields calls, so
            // the two summaries can differ only through their totals.
            const bool hasRows = !plain.periodList.rows.empty();
            ASSERT_EQ(summaryFields(hasRows, fast.totals, withDebts), summaryFields(hasRows, plain.totals, withDebts))
                << what;
        }
        double net = 0;
        // The plain walk fills net, which is then compared, in three-decimal money3 form, with the
        // single field that dailyRecords reports.
        const Rows daily = plainDaily(records, from, to, false, &net);
        const ListTable fastDaily = dailyRecords(records, from, to);
        ASSERT_EQ(fastDaily.rows, daily) << what;
        ASSERT_EQ(fastDaily.fields, (Fields{{g("总计："), money3(net)}})) << what;
        // Passing &net here overwrites it with 0, but the daily comparison that used it has
        // already run.
        ASSERT_EQ(dailyDebts(records, from, to).rows, plainDaily(records, from, to, true, &net)) << what;
        for (const RecordKind kind : {RecordKind::Expense, RecordKind::Income})
            ASSERT_EQ(shareList(groupShares(records, from, to, kind), kind).rows, plainShares(records, from, to, kind))
                << what;
    }
}

TEST(Statistics, PeriodQueryCountsEveryDayAndRunsTheBalance) {
    const std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, {2024, 1, 3}, "早饭", "1.00", "10.00"),
        record(RecordKind::Income, {2024, 1, 3}, "工资", "1.00", "100.00"),
        record(RecordKind::Lent, {2024, 1, 5}, "老王", "1.00", "50.00", "20.00"),
        record(RecordKind::Expense, {2024, 1, 31}, "晚饭", "2.00", "3.00"),
    };
    // The running balance, traced: on 3 Jan, 100 - 10 = 90.00. 5 Jan holds only a Lent record, so
    // it still gets a row, with zero columns and 90.00. On 31 Jan the expense is 2.00 × 3.00 =
    // 6.00, leaving 84.00.
    const StatisticsView classic = queryPeriod(records, {2024, 1, 1}, {2024, 1, 31}, false);
    EXPECT_EQ(classic.periodList.rows, (Rows{{"2024-01-03", "10.00", "100.00", "90.00"},
                                             {"2024-01-05", "0.00", "0.00", "90.00"}, // only a debt
                                             {"2024-01-31", "6.00", "0.00", "84.00"}}));
    // Without debts, the lent total shows N/A. The day count of 31 covers the whole period, not
    // only the days with records, and the total expense of 16.00 is 10.00 + 6.00.
    const Fields summary = summaryFields(true, classic.totals, false);
    EXPECT_EQ(summary[0], std::pair(g("借出合计："), std::string("N/A")));
    EXPECT_EQ(summary[4].second, "0.52"); // 16.00 / 31 days
    EXPECT_EQ(summary[6].second, "31");
    EXPECT_EQ(summary[8].second, "84.00");

    // With debts, the Lent record counts as its amount minus the written-off part, 50 - 20 = 30,
    // taken off the balance. So 5 Jan shows -30.00 and 90 - 30 = 60.00, and the final balance
    // becomes 84 - 30 = 54.00.
    const StatisticsView debts = queryPeriod(records, {2024, 1, 1}, {2024, 1, 31}, true);
    EXPECT_EQ(debts.periodList.rows[1], (std::vector<std::string>{"2024-01-05", "0.00", "0.00", "-30.00", "60.00"}));
    const Fields withDebts = summaryFields(true, debts.totals, true);
    EXPECT_EQ(withDebts[0].second, "30.00");
    EXPECT_EQ(withDebts[7].second, "-30.00");
    EXPECT_EQ(withDebts[8].second, "54.00");

    // from after to yields no rows. A one-day period counts 1 day, so days includes both ends.
    EXPECT_TRUE(queryPeriod(records, {2024, 2, 1}, {2024, 1, 1}, true).periodList.rows.empty());
    EXPECT_EQ(queryPeriod(records, {2024, 1, 3}, {2024, 1, 3}, false).totals.days, 1);
    // With no rows, the day count shows N/A instead of a number.
    EXPECT_EQ(summaryFields(false, {}, true)[6].second, "N/A");
}

TEST(Statistics, SettlementBalancesAndTheRecordsOfARow) {
    std::vector<LedgerRecord> records = {
        record(RecordKind::Income, {2009, 3, 1}, "工资", "1.00", "100.00"),
        record(RecordKind::Expense, {2008, 3, 9}, "早饭", "1.00", "30.00"),
        record(RecordKind::Borrowed, {2008, 3, 9}, "老王", "1.00", "200.00"),
        record(RecordKind::Expense, {2008, 13, 1}, "坏月份", "1.00", "5.00"), // only a damaged file holds this
    };
    // Years come newest first, and the year of the month-13 record is listed too.
    EXPECT_EQ(yearList(records), (std::vector<std::string>{"2009", "2008"}));
    const StatisticsView leap = settleYear(records, 2008, true);
    ASSERT_EQ(leap.periodList.rows.size(), 12u);
    // March is row index 2. With debts, the expense is 30.00 and the borrowed 200.00 raises the
    // balance, giving 200 - 30 = 170.00.
    EXPECT_EQ(leap.periodList.rows[2],
              (std::vector<std::string>{"   03" + g("月"), "30.00", "0.00", "200.00", "170.00"}));
    EXPECT_EQ(leap.totals.days, 366);
    EXPECT_EQ(leap.totals.expense, 30.0); // the month-13 record is in no month
    EXPECT_EQ(settleYear(records, 2009, false).totals.days, 365);

    // A month-form label together with year 2009 expands to that month's records. Each record row
    // has eight columns, and the last stays empty for a non-debt record.
    const ListTable march = showRowRecords(records, "   03" + g("月"), 2009, false);
    ASSERT_EQ(march.rows.size(), 1u);
    EXPECT_EQ(march.rows[0],
              (std::vector<std::string>{"0", "2009-03-01", g("收入"), g("工资"), "1.00", "100.00", "100.00", ""}));
    // A date label with debts included returns both the expense and the Borrowed record, and only
    // the debt row fills column 7, with its written-off text.
    const ListTable day = showRowRecords(records, "2008-03-09", std::nullopt, true);
    EXPECT_EQ(day.rows.size(), 2u);
    EXPECT_EQ(day.rows[1][7], "0.00"); // written off, for the debt
    EXPECT_EQ(day.rows[0][7], "");
    EXPECT_TRUE(showRowRecords(records, "2008-03-09", std::nullopt, false).rows.size() == 1); // no debts
    // A month label without a year finds nothing here.
    EXPECT_TRUE(showRowRecords(records, "   03" + g("月"), std::nullopt, true).rows.empty());
    // The last record column is 200 wide when both flags are set.
    EXPECT_EQ(recordColumns(true, true).back().width, 200);

    // lastMonth sums everything before March 2009, the month-13 record and debts included.
    // thisMonth adds March's 100.00 income: 165 + 100 = 265.
    const MonthBalances balances = showMonthBalances(records, {2009, 3, 1}, true);
    EXPECT_EQ(balances.today, "2009-03-01");
    EXPECT_EQ(balances.lastMonth, "165.00"); // -30 + 200 - 5
    EXPECT_EQ(balances.thisMonth, "265.00");
    // Without debts the borrowed 200 drops out, giving -30 - 5 = -35.00, and an empty ledger
    // balances to 0.00.
    EXPECT_EQ(showMonthBalances(records, {2009, 3, 1}, false).lastMonth, "-35.00");
    EXPECT_EQ(showMonthBalances({}, {2009, 3, 1}, false).thisMonth, "0.00");
}

TEST(Statistics, NoFigureIsEverNanOrInfiniteAndNoDateOverflows) {
    const CalendarDate day{2024, 5, 1};
    // Each bad record exercises one path: a nan amount, an inf quantity, a product beyond double
    // range, and years at both int limits.
    std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, day, "a", "1", "nan"),
        record(RecordKind::Expense, day, "b", "inf", "2"),
        record(RecordKind::Income, day, "c", "1e300", "1e300"), // a product beyond the largest double
        record(RecordKind::Expense, day, "d", "1", "2.50"),
        record(RecordKind::Expense, {std::numeric_limits<int>::min(), 1, 1}, "e", "1", "1"),
        record(RecordKind::Expense, {std::numeric_limits<int>::max(), 12, 31}, "f", "1", "1"),
    };
    // Only the 2.50 expense shows in the day's row, so the nan, infinite and overflowing totals
    // must each count as zero instead of spoiling the sums.
    const StatisticsView view = queryPeriod(records, day, day, false);
    EXPECT_EQ(view.periodList.rows, (Rows{{"2024-05-01", "2.50", "0.00", "-2.50"}}));
    // The record in the smallest int year is settled without date overflow and gives expense 1.0.
    // lastMonth for May 2024 with debts includes that record (-1.00) but not the one in the
    // largest year.
    EXPECT_EQ(settleYear(records, std::numeric_limits<int>::min(), false).totals.expense, 1.0);
    EXPECT_EQ(showMonthBalances(records, day, true).lastMonth, "-1.00");
    // The daily fields use three decimals, as in -2.500.
    EXPECT_EQ(dailyRecords(records, day, day).fields[0].second, "-2.500");
}

// Two expenses of 1e308 used to make every total "inf" and the balance "-nan". A stored number
// beyond ten trillion counts as 0, and the largest that count give finite totals however many.
TEST(Statistics, HugeAmountsNeverMakeATotalInfiniteAnywhere) {
    const CalendarDate day{2024, 5, 1};
    // Amounts of 1e308 lie beyond the ten-trillion limit and count as 0. The thousand incomes sit
    // exactly at the limit with quantity 10^13 as well, so each product is -10^26 and their sum is
    // -10^29, still finite.
    std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, day, "a", "1", "1e308"),
        record(RecordKind::Expense, day, "b", "1", "1e308"),
        record(RecordKind::Income, day, "c", "1", "-1e308"),
        record(RecordKind::Lent, day, "d", "1", "1e308", "-1e308"),
    };
    for (int i = 0; i < 1000; ++i)
        records.push_back(record(RecordKind::Income, day, "e", "10000000000000", "-10000000000000"));
    // shown gathers every text a user could see from each list, summary, balance, text report and
    // workbook cell, so that one scan below checks them all.
    std::vector<std::string> shown;
    const auto collect = [&](const ListTable& list) {
        for (const auto& row : list.rows)
            shown.insert(shown.end(), row.begin(), row.end());
        for (const auto& [caption, value] : list.fields)
            shown.push_back(value);
    };
    const StatisticsView view = queryPeriod(records, day, day, true);
    collect(view.periodList);
    for (const auto& [caption, value] : summaryFields(true, view.totals, true))
        shown.push_back(value);
    const MonthBalances balances = showMonthBalances(records, day, true);
    shown.insert(shown.end(), {balances.lastMonth, balances.thisMonth});
    collect(settleYear(records, 2024, true).periodList);
    collect(dailyRecords(records, day, day));
    collect(shareList(groupShares(records, day, day, RecordKind::Expense), RecordKind::Expense));
    collect(shareList(groupShares(records, day, day, RecordKind::Income), RecordKind::Income));
    shown.push_back(textReport(records, day, day, ReportFormat::I));
    shown.push_back(textReport(records, day, day, ReportFormat::II));
    // The report is also built as an in-memory workbook through SpreadsheetLink, and every numeric
    // cell on its first sheet must be finite.
    SpreadsheetLink link;
    ASSERT_TRUE(link.open());
    ASSERT_TRUE(buildWorkbookReport(link, records, day, day, ReportFormat::II));
    for (const auto& [place, cell] : link.workbook().sheets.at(0).cells) {
        shown.push_back(cell.text);
        EXPECT_TRUE(!cell.number || std::isfinite(*cell.number));
    }
    // This is a plain substring scan, which works because the item names used here contain neither
    // inf nor nan.
    for (const std::string& text : shown)
        EXPECT_TRUE(text.find("inf") == std::string::npos && text.find("nan") == std::string::npos) << text;
    EXPECT_EQ(view.periodList.rows[0][1], "0.00"); // the two expenses count as nothing
}

TEST(Statistics, AnEditedRecordShowsItsStoredTexts) {
    LedgerRecord after = record(RecordKind::Expense, {2024, 1, 3}, "早饭", "2.00", "15.00");
    after.note = g("备注");
    std::vector<std::string> recordRow = {"0", "2024-01-03", g("支出"), g("早饭"), "1.00", "10.00", "10.00", ""};
    // showEditedRecord rewrites a displayed row in place. Quantity and amount come back as the
    // stored texts, the total is recomputed as 2.00 × 15.00 = 30.00 and the note is replaced,
    // while the id column stays 0.
    showEditedRecord(recordRow, after, false);
    EXPECT_EQ(recordRow,
              (std::vector<std::string>{"0", "2024-01-03", g("支出"), g("早饭"), "2.00", "15.00", "30.00", g("备注")}));
}

TEST(StatisticsDialogs, SharesDailyListsAndKeywordQueries) {
    const std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, {2024, 5, 1}, "早饭", "1", "5"),
        record(RecordKind::Expense, {2024, 5, 1}, "交通", "1", "2"),
        record(RecordKind::Income, {2024, 5, 1}, "工资", "1", "100"),
        record(RecordKind::Expense, {2024, 5, 2}, "早饭", "1", "3"),
        record(RecordKind::Lent, {2024, 5, 2}, "老王", "2", "50", "40"),
        record(RecordKind::Expense, {2024, 6, 2}, "晚饭", "1", "30"),
    };
    const CalendarDate from{2024, 5, 1}, to{2024, 5, 3};
    // periodHeader joins the two dates with a GBK separator.
    EXPECT_EQ(periodHeader(from, to), "2024-05-01" + g(" 至 ") + "2024-05-03");
    const ListTable shares = shareList(groupShares(records, from, to, RecordKind::Expense), RecordKind::Expense);
    // The expense shares are 早饭 5 + 3 = 8.00 and 交通 2.00, out of 10.00, giving 80.00 and 20.00.
    // The income and the June record stay out.
    EXPECT_EQ(shares.rows, (Rows{{g("早饭"), "8.00", "80.00"}, {g("交通"), "2.00", "20.00"}}));
    EXPECT_EQ(shares.columns[2].header, g("百分比（%）"));
    // A zero total gives a share of 0.00 instead of a division by zero.
    const std::vector<LedgerRecord> zero = {record(RecordKind::Income, from, "x", "1", "0")};
    EXPECT_EQ(shareList(groupShares(zero, from, to, RecordKind::Income), RecordKind::Income).rows[0][2], "0.00");

    // Shares of a total within half a cent of 0 are 0.00, not 10^17 percent.
    const std::vector<LedgerRecord> nearZero = {record(RecordKind::Expense, from, "a", "1", "0.10"),
                                                record(RecordKind::Expense, from, "b", "1", "0.20"),
                                                record(RecordKind::Expense, from, "c", "1", "-0.30")};
    // The three amounts sum to a tiny nonzero floating-point residue instead of an exact 0, and
    // that residue must be treated as a zero total.
    for (const auto& row : shareList(groupShares(nearZero, from, to, RecordKind::Expense), RecordKind::Expense).rows)
        EXPECT_EQ(row[2], "0.00") << row[0];

    // Debt rows show the amount and the written-off part as stored, not multiplied by the quantity
    // of 2.
    EXPECT_EQ(dailyDebts(records, from, to).rows,
              (Rows{{"2024-05-02", g("借出"), g("老王"), "50", "40", ""}})); // amount as stored

    // The keyword 饭 matches 早饭 on 1 and 2 May, while 晚饭 falls in June, outside the period. The two
    // matches, plus the blank row and three footer rows, make 6 rows, and row 5 is the balance 0 -
    // 8 = -8.00.
    const ListTable query = recordQuery(records, g("饭"), from, to);
    ASSERT_EQ(query.rows.size(), 6u); // 早饭 twice, then the total rows
    EXPECT_EQ(query.rows[5][3], "-8.00");
    EXPECT_EQ(query.fields, (Fields{{g("总计："), "-8.000"}}));
    EXPECT_TRUE(recordQuery(records, g("王"), from, to).rows.empty()); // debts never take part
    // The year query has 12 month rows and four footer rows, 16 in all. June, at index 5, holds
    // the 30.00 expense as -30.00.
    const ListTable year = recordQueryYear(records, g("晚饭"), 2024);
    EXPECT_EQ(year.rows[5], (std::vector<std::string>{"   06" + g("月"), "", g("晚饭"), "-30.00", ""}));
    EXPECT_EQ(year.rows.size(), 16u);

    // The debt query multiplies, 2 × 50 = 100.00, with 40.00 written off, and the debt total is
    // -(100 - 40) = -60.000.
    const ListTable debts = debtQuery(records, g("老"), from, to);
    EXPECT_EQ(debts.rows, (Rows{{"2024-05-02", g("借出"), g("老王"), "100.00", "40.00", ""}}));
    EXPECT_EQ(debts.fields, (Fields{{g("债务总计："), "-60.000"}}));
    // The year form puts the same debt in May, at row index 4, with a negative sign.
    const ListTable debtYear = debtQueryYear(records, g("老王"), 2024);
    EXPECT_EQ(debtYear.rows[4], (std::vector<std::string>{"   05" + g("月"), "", g("老王"), "-100.00", "40.00", ""}));
    EXPECT_EQ(debtYear.fields[0].second, "-60.000");
}

TEST(StatisticsDialogs, ThePieLabelsItsSlicesWithTheListsOwnShares) {
    // 早饭 is 166.67 % of the total because of a negative item; the pie, which cannot draw that
    // item, still says 166.67 and names what it leaves out.
    const std::vector<ItemShare> shares = {{g("早饭"), 10}, {g("退款"), -4}, {g("交通"), 0}};
    // Even with 7 slices allowed, only the positive item is drawn. The negative item and the zero
    // item both go to notDrawn, with 退款 first.
    const PieChart pie = pieChart(shares, 7);
    ASSERT_EQ(pie.slices.size(), 1u);
    EXPECT_EQ(pie.slices[0].share, shareList(shares, RecordKind::Expense).rows[0][2]);
    EXPECT_EQ(pie.slices[0].share, "166.67");
    ASSERT_EQ(pie.notDrawn.size(), 2u);
    EXPECT_EQ(pie.notDrawn[0].item, g("退款"));

    // Largest first, at most three slices, the rest as "其他" with the shares it gathers added up.
    const PieChart three = pieChart({{"a", 1}, {"b", 5}, {"c", -2}, {"d", 3}, {"e", 2}}, 3);
    ASSERT_EQ(three.slices.size(), 3u);
    EXPECT_EQ(three.slices[0].item, "b");
    EXPECT_EQ(three.slices[0].share, "55.56");
    EXPECT_EQ(three.slices[1].item, "d");
    EXPECT_EQ(three.slices[2].item, g("其他"));
    EXPECT_EQ(three.slices[2].sum, 3.0);
    EXPECT_EQ(three.slices[2].share, "33.33"); // e 22.22 + a 11.11, as the list shows them
}

TEST(StatisticsDialogs, KeywordsMatchOnCharacterBoundaries) {
    // "贰" is D2 E6 in GBK and "尧" is D2 A2: the bytes E6 D2 inside "贰贰" are not the character "孑" (E6 D2).
    EXPECT_TRUE(containsKeyword(g("早饭"), g("饭")));
    EXPECT_TRUE(containsKeyword(g("Tea time"), "Tea"));
    EXPECT_FALSE(containsKeyword(g("Tea"), "tea"));
    // The needle occurs in the haystack only across a boundary between two characters, so it must
    // not match.
    EXPECT_FALSE(containsKeyword("\xd2\xe6\xd2\xa2", "\xe6\xd2"));
    EXPECT_TRUE(containsKeyword(g("早饭 "), " "));
}

} // namespace
