#pragma once

#include "core/accounts/accountsfile.h"
#include "core/encryption/unlock.h"
#include "core/history/history.h"
#include "core/history/ledgersave.h"
#include "core/ledger/calendar.h"
#include "core/ledger/recordfile.h"
#include "core/pages/listtable.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the commands of mzledger share: their streams and exit status, the password and the
// reading of a ledger with it, and the one JSON form of every list view.

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1; // bad input, a damaged or unreadable file, output that could not be written
inline constexpr int EXIT_WRONG_PASSWORD = 2;
inline constexpr int EXIT_CONFLICTS = 3; // a merge has conflicts to settle and wrote nothing

struct CommandIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool terminal = false; // standard input is a terminal: a password may be asked for
};

// Ends a command: "mzledger: " and the message go to standard error, and the program exits with
// `status`.
struct CommandFailure : std::runtime_error {
    CommandFailure(int exitStatus, const std::string& message) : std::runtime_error(message), status(exitStatus) {}
    int status;
};

// Bad input, a damaged or unreadable file: exit status 1.
struct InputError : CommandFailure {
    explicit InputError(const std::string& message) : CommandFailure(EXIT_FAILED, message) {}
};

// "<file>: wrong password": exit status 2.
struct WrongPassword : CommandFailure {
    explicit WrongPassword(const std::string& file, const std::string& more = "")
        : CommandFailure(EXIT_WRONG_PASSWORD, file + ": wrong password" + more) {}
};

std::string toGbk(const std::string& utf8, const std::string& what);

// Where a command's password comes from: --password, --password-file, MZLEDGER_PASSWORD, or the
// terminal.
struct PasswordInput {
    std::optional<std::string> text;
    std::optional<std::string> file;
    std::optional<std::string> recoveryKeyFile; // an encrypted ledger's recovery key instead
};
void addPasswordOptions(CLI::App* command, PasswordInput& input, const std::string& whose);
// The password, in GBK: the recovery key on the first line of --recovery-key-file, else
// --password, else the first line of --password-file, else the variable MZLEDGER_PASSWORD, else
// typed at the terminal without echo. nullopt for a password GBK cannot
// hold, which is no file's password. Throws InputError when none is given at all.
std::optional<std::string> passwordOf(const PasswordInput& input, CommandIo& io, const std::string& file);

// Reads a record or backup file through the same streaming reader as the window. Like a backup
// import, only the password counts: the stored name is shown, not checked. Throws for a wrong
// password, an unreadable or a damaged file.
// An encrypted file opens with its password or recovery key, whose key the command then holds for
// every file of the ledger.
void readLedgerFile(const std::string& file, const std::optional<std::string>& password, StoredHeader& header,
                    std::vector<LedgerRecord>& records, CommandIo& io);
// Checks the password (or recovery key) against a record file, holding an encrypted ledger's key.
// Throws WrongPassword, or InputError for a damaged or unreadable file.
LedgerUnlock unlockLedgerFile(const std::string& file, const std::optional<std::string>& password);
std::string unreadable(const std::string& file, FileRead::Status status);

// The accounts kept beside a ledger (empty where there are none); a damaged file is an InputError.
AccountsData accountsOf(const std::string& recordFile);

// What every command that opens a record file does first: writes the versions a killed writer
// left waiting in its history and removes that writer's temporary files.
void tidyHistory(const std::string& file, std::ostream& err);
// "mzledger: the version history could not be saved: …" on standard error; the command goes on.
// "FILE: cannot be written: <reason>", and on a full disk what the save needed and found.
std::string saveFailure(const std::string& file, const SaveResult& result);

void reportHistoryProblem(const HistoryProblem& problem, std::ostream& err);

void writeOrThrow(const std::string& file, std::string_view bytes);
// The same for a file made a chunk at a time by `write`, which hands each chunk to its sink.
void writeOrThrow(const std::string& file, const std::function<bool(const ByteSink& sink)>& write);

// What mzledger writes from a ledger (a report, a workbook, a restored version) never lands on a
// record file: not on the ledger it is made from, nor on any record file beside it, nor anywhere in
// the data directory of the program. `what` names it in the refusal: "a report", "a restored version".
void refuseOverRecordFile(const std::string& out, const std::string& ledgerFile, const std::string& what);

// A date option's text, which must be "YYYY-MM-DD" naming a real day.
CalendarDate dateFrom(const std::string& text, const std::string& option);

// The one form of every list view: the headers, every row's cells and the captioned values.
nlohmann::ordered_json listView(const ListTable& list);

// Prints, as dump(2) prints it, the object of `head`'s members, then the array `key` of `count`
// rows, each made by `row` only as it is printed, then `tail`'s members: a list of many thousand
// rows never sits in memory as JSON.
void printWithRows(std::ostream& out, const nlohmann::ordered_json& head, const std::string& key, std::size_t count,
                   const std::function<nlohmann::ordered_json(std::size_t)>& row, const nlohmann::ordered_json& tail);

// The commands, by what they serve.
void addFileCommands(CLI::App& app, CommandIo& io);       // dump, build, list-dump, list-build, history, restore
void addViewCommands(CLI::App& app, CommandIo& io);       // page, stats
void addExportCommands(CLI::App& app, CommandIo& io);     // report, workbook
void addImportCommands(CLI::App& app, CommandIo& io);     // import, export-csv
void addMergeCommands(CLI::App& app, CommandIo& io);      // merge
void addPlanCommands(CLI::App& app, CommandIo& io);       // plan-dump, plan-build, due
void addSearchCommands(CLI::App& app, CommandIo& io);     // search
void addEncryptionCommands(CLI::App& app, CommandIo& io); // encrypt, decrypt
