#pragma once

#include "core/accounts/accountbook.h"
#include "core/history/history.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The accounts are kept in a private file of their own beside the ledger ("<name>.accounts", beside
// a linked ledger's target; 0600, written whole and atomically, every state kept in the history,
// removed with the user), as UTF-8 JSON:
//
//   {"accounts": [{"id", "name", "type", "opening", "openingDate", "closed"}],
//    "defaultAccount": id,
//    "transfers": [{"id", "date", "from", "to", "amount", "fee", "note", "reconciled"}],
//    "methods": [{"method", "account"}],
//    "records": [{"key", "account", "feeOf", "reconciled"}]}
//
// ids are whole numbers from 1; type one of the type names; amounts texts "%.2f" (an opening may be
// negative); dates "YYYY-MM-DD". "records" holds only records with an account other than the
// default, a fee or a reconciliation, by their content key.

struct AccountsData {
    AccountBook book;
    std::unordered_map<std::string, RecordTags> tags;
};

// "<dir of the ledger, links followed>/<name>.accounts".
std::string accountsPath(const std::string& recordFile);

std::string serializeAccounts(const AccountBook& book, const std::vector<LedgerRecord>& records);
// Reads the JSON strictly, with `error` (English) saying what is wrong.
std::optional<AccountsData> parseAccounts(std::string_view text, std::string& error);

struct AccountsLoad {
    enum class Status { Ok, Missing, Damaged };
    Status status = Status::Missing;
    AccountsData data; // empty unless Ok
    std::string error; // for Damaged
};
// A missing file is an empty book; a damaged one is reported and left as it is.
AccountsLoad loadAccounts(const std::string& recordFile);

enum class AccountsSave { Saved, Unchanged, Failed, KeepFailed };
// Writes the book and the records' tags, unless the file already holds exactly that (Unchanged) or
// the book is empty and no file exists. The file replaced goes into the history first when the
// history does not hold it yet; where it cannot be kept it is not replaced (KeepFailed).
AccountsSave saveAccounts(const std::string& recordFile, const AccountBook& book,
                          const std::vector<LedgerRecord>& records, std::time_t now, HistoryProblem& problem);
