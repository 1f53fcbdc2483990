#pragma once

#include "core/accounts/balances.h"
#include "core/pages/listtable.h"

// The accounts' lists as the window and mzledger show them.

// 账户 / 类型 / 余额: every open account in the order it was created, its balance at the end of
// `day`, and 总计 their sum.
ListTable balanceList(const std::vector<LedgerRecord>& records, const AccountBook& book, CalendarDate day);

// 日期 / 类别 / 项目 / 金额 / 余额 / 备注: the account's statement, a row per line with the running
// balance, and 期初余额 / 期末余额. A transfer's 类别 is 转入 or 转出 and its 项目 the other account.
ListTable statementList(const std::vector<LedgerRecord>& records, const AccountBook& book, std::uint32_t account,
                        const Statement& statement);

// Adds an 账户 column at the end of a list of records (its hidden column holding each row's position
// or id): each row's account, empty for rows that show no record.
void addAccountColumn(ListTable& list, const std::vector<LedgerRecord>& records, const AccountBook& book);

// The words a transfer line shows: "转入" or "转出".
const std::string& transferKindName(bool in);
