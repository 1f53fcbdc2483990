/*
 * Builds the ListTable views of accounts: the balances of open accounts, one account's statement
 * with running balances, and an extra account column for existing record lists. Balances and
 * statement lines arrive already computed. This code formats cents as text, resolves account ids
 * to names and keeps rowKinds parallel to rows.
 */
#include "core/accounts/accountlists.h"

#include "core/ledger/gbk.h"
#include "core/pages/pagelists.h"
#include "core/stats/figures.h"

#include <unordered_map>

const std::string& transferKindName(bool in) {
    static const std::string IN = gbkText("转入"), OUT = gbkText("转出");
    return in ? IN : OUT;
}

ListTable balanceList(const std::vector<LedgerRecord>& records, const AccountBook& book, CalendarDate day) {
    ListTable list;
    list.columns = makeColumns({{"账户", 160, Align::Left}, {"类型", 80, Align::Center}, {"余额", 120, Align::Right}});
    // balancesOn gives one balance per account in book order, so index i matches book.accounts[i].
    const std::vector<std::int64_t> balances = balancesOn(records, book, day);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < book.accounts.size(); ++i) {
        const Account& account = book.accounts[i];
        // Closed accounts are left out of both the rows and the total.
        if (account.closed)
            continue;
        list.rows.push_back({account.name, accountTypeName(account.type), centsText(balances[i])});
        list.rowKinds.push_back(NO_KIND);
        total += balances[i];
    }
    list.fields.emplace_back(gbkText("总计"), centsText(total));
    return list;
}

ListTable statementList(const std::vector<LedgerRecord>& records, const AccountBook& book, std::uint32_t account,
                        const Statement& statement) {
    ListTable list;
    list.columns = makeColumns({{"日期", 90, Align::Center},
                                {"类别", 50, Align::Center},
                                {"项目", 100, Align::Left},
                                {"金额", 90, Align::Right},
                                {"余额", 100, Align::Right},
                                {"备注", 160, Align::Left}});
    for (const StatementLine& line : statement.lines) {
        const std::string date = formatDate(line.date.year, line.date.month, line.date.day);
        if (line.transfer) {
            // A transfer line's index points into book.transfers; a record line's index points
            // into records.
            const Transfer& t = book.transfers[line.index];
            // The transfer is incoming when this account is its destination. The item column then
            // names the source account, otherwise the destination, and is empty if that account is
            // no longer in the book.
            const bool in = t.to == account;
            const Account* other = findAccount(book, in ? t.from : t.to);
            list.rows.push_back({date, transferKindName(in), other ? other->name : std::string(), centsText(line.cents),
                                 centsText(line.balance), t.note});
            list.rowKinds.push_back(NO_KIND);
        } else {
            const LedgerRecord& r = records[line.index];
            list.rows.push_back(
                {date, kindName(r.kind), r.item, centsText(line.cents), centsText(line.balance), r.note});
            list.rowKinds.push_back(r.kind);
        }
    }
    list.fields.emplace_back(gbkText("期初余额"), centsText(statement.before));
    // With no lines, the closing balance equals the opening one.
    list.fields.emplace_back(gbkText("期末余额"),
                             centsText(statement.lines.empty() ? statement.before : statement.lines.back().balance));
    return list;
}

void addAccountColumn(ListTable& list, const std::vector<LedgerRecord>& records, const AccountBook& book) {
    // Lists without a hidden number get no account column at all.
    if (list.hidden == HiddenNumber::None)
        return;
    // Ids looked up once each: a month's list meets the ledger in one pass, not a pass a row.
    std::unordered_map<long long, std::size_t> byId;
    if (list.hidden == HiddenNumber::Id)
        for (std::size_t i = records.size(); i-- > 0;)
            byId[records[i].id] = i; // the first record of an id, as the lists find it
    list.columns.push_back({gbkText("账户"), 80, Align::Center});
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        std::optional<std::size_t> at;
        if (const std::optional<long long> number = hiddenNumber(list, row)) {
            // Positions outside the records, and ids not found, leave the cell empty.
            if (list.hidden == HiddenNumber::Position && *number >= 0 &&
                static_cast<std::size_t>(*number) < records.size())
                at = static_cast<std::size_t>(*number);
            else if (const auto found = byId.find(*number); list.hidden == HiddenNumber::Id && found != byId.end())
                at = found->second;
        }
        // The record's own account tag is used, or the default when it has none.
        const Account* account = at ? findAccount(book, accountOf(book, records[*at])) : nullptr;
        list.rows[row].push_back(account ? account->name : std::string());
    }
}
