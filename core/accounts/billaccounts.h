#pragma once

#include "core/accounts/accountbook.h"
#include "core/import/billrows.h"

#include <string>
#include <string_view>
#include <vector>

// Accounts taken from the bills: each row's payment method stands for one of the user's accounts,
// and the rows that only move money between the user's own accounts (余额宝 in and out, 充值,
// 提现, 零钱 to and from the bank, 零钱通) become transfers instead of 不计收支.

// Turns the neutral rows that move money between the user's own accounts into transfers, with a
// withdrawal's service fee as the transfer's fee (its row of its own is then skipped).
void offerTransfers(Bill& bill);

// The account a bill's name for one stands for: the one remembered for it, the account of that
// name, the one account whose name the method holds (or that holds it), or the only account of the
// app's type (余额 and 余额宝 the 支付宝 one, 零钱 and 零钱通 the 微信 one). 0 when none is sure.
std::uint32_t accountForMethod(const AccountBook& book, std::string_view method);

// The methods of rows that would be imported and stand for no account yet, each once, in the order
// they first appear: what the user is asked about.
std::vector<std::string> unknownMethods(const Bill& bill, const AccountBook& book);

// Gives each row the accounts its methods stand for (rows whose method stands for none, and rows of
// a bill without methods, get `fallback`). A record's account is 0 where it is the default one.
void assignAccounts(Bill& bill, const AccountBook& book, std::uint32_t fallback);

// Rows of a statement of `account` (a bank's, say) that are a transfer the book already holds, on
// the same day for the same amount in the same direction: already imported, not imported twice.
void markKnownTransfers(Bill& bill, const AccountBook& book, std::uint32_t account);

// The transfers the checked transfer rows become, in the bill's order.
std::vector<Transfer> importedTransfers(const Bill& bill);
