#pragma once

#include "core/ledger/calendar.h"
#include "core/ledger/ledger.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Where the money is: a user's accounts (cash, cards, payment apps), the transfers between them and
// which account each record belongs to. A user without accounts has an empty book and sees the
// program as if there were none.

enum class AccountType { Cash, DebitCard, CreditCard, Alipay, WeChat, Other };

// "现金", "储蓄卡", "信用卡", "支付宝", "微信", "其他" (GBK), in the order of the enum.
const std::vector<std::string>& accountTypeNames();
const std::string& accountTypeName(AccountType type);
std::optional<AccountType> accountTypeNamed(std::string_view gbkName);

inline constexpr std::size_t LONGEST_ACCOUNT_NAME = 20; // bytes of GBK

struct Account {
    std::uint32_t id = 0; // never 0, never reused; random so two computers rarely pick the same
    std::string name;     // GBK, unique among the user's accounts
    AccountType type = AccountType::Cash;
    std::string opening = "0.00"; // may be negative: a credit card owed on
    CalendarDate openingDate{};
    bool closed = false; // keeps its records, leaves the pickers

    bool operator==(const Account&) const = default;
};

// Money moved between two of the user's own accounts: neither income nor expense. Its fee, when it
// has one, is an expense record on the from-account tagged with the transfer's id.
struct Transfer {
    std::uint32_t id = 0;
    CalendarDate date{};
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::string amount = "0.00";
    std::string fee = "0.00";
    std::string note{}; // GBK
    bool reconciled = false;

    bool operator==(const Transfer&) const = default;
};

// A payment method as a bill names it ("余额", "招商银行储蓄卡(1234)"), and the account it is.
struct PaymentMethod {
    std::string method; // GBK
    std::uint32_t account = 0;

    bool operator==(const PaymentMethod&) const = default;
};

struct AccountBook {
    std::vector<Account> accounts; // in the order they were created
    std::uint32_t defaultAccount = 0;
    std::vector<Transfer> transfers; // in the order they were added
    std::vector<PaymentMethod> methods;

    bool empty() const { return accounts.empty(); }
    bool operator==(const AccountBook&) const = default;
};

const Account* findAccount(const AccountBook& book, std::uint32_t id);
const Account* findAccountNamed(const AccountBook& book, std::string_view name);
const Transfer* findTransfer(const AccountBook& book, std::uint32_t id);
// The account a record belongs to: its own, or the default one.
std::uint32_t accountOf(const AccountBook& book, const LedgerRecord& record);

// The account a record is given when `picked` is chosen for it: 0 for the default account, so the
// record follows the default where it changes.
inline std::uint32_t accountTag(const AccountBook& book, std::uint32_t picked) {
    return picked == book.defaultAccount ? 0 : picked;
}

// Why a name cannot be given to an account (empty when it can), the account `renamed` itself apart.
std::string accountNameProblem(const AccountBook& book, std::string_view name, std::uint32_t renamed = 0);

// A fresh id for an account or transfer, not yet used by any in the book.
std::uint32_t freshAccountId(const AccountBook& book);
std::uint32_t freshTransferId(const AccountBook& book);

// The item of a transfer's fee record: "手续费".
const std::string& feeItem();

// A record's key beside the ledger: a hash of its content (kind, date, item, quantity, amount,
// written-off amount and note), and which of the records of that very content it is, in file
// order. Every record's key, in the order of `records`.
std::vector<std::string> contentKeys(const std::vector<LedgerRecord>& records);

// The tags of the records that have any, by key: what is kept beside the ledger.
std::unordered_map<std::string, RecordTags> tagsByKey(const std::vector<LedgerRecord>& records);
// Gives each record the tags kept for its key (and none to the others).
void applyTags(std::vector<LedgerRecord>& records, const std::unordered_map<std::string, RecordTags>& tags);

// Forgets what names an account or transfer that is no longer in the book: records of a deleted
// account go to the default one, fee records of a deleted transfer become plain expenses.
void dropStaleTags(std::vector<LedgerRecord>& records, const AccountBook& book);
