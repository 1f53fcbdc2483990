/*
 * Turns bill rows into account terms. offerTransfers recognises neutral rows that move money
 * between the user's own wallets and cards by the words in their texts. accountForMethod maps a
 * payment method to an account id by a chain of ever looser matches, and unknownMethods,
 * assignAccounts, markKnownTransfers and importedTransfers build on these results. App words are
 * compared in GBK, so each literal goes through gbkText before matching. A result of 0 from
 * accountForMethod means no sure account.
 */
#include "core/accounts/billaccounts.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The UTF-8 literal is converted with gbkText before the search, so the match is made in GBK.
bool has(std::string_view text, const char* utf8) { return text.find(gbkText(utf8)) != std::string_view::npos; }

struct Sides {
    std::string from, to;
};

// Where the money of a neutral row went, as the bill names both sides; nothing for a row that is
// no movement between the user's own accounts.
std::optional<Sides> sidesOf(const Bill& bill, const BillRow& row) {
    // Category, goods and counterpart are searched together, so a word in any of them counts.
    const std::string text = row.category + " " + row.goods + " " + row.counterpart;
    const std::string BALANCE = gbkText("余额"), FUND = gbkText("余额宝"), CHANGE = gbkText("零钱"),
                      CHANGE_FUND = gbkText("零钱通");
    const std::string& method = row.method;
    switch (bill.format) {
    case BillFormat::Alipay:
    case BillFormat::AlipayWeb:
        // Money out of 余额宝 goes to the balance when the text says 到余额 or the method is empty or
        // 余额宝 itself, else to the named method. This test must come before the plain 余额宝 one, as
        // both kinds of row mention 余额宝.
        if (has(text, "余额宝") && has(text, "转出"))
            return Sides{FUND, has(text, "到余额") || method.empty() || method == FUND ? BALANCE : method};
        if (has(text, "余额宝"))
            return Sides{method.empty() ? BALANCE : method, FUND};
        if (has(text, "充值"))
            return Sides{method, BALANCE};
        // When the method is the balance itself and a counterpart is given, the receiving side is
        // the counterpart; otherwise it is the method.
        if (has(text, "提现"))
            return Sides{BALANCE, row.counterpart.empty() || method != BALANCE ? method : row.counterpart};
        return std::nullopt;
    case BillFormat::WeChat:
        // WeChat rows are judged by the category alone. A 零钱提现 row whose method is empty or 零钱
        // takes its target from the counterpart; if that is empty, the row stays neutral.
        if (has(row.category, "零钱通") && has(text, "转出"))
            return Sides{CHANGE_FUND, method.empty() ? CHANGE : method};
        if (has(row.category, "零钱通"))
            return Sides{method.empty() ? CHANGE : method, CHANGE_FUND};
        if (has(row.category, "零钱提现"))
            return Sides{CHANGE, method.empty() || method == CHANGE ? row.counterpart : method};
        if (has(row.category, "零钱充值"))
            return Sides{method, CHANGE};
        return std::nullopt;
    case BillFormat::Own:
    // Own and CSV bills yield no sides, so none of their rows becomes a transfer.
    case BillFormat::Csv:
        break;
    }
    return std::nullopt;
}

std::int64_t dayKey(CalendarDate d) { return d.year * 10000LL + d.month * 100 + d.day; }

} // namespace

void offerTransfers(Bill& bill) {
    std::unordered_map<std::string, std::size_t> byKey;
    // emplace keeps the first row for a key, so for a repeated key only its first row can be found
    // as a fee row.
    for (std::size_t i = 0; i < bill.rows.size(); ++i)
        byKey.emplace(bill.rows[i].key, i);
    for (BillRow& row : bill.rows) {
        if (row.fate != RowFate::Neutral)
            continue;
        const std::optional<Sides> sides = sidesOf(bill, row);
        // Rows with an unknown side, or with both sides the same, stay neutral.
        if (!sides || sides->from.empty() || sides->to.empty() || sides->from == sides->to)
            continue;
        row.fate = RowFate::Transfer;
        // The method is overwritten with the from side, so later account lookups go by the
        // inferred sides.
        row.method = sides->from;
        row.toMethod = sides->to;
        // The service fee of a withdrawal stands on a row of its own: it goes with the transfer.
        if (const auto fee = byKey.find(row.key + "|fee"); fee != byKey.end()) {
            BillRow& charged = bill.rows[fee->second];
            row.fee = charged.amount;
            charged.fate = RowFate::Skipped;
            charged.reason = gbkText("手续费计入转账");
        }
    }
}

std::uint32_t accountForMethod(const AccountBook& book, std::string_view method) {
    if (method.empty())
        return 0;
    // A remembered method counts only while its account is still in the book; otherwise the looser
    // matches below are tried.
    for (const PaymentMethod& known : book.methods)
        if (known.method == method && findAccount(book, known.account))
            return known.account;
    if (const Account* named = findAccountNamed(book, method))
        return named->id;
    // `only` returns the single open account that fits, and 0 when none or two or more fit, so an
    // ambiguous method is never guessed.
    const auto only = [&](auto&& fits) -> std::uint32_t {
        const Account* found = nullptr;
        for (const Account& account : book.accounts)
            if (!account.closed && fits(account)) {
                if (found)
                    return 0;
                found = &account;
            }
        return found ? found->id : 0;
    };
    const auto named = [](std::string_view part) {
        return [part](const Account& account) { return account.name.find(part) != std::string::npos; };
    };
    const auto ofType = [](AccountType type) {
        return [type](const Account& account) { return account.type == type; };
    };
    // The apps' own words: 余额 is a part of 余额宝, 零钱 of 零钱通, and neither is a bank.
    const std::string BALANCE = gbkText("余额"), FUND = gbkText("余额宝"), CHANGE = gbkText("零钱"),
                      CHANGE_FUND = gbkText("零钱通");
    if (method == BALANCE)
        return only(ofType(AccountType::Alipay));
    if (method == CHANGE)
        return only(ofType(AccountType::WeChat));
    // For 余额宝 or 零钱通, an open account whose name holds the word wins; failing that, the sole open
    // account of that app's type.
    if (method == FUND || method == CHANGE_FUND) {
        const std::uint32_t found = only(named(method));
        return found != 0 ? found : only(ofType(method == FUND ? AccountType::Alipay : AccountType::WeChat));
    }
    // A card as the apps name it, "招商银行储蓄卡(1234)": the one account whose name it holds.
    return only([&](const Account& account) {
        return method.find(account.name) != std::string_view::npos || account.name.find(method) != std::string::npos;
    });
}

std::vector<std::string> unknownMethods(const Bill& bill, const AccountBook& book) {
    std::vector<std::string> unknown;
    const auto note = [&](const std::string& method) {
        // Each method is noted once, in first-appearance order; the linear find runs over the
        // short list of unknowns.
        if (!method.empty() && accountForMethod(book, method) == 0 &&
            std::find(unknown.begin(), unknown.end(), method) == unknown.end())
            unknown.push_back(method);
    };
    for (const BillRow& row : bill.rows) {
        // Rows that will not be imported, and rows already imported, raise no question.
        if (!importable(row.fate) || row.fate == RowFate::AlreadyImported)
            continue;
        note(row.method);
        if (row.fate == RowFate::Transfer)
            note(row.toMethod);
    }
    return unknown;
}

void assignAccounts(Bill& bill, const AccountBook& book, std::uint32_t fallback) {
    const auto accountOf = [&](const std::string& method) {
        const std::uint32_t found = accountForMethod(book, method);
        return found != 0 ? found : fallback;
    };
    for (BillRow& row : bill.rows) {
        // Transfer rows keep both full ids; other rows go through accountTag, and their toAccount
        // is cleared.
        const bool transfer = row.fate == RowFate::Transfer;
        // A record on the default account names none, so it follows the default.
        row.account = transfer ? accountOf(row.method) : accountTag(book, accountOf(row.method));
        row.toAccount = transfer ? accountOf(row.toMethod) : 0;
    }
}

void markKnownTransfers(Bill& bill, const AccountBook& book, std::uint32_t account) {
    // Each book transfer can match one row only, so two equal rows on one day are both marked only
    // when the book holds two such transfers.
    std::vector<bool> used(book.transfers.size());
    for (BillRow& row : bill.rows) {
        if (row.fate != RowFate::Import && row.fate != RowFate::PossibleDuplicate)
            continue;
        for (std::size_t t = 0; t < book.transfers.size(); ++t) {
            const Transfer& transfer = book.transfers[t];
            const bool out = row.kind == RecordKind::Expense && transfer.from == account;
            const bool in = row.kind == RecordKind::Income && transfer.to == account;
            // The row's amount is normalized and compared with the transfer's stored text, which
            // putTransfer also normalizes.
            if (!used[t] && (out || in) && dayKey(transfer.date) == dayKey(row.date) &&
                normalizeDecimal(row.amount) == transfer.amount) {
                used[t] = true;
                row.fate = RowFate::AlreadyImported;
                // Unchecked so the row is not imported a second time.
                row.checked = false;
                break;
            }
        }
    }
}

std::vector<Transfer> importedTransfers(const Bill& bill) {
    std::vector<Transfer> transfers;
    // Rows lacking either account, or naming the same one on both sides, are left out. The
    // transfer's id is not set here.
    for (const BillRow& row : bill.rows)
        if (row.checked && row.fate == RowFate::Transfer && row.account != 0 && row.toAccount != 0 &&
            row.account != row.toAccount)
            transfers.push_back(Transfer{.date = row.date,
                                         .from = row.account,
                                         .to = row.toAccount,
                                         .amount = normalizeDecimal(row.amount),
                                         .fee = normalizeDecimal(row.fee),
                                         .note = row.note});
    return transfers;
}
