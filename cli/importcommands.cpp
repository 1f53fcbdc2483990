// The commands that bring bills in and take every record out: import (an Alipay or WeChat Pay
// bill, a bank statement, any CSV) and export-csv.
#include "cli/commandsupport.h"

#include "core/accounts/billaccounts.h"
#include "core/accounts/transfers.h"

#include "core/export/csvexport.h"
#include "core/history/ledgersave.h"
#include "core/import/billimport.h"
#include "core/ledger/gbk.h"
#include "core/stats/figures.h"

#include <cstring>
#include <memory>
#include <ostream>

using nlohmann::ordered_json;

namespace {

// One instance, held by a shared_ptr that both callbacks keep alive after addImportCommands
// returns, backs the options of both subcommands. import reads bill, map, account and dryRun;
// export-csv reads out, from and to; ledger and password serve both.
struct Options {
    std::string ledger, bill, out, map;
    std::optional<std::string> from, to, account;
    PasswordInput password;
    bool dryRun = false;
};

// "date=COL,amount=COL,item=COL,note=COL" (or income= and expense= in place of amount=), COL a
// header's text; note= may be given more than once.
CsvMapping mappingFrom(const std::string& text, const OpenedBill& opened) {
    CsvMapping mapping;
    // The header row is guessed from the table, so each COL is matched against that row's texts
    // only.
    mapping.headerRow = guessHeaderRow(opened.table);
    const std::vector<std::string>& header = opened.table.rows[mapping.headerRow];
    // The first column whose trimmed text equals the name exactly wins. A name that matches no
    // column throws. The given name itself is not trimmed.
    const auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < header.size(); ++i)
            if (trimmed(header[i]) == name)
                return i;
        throw InputError("--map: the header has no column " + name);
    };
    std::size_t start = 0;
    // Using <= lets the last piece after the final comma be read. For "date=D,amount=A" (15
    // chars): the first piece ends at comma 6 and start becomes 7. The next find gives npos,
    // clamped to 15, so "amount=A" is read and start becomes 16, which ends the loop. A trailing
    // comma yields an empty piece, which throws for lacking '='.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, comma - start);
        start = comma + 1;
        // Only the first '=' splits, so a column text may itself contain '='.
        const std::size_t equals = part.find('=');
        if (equals == std::string::npos)
            throw InputError("--map takes NAME=COLUMN pairs: " + part);
        const std::string name = part.substr(0, equals), value = part.substr(equals + 1);
        // date, amount, income, expense and item keep the last value given; note collects every
        // one in order.
        if (name == "date")
            mapping.date = column(value);
        else if (name == "amount")
            mapping.amount = column(value);
        else if (name == "income")
            mapping.income = column(value);
        else if (name == "expense")
            mapping.expense = column(value);
        else if (name == "item")
            mapping.item = column(value);
        else if (name == "note")
            mapping.note.push_back(column(value));
        else
            throw InputError("--map knows date, amount, income, expense, item and note, not " + name);
    }
    return mapping;
}

// A year of 0 marks a row whose date could not be read; it prints as an empty string. A skipped
// row prints no kind. Each text is converted from GBK to UTF-8.
ordered_json rowJson(const BillRow& row) {
    return {{"line", row.line},
            {"date", row.date.year == 0 ? std::string() : formatDate(row.date.year, row.date.month, row.date.day)},
            {"kind", row.fate == RowFate::Skipped ? std::string() : gbkToUtf8(kindName(row.kind))},
            {"item", gbkToUtf8(row.item)},
            {"amount", row.amount},
            {"note", gbkToUtf8(row.note)},
            {"fate", gbkToUtf8(fateText(row.fate, row.reason))}};
}

void importBill(const Options& o, CommandIo& io) {
    const std::optional<std::string> password = passwordOf(o.password, io, o.ledger);
    const FileIdentity identity = fileIdentity(o.ledger);
    unlockLedgerFile(o.ledger, password); // the password before anything else, and an encrypted ledger's key
    const AccountsData accounts = accountsOf(o.ledger);
    AccountBook book = accounts.book;
    // The name is converted to GBK before the lookup, since account names are kept in GBK.
    const Account* statementAccount = o.account ? findAccountNamed(book, toGbk(*o.account, "--account")) : nullptr;
    if (o.account && !statementAccount)
        throw InputError("unknown account \"" + *o.account + "\"");
    const std::string memoryPath = importMemoryPath(o.ledger);
    ImportMemory memory;
    // A damaged import memory stops the command before the bill is even read.
    if (loadImportMemory(o.ledger, memory) == MemoryRead::Damaged)
        throw InputError(memoryPath + ": damaged; it is left as it is, and nothing is imported");
    HistoryProblem memoryProblem;
    // Each store writes changed over base with the current time. A failure leaves its details in
    // memoryProblem and returns false.
    const auto store = [&](const ImportMemory& base, const ImportMemory& changed) {
        return storeImportMemory(o.ledger, base, changed, std::time(nullptr), memoryProblem);
    };

    // The bill's rows first, its bytes and table gone before the ledger's records are read.
    TableProblem problem;
    std::optional<OpenedBill> opened;
    {
        const FileRead file = readFile(o.bill);
        if (file.status != FileRead::Status::Ok)
            throw InputError(unreadable(o.bill, file.status));
        opened = openBill(file.bytes, problem);
    }
    // The line prefix appears only when the problem names a nonzero line.
    if (!opened)
        throw InputError(o.bill + ": " + (problem.line ? "line " + std::to_string(problem.line) + ": " : "") +
                         problem.message);
    if (!o.map.empty() && opened->format != BillFormat::Csv)
        throw InputError("--map is for a CSV of no known format; " + o.bill + " is " +
                         gbkToUtf8(formatName(opened->format)));
    // A mapping is built only when --map is given; otherwise billRows works without one.
    const std::optional<CsvMapping> mapping = o.map.empty() ? std::nullopt : std::optional(mappingFrom(o.map, *opened));
    Bill bill = billRows(*opened, memory, mapping);
    // bill now holds its own rows, so the opened table can be freed before the ledger's records
    // are loaded.
    opened.reset();

    StoredHeader header;
    std::vector<LedgerRecord> records;
    readLedgerFile(o.ledger, password, header, records, io);
    applyTags(records, accounts.tags);
    // An import a killed run left half done counts as done only if its records were saved.
    if (ImportMemory settled = memory; settlePendingImports(settled, records) && !o.dryRun && store(memory, settled))
        memory = std::move(settled);
    // Only a CSV can come out with no readable dates. The check runs after the settled memory is
    // stored, so that store still happens even when this throws.
    if (bill.format == BillFormat::Csv &&
        std::none_of(bill.rows.begin(), bill.rows.end(), [](const BillRow& row) { return row.date.year != 0; }))
        throw InputError(o.bill + ": no row has a date this command can read; name the columns with --map "
                                  "date=COL,amount=COL (or income=COL,expense=COL)");
    // Transfers are offered only when the ledger keeps accounts.
    if (!book.empty())
        offerTransfers(bill);
    preparePreview(bill, memory, records);
    // Each row on the account its payment method stands for; what stands for none, on the
    // statement's account or the default one.
    if (!book.empty()) {
        const std::uint32_t fallback = statementAccount ? statementAccount->id : book.defaultAccount;
        // Matching lines against transfers already in the ledger needs the statement's account, so
        // it runs only with --account.
        if (statementAccount)
            markKnownTransfers(bill, book, fallback);
        assignAccounts(bill, book, fallback);
    }

    Ledger ledger;
    ledger.userName = header.userName;
    ledger.password = *password;
    ledger.recordFilePath = o.ledger;
    ledger.records = std::move(records);
    // New ids start after those of the existing records, which were moved into ledger on the line
    // before.
    const std::vector<LedgerRecord> added = importedRecords(bill, nextRecordId(ledger));
    const std::vector<Transfer> transfers = importedTransfers(bill);
    // A dry run, or a bill that adds nothing, writes nothing; the rows are still printed.
    if (!o.dryRun && (!added.empty() || !transfers.empty())) {
        // The import is recorded as pending before the ledger is saved. If the run is killed, the
        // next run's settlePendingImports can then tell from the saved records whether it
        // happened.
        ImportMemory pending = memory;
        beginImport(pending, markOf(bill), added);
        if (bill.mapping) // given or guessed, it read the rows imported: remembered for that header
            pending.rememberMapping(bill.header, *bill.mapping);
        // If the memory cannot be written, the command stops before the ledger is touched.
        if (!store(memory, pending))
            throw InputError(memoryPath + ": cannot be written; nothing was imported");
        HistoryKeeper keeper;
        HistoryProblem historyProblem;
        // The ledger as it was goes into the history first, marked as the state before an import.
        if (!keepPendingVersion(o.ledger, linkTarget(o.ledger), VersionReason::BeforeImport, keeper.now(),
                                historyProblem))
            reportHistoryProblem(historyProblem, io.err);
        ledger.records.insert(ledger.records.end(), added.begin(), added.end());
        // nextRecordId is taken again for each transfer, after the records it already inserted.
        // This keeps every id distinct.
        for (const Transfer& transfer : transfers)
            putTransfer(ledger.records, book, transfer, nextRecordId(ledger));
        SaveRequest request;
        // The identity was taken before the ledger was read, so a write by another program since
        // then is caught as OtherWriter.
        request.expected = identity;
        const SaveResult result = saveWithHistory(ledger, &keeper, request);
        if (result.status == SaveResult::Status::OtherWriter)
            throw InputError(o.ledger + ": another program wrote it meanwhile; nothing was imported, try again");
        if (result.status == SaveResult::Status::Busy)
            throw InputError(o.ledger + ": another program is saving it; nothing was imported, try again");
        if (!result.saved())
            throw InputError(saveFailure(o.ledger, result));
        // finish runs only after a successful save; each failure above throws before it.
        keeper.finish();
        HistoryProblem accountsProblem;
        const AccountsSave saved = saveAccounts(o.ledger, book, ledger.records, std::time(nullptr), accountsProblem);
        // The records are already saved at this point, so failing to save accounts only warns.
        if (saved == AccountsSave::Failed || saved == AccountsSave::KeepFailed)
            io.err << "mzledger: " << accountsPath(o.ledger)
                   << ": cannot be written; the records are imported on the default account, the transfers not\n";
        // Settling against the saved records turns the pending import into a done one. If this
        // store fails, the next run's settle step will do it.
        ImportMemory confirmed = pending;
        settlePendingImports(confirmed, ledger.records);
        if (!store(pending, confirmed))
            io.err << "mzledger: " << memoryPath
                   << ": cannot be written; the records are imported, and the next import will know it\n";
    }
    // An account id of 0 stands for the default account. A transfer row shows its source and
    // target joined by an arrow.
    const auto rowAt = [&](std::size_t i) {
        const BillRow& row = bill.rows[i];
        ordered_json json = rowJson(row);
        if (!book.empty()) {
            const auto nameOf = [&](std::uint32_t id) {
                const Account* account = findAccount(book, id != 0 ? id : book.defaultAccount);
                return account ? gbkToUtf8(account->name) : std::string();
            };
            json["account"] = row.fate == RowFate::Transfer ? nameOf(row.account) + " → " + nameOf(row.toAccount)
                                                            : nameOf(row.account);
        }
        return json;
    };
    // transfers appears only when the ledger keeps accounts, and replaced only when some were
    // replaced.
    ordered_json tail{{"added", added.size()}};
    if (!book.empty())
        tail["transfers"] = transfers.size();
    if (!bill.replaced.empty())
        tail["replaced"] = bill.replaced;
    printWithRows(io.out, {{"format", gbkToUtf8(formatName(bill.format))}}, "rows", bill.rows.size(), rowAt, tail);
    io.out << '\n';
}

void exportCsv(const Options& o, CommandIo& io) {
    // Both dates are parsed before the ledger is read, so a malformed date fails without asking
    // for a password.
    const std::optional<CalendarDate> from = o.from ? std::optional(dateFrom(*o.from, "from")) : std::nullopt;
    const std::optional<CalendarDate> to = o.to ? std::optional(dateFrom(*o.to, "to")) : std::nullopt;
    // The refusal comes before passwordOf, so writing over the record file is rejected before any
    // prompt.
    refuseOverRecordFile(o.out, o.ledger, "a CSV export");
    StoredHeader header;
    std::vector<LedgerRecord> records;
    readLedgerFile(o.ledger, passwordOf(o.password, io, o.ledger), header, records, io);
    const AccountsData accounts = accountsOf(o.ledger);
    applyTags(records, accounts.tags);
    // The range and the account book are passed through to recordsCsv; either bound may be absent.
    writeOrThrow(o.out, recordsCsv(records, from, to, accounts.book));
}

} // namespace

void addImportCommands(CLI::App& app, CommandIo& io) {
    // The callbacks run after this function returns, so options is kept alive by shared ownership.
    // io is captured by reference and must outlive app.
    const auto options = std::make_shared<Options>();
    Options& o = *options;

    CLI::App* sub = app.add_subcommand(
        "import", "Import a bill into a record file as the window's 导入账单 does: an Alipay 交易明细 or WeChat Pay "
                  "账单 (CSV or .xlsx), the program's own CSV export, or any other CSV (a bank statement) with "
                  "--map. Prints {\"format\", \"rows\": [{\"line\", \"date\", \"kind\", \"item\", \"amount\", "
                  "\"note\", \"fate\"}], \"added\"}; rows marked 可能重复 are left out.");
    sub->add_option("LEDGER", o.ledger, "the record file")->required();
    sub->add_option("FILE", o.bill, "the bill")->required();
    addPasswordOptions(sub, o.password, "the record file's password");
    sub->add_option("--map", o.map,
                    "the columns of a CSV of no known format, by their header texts: date=COL,amount=COL,item=COL,"
                    "note=COL, or income=COL,expense=COL in place of amount (a minus sign or parentheses in amount "
                    "is an expense)");
    sub->add_flag("--dry-run", o.dryRun, "show what would be imported, write nothing");
    sub->add_option("--account", o.account,
                    "where the ledger keeps accounts: the account a bank's statement is of (its lines that are a "
                    "transfer already in the ledger are not imported again)");
    sub->callback([&io, options] { importBill(*options, io); });

    sub = app.add_subcommand("export-csv",
                             "Write every record (or those of a period) as a CSV file: 日期, 类别, 项目, 数量, 金额, "
                             "已销账, 备注, UTF-8 with a byte-order mark; never over a record file.");
    // This binds the same ledger and password fields as import; only the subcommand that runs
    // reads them.
    sub->add_option("LEDGER", o.ledger, "the record file")->required();
    addPasswordOptions(sub, o.password, "the record file's password");
    sub->add_option("--out", o.out, "the CSV file to write")->required();
    sub->add_option("--from", o.from, "the first day, YYYY-MM-DD");
    sub->add_option("--to", o.to, "the last day, YYYY-MM-DD");
    sub->callback([&io, options] { exportCsv(*options, io); });
}
