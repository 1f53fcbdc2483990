/*
 * Computes the dates a recurring entry falls on, and turns them into what the user is asked to
 * confirm and what gets posted. nthDate gives the n-th candidate date from the start. occurrences
 * and nextOccurrence filter those dates by start, end, count and a year ceiling. dueOccurrences
 * keeps only the dates after each entry's handledThrough. settleDue advances handledThrough on a
 * copy of the plan and builds ledger records for the answered dates, so the due list, the answers
 * and the plan must line up in one order.
 */
#include "core/plan/plan.h"

#include "core/ledger/contenthash.h"
#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <cstdlib>
#include <set>

bool before(CalendarDate a, CalendarDate b) { return dayNumber(a) < dayNumber(b); }

namespace {

// The n-th candidate date of a rule from its start; nullopt past any real date.
CalendarDate nthDate(const Recurring& entry, long long n) {
    const CalendarDate start = entry.start;
    switch (entry.rule) {
    case Repeat::Daily:
    case Repeat::Weekly: {
        // Days and weeks step a fixed number of days, so weekly with every 2 from a Monday lands
        // on every other Monday.
        const long long step = entry.rule == Repeat::Daily ? entry.every : 7LL * entry.every;
        return dateOfDayNumber(dayNumber(start) + n * step);
    }
    case Repeat::Monthly: {
        // Months step through the month index and clamp the day: day 31 from January 2024, every
        // 1, gives 2024-02-29 at n = 1 and 2024-03-31 at n = 2.
        const YearMonth month =
            YearMonth::fromIndex(YearMonth{start.year, start.month}.index() + static_cast<int>(n) * entry.every);
        const int wanted = entry.day > 0 ? entry.day : start.day;
        return {month.year, month.month, std::min(wanted, daysInMonth(month.year, month.month))};
    }
    case Repeat::Yearly: {
        // From 2024-02-29, every 1, n = 1 gives 2025-02-28 and n = 4 gives 2028-02-29, since each
        // year starts again from the start's own day.
        const int year = start.year + static_cast<int>(n) * entry.every;
        return {year, start.month, std::min(start.day, daysInMonth(year, start.month))};
    }
    }
    return start;
}

constexpr int LAST_YEAR = 9999;

} // namespace

std::vector<CalendarDate> occurrences(const Recurring& entry, CalendarDate through) {
    std::vector<CalendarDate> dates;
    // A step below 1, a year below 1 or a start day past its month's end yields no dates at all.
    if (entry.every < 1 || entry.start.year < 1 || daysInMonth(entry.start.year, entry.start.month) < entry.start.day)
        return dates;
    // The last day allowed is the earliest of `through`, the entry's end and 9999-12-31.
    const long long last = std::min(
        {dayNumber(through), entry.end ? dayNumber(*entry.end) : dayNumber(through), dayNumber({LAST_YEAR, 12, 31})});
    for (long long n = 0;; ++n) {
        // The count limits the dates kept, so a candidate skipped for falling before the start
        // does not use one up.
        if (entry.count && static_cast<long long>(dates.size()) >= *entry.count)
            break;
        const CalendarDate date = nthDate(entry, n);
        if (date.year > LAST_YEAR || dayNumber(date) > last)
            break;
        if (!before(date, entry.start)) // a monthly day before the start's own day in its month
            dates.push_back(date);
    }
    return dates;
}

std::vector<DueOccurrence> dueOccurrences(const Plan& plan, CalendarDate today) {
    std::vector<DueOccurrence> due;
    for (std::size_t i = 0; i < plan.recurring.size(); ++i) {
        const Recurring& entry = plan.recurring[i];
        for (const CalendarDate date : occurrences(entry, today))
            if (!entry.handledThrough || before(*entry.handledThrough, date))
                due.push_back({i, date});
    }
    // Each entry's dates arrive in order and the entries in plan order, so a stable sort by date
    // keeps plan order within a day.
    std::stable_sort(due.begin(), due.end(),
                     [](const DueOccurrence& a, const DueOccurrence& b) { return before(a.date, b.date); });
    return due;
}

LedgerRecord postedRecord(const Recurring& entry, CalendarDate date, const std::string& amount, std::int32_t id) {
    return LedgerRecord{.id = id,
                        .kind = entry.kind,
                        .year = date.year,
                        .month = date.month,
                        .day = date.day,
                        .item = entry.item,
                        .amount = amount,
                        .note = entry.note};
}

std::optional<CalendarDate> nextOccurrence(const Recurring& entry) {
    if (entry.every < 1)
        return std::nullopt;
    int taken = 0;
    for (long long n = 0;; ++n) {
        const CalendarDate date = nthDate(entry, n);
        // Unlike occurrences, there is no `through` here: the walk goes on until an end, the
        // count, the year limit or an unhandled date.
        if (date.year > LAST_YEAR || (entry.end && before(*entry.end, date)) || (entry.count && taken >= *entry.count))
            return std::nullopt;
        if (before(date, entry.start))
            continue;
        // Every date from the start on uses up the count, handled or not, so an entry with a count
        // of 3 that is handled through its third date has nothing next.
        ++taken;
        if (!entry.handledThrough || before(*entry.handledThrough, date))
            return date;
    }
}

std::string ruleText(const Recurring& entry) {
    const std::string n = entry.every > 1 ? std::to_string(entry.every) : "";
    const int day = entry.day > 0 ? entry.day : entry.start.day;
    switch (entry.rule) {
    case Repeat::Daily:
        return gbkText("每") + n + gbkText("天");
    case Repeat::Weekly:
        return gbkText("每") + n + gbkText("周");
    case Repeat::Monthly:
        return entry.every > 1 ? gbkText("每") + n + gbkText("个月的") + std::to_string(day) + gbkText("日")
                               : gbkText("每月") + std::to_string(day) + gbkText("日");
    case Repeat::Yearly:
        return gbkText("每") + n + gbkText(entry.every > 1 ? "年的" : "年") + std::to_string(entry.start.month) +
               gbkText("月") + std::to_string(entry.start.day) + gbkText("日");
    }
    return "";
}

namespace {

std::string dateText(CalendarDate date) { return formatDate(date.year, date.month, date.day); }

} // namespace

ListTable recurringList(const Plan& plan) {
    ListTable list;
    list.columns = makeColumns({{"类别", 50, Align::Center},
                                {"项目", 90, Align::Center},
                                {"金额", 80, Align::Right},
                                {"规则", 110, Align::Center},
                                {"开始", 90, Align::Center},
                                {"结束", 90, Align::Center},
                                {"下次", 90, Align::Center}});
    for (const Recurring& entry : plan.recurring) {
        const std::optional<CalendarDate> next = nextOccurrence(entry);
        const std::string end = entry.end     ? dateText(*entry.end)
                                : entry.count ? gbkText("共") + std::to_string(*entry.count) + gbkText("次")
                                              : std::string();
        list.rows.push_back({kindName(entry.kind), entry.item, entry.amount, ruleText(entry), dateText(entry.start),
                             end, next ? dateText(*next) : std::string()});
        list.rowKinds.push_back(entry.kind);
    }
    return list;
}

ListTable dueList(const Plan& plan, const std::vector<DueOccurrence>& due) {
    ListTable list;
    list.columns = makeColumns({{"日期", 90, Align::Center},
                                {"类别", 50, Align::Center},
                                {"项目", 90, Align::Center},
                                {"金额", 90, Align::Right},
                                {"备注", 160, Align::Center}});
    for (const DueOccurrence& occurrence : due) {
        // The indexes in `due` point into this plan's recurring list, so `due` has to come from
        // this same plan.
        const Recurring& entry = plan.recurring[occurrence.entry];
        list.rows.push_back({dateText(occurrence.date), kindName(entry.kind), entry.item, entry.amount, entry.note});
        list.rowKinds.push_back(entry.kind);
    }
    return list;
}

DueSettled settleDue(const Plan& plan, const std::vector<DueOccurrence>& due, const std::vector<DueAnswer>& answers,
                     std::int32_t firstId) {
    // Works on a copy, so the given plan stays as it was and the caller takes the settled one.
    DueSettled settled{plan, {}};
    auto id = static_cast<std::int64_t>(firstId);
    for (std::size_t i = 0; i < due.size(); ++i) {
        Recurring& entry = settled.plan.recurring[due[i].entry];
        // A skipped occurrence is handled too, and handledThrough only moves forward, whatever the
        // order of `due`.
        if (!entry.handledThrough || before(*entry.handledThrough, due[i].date))
            entry.handledThrough = due[i].date;
        // Answers shorter than `due` leave the rest skipped. Ids rise by one only per posted
        // record, so with firstId 50 and the answers post, skip, post, the records get 50 and 51.
        if (i < answers.size() && answers[i])
            settled.records.push_back(
                postedRecord(entry, due[i].date, normalizeDecimal(*answers[i]), static_cast<std::int32_t>(id++)));
    }
    return settled;
}

std::optional<std::string> planAmountProblem(std::string_view typed) {
    const std::string text(typed);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Checked in this order: empty, no leading number, too large, below zero. The first check that
    // fails is the one reported.
    if (text.empty())
        return gbkText("金额不能为空，请重新填写。");
    if (end == text.c_str())
        return gbkText("金额必须是一个数，请重新填写。");
    if (decimalTooLarge(text))
        return gbkText("金额超出范围（最多十万亿），请重新填写。");
    if (value < 0)
        return gbkText("金额不能小于零，请重新填写。");
    return std::nullopt;
}

void assignRecurringIds(Plan& plan) {
    std::set<std::string> taken;
    for (const Recurring& entry : plan.recurring)
        taken.insert(entry.id);
    for (Recurring& entry : plan.recurring) {
        if (!entry.id.empty())
            continue;
        // Built from the kind, item, amount, note, rule, step, day and start only, so entries
        // alike in all of these get one stem.
        const std::string content =
            std::to_string(static_cast<int>(entry.kind)) + "|" + entry.item + "|" + entry.amount + "|" + entry.note +
            "|" + std::to_string(static_cast<int>(entry.rule)) + "|" + std::to_string(entry.every) + "|" +
            std::to_string(entry.day) + "|" + formatDate(entry.start.year, entry.start.month, entry.start.day);
        const std::string stem = "r" + hashText(content).substr(0, 12);
        entry.id = stem;
        // A clash gets -2, -3 and so on after the stem, in plan order, so the second of two alike
        // entries becomes the stem followed by -2.
        for (int n = 2; taken.contains(entry.id); ++n)
            entry.id = stem + "-" + std::to_string(n);
        taken.insert(entry.id);
    }
}
