// The commands on files: record and backup files to and from JSON, quick-input lists, the
// version history.
#include "cli/commandsupport.h"
#include "core/encryption/ledgerkeys.h"

#include "core/accounts/accountsfile.h"
#include "core/accounts/transfers.h"

#include "core/history/history.h"
#include "core/history/ledgersave.h"
#include "core/ledger/decimal.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/ledger/itemlist.h"

#include <cstring>
#include <ctime>
#include <istream>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Text fields are stored in GBK and converted to UTF-8. kind is written as its integer value,
// which recordFromJson reads back.
ordered_json recordToJson(const LedgerRecord& record) {
    return {{"id", record.id},
            {"kind", static_cast<int>(record.kind)},
            {"year", record.year},
            {"month", record.month},
            {"day", record.day},
            {"item", gbkToUtf8(record.item)},
            {"quantity", gbkToUtf8(record.quantity)},
            {"amount", gbkToUtf8(record.amount)},
            {"writtenOff", gbkToUtf8(record.writtenOff)},
            {"note", gbkToUtf8(record.note)}};
}

// A required whole number is read as 64 bits and checked to fit Int before narrowing: a "kind" of
// 40000 is out of range for std::int16_t and throws.
template <typename Int> Int integerField(const json& record, const char* name) {
    const auto found = record.find(name);
    if (found == record.end())
        throw InputError(std::string("a record has no \"") + name + "\"");
    if (!found->is_number_integer())
        throw InputError(std::string("\"") + name + "\" must be a whole number");
    const auto value = found->get<std::int64_t>();
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        throw InputError(std::string("\"") + name + "\" is out of range: " + std::to_string(value));
    return static_cast<Int>(value);
}

// A missing field takes `fallback`, or throws when there is none; a field that is present must be
// a string.
std::string textField(const json& record, const char* name, const std::optional<std::string>& fallback) {
    const auto found = record.find(name);
    if (found == record.end()) {
        if (!fallback)
            throw InputError(std::string("a record has no \"") + name + "\"");
        return *fallback;
    }
    if (!found->is_string())
        throw InputError(std::string("\"") + name + "\" must be a text");
    std::string text = toGbk(found->get<std::string>(), std::string("\"") + name + "\"");
    // The length limit counts GBK bytes after conversion, not the UTF-8 bytes of the input.
    if (text.size() > LONGEST_STORED_TEXT)
        throw InputError(std::string("\"") + name + "\" is longer than " + std::to_string(LONGEST_STORED_TEXT) +
                         " bytes");
    return text;
}

// Fields are read in a fixed order and the first problem throws; id, kind, year, month, day, item
// and amount are required.
LedgerRecord recordFromJson(const json& record) {
    if (!record.is_object())
        throw InputError("every record must be an object");
    LedgerRecord result;
    result.id = integerField<std::int32_t>(record, "id");
    result.kind = static_cast<RecordKind>(integerField<std::int16_t>(record, "kind"));
    result.year = integerField<std::int32_t>(record, "year");
    result.month = integerField<std::int32_t>(record, "month");
    result.day = integerField<std::int32_t>(record, "day");
    result.item = textField(record, "item", std::nullopt);
    // Defaults for the optional fields: quantity "1.00", writtenOff "0.00" and an empty note.
    result.quantity = textField(record, "quantity", "1.00");
    result.amount = textField(record, "amount", std::nullopt);
    result.writtenOff = textField(record, "writtenOff", "0.00");
    result.note = textField(record, "note", "");
    return result;
}

// A parse error becomes an InputError carrying the library's message.
json readJson(std::istream& in) {
    try {
        return json::parse(in);
    } catch (const json::parse_error& error) {
        throw InputError(std::string("invalid JSON: ") + error.what());
    }
}

// One Options serves every subcommand, and each reads only its own members. format starts as
// "2.0", so build without --format writes 2.0.
struct Options {
    std::string file, user, format = "2.0", version, out;
    PasswordInput password;
    bool verify = false;
};

// Adds a subcommand with its required FILE positional; the caller adds the rest of the options.
CLI::App* command(CLI::App& app, const char* name, const char* description, Options& options) {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->add_option("FILE", options.file, "the file")->required();
    return sub;
}

// A key of the dump: its JSON indented by two, inside the document's own indent.
std::string dumpedMember(const char* key, const ordered_json& value) {
    std::string text = value.dump(2);
    // The search resumes three characters on, past the inserted "\n  ", so each original newline
    // is moved in once.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 3))
        text.replace(at, 1, "\n  ");
    // The leading comma continues the object the caller has already started printing.
    return ",\n  \"" + std::string(key) + "\": " + text;
}

// The accounts of the dump: names rather than ids, the default one, the transfers by their place.
void dumpAccounts(const AccountBook& book, CommandIo& io) {
    ordered_json accounts = ordered_json::array();
    for (const Account& account : book.accounts)
        accounts.push_back(
            {{"name", gbkToUtf8(account.name)},
             {"type", gbkToUtf8(accountTypeName(account.type))},
             {"opening", account.opening},
             {"openingDate", formatDate(account.openingDate.year, account.openingDate.month, account.openingDate.day)},
             {"closed", account.closed}});
    // Accounts are looked up by id so the dump carries names; transfer endpoints and the default
    // account are printed the same way.
    const auto nameOf = [&](std::uint32_t id) { return gbkToUtf8(findAccount(book, id)->name); };
    ordered_json transfers = ordered_json::array();
    for (const Transfer& t : book.transfers)
        transfers.push_back({{"date", formatDate(t.date.year, t.date.month, t.date.day)},
                             {"from", nameOf(t.from)},
                             {"to", nameOf(t.to)},
                             {"amount", t.amount},
                             {"fee", t.fee},
                             {"note", gbkToUtf8(t.note)},
                             {"reconciled", t.reconciled}});
    // These members come after "user" and before "records", the members build reads beside the
    // records.
    io.out << dumpedMember("accounts", accounts) << dumpedMember("defaultAccount", nameOf(book.defaultAccount))
           << dumpedMember("transfers", transfers);
}

void dump(const Options& o, CommandIo& io) {
    StoredHeader header;
    std::vector<LedgerRecord> records;
    readLedgerFile(o.file, passwordOf(o.password, io, o.file), header, records, io);
    // The accounts file beside the ledger is read after the ledger itself; applyTags fills in the
    // records' tags that the loop below prints.
    const AccountsData accounts = accountsOf(o.file);
    const AccountBook& book = accounts.book;
    applyTags(records, accounts.tags);
    // Record by record, as one document indented by two: the output never sits whole in memory.
    io.out << "{\n  \"version\": " << ordered_json(header.version).dump()
           << ",\n  \"user\": " << ordered_json(gbkToUtf8(header.userName)).dump();
    // A ledger without accounts gets no account members and no per-record account fields.
    if (!book.empty())
        dumpAccounts(book, io);
    io.out << ",\n  \"records\": [";
    for (std::size_t i = 0; i < records.size(); ++i) {
        ordered_json record = recordToJson(records[i]);
        const RecordTags& tags = records[i].tags;
        // A record of the default account, or of none (0), carries no "account"; build also stores
        // the default account as 0.
        if (!book.empty() && tags.account != 0 && tags.account != book.defaultAccount)
            record["account"] = gbkToUtf8(findAccount(book, tags.account)->name);
        // feeOf is printed as the transfer's position in book.transfers, the place build's "feeOf"
        // expects.
        if (!book.empty() && tags.feeOf != 0)
            record["feeOf"] = std::find_if(book.transfers.begin(), book.transfers.end(),
                                           [&](const Transfer& t) { return t.id == tags.feeOf; }) -
                              book.transfers.begin();
        if (!book.empty() && tags.reconciled)
            record["reconciled"] = true;
        std::string text = record.dump(2);
        // Each record's later lines are moved in by four; the search steps five past the inserted
        // "\n    ".
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 5))
            text.replace(at, 1, "\n    ");
        io.out << (i == 0 ? "\n    " : ",\n    ") << text;
    }
    // With no records the array closes on its own line's bracket, giving "records": [].
    io.out << (records.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// What a record of the build says beyond the record file: its account by name, the transfer whose
// fee it is by its place, whether it is reconciled.
struct RecordAccount {
    std::optional<std::string> account;
    std::optional<std::size_t> feeOf;
    bool reconciled = false;
};

// All three members are optional. "feeOf" must be a non-negative whole number, so -1 fails
// is_number_unsigned.
RecordAccount recordAccountFromJson(const json& record) {
    RecordAccount result;
    if (const auto found = record.find("account"); found != record.end()) {
        if (!found->is_string())
            throw InputError("\"account\" must be a text");
        result.account = toGbk(found->get<std::string>(), "\"account\"");
    }
    if (const auto found = record.find("feeOf"); found != record.end()) {
        if (!found->is_number_unsigned())
            throw InputError("\"feeOf\" must be a transfer's place, from 0");
        result.feeOf = found->get<std::size_t>();
    }
    if (const auto found = record.find("reconciled"); found != record.end()) {
        if (!found->is_boolean())
            throw InputError("\"reconciled\" must be true or false");
        result.reconciled = found->get<bool>();
    }
    return result;
}

struct BuildInput {
    std::vector<LedgerRecord> records;
    std::vector<RecordAccount> accounts; // one per record
    json document;                       // what is left beside the records
};

// The records of {"records": [...]} one at a time: only one of them is ever held as JSON.
BuildInput readRecords(std::istream& in) {
    BuildInput input;
    bool seen = false, inRecords = false;
    // Top-level keys arrive at depth 1 and each record object ends at depth 2; inRecords follows
    // the most recent top-level key.
    const json::parser_callback_t keep = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key) {
            inRecords = parsed == "records";
            seen = seen || inRecords;
        }
        if (inRecords && depth == 2 && event == json::parse_event_t::object_end) {
            input.records.push_back(recordFromJson(parsed));
            input.accounts.push_back(recordAccountFromJson(parsed));
            return false; // converted: the JSON of the record goes
        }
        return true;
    };
    try {
        // After the parse, `document` holds everything except the records that were converted and
        // dropped.
        input.document = json::parse(in, keep);
    } catch (const json::parse_error& error) {
        throw InputError(std::string("invalid JSON: ") + error.what());
    }
    // Converted records are dropped, so valid input leaves "records" an empty array. Anything
    // still in it, such as a number, was not an object, and the input fails.
    if (!input.document.is_object() || !seen || !input.document["records"].is_array() ||
        !input.document["records"].empty())
        throw InputError("the input must be an object with a \"records\" array of records");
    return input;
}

// The fallback is used only when the key is absent; a present non-string value throws even when
// there is a fallback.
std::string textOf(const json& object, const char* key, const char* what, std::optional<std::string> fallback = {}) {
    const auto found = object.find(key);
    if (found == object.end() && fallback)
        return *fallback;
    if (found == object.end() || !found->is_string())
        throw InputError(std::string(what) + " needs \"" + key + "\" as a text");
    return found->get<std::string>();
}

CalendarDate dateOf(const json& object, const char* key, const char* what) {
    const std::string text = textOf(object, key, what);
    const std::optional<CalendarDate> date = parseDate(text);
    if (!date)
        throw InputError(std::string(what) + ": \"" + key + "\" must be a day written YYYY-MM-DD: " + text);
    return *date;
}

std::string amountOf(const json& object, const char* key, const char* what, bool mayBeNegative) {
    // A missing amount counts as "0.00". A negative value passes only when mayBeNegative is set
    // (an account's opening), and the value is rewritten by formatDecimal.
    const std::string text = textOf(object, key, what, "0.00");
    const std::optional<double> value = parseDecimalExactly(text);
    if (!value || (!mayBeNegative && *value < 0))
        throw InputError(std::string(what) + ": \"" + key + "\" must be an amount: " + text);
    return formatDecimal(*value);
}

bool flagOf(const json& object, const char* key, const char* what) {
    const auto found = object.find(key);
    // An absent flag is false.
    if (found == object.end())
        return false;
    if (!found->is_boolean())
        throw InputError(std::string(what) + ": \"" + key + "\" must be true or false");
    return found->get<bool>();
}

// The accounts and transfers of the build's input, and each record's account and fee; a transfer
// with a fee but no record for it gets its 手续费 record.
AccountBook accountsFromJson(const json& document, const std::vector<RecordAccount>& named,
                             std::vector<LedgerRecord>& records, std::int32_t nextId) {
    AccountBook book;
    const auto list = [&](const char* key) {
        const auto found = document.find(key);
        if (found == document.end())
            return json::array();
        if (!found->is_array())
            throw InputError(std::string("\"") + key + "\" must be a list");
        return *found;
    };
    std::uint32_t id = 0;
    for (const json& entry : list("accounts")) {
        if (!entry.is_object())
            throw InputError("every account must be an object");
        Account account;
        // Accounts get ids 1, 2, … in list order, and each name is checked against the accounts
        // added before it.
        account.id = ++id;
        account.name = toGbk(textOf(entry, "name", "an account"), "an account's name");
        if (const std::string problem = accountNameProblem(book, account.name); !problem.empty())
            throw InputError(gbkToUtf8(account.name) + ": " + gbkToUtf8(problem));
        const std::optional<AccountType> type =
            accountTypeNamed(toGbk(textOf(entry, "type", "an account"), "an account's type"));
        if (!type)
            throw InputError(gbkToUtf8(account.name) + ": \"type\" must be 现金, 储蓄卡, 信用卡, 支付宝, 微信 or 其他");
        account.type = *type;
        account.opening = amountOf(entry, "opening", "an account", true);
        account.openingDate = dateOf(entry, "openingDate", "an account");
        account.closed = flagOf(entry, "closed", "an account");
        book.accounts.push_back(std::move(account));
    }
    const auto accountNamed = [&](const std::string& name) {
        const Account* account = findAccountNamed(book, name);
        if (!account)
            throw InputError("unknown account \"" + gbkToUtf8(name) + "\"");
        return account->id;
    };
    // The default account is the named one, else the first account; with no accounts it keeps
    // AccountBook's own value.
    if (const auto found = document.find("defaultAccount"); found != document.end()) {
        if (!found->is_string())
            throw InputError("\"defaultAccount\" must be an account's name");
        book.defaultAccount = accountNamed(toGbk(found->get<std::string>(), "\"defaultAccount\""));
    } else if (!book.empty()) {
        book.defaultAccount = book.accounts.front().id;
    }
    for (const json& entry : list("transfers")) {
        if (!entry.is_object())
            throw InputError("every transfer must be an object");
        Transfer transfer;
        // Transfer ids follow position, starting at 1, which is why a feeOf place maps to
        // book.transfers[place].id.
        transfer.id = static_cast<std::uint32_t>(book.transfers.size() + 1);
        transfer.date = dateOf(entry, "date", "a transfer");
        transfer.from = accountNamed(toGbk(textOf(entry, "from", "a transfer"), "\"from\""));
        transfer.to = accountNamed(toGbk(textOf(entry, "to", "a transfer"), "\"to\""));
        transfer.amount = amountOf(entry, "amount", "a transfer", false);
        transfer.fee = amountOf(entry, "fee", "a transfer", false);
        transfer.note = toGbk(textOf(entry, "note", "a transfer", ""), "a transfer's note");
        transfer.reconciled = flagOf(entry, "reconciled", "a transfer");
        // Each transfer is checked against the book as built so far, after its accounts are
        // resolved.
        if (const std::string problem = transferProblem(book, transfer); !problem.empty())
            throw InputError("a transfer: " + gbkToUtf8(problem));
        book.transfers.push_back(std::move(transfer));
    }
    // feeSeen marks the transfers that already have a fee record in the input.
    std::vector<bool> feeSeen(book.transfers.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        RecordTags& tags = records[i].tags;
        if (named[i].account) {
            tags.account = accountNamed(*named[i].account);
            // A record naming the default account is stored as 0, the same as naming none, which
            // matches what dump leaves out.
            if (tags.account == book.defaultAccount)
                tags.account = 0;
        }
        if (const std::optional<std::size_t> fee = named[i].feeOf) {
            // A place at or past the number of transfers names nothing: with two transfers,
            // "feeOf": 2 throws.
            if (*fee >= book.transfers.size())
                throw InputError("\"feeOf\" names no transfer: " + std::to_string(*fee));
            tags.feeOf = book.transfers[*fee].id;
            feeSeen[*fee] = true;
        }
        tags.reconciled = named[i].reconciled;
    }
    for (std::size_t t = 0; t < book.transfers.size(); ++t)
        if (!feeSeen[t] && parseDecimal(book.transfers[t].fee) > 0)
            records.push_back(feeRecord(book, book.transfers[t], nextId++));
    return book;
}

void build(const Options& o, CommandIo& io) {
    Ledger ledger;
    ledger.userName = toGbk(o.user, "the user name");
    const std::optional<std::string> password = passwordOf(o.password, io, o.file);
    // A password GBK cannot hold cannot be stored, so it is refused here as a wrong password.
    if (!password)
        throw WrongPassword(o.file, ": GBK cannot hold it");
    ledger.password = *password;
    ledger.recordFilePath = o.file;
    // An encrypted ledger stays encrypted: it opens with the same password, or with its recovery
    // key, which keeps the password stored.
    const FileSource existing(o.file);
    char first[8] = {};
    // Only the first eight bytes are read; a missing file, or one shorter than that, counts as
    // unsealed.
    if (existing.readAt(0, first, sizeof first) == static_cast<std::int64_t>(sizeof first) &&
        isSealed(std::string_view(first, sizeof first)))
        ledger.password = unlockLedgerFile(o.file, password).header.password;
    else if (o.password.recoveryKeyFile)
        throw InputError(o.file + ": --recovery-key-file opens an encrypted ledger only");
    BuildInput input = readRecords(io.in);
    ledger.records = std::move(input.records);
    // nextId is taken from the input's records before any fee records are added to them.
    const std::int32_t nextId = nextRecordId(ledger);
    const AccountBook book = accountsFromJson(input.document, input.accounts, ledger.records, nextId);
    // History is tidied only after the input is fully read and checked, just before the save.
    tidyHistory(o.file, io.err);
    // Saved as the window saves: the version goes into the history, written before the command ends.
    std::mutex reported;
    std::vector<HistoryProblem> problems;
    HistoryKeeper keeper;
    // The handler pushes under a lock; problems from the keeper and from the save result end up in
    // one list.
    keeper.setProblemHandler([&](const HistoryProblem& problem) {
        const std::lock_guard lock(reported);
        problems.push_back(problem);
    });
    SaveRequest request;
    request.formatVersion = o.format == "2.0" ? 2.0 : 1.0;
    const SaveResult result = saveWithHistory(ledger, &keeper, request);
    // Busy gets its own message asking for a retry; any other failure goes through saveFailure.
    if (result.status == SaveResult::Status::Busy)
        throw InputError(o.file + ": another program is saving it; try again");
    if (!result.saved())
        throw InputError(saveFailure(o.file, result));
    keeper.finish();
    // The handler is cleared after finish because it refers to this function's locals.
    keeper.setProblemHandler({});
    if (result.historyProblem)
        problems.insert(problems.begin(), *result.historyProblem);
    HistoryProblem accountsProblem;
    // The accounts file is written only after the ledger is saved, from the final records
    // including any added fee records.
    const AccountsSave accounts = saveAccounts(o.file, book, ledger.records, std::time(nullptr), accountsProblem);
    if (accounts == AccountsSave::Failed || accounts == AccountsSave::KeepFailed)
        throw InputError(accountsPath(o.file) + ": cannot be written");
    if (!accountsProblem.folder.empty())
        problems.push_back(accountsProblem);
    // Only the first problem is reported, and the command still succeeds.
    if (!problems.empty())
        reportHistoryProblem(problems.front(), io.err);
}

// The record file a quick-input list belongs to: the list's name with ".rec".
std::string listsLedger(const std::string& list) {
    // "a/food.lio" gives "a/food.rec"; a name with no dot gets ".rec" appended.
    const std::size_t dot = list.rfind('.');
    return (dot == std::string::npos ? list : list.substr(0, dot)) + ".rec";
}

// While the list's ledger is encrypted, its key is unlocked with the password: the list is
// encrypted too.
void unlockListsLedger(const Options& o, CommandIo& io) {
    const std::string recordFile = listsLedger(o.file);
    const FileSource ledger(recordFile);
    char first[8] = {};
    // A password is asked for only when the ledger's first eight bytes show it sealed; a plain
    // ledger needs none.
    if (ledger.readAt(0, first, sizeof first) == static_cast<std::int64_t>(sizeof first) &&
        isSealed(std::string_view(first, sizeof first)))
        unlockLedgerFile(recordFile, passwordOf(o.password, io, recordFile));
}

void listDump(const Options& o, CommandIo& io) {
    unlockListsLedger(o, io);
    SealProblem problem = SealProblem::None;
    // readKeptFile is given the ledger path. The seal problem is checked before the read status,
    // so it is not reported as a plain failure to read.
    const FileRead file = readKeptFile(o.file, listsLedger(o.file), &problem);
    if (problem != SealProblem::None)
        throw InputError(o.file + ": " + sealProblemEnglish(problem));
    if (file.status != FileRead::Status::Ok)
        throw InputError(unreadable(o.file, file.status));
    const ParsedItemList parsed = parseItemList(file.bytes);
    if (parsed.damaged)
        throw InputError(o.file + ": damaged list file");
    json list = json::array();
    for (const std::string& entry : parsed.entries)
        list.push_back(gbkToUtf8(entry));
    io.out << list.dump(2) << '\n';
}

void listBuild(const Options& o, CommandIo& io) {
    const json document = readJson(io.in);
    if (!document.is_array())
        throw InputError("the input must be a JSON array of texts");
    ItemList list;
    // Every entry is checked and converted before the ledger is unlocked, so bad input fails
    // without a prompt.
    for (const json& entry : document) {
        if (!entry.is_string())
            throw InputError("every entry must be a text");
        list.push_back(toGbk(entry.get<std::string>(), "an entry"));
    }
    unlockListsLedger(o, io);
    if (!writeKeptFile(o.file, listsLedger(o.file), serializeItemList(list)))
        throw InputError(o.file + ": cannot be written: " + std::strerror(errno != 0 ? errno : EIO));
}

// The versions of a record file. The folder must read; the password is the record file's, or,
// where that file is damaged or gone, one of the versions' own.
// `password` becomes the password the record file stores (for a recovery key, the one it stands for).
std::vector<HistoryVersion> versionsOf(const Options& o, CommandIo& io, std::optional<std::string>& password) {
    password = passwordOf(o.password, io, o.file);
    std::optional<LedgerUnlock> unlock;
    // Without a GBK password, a record file that reads cannot be opened. When the file is missing
    // or unreadable, the versions are still tried.
    if (!password && FileSource(o.file).status() == FileRead::Status::Ok)
        throw WrongPassword(o.file); // no password GBK cannot hold opens a file
    if (password) {
        unlock = unlockRecordFile(o.file, *password);
        if (unlock->status == ReadResult::Status::WrongCredentials)
            throw WrongPassword(o.file);
        // On success `password` becomes the stored password, so a recovery key compares correctly
        // with the versions' headers.
        if (unlock->ok()) {
            password = unlock->header.password;
            holdLedgerKey(o.file, unlock->key);
        }
    }
    tidyHistory(o.file, io.err);
    const HistoryListing listing = listVersions(o.file);
    if (!listing.readable)
        throw InputError(historyDirectory(o.file) + ": cannot be read: " + std::strerror(listing.error));
    // A record file that unlocked vouches for every version.
    if (unlock && unlock->ok())
        return listing.versions;
    const FileSource file(o.file);
    // Otherwise one version whose header stores this password is enough to open the listing.
    for (const HistoryVersion& version : listing.versions)
        if (const std::optional<StoredHeader> stored = versionHeader(version); stored && stored->password == password)
            return listing.versions;
    // With no versions and no file opened, the message gives the file's read status and says there
    // are no versions.
    if (listing.versions.empty())
        throw InputError(unreadable(o.file, file.status()) + " and has no versions");
    throw WrongPassword(o.file);
}

void history(const Options& o, CommandIo& io) {
    ordered_json list = ordered_json::array();
    std::optional<std::string> password;
    for (const HistoryVersion& version : versionsOf(o, io, password)) {
        // --verify decodes only versions with no recorded problem; a version already marked keeps
        // its problem without being decoded.
        const std::string problem = version.problem.empty() && o.verify ? checkVersion(version) : version.problem;
        ordered_json entry = {{"id", version.id}, {"saved", savedText(version.info.saved)}};
        // The record count is null when it is unknown or when the version has a problem.
        entry["records"] = version.info.records && problem.empty() ? ordered_json(*version.info.records) : nullptr;
        entry["reason"] = gbkToUtf8(reasonText(version.info.reason));
        if (!problem.empty())
            entry["problem"] = "damaged: " + gbkToUtf8(problem);
        list.push_back(std::move(entry));
    }
    io.out << ordered_json{{"versions", list}}.dump(2) << '\n';
}

void restore(const Options& o, CommandIo& io) {
    // The output path is refused before any password is asked for.
    refuseOverRecordFile(o.out, o.file, "a restored version");
    std::optional<std::string> password;
    const std::vector<HistoryVersion> versions = versionsOf(o, io, password);
    // Versions are matched by the id text that history prints.
    const auto found =
        std::find_if(versions.begin(), versions.end(), [&](const HistoryVersion& v) { return v.id == o.version; });
    if (found == versions.end())
        throw InputError(o.file + ": no version " + o.version);
    // The version opens with the password it was saved with.
    const std::optional<StoredHeader> header = versionHeader(*found);
    if (!header)
        throw InputError(found->path + ": damaged: " + gbkToUtf8(checkVersion(*found)));
    // `password` is now the record file's stored password, and a version saved under another
    // password is refused even though the listing opened.
    if (header->password != password)
        throw WrongPassword(found->path, " (the version was saved under another one)");
    // Decoded as it is written, never held whole: a version unpacks only to what its records take.
    AtomicFile out(o.out);
    if (!out.open())
        throw InputError(o.out + ": cannot be written: " + std::strerror(out.error() != 0 ? out.error() : EIO));
    // Chunks go straight to the output as streamVersion decodes them.
    const std::string problem = streamVersion(*found, [&out](std::string_view chunk) { return out.write(chunk); });
    // A problem equal to gbkText("无法写入") is reported as an output failure. Commit runs only when
    // the stream reported no problem, so a damaged version is never committed.
    if (problem == gbkText("无法写入") || (problem.empty() && !out.commit()))
        throw InputError(o.out + ": cannot be written: " + std::strerror(out.error() != 0 ? out.error() : EIO));
    if (!problem.empty())
        throw InputError(found->path + ": damaged: " + gbkToUtf8(problem));
}

} // namespace

void addFileCommands(CLI::App& app, CommandIo& io) {
    // All subcommands share one Options held by a shared_ptr; each callback keeps a copy, so the
    // options outlive this function.
    const auto options = std::make_shared<Options>();
    Options& o = *options;
    // Turns a command body into a callback bound to the shared options and `io`.
    const auto run = [&io, options](void (*body)(const Options&, CommandIo&)) {
        return [&io, options, body] { body(*options, io); };
    };

    CLI::App* sub =
        command(app, "dump", "Print a record or backup file as JSON: {\"version\", \"user\", \"records\"}.", o);
    addPasswordOptions(sub, o.password, "the file's password");
    sub->callback(run(dump));

    sub =
        command(app, "build",
                "Write a record file from {\"records\": [...]} on standard input. Each record has id, kind (1 支出 "
                "expense, 2 收入 income, 3 借出 lent, 4 借入 borrowed), year, month, day, item (the counterpart of a "
                "debt), amount; quantity, writtenOff and note are optional. The save leaves a version in the history.",
                o);
    sub->add_option("--user", o.user, "the user name stored in the file")->required();
    addPasswordOptions(sub, o.password, "the password stored in the file");
    // "1.x" makes build save with formatVersion 1.0; "2.0" saves with 2.0.
    sub->add_option("--format", o.format, "2.0 (the default) or 1.x, without quantities and write-offs")
        ->check(CLI::IsMember({"2.0", "1.x"}));
    sub->callback(run(build));

    sub = command(app, "list-dump", "Print the entries of a quick-input list file (.lio, .lii, .dio) as a JSON array.",
                  o);
    addPasswordOptions(sub, o.password, "for an encrypted ledger: the password of the record file beside the list");
    sub->callback(run(listDump));

    sub = command(app, "list-build", "Write a quick-input list file from a JSON array of texts on standard input.", o);
    addPasswordOptions(sub, o.password, "for an encrypted ledger: the password of the record file beside the list");
    sub->callback(run(listBuild));

    sub = command(app, "history",
                  "Print the saved versions of a record file, newest first, as {\"versions\": [{\"id\", \"saved\", "
                  "\"records\", \"reason\"}, ...]}; a damaged one has a \"problem\". Works from the versions alone "
                  "when the record file is damaged or gone.",
                  o);
    addPasswordOptions(sub, o.password, "the file's password, or a version's when the file is damaged");
    sub->add_flag("--verify", o.verify, "decode every version whole and check it, instead of reading what it says");
    sub->callback(run(history));

    sub = command(app, "restore",
                  "Write one version of a record file, as it was saved, to OUT (never over a record file).", o);
    addPasswordOptions(sub, o.password, "the version's password");
    sub->add_option("--version", o.version, "the version's id, as history prints it")->required();
    sub->add_option("--out", o.out, "the file to write")->required();
    sub->callback(run(restore));
}
