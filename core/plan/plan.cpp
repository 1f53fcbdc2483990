#include "core/plan/plan.h"

#include "core/stats/figures.h"

#include <algorithm>

bool before(CalendarDate a, CalendarDate b) { return dayNumber(a) < dayNumber(b); }

namespace {

// The n-th candidate date of a rule from its start; nullopt past any real date.
CalendarDate nthDate(const Recurring& entry, long long n) {
    const CalendarDate start = entry.start;
    switch (entry.rule) {
    case Repeat::Daily:
    case Repeat::Weekly: {
        const long long step = entry.rule == Repeat::Daily ? entry.every : 7LL * entry.every;
        return dateOfDayNumber(dayNumber(start) + n * step);
    }
    case Repeat::Monthly: {
        const YearMonth month =
            YearMonth::fromIndex(YearMonth{start.year, start.month}.index() + static_cast<int>(n) * entry.every);
        const int wanted = entry.day > 0 ? entry.day : start.day;
        return {month.year, month.month, std::min(wanted, daysInMonth(month.year, month.month))};
    }
    case Repeat::Yearly: {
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
    if (entry.every < 1 || entry.start.year < 1 || daysInMonth(entry.start.year, entry.start.month) < entry.start.day)
        return dates;
    const long long last = std::min(
        {dayNumber(through), entry.end ? dayNumber(*entry.end) : dayNumber(through), dayNumber({LAST_YEAR, 12, 31})});
    for (long long n = 0;; ++n) {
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
