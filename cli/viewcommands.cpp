// The commands that show what the windows show: a bookkeeping page's list, and every list of the
// statistics page and its dialogs, in the one {"columns", "rows", "fields"} form.
#include "cli/commandsupport.h"

#include "core/accounts/accountlists.h"
#include "core/accounts/accountsfile.h"
#include "core/ledger/gbk.h"
#include "core/pages/pagelists.h"
#include "core/plan/budgets.h"
#include "core/plan/debts.h"
#include "core/plan/planfile.h"
#include "core/stats/dialoglists.h"
#include "core/stats/figures.h"
#include "core/stats/statistics.h"
#include "core/stats/trend.h"

#include <charconv>
#include <ctime>
#include <map>
#include <memory>
#include <ostream>

namespace {

// The page VIEW names. The allowed values in addViewCommands are built from these keys.
const std::map<std::string, PageView> PAGE_VIEWS = {{"expense", PageView::Expense},
                                                    {"income", PageView::Income},
                                                    {"combined", PageView::Combined},
                                                    {"debt", PageView::Debt}};

// The stats VIEW values. The final else in stats handles query and debt-query, so a name added
// here without its own branch would run as a record query.
const std::vector<std::string> STATS_VIEWS = {
    "period", "settle",     "records", "daily",           "daily-debts", "share-expense", "share-income",
    "query",  "debt-query", "budget",  "debts-by-person", "trend",       "balances",      "account"};

// One object serves page and stats, since a run parses only one subcommand. kind and layout carry
// the defaults the help text names.
struct Options {
    std::string view, file, date;
    PasswordInput password;
    std::optional<std::string> from, to, year, keyword, today, row, month, item, on, account;
    std::string kind = "expense";
    std::string layout = "0";
};

// localtime_r gives years since 1900 and months counted from 0, so 1900 and 1 are added.
CalendarDate today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Used for options that only some views need, so they cannot be marked required on the parser.
const std::string& required(const std::optional<std::string>& value, const char* option) {
    if (!value)
        throw InputError(std::string("missing --") + option);
    return *value;
}

// The text must parse as a date once "-01" is appended, and must be exactly seven characters, the
// YYYY-MM form.
YearMonth monthFrom(const std::string& text, const char* option) {
    const std::optional<CalendarDate> first = parseDate(text + "-01");
    if (!first || text.size() != 7)
        throw InputError(std::string("--") + option + " must be a month written YYYY-MM: " + text);
    return {first->year, first->month};
}

// from_chars must consume the whole text. "20x" stops early and an empty text sets an error, and
// both are refused.
int yearFrom(const std::optional<std::string>& text) {
    const std::string& year = required(text, "year");
    int value = 0;
    const auto [end, error] = std::from_chars(year.data(), year.data() + year.size(), value);
    if (error != std::errc{} || end != year.data() + year.size())
        throw InputError("--year must be a whole number: " + year);
    return value;
}

// The statistics page's list with its nine summary values and the month balances beside it.
ListTable withSummary(const StatisticsView& view, const std::vector<LedgerRecord>& records, CalendarDate now,
                      bool withDebts) {
    ListTable list = view.periodList;
    // The summary depends on whether the period has any rows.
    list.fields = summaryFields(!list.rows.empty(), view.totals, withDebts);
    const MonthBalances balances = showMonthBalances(records, now, withDebts);
    list.fields.emplace_back(gbkText("上月结余："), balances.lastMonth);
    list.fields.emplace_back(gbkText("本月结余："), balances.thisMonth);
    list.fields.emplace_back(gbkText("今日："), balances.today);
    return list;
}

void page(const Options& o, CommandIo& io) {
    const CalendarDate date = dateFrom(o.date, "date");
    StoredHeader header;
    std::vector<LedgerRecord> records;
    readLedgerFile(o.file, passwordOf(o.password, io, o.file), header, records, io);
    // IsMember has already checked VIEW, so at() finds it.
    io.out << listView(pageList(PAGE_VIEWS.at(o.view), records, date)).dump(2) << '\n';
}

// Checks that need no ledger come first, then the ledger is read, possibly after a password
// prompt, and then the view's branch builds the list.
void stats(const Options& o, CommandIo& io) {
    const std::string& view = o.view;
    // Any value but "1" counts debts the old way. The check allows only 0 and 1.
    const bool withDebts = o.layout == "1";
    // --today makes the balances repeatable. Without it they use the local date.
    const CalendarDate now = o.today ? dateFrom(*o.today, "today") : today();
    // Called only in branches that need a period, so --from and --to are demanded only there.
    const auto period = [&] {
        return std::pair(dateFrom(required(o.from, "from"), "from"), dateFrom(required(o.to, "to"), "to"));
    };
    // As the query dialogs do: the keyword is checked first, then the year list.
    const bool keywordView = view == "query" || view == "debt-query";
    // The keyword is converted and checked before the ledger is read. An empty keyword fails with
    // the dialog's message and without a password prompt.
    const std::string keyword = keywordView ? shownGbk(required(o.keyword, "keyword")) : std::string();
    if (keywordView && keyword.empty())
        throw InputError("关键字不能为空！");
    StoredHeader header;
    std::vector<LedgerRecord> records;
    readLedgerFile(o.file, passwordOf(o.password, io, o.file), header, records, io);
    // With --year, the query views and records use the year form instead of a period.
    const bool yearMode = o.year.has_value();
    // Settling, and querying by year, need at least one year with data in the ledger.
    if ((view == "settle" || (keywordView && yearMode)) && yearList(records).empty())
        throw InputError("不存在收支数据！");

    ListTable list;
    if (view == "period") {
        const auto [from, to] = period();
        list = withSummary(queryPeriod(records, from, to, withDebts), records, now, withDebts);
    } else if (view == "settle") {
        list = withSummary(settleYear(records, yearFrom(o.year), withDebts), records, now, withDebts);
    } else if (view == "records") {
        const std::optional<int> year = yearMode ? std::optional(yearFrom(o.year)) : std::nullopt;
        const std::string row = toGbk(required(o.row, "row"), "--row");
        // A row the period list can show: a day, or a month of the year settled.
        bool monthRow = false;
        // A row counts as a month row when it equals any of the twelve month titles.
        for (int month = 1; month <= 12; ++month)
            monthRow = monthRow || row == monthRowTitle(month);
        // A day is parsed from the UTF-8 text and a month row is matched on the GBK text. A month
        // row is accepted only together with --year.
        if (!parseDate(*o.row) && !(monthRow && year))
            throw InputError("--row must name a row of the period list: a day YYYY-MM-DD, or a month such as "
                             "\"   03月\" with --year: " +
                             *o.row);
        list = showRowRecords(records, row, year, withDebts);
    } else if (view == "daily" || view == "daily-debts") {
        const auto [from, to] = period();
        list = view == "daily" ? dailyRecords(records, from, to) : dailyDebts(records, from, to);
    } else if (view == "share-expense" || view == "share-income") {
        const auto [from, to] = period();
        const RecordKind kind = view == "share-expense" ? RecordKind::Expense : RecordKind::Income;
        list = shareList(groupShares(records, from, to, kind), kind);
    } else if (view == "budget") {
        // The month is checked before the plan is loaded.
        const YearMonth month = monthFrom(required(o.month, "month"), "month");
        const PlanLoad plan = loadPlan(o.file);
        if (plan.status == PlanLoad::Status::Damaged)
            throw InputError(planPath(o.file) + ": damaged plan file: " + plan.error);
        list = budgetList(budgetMonth(plan.plan, records, month));
    } else if (view == "debts-by-person") {
        list = debtsByPersonList(debtsByPerson(records));
    } else if (view == "trend") {
        const TrendQuery query{monthFrom(required(o.from, "from"), "from"), monthFrom(required(o.to, "to"), "to"),
                               o.kind == "income" ? RecordKind::Income : RecordKind::Expense,
                               o.item ? std::optional(toGbk(*o.item, "--item")) : std::nullopt};
        // Equal months are allowed and give a one-month trend.
        if (query.to < query.from)
            throw InputError("--to is before --from");
        list = trendList(trend(records, query));
    } else if (view == "balances" || view == "account") {
        const AccountsData accounts = accountsOf(o.file);
        if (accounts.book.empty())
            throw InputError(o.file + ": the ledger has no accounts");
        // The account tags must be on the records before balances or a statement are computed from
        // them.
        applyTags(records, accounts.tags);
        const AccountBook& book = accounts.book;
        if (view == "balances") {
            list = balanceList(records, book, dateFrom(required(o.on, "on"), "on"));
        } else {
            // Account names in the book are GBK. The error message quotes the name as the user
            // typed it.
            const std::string name = toGbk(required(o.account, "account NAME"), "the account's name");
            const Account* account = findAccountNamed(book, name);
            if (!account)
                throw InputError("unknown account \"" + *o.account + "\"");
            const auto [from, to] = period();
            list = statementList(records, book, account->id, accountStatement(records, book, account->id, from, to));
        }
    } else {
        const bool debts = view == "debt-query";
        // With --year, a period is not required.
        if (yearMode) {
            const int year = yearFrom(o.year);
            list = debts ? debtQueryYear(records, keyword, year) : recordQueryYear(records, keyword, year);
        } else {
            const auto [from, to] = period();
            list = debts ? debtQuery(records, keyword, from, to) : recordQuery(records, keyword, from, to);
        }
    }
    io.out << listView(list).dump(2) << '\n';
}

} // namespace

// page and stats fill the same Options. Each callback passes the whole object to its own command.
void addViewCommands(CLI::App& app, CommandIo& io) {
    const auto options = std::make_shared<Options>();
    Options& o = *options;

    CLI::App* sub = app.add_subcommand(
        "page", "Print what a bookkeeping page lists after a refresh on a date: expense or income (the day's list), "
                "combined or debt (the month's list).");
    std::vector<std::string> pageViews;
    for (const auto& [name, view] : PAGE_VIEWS)
        pageViews.push_back(name);
    sub->add_option("VIEW", o.view, "expense, income, combined or debt")->required()->check(CLI::IsMember(pageViews));
    sub->add_option("FILE", o.file, "the record file")->required();
    addPasswordOptions(sub, o.password, "the file's password");
    sub->add_option("--date", o.date, "the day picked, YYYY-MM-DD")->required();
    sub->callback([&io, options] { page(*options, io); });

    sub = app.add_subcommand(
        "stats",
        "Print what the statistics page or one of its dialogs shows: period (after 查询, --from and --to), "
        "settle (after 结算, --year), records (of the period-list row --row, a day or a month row such as "
        "\"   03月\" of --year), daily, daily-debts, share-expense, share-income (--from, --to), query and "
        "debt-query (--keyword, and --from and --to or --year), budget (预算 of --month, from the plan beside the "
        "ledger), debts-by-person (债务一览, every counterpart across all years) and trend (趋势: each month from "
        "--from to --to, YYYY-MM, of the --kind's totals or the --item's, with the same month a year earlier and "
        "the average of it and the two months before), balances (each open account's balance at the end of --on, "
        "YYYY-MM-DD, and their total) and account (the records and transfers of the account NAME from --from to "
        "--to with the running balance).");
    sub->add_option("VIEW", o.view, "the list")->required()->check(CLI::IsMember(STATS_VIEWS));
    sub->add_option("FILE", o.file, "the record file")->required();
    // The positional is optional on the parser; only the account view demands it, through
    // required().
    sub->add_option("NAME", o.account, "the account of the account view");
    addPasswordOptions(sub, o.password, "the file's password");
    sub->add_option("--from", o.from, "the first day of the period, YYYY-MM-DD (the first month of a trend, YYYY-MM)");
    sub->add_option("--on", o.on, "the day of the balances, YYYY-MM-DD");
    sub->add_option("--to", o.to, "the last day of the period, YYYY-MM-DD (the last month of a trend, YYYY-MM)");
    sub->add_option("--year", o.year, "the year settled or queried");
    sub->add_option("--keyword", o.keyword, "what the item or counterpart contains");
    // Kept as text and compared with "1" in stats.
    sub->add_option("--layout", o.layout, "1 counts debts as the new layout does (default 0)")
        ->check(CLI::IsMember({"0", "1"}));
    sub->add_option("--today", o.today, "stands in for the local date, YYYY-MM-DD");
    sub->add_option("--row", o.row, "the period-list row whose records to show");
    sub->add_option("--month", o.month, "the month of the budget view, YYYY-MM");
    sub->add_option("--item", o.item, "the item (or counterpart) of the trend");
    sub->add_option("--kind", o.kind, "expense (the default) or income, for the trend")
        ->check(CLI::IsMember({"expense", "income"}));
    sub->callback([&io, options] { stats(*options, io); });
}
