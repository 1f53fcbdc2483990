#pragma once

#include "core/ledger/calendar.h"
#include "core/ledger/ledger.h"
#include "core/pages/listtable.h"

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A user's plan for the months ahead: budgets per expense item and recurring entries. Texts are
// GBK, as in the ledger.

struct YearMonth {
    int year = 0;
    int month = 0; // 1..12

    auto operator<=>(const YearMonth&) const = default;
    // Months since year 0: consecutive months get consecutive numbers.
    int index() const { return year * 12 + month - 1; }
    static YearMonth fromIndex(int index) { return {index / 12, index % 12 + 1}; }
};

// An amount per month for one expense item ("" for all expenses together) from a month on. A later
// budget of the same item takes over from its own month, so past months keep what they had. With
// carry-over, what was left (or overspent) at a month's end is added to (or taken from) the next.
struct Budget {
    std::string item{};
    YearMonth from{};
    double amount = 0;
    bool carryOver = false;

    bool operator==(const Budget&) const = default;
};

enum class Repeat { Daily, Weekly, Monthly, Yearly };

// A record to post again and again: every `every` days, weeks, months (on `day`, or the last day of
// a month without it) or years (on the start's month and day), from `start` (the first occurrence),
// up to `end` or `count` occurrences. Occurrences up to `handledThrough` were posted or skipped and
// are never offered again.
struct Recurring {
    std::string id{};                      // stays through every change, so two computers' changes of one entry meet
    RecordKind kind = RecordKind::Expense; // Expense or Income
    std::string item{};
    std::string amount = "0.00";
    std::string note{};
    Repeat rule = Repeat::Monthly;
    int every = 1;
    int day = 0; // monthly: the day of the month, 1..31
    CalendarDate start{};
    std::optional<CalendarDate> end{};
    std::optional<int> count{};
    std::optional<CalendarDate> handledThrough{};

    bool operator==(const Recurring&) const = default;
};

struct Plan {
    std::vector<Budget> budgets;
    std::vector<Recurring> recurring;

    bool operator==(const Plan&) const = default;
};

// Gives every recurring entry without an id one: made from what the entry holds, so two computers
// that read one plan without ids give its entries the same, and unique within the plan.
void assignRecurringIds(Plan& plan);

// The occurrences of an entry from its start through `through`, in order.
std::vector<CalendarDate> occurrences(const Recurring& entry, CalendarDate through);

struct DueOccurrence {
    std::size_t entry; // index into plan.recurring
    CalendarDate date;
};
// What is due on `today`: the occurrences of every entry after what was handled, up to today, in
// date order (entries in plan order within a day). A clock set back offers nothing handled again.
std::vector<DueOccurrence> dueOccurrences(const Plan& plan, CalendarDate today);

// The record an occurrence posts, with `amount` ("%.2f" text).
LedgerRecord postedRecord(const Recurring& entry, CalendarDate date, const std::string& amount, std::int32_t id);

// Whether a < b as days.
bool before(CalendarDate a, CalendarDate b);

// What is wrong with an amount typed for a budget or a recurring entry (GBK), nullopt when nothing:
// it must be a number from 0 to ten trillion.
std::optional<std::string> planAmountProblem(std::string_view typed);

// The first occurrence not handled yet, if the entry has one left.
std::optional<CalendarDate> nextOccurrence(const Recurring& entry);

// The rule as the lists say it (GBK): "每天", "每3天", "每周", "每2周", "每月31日", "每2个月的31日",
// "每年2月29日", "每2年的2月29日".
std::string ruleText(const Recurring& entry);

// "定期记账": 类别, 项目, 金额, 规则, 开始, 结束 (a day, "共N次" or ""), 下次 ("" when none is left).
ListTable recurringList(const Plan& plan);

// The occurrences offered for confirmation: 日期, 类别, 项目, 金额, 备注.
ListTable dueList(const Plan& plan, const std::vector<DueOccurrence>& due);

// What the user said of each occurrence offered: post it with this amount, or skip it (nullopt).
using DueAnswer = std::optional<std::string>;
struct DueSettled {
    Plan plan;                         // every entry handled through its last occurrence offered
    std::vector<LedgerRecord> records; // the occurrences posted, ids from `firstId` on
};
DueSettled settleDue(const Plan& plan, const std::vector<DueOccurrence>& due, const std::vector<DueAnswer>& answers,
                     std::int32_t firstId);
