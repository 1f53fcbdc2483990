// The plan: budgets month by month with carry-over, the dates of recurring entries, every
// person's debts, and the plan file.
#include "core/history/history.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/plan/budgets.h"
#include "core/plan/debts.h"
#include "core/plan/planfile.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Builds one ledger record from a date in YYYY-MM-DD form and dereferences parseDate's result
// without a check, so each date passed here must parse. The item is converted with gbkText, and
// quantity and writtenOff keep their defaults of "1.00" and "0.00" unless given.
LedgerRecord record(RecordKind kind, const char* item, const char* date, const char* amount,
                    const char* quantity = "1.00", const char* writtenOff = "0.00") {
    const CalendarDate day = *parseDate(date);
    return LedgerRecord{.kind = kind,
                        .year = day.year,
                        .month = day.month,
                        .day = day.day,
                        .item = gbkText(item),
                        .quantity = quantity,
                        .amount = amount,
                        .writtenOff = writtenOff};
}

// An expense always keeps writtenOff at "0.00"; only the quantity can be set.
LedgerRecord expense(const char* item, const char* date, const char* amount, const char* quantity = "1.00") {
    return record(RecordKind::Expense, item, date, amount, quantity);
}

// An item of "" is the all-expenses budget, which counts every expense, as the cases below show.
Budget budget(const char* item, YearMonth from, double amount, bool carryOver) {
    return Budget{gbkText(item), from, amount, carryOver};
}

// Joins the dates with single spaces and no leading or trailing space, so an empty list gives "",
// which is what "not_started_yet" expects.
std::string dates(const std::vector<CalendarDate>& days) {
    std::string text;
    for (const CalendarDate& day : days)
        text += (text.empty() ? "" : " ") + formatDate(day.year, day.month, day.day);
    return text;
}

// In every expected line, left is budget + carried - spent. For example, in "left_over_carried_on"
// January leaves 300 - 100 = 200, February has 300 + 200 - 50 = 450 left, and March is carried
// 450, giving 750.
TEST(Budgets, MonthByMonthWithCarryOver) {
    struct Line {
        const char* item;
        double budget, carried, spent, left;
    };
    struct Case {
        const char* name;
        std::vector<Budget> budgets;
        std::vector<LedgerRecord> records;
        YearMonth month;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"left_over_carried_on",
         {budget("餐饮", {2026, 1}, 300, true)},
         {expense("餐饮", "2026-01-05", "100"), expense("餐饮", "2026-02-03", "50")},
         {2026, 3},
         {{"餐饮", 300, 450, 0, 750}}},
        {"overspent_taken_from_the_next",
         {budget("餐饮", {2026, 1}, 300, true)},
         {expense("餐饮", "2026-01-05", "500")},
         {2026, 2},
         {{"餐饮", 300, -200, 0, 100}}},
        {"without_carry_over_each_month_stands_alone",
         {budget("餐饮", {2026, 1}, 300, false)},
         {expense("餐饮", "2026-01-05", "500"), expense("餐饮", "2026-02-05", "20")},
         {2026, 2},
         {{"餐饮", 300, 0, 20, 280}}},
        {"changed_from_april_on",
         {budget("餐饮", {2026, 1}, 300, true), budget("餐饮", {2026, 4}, 400, true)},
         {},
         {2026, 4},
         {{"餐饮", 400, 900, 0, 1300}}},
        {"past_months_keep_their_budget",
         {budget("餐饮", {2026, 1}, 300, true), budget("餐饮", {2026, 4}, 400, true)},
         {},
         {2026, 2},
         {{"餐饮", 300, 300, 0, 600}}},
        {"an_item_without_budget_counts_in_all_expenses_only",
         {budget("餐饮", {2026, 1}, 300, false), budget("", {2026, 1}, 1000, false)},
         {expense("餐饮", "2026-01-05", "100"), expense("交通", "2026-01-06", "30")},
         {2026, 1},
         {{"", 1000, 0, 130, 870}, {"餐饮", 300, 0, 100, 200}}},
        {"quantity_times_amount",
         {budget("餐饮", {2026, 1}, 300, false)},
         {expense("餐饮", "2026-01-05", "20", "3"), record(RecordKind::Income, "餐饮", "2026-01-05", "99")},
         {2026, 1},
         {{"餐饮", 300, 0, 60, 240}}},
        {"before_the_first_budget", {budget("餐饮", {2026, 3}, 300, true)}, {}, {2026, 2}, {}},
        // What a month leaves moves on by that month's budget: February's 200 under January's,
        // which carries, reaches March, whose own does not carry April on.
        {"carried_by_the_month_that_left_it",
         {budget("", {2026, 1}, 100, true), budget("", {2026, 3}, 100, false)},
         {},
         {2026, 3},
         {{"", 100, 200, 0, 300}}},
        {"not_carried_by_a_month_that_does_not",
         {budget("", {2026, 1}, 100, false), budget("", {2026, 3}, 100, true)},
         {},
         {2026, 3},
         {{"", 100, 0, 0, 100}}},
    };
    // Each case starts from an empty Plan holding only its budgets. The records are passed beside
    // the plan, not stored in it.
    for (const Case& c : cases) {
        Plan plan;
        plan.budgets = c.budgets;
        const std::vector<BudgetLine> lines = budgetMonth(plan, c.records, c.month);
        // ASSERT_EQ returns from the whole test, so a wrong line count stops the remaining cases
        // as well.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The lines hold GBK text, so the expected item is converted before the comparison.
            EXPECT_EQ(lines[i].item, gbkText(c.lines[i].item)) << c.name;
            EXPECT_DOUBLE_EQ(lines[i].budget, c.lines[i].budget) << c.name;
            EXPECT_DOUBLE_EQ(lines[i].carried, c.lines[i].carried) << c.name;
            EXPECT_DOUBLE_EQ(lines[i].spent, c.lines[i].spent) << c.name;
            EXPECT_DOUBLE_EQ(lines[i].left, c.lines[i].left) << c.name;
        }
    }
}

// The list's columns are item, budget, carried, spent, left and the share spent. That share is 330
// / 300 = 110% for 餐饮 and 25 / 100 = 25% for 交通.
TEST(Budgets, TheListAndTheStatisticsPagesFigures) {
    Plan plan;
    plan.budgets = {budget("餐饮", {2026, 1}, 300, false), budget("交通", {2026, 1}, 100, false)};
    const std::vector<LedgerRecord> records = {expense("餐饮", "2026-01-05", "330"),
                                               expense("交通", "2026-01-06", "25")};
    const std::vector<BudgetLine> lines = budgetMonth(plan, records, {2026, 1});
    const ListTable list = budgetList(lines);
    ASSERT_EQ(list.rows.size(), 2u);
    // Money is shown with two decimals and a sign, so the 30 overspent shows as "-30.00".
    EXPECT_EQ(list.rows[0], (std::vector<std::string>{gbkText("餐饮"), "300.00", "0.00", "330.00", "-30.00", "110%"}));
    EXPECT_EQ(list.rows[1][5], "25%");
    // A month that starts overspent is over before anything is spent, and says why; the page shows
    // the month's own budget and what was carried apart.
    const std::vector<BudgetLine> overspent = {{"", 100, -891, 0, -791}};
    // Nothing is spent, yet the month shows 100% because left starts at 100 - 891 = -791.
    EXPECT_EQ(budgetList(overspent).rows[0][5], gbkText("100%（上月超支）"));
    EXPECT_EQ(budgetFigures(overspent),
              (std::vector<std::pair<std::string, std::string>>{{gbkText("本月预算："), "100.00"},
                                                                {gbkText("上月结转："), "-891.00"},
                                                                {gbkText("已支出："), "0.00"},
                                                                {gbkText("剩余："), "-791.00"}}));
    // Without an all-expenses budget, the page adds the item budgets up.
    EXPECT_EQ(budgetFigures(lines),
              (std::vector<std::pair<std::string, std::string>>{
                  {gbkText("本月预算："), "400.00"}, {gbkText("已支出："), "355.00"}, {gbkText("剩余："), "45.00"}}));
    // With no lines there is no figure at all, not even a zero budget.
    EXPECT_TRUE(budgetFigures({}).empty());
}

// Day is the day of the month for monthly rules and 0 for the others. Every is the step in units
// of the rule, and through is the last date looked at; it is inclusive, since "2026-05-31" itself
// appears.
TEST(Recurring, TheDatesOfEachRule) {
    struct Case {
        const char* name;
        Repeat rule;
        const char* start;
        int day, every;
        std::optional<const char*> end;
        std::optional<int> count;
        const char* through;
        const char* expected;
    };
    // A day past the month's end falls on the month's last day, then goes back to 31 once a month
    // is long enough again, for example 2026-02-28, then 2026-03-31 and 2026-04-30.
    const Case cases[] = {
        {"the_31st_through_february_and_back",
         Repeat::Monthly,
         "2026-01-31",
         31,
         1,
         {},
         {},
         "2026-05-31",
         "2026-01-31 2026-02-28 2026-03-31 2026-04-30 2026-05-31"},
        {"a_leap_february",
         Repeat::Monthly,
         "2028-01-31",
         31,
         1,
         {},
         {},
         "2028-03-31",
         "2028-01-31 2028-02-29 2028-03-31"},
        {"every_second_month",
         Repeat::Monthly,
         "2026-01-31",
         31,
         2,
         {},
         {},
         "2026-06-30",
         "2026-01-31 2026-03-31 2026-05-31"},
        {"a_day_before_the_start_waits_a_month",
         Repeat::Monthly,
         "2026-01-15",
         10,
         1,
         {},
         {},
         "2026-03-31",
         "2026-02-10 2026-03-10"},
        {"yearly_on_the_29th_of_february",
         Repeat::Yearly,
         "2024-02-29",
         0,
         1,
         {},
         {},
         "2028-12-31",
         "2024-02-29 2025-02-28 2026-02-28 2027-02-28 2028-02-29"},
        {"weekly_across_a_year_end",
         Repeat::Weekly,
         "2026-12-24",
         0,
         1,
         {},
         {},
         "2027-01-14",
         "2026-12-24 2026-12-31 2027-01-07 2027-01-14"},
        {"every_second_week",
         Repeat::Weekly,
         "2026-12-24",
         0,
         2,
         {},
         {},
         "2027-01-31",
         "2026-12-24 2027-01-07 2027-01-21"},
        {"ended_by_count", Repeat::Daily, "2026-12-30", 0, 3, {}, 3, "2030-01-01", "2026-12-30 2027-01-02 2027-01-05"},
        {"ended_by_date",
         Repeat::Monthly,
         "2026-01-15",
         15,
         1,
         "2026-03-20",
         {},
         "2026-12-31",
         "2026-01-15 2026-02-15 2026-03-15"},
        {"not_started_yet", Repeat::Daily, "2027-01-01", 0, 1, {}, {}, "2026-12-31", ""},
    };
    for (const Case& c : cases) {
        // Fields left out of the designated initializer keep their defaults. End and count are set
        // only where the case gives them.
        Recurring entry{.rule = c.rule, .every = c.every, .day = c.day, .start = *parseDate(c.start)};
        if (c.end)
            entry.end = parseDate(*c.end);
        entry.count = c.count;
        // In "ended_by_count", count caps the total at three dates: from 2026-12-30 every 3 days
        // gives 12-30, 01-02 and 01-05, even though through reaches 2030.
        EXPECT_EQ(dates(occurrences(entry, *parseDate(c.through))), c.expected) << c.name;
    }
}

TEST(Recurring, WhatIsDueNeverComesTwiceNotEvenWithTheClockSetBack) {
    Plan plan;
    // The rent entry leaves kind, rule and every at their defaults. Its dates below, the 31st
    // clamped to the month's end each month, show that the default rule repeats monthly.
    plan.recurring = {
        Recurring{.item = gbkText("房租"), .amount = "2600.00", .day = 31, .start = {2026, 1, 31}},
        Recurring{.kind = RecordKind::Income,
                  .item = gbkText("工资"),
                  .rule = Repeat::Monthly,
                  .day = 10,
                  .start = {2026, 1, 10}},
    };
    std::string shown;
    // The result is ordered by date across all entries, and entry is the index into
    // plan.recurring. Rent's 2026-03-31 is missing because through ends at 03-10, while salary's
    // 03-10 is included.
    for (const DueOccurrence& due : dueOccurrences(plan, {2026, 3, 10}))
        shown += std::to_string(due.entry) + "@" + formatDate(due.date.year, due.date.month, due.date.day) + " ";
    EXPECT_EQ(shown, "1@2026-01-10 0@2026-01-31 1@2026-02-10 0@2026-02-28 1@2026-03-10 ");

    // Handled through March; the clock goes back to February, then on to April.
    plan.recurring[0].handledThrough = CalendarDate{2026, 3, 31};
    plan.recurring[1].handledThrough = CalendarDate{2026, 3, 10};
    EXPECT_TRUE(dueOccurrences(plan, {2026, 2, 15}).empty());
    // April has 30 days, so the rent falls on the 30th. The salary on the 10th comes first because
    // the result is ordered by date.
    const std::vector<DueOccurrence> april = dueOccurrences(plan, {2026, 4, 30});
    ASSERT_EQ(april.size(), 2u);
    EXPECT_EQ(april[0].date, (CalendarDate{2026, 4, 10}));
    EXPECT_EQ(april[1].date, (CalendarDate{2026, 4, 30}));
    // The posted record takes the amount text given here, not the entry's 2600.00, and its date
    // from the occurrence.
    const LedgerRecord posted = postedRecord(plan.recurring[0], april[1].date, "2650.00", 9);
    EXPECT_EQ(posted.item, gbkText("房租"));
    EXPECT_EQ(posted.amount, "2650.00");
    EXPECT_EQ(posted.day, 30);
}

// The list's columns are kind, item, amount, the rule in words, start, end date or count, and next
// date. Column 5 is empty when the entry has neither an end nor a count.
TEST(Recurring, TheListsSayTheRuleAndWhatComesNextAndSettlingPostsOnlyWhatWasSaid) {
    Plan plan;
    plan.recurring = {
        Recurring{.item = gbkText("房租"), .amount = "2600.00", .day = 31, .start = {2026, 1, 31}},
        Recurring{.kind = RecordKind::Income,
                  .item = gbkText("奖金"),
                  .rule = Repeat::Yearly,
                  .every = 2,
                  .start = {2024, 2, 29},
                  .count = 2},
        Recurring{.item = gbkText("菜"),
                  .rule = Repeat::Weekly,
                  .every = 2,
                  .start = {2026, 12, 24},
                  .end = CalendarDate{2027, 6, 30}},
    };
    // Every 2 years from 2024-02-29 with a count of 2 gives 2024-02-29 and 2026-02-28, so handling
    // through 2026-02-28 leaves the bonus no next date.
    plan.recurring[1].handledThrough = CalendarDate{2026, 2, 28}; // both of its two occurrences
    const ListTable list = recurringList(plan);
    EXPECT_EQ(list.rows[0], (std::vector<std::string>{gbkText("支出"), gbkText("房租"), "2600.00", gbkText("每月31日"),
                                                      "2026-01-31", "", "2026-01-31"}));
    EXPECT_EQ(list.rows[1][3], gbkText("每2年的2月29日"));
    EXPECT_EQ(list.rows[1][5], gbkText("共2次"));
    EXPECT_EQ(list.rows[1][6], ""); // none left
    EXPECT_EQ(list.rows[2][3], gbkText("每2周"));
    EXPECT_EQ(list.rows[2][5], "2027-06-30");

    // Through 2026-03-05 the bonus is handled and the vegetables start in December, so only rent
    // for 01-31 and 02-28 is due.
    const std::vector<DueOccurrence> due = dueOccurrences(plan, {2026, 3, 5});
    ASSERT_EQ(due.size(), 2u); // the rent of January and February
    // There is one amount per due occurrence, in order. The nullopt posts nothing for January,
    // while "2650" posts February's rent as a record with id 40, its amount written as "2650.00".
    const DueSettled settled = settleDue(plan, due, {std::nullopt, "2650"}, 40);
    ASSERT_EQ(settled.records.size(), 1u);
    EXPECT_EQ(settled.records[0].id, 40);
    EXPECT_EQ(settled.records[0].amount, "2650.00");
    EXPECT_EQ(settled.records[0].month, 2);
    // handledThrough moves past both occurrences, including the January one that was not posted,
    // so neither comes back. The next rent is then 03-31.
    EXPECT_EQ(settled.plan.recurring[0].handledThrough, (CalendarDate{2026, 2, 28}));
    EXPECT_TRUE(dueOccurrences(settled.plan, {2026, 3, 5}).empty());
    EXPECT_EQ(nextOccurrence(settled.plan.recurring[0]), (CalendarDate{2026, 3, 31}));
}

// The list's columns are person, lent, lent written off, lent open, borrowed, borrowed written off
// and borrowed open. 老王's borrowed 100.00 is the amount 50 times the quantity 2, and the expense
// under his name is not counted.
TEST(DebtsByPerson, AgreeWithSumsByHandAndPutTheMostOpenFirst) {
    const std::vector<LedgerRecord> records = {
        record(RecordKind::Lent, "老王", "2024-03-01", "500", "1", "100"),
        record(RecordKind::Borrowed, "老王", "2026-01-01", "50", "2"),
        record(RecordKind::Lent, "小李", "2025-05-01", "1000", "1", "1000"),
        record(RecordKind::Borrowed, "小张", "2026-02-01", "300", "1", "50"),
        expense("老王", "2026-01-01", "999"), // not a debt
    };
    const ListTable list = debtsByPersonList(debtsByPerson(records));
    // The people are ordered by what stays open: 老王, then 小张, then 小李, who has nothing open. The
    // 合计 row adds up each column, for example lent 500 + 1000 = 1500.
    const std::vector<std::vector<std::string>> expected = {
        {gbkText("老王"), "500.00", "100.00", "400.00", "100.00", "0.00", "100.00"},
        {gbkText("小张"), "0.00", "0.00", "0.00", "300.00", "50.00", "250.00"},
        {gbkText("小李"), "1000.00", "1000.00", "0.00", "0.00", "0.00", "0.00"},
        {gbkText("合计"), "1500.00", "1100.00", "400.00", "400.00", "50.00", "350.00"},
    };
    EXPECT_EQ(list.rows, expected);
    // The first field is the total lent still open and the second the total borrowed still open,
    // the same figures as the 合计 row.
    EXPECT_EQ(list.fields[0].second, "400.00");
    EXPECT_EQ(list.fields[1].second, "350.00");

    // Only 老王's two debt records are listed, and the expense is left out. The rows are keyed by
    // record id, as hidden says.
    const ListTable person = personDebtList(records, gbkText("老王"));
    ASSERT_EQ(person.rows.size(), 2u);
    EXPECT_EQ(person.rows[0][1], "2026-01-01"); // latest first
    EXPECT_EQ(person.rows[0][4], "100.00");
    EXPECT_EQ(person.hidden, HiddenNumber::Id);

    // Three loans of 0.70 written off in full are 0.00 open, never "-0.00", and rank with the
    // other settled ones by name.
    std::vector<LedgerRecord> settled;
    for (const char* day : {"2026-01-01", "2026-01-02", "2026-01-03"})
        settled.push_back(record(RecordKind::Lent, "Amy", day, "0.70", "1", "0.70"));
    settled.push_back(record(RecordKind::Lent, "王五", "2026-01-04", "5", "1", "5"));
    settled.push_back(record(RecordKind::Lent, "老王", "2026-01-05", "0.01"));
    // Four rows: the three records for Amy make a single row, plus 王五, 老王 and the total. 老王 comes
    // first with 0.01 open, and the settled names follow by name, "Amy" before 王五.
    const ListTable cents = debtsByPersonList(debtsByPerson(settled));
    ASSERT_EQ(cents.rows.size(), 4u);
    EXPECT_EQ(cents.rows[0][0], gbkText("老王"));
    EXPECT_EQ(cents.rows[1][0], "Amy");
    EXPECT_EQ(cents.rows[1][3], "0.00");
    EXPECT_EQ(cents.rows[2][0], gbkText("王五"));
}

// Covers both kinds of budget, a note, a count, handledThrough, an end date and a weekly income.
// Each call builds an equal plan, which the file tests compare against what they read back.
Plan samplePlan() {
    Plan plan;
    plan.budgets = {budget("", {2026, 1}, 3000, true), budget("餐饮", {2026, 4}, 800.5, false)};
    plan.recurring = {Recurring{.item = gbkText("房租"),
                                .amount = "2600.00",
                                .note = gbkText("每月月底"),
                                .day = 31,
                                .start = {2026, 1, 31},
                                .count = 12,
                                .handledThrough = CalendarDate{2026, 3, 31}},
                      Recurring{.kind = RecordKind::Income,
                                .item = gbkText("工资"),
                                .amount = "0.00",
                                .rule = Repeat::Weekly,
                                .every = 2,
                                .start = {2026, 1, 2},
                                .end = CalendarDate{2027, 1, 1}}};
    assignRecurringIds(plan);
    return plan;
}

// What is written and read back must compare equal to the plan in every field.
TEST(PlanFile, ReadsBackWhatItWritesAndRefusesWhatItDoesNotKnow) {
    std::string error;
    const Plan plan = samplePlan();
    const std::optional<Plan> read = parsePlan(serializePlan(plan), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, plan);
    // Item may be left out, and amount may be a JSON number as well as a string.
    EXPECT_TRUE(parsePlan(R"({"budgets": [{"from": "2026-01", "amount": 5}]})", error)); // item "", a number

    // Each refused text pairs with a fragment the error must contain, which names the key or rule
    // that failed. Examples are "2026-1" lacking two month digits, two budgets for the same item
    // and month, 2026-02-30 not being a date, and an emoji having no GBK form.
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"[", "no JSON"},
        {R"({"budget": []})", "unknown key \"budget\""},
        {R"({"budgets": [{"item": "a", "from": "2026-1", "amount": "5"}]})", "\"from\""},
        {R"({"budgets": [{"item": "a", "from": "2026-01", "amount": "-5"}]})", "\"amount\""},
        {R"({"budgets": [{"item": "a", "from": "2026-01", "amount": "x"}]})", "\"amount\""},
        {R"({"budgets": [{"from": "2026-01", "amount": 1}, {"from": "2026-01", "amount": 2}]})", "two budgets"},
        {R"({"recurring": [{"kind": 3, "item": "a", "amount": 1, "rule": "daily", "start": "2026-01-01"}]})",
         "\"kind\""},
        {R"({"recurring": [{"kind": 1, "item": "a", "amount": 1, "rule": "hourly", "start": "2026-01-01"}]})",
         "\"rule\""},
        {R"({"recurring": [{"kind": 1, "item": "a", "amount": 1, "rule": "weekly", "start": "2026-01-01", "day": 3}]})",
         "\"day\""},
        {R"({"recurring": [{"kind": 1, "item": "", "amount": 1, "rule": "daily", "start": "2026-01-01"}]})",
         "\"item\""},
        {R"({"recurring": [{"kind": 1, "item": "a", "amount": 1, "rule": "daily", "start": "2026-02-30"}]})",
         "\"start\""},
        {R"({"recurring": [{"kind": 1, "item": "a", "amount": 1, "rule": "daily", "start": "2026-01-01", "every": 0}]})",
         "\"every\""},
        {R"({"recurring": [{"kind": 1, "item": "😀", "amount": 1, "rule": "daily", "start": "2026-01-01"}]})", "GBK"},
    };
    for (const auto& r : refused) {
        // The error is cleared so that a message left from an earlier case cannot satisfy the find
        // below.
        error.clear();
        EXPECT_FALSE(parsePlan(r.text, error)) << r.text;
        EXPECT_NE(error.find(r.error), std::string::npos) << r.text << ": " << error;
    }
}

TEST(PlanFile, ADamagedPlanIsReportedAndKeptInTheHistoryBeforeAnyNewOne) {
    TempDir dir;
    const std::string ledger = dir.path() + "u.rec";
    // Before any save there is no plan file, which loadPlan reports as Missing rather than as
    // Damaged.
    EXPECT_EQ(loadPlan(ledger).status, PlanLoad::Status::Missing);
    HistoryProblem problem;
    ASSERT_EQ(savePlan(ledger, samplePlan(), 1'765'000'000, problem), PlanSave::Saved);
    struct stat info {};
    ASSERT_EQ(::stat(planPath(ledger).c_str(), &info), 0);
    // Only the owner may read or write the plan file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const PlanLoad loaded = loadPlan(ledger);
    ASSERT_EQ(loaded.status, PlanLoad::Status::Ok);
    EXPECT_EQ(loaded.plan, samplePlan());

    // The plan file sits beside the ledger as u.plan, the path planPath gives here.
    dir.write("u.plan", "{\"budgets\": [{\"item\": \"餐"); // cut short, as a sync tool may leave it
    const PlanLoad damaged = loadPlan(ledger);
    EXPECT_EQ(damaged.status, PlanLoad::Status::Damaged);
    EXPECT_FALSE(damaged.error.empty());
    // Loading a damaged file reports it and leaves its bytes untouched.
    EXPECT_EQ(dir.read("u.plan"), "{\"budgets\": [{\"item\": \"餐"); // left as it is

    // A new plan over it: the damaged bytes go into the history first.
    ASSERT_EQ(savePlan(ledger, Plan{}, 1'765'000'060, problem), PlanSave::Saved);
    // The versions are ordered newest first: the empty plan, then the damaged bytes kept before
    // they were replaced, then the sample saved at the start.
    const std::vector<SidecarVersion> versions = sidecarVersions(ledger, Sidecar::Plan);
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(readFile(versions[0].path).bytes, serializePlan(Plan{}));
    EXPECT_EQ(readFile(versions[1].path).bytes, "{\"budgets\": [{\"item\": \"餐");
    EXPECT_EQ(readFile(versions[2].path).bytes, serializePlan(samplePlan()));

    // Deleting the user takes the plan's versions with the history.
    EXPECT_TRUE(removeHistory(ledger));
    EXPECT_FALSE(dir.exists("history/u"));

    // Where the damaged file cannot be kept, it is not replaced.
    dir.write("u.plan", "damaged again");
    dir.write("history/u", "a file where the history's folder should be");
    // A file where the history folder should be stops the damaged bytes from being kept, so the
    // save gives KeepFailed and the file is not overwritten.
    EXPECT_EQ(savePlan(ledger, samplePlan(), 1'765'000'120, problem), PlanSave::KeepFailed);
    EXPECT_EQ(dir.read("u.plan"), "damaged again");
}

} // namespace
