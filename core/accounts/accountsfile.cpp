/*
 * Reads and writes the accounts file kept beside a ledger. The file is a JSON object holding the
 * accounts, the default account, transfers, payment methods and per-record tags keyed as
 * contentKeys builds them. Text is GBK in memory and UTF-8 in the file. parseAccounts reads each
 * part field by field through Fields, then checkBook ties the parts together, and any Refusal
 * becomes the error text. loadAccounts and saveAccounts wrap this with the file store, and a save
 * keeps both the previous and the new contents as sidecar versions.
 */
#include "core/accounts/accountsfile.h"

#include "core/encryption/ledgerkeys.h"

#include "core/ledger/filestore.h"
#include "core/ledger/jsonfields.h"

#include <algorithm>
#include <map>

using nlohmann::ordered_json;

namespace {

// 64 << 20 is 67,108,864 bytes, the read limit passed to readKeptBesideLedger.
constexpr std::size_t LARGEST_ACCOUNTS = 64 << 20; // beyond this it is no accounts file
// This is the largest value a uint32_t holds, so an id within 1..LARGEST_ID narrows without loss.
constexpr long long LARGEST_ID = 0xFFFFFFFFLL;

std::string dateText(CalendarDate date) { return formatDate(date.year, date.month, date.day); }

std::uint32_t idOf(const Fields& fields, const char* key, bool required) {
    const ordered_json* value = fields.find(key);
    if (!value) {
        if (required)
            fields.refuse(key, "is missing");
        // An absent optional id reads as 0, the value meaning none.
        return 0;
    }
    // The range is checked on the long long before narrowing, so 4294967296, for example, is
    // refused rather than wrapping to 0.
    if (!value->is_number_integer() || value->get<long long>() < 1 || value->get<long long>() > LARGEST_ID)
        fields.refuse(key, "must be a whole number from 1 to 4294967295");
    return static_cast<std::uint32_t>(value->get<long long>());
}

bool flag(const Fields& fields, const char* key) {
    const ordered_json* value = fields.find(key);
    // A missing flag reads as false, so the file may leave false flags out.
    if (!value)
        return false;
    if (!value->is_boolean())
        fields.refuse(key, "must be true or false");
    return value->get<bool>();
}

Account accountFrom(const ordered_json& object) {
    const Fields fields(object, "an account", {"id", "name", "type", "opening", "openingDate", "closed"});
    Account account;
    account.id = idOf(fields, "id", true);
    account.name = fields.gbk("name", true);
    // The length is counted in GBK bytes, matching LONGEST_ACCOUNT_NAME.
    if (account.name.empty() || account.name.size() > LONGEST_ACCOUNT_NAME)
        fields.refuse("name", "must have 1 to 20 bytes");
    // The type is matched against the GBK names, so its position gives the enum.
    const std::optional<AccountType> type = accountTypeNamed(fields.gbk("type", true));
    if (!type)
        fields.refuse("type", "must be one of 现金, 储蓄卡, 信用卡, 支付宝, 微信, 其他");
    account.type = *type;
    account.opening = formatDecimal(fields.amount("opening", true));
    account.openingDate = *fields.date("openingDate", true);
    account.closed = flag(fields, "closed");
    return account;
}

Transfer transferFrom(const ordered_json& object) {
    const Fields fields(object, "a transfer", {"id", "date", "from", "to", "amount", "fee", "note", "reconciled"});
    Transfer transfer;
    transfer.id = idOf(fields, "id", true);
    transfer.date = *fields.date("date", true);
    transfer.from = idOf(fields, "from", true);
    transfer.to = idOf(fields, "to", true);
    transfer.amount = formatDecimal(fields.amount("amount"));
    // An absent fee reads as "0.00", the Transfer default.
    transfer.fee = fields.find("fee") ? formatDecimal(fields.amount("fee")) : "0.00";
    transfer.note = fields.gbk("note", false);
    if (transfer.note.size() > LONGEST_STORED_TEXT)
        fields.refuse("note", "is too long");
    transfer.reconciled = flag(fields, "reconciled");
    return transfer;
}

PaymentMethod methodFrom(const ordered_json& object) {
    const Fields fields(object, "a payment method", {"method", "account"});
    PaymentMethod method;
    method.method = fields.gbk("method", true);
    if (method.method.empty() || method.method.size() > 200)
        fields.refuse("method", "must have 1 to 200 bytes");
    method.account = idOf(fields, "account", true);
    return method;
}

std::pair<std::string, RecordTags> tagsFrom(const ordered_json& object) {
    const Fields fields(object, "a record", {"key", "account", "feeOf", "reconciled"});
    const ordered_json* key = fields.find("key");
    // 16 to 40 characters covers every key contentKeys writes: 16 hex digits alone, or followed by
    // # and a rank.
    if (!key || !key->is_string() || key->get<std::string>().size() < 16 || key->get<std::string>().size() > 40)
        fields.refuse("key", "must be a record's key");
    RecordTags tags;
    tags.account = idOf(fields, "account", false);
    tags.feeOf = idOf(fields, "feeOf", false);
    tags.reconciled = flag(fields, "reconciled");
    return {key->get<std::string>(), tags};
}

const ordered_json* listOf(const Fields& top, const char* key) {
    const ordered_json* list = top.find(key);
    if (list && !list->is_array())
        top.refuse(key, "must be a list");
    return list;
}

// What ties the parts together: unique ids and names, every id named known.
void checkBook(const AccountsData& data) {
    const AccountBook& book = data.book;
    // Each pair is compared once, so duplicate ids or names are found by a quadratic scan over the
    // accounts.
    for (std::size_t i = 0; i < book.accounts.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            if (book.accounts[i].id == book.accounts[j].id)
                throw Refusal{"two accounts have the id " + std::to_string(book.accounts[i].id)};
            if (book.accounts[i].name == book.accounts[j].name)
                throw Refusal{"two accounts have the name \"" + gbkToUtf8(book.accounts[i].name) + "\""};
        }
    const auto known = [&](std::uint32_t id, const std::string& what) {
        if (!findAccount(book, id))
            throw Refusal{what + " names the unknown account " + std::to_string(id)};
    };
    // When accounts exist, the default must name one of them; without any accounts it must stay 0.
    if (!book.accounts.empty())
        known(book.defaultAccount, "\"defaultAccount\"");
    else if (book.defaultAccount != 0)
        throw Refusal{"\"defaultAccount\" is set without accounts"};
    // Counts every transfer id, both to refuse duplicates and to check the feeOf tags further
    // down.
    std::map<std::uint32_t, int> transferIds;
    for (const Transfer& transfer : book.transfers) {
        if (++transferIds[transfer.id] > 1)
            throw Refusal{"two transfers have the id " + std::to_string(transfer.id)};
        known(transfer.from, "a transfer");
        known(transfer.to, "a transfer");
        // Both ends must be known accounts and must differ.
        if (transfer.from == transfer.to)
            throw Refusal{"a transfer goes from an account to itself"};
    }
    for (const PaymentMethod& method : book.methods)
        known(method.account, "a payment method");
    for (const auto& [key, tags] : data.tags) {
        if (tags.account != 0)
            known(tags.account, "a record");
        // A feeOf tag must name a transfer in this same file.
        if (tags.feeOf != 0 && !transferIds.contains(tags.feeOf))
            throw Refusal{"a record is the fee of the unknown transfer " + std::to_string(tags.feeOf)};
    }
}

} // namespace

std::string accountsPath(const std::string& recordFile) { return besideLedger(recordFile, ".accounts"); }

std::string serializeAccounts(const AccountBook& book, const std::vector<LedgerRecord>& records) {
    ordered_json accounts = ordered_json::array();
    // Names and text are converted from GBK to UTF-8 for JSON; amounts are written as stored.
    for (const Account& account : book.accounts)
        accounts.push_back({{"id", account.id},
                            {"name", gbkToUtf8(account.name)},
                            {"type", gbkToUtf8(accountTypeName(account.type))},
                            {"opening", account.opening},
                            {"openingDate", dateText(account.openingDate)},
                            {"closed", account.closed}});
    ordered_json transfers = ordered_json::array();
    for (const Transfer& transfer : book.transfers)
        transfers.push_back({{"id", transfer.id},
                             {"date", dateText(transfer.date)},
                             {"from", transfer.from},
                             {"to", transfer.to},
                             {"amount", transfer.amount},
                             {"fee", transfer.fee},
                             {"note", gbkToUtf8(transfer.note)},
                             {"reconciled", transfer.reconciled}});
    ordered_json methods = ordered_json::array();
    for (const PaymentMethod& method : book.methods)
        methods.push_back({{"method", gbkToUtf8(method.method)}, {"account", method.account}});
    // In the order of the records, so that a save that changes little changes little of the file.
    ordered_json tagged = ordered_json::array();
    // tagsByKey is used only to learn whether any record has tags; keys are computed only in that
    // case.
    const std::unordered_map<std::string, RecordTags> tags = tagsByKey(records);
    if (!tags.empty()) {
        const std::vector<std::string> keys = contentKeys(records);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const RecordTags& t = records[i].tags;
            if (t == RecordTags{})
                continue;
            ordered_json entry = {{"key", keys[i]}};
            // An account tag equal to the default is left out, since an untagged record belongs to
            // the default anyway.
            if (t.account != 0 && t.account != book.defaultAccount)
                entry["account"] = t.account;
            if (t.feeOf != 0)
                entry["feeOf"] = t.feeOf;
            if (t.reconciled)
                entry["reconciled"] = true;
            // An entry holding only its key carries no tag, so it is left out.
            if (entry.size() > 1)
                tagged.push_back(std::move(entry));
        }
    }
    // dump(1) indents by one space per level, and a trailing newline ends the file.
    return ordered_json{{"accounts", accounts},
                        {"defaultAccount", book.defaultAccount},
                        {"transfers", transfers},
                        {"methods", methods},
                        {"records", tagged}}
               .dump(1) +
           "\n";
}

std::optional<AccountsData> parseAccounts(std::string_view text, std::string& error) {
    // Parsing without exceptions yields a discarded value when the text is malformed.
    const ordered_json json = ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        error = "the accounts file is no JSON";
        return std::nullopt;
    }
    try {
        const Fields top(json, "the accounts", {"accounts", "defaultAccount", "transfers", "methods", "records"});
        AccountsData data;
        if (const ordered_json* list = listOf(top, "accounts"))
            for (const ordered_json& item : *list)
                data.book.accounts.push_back(accountFrom(item));
        // An integer 0 means no default and leaves it at 0; any other value must be a valid id.
        if (const ordered_json* id = top.find("defaultAccount"); id && !(id->is_number_integer() && *id == 0))
            data.book.defaultAccount = idOf(top, "defaultAccount", true);
        if (const ordered_json* list = listOf(top, "transfers"))
            for (const ordered_json& item : *list)
                data.book.transfers.push_back(transferFrom(item));
        if (const ordered_json* list = listOf(top, "methods"))
            for (const ordered_json& item : *list)
                data.book.methods.push_back(methodFrom(item));
        if (const ordered_json* list = listOf(top, "records"))
            for (const ordered_json& item : *list) {
                auto [key, tags] = tagsFrom(item);
                // Two entries with one key would leave that record's tags ambiguous, so they are
                // refused.
                if (!data.tags.emplace(std::move(key), tags).second)
                    throw Refusal{"two records have the same key"};
            }
        // checkBook runs only after every part is read, because it cross-checks ids between the
        // parts.
        checkBook(data);
        return data;
    } catch (const Refusal& refusal) {
        error = refusal.why;
        return std::nullopt;
    }
}

AccountsLoad loadAccounts(const std::string& recordFile) {
    AccountsLoad load;
    const FileRead file =
        readKeptBesideLedger(accountsPath(recordFile), recordFile, LARGEST_ACCOUNTS, "the accounts file", load.error);
    // A missing file is not an error: the load is returned with its defaults and no data.
    if (file.status == FileRead::Status::Missing)
        return load;
    // Any outcome from here that is not a successful parse leaves Damaged, with the reason in
    // load.error.
    load.status = AccountsLoad::Status::Damaged;
    if (file.status != FileRead::Status::Ok)
        return load;
    if (auto read = parseAccounts(file.bytes, load.error)) {
        load.status = AccountsLoad::Status::Ok;
        load.data = std::move(*read);
    }
    return load;
}

AccountsSave saveAccounts(const std::string& recordFile, const AccountBook& book,
                          const std::vector<LedgerRecord>& records, std::time_t now, HistoryProblem& problem) {
    const std::string path = accountsPath(recordFile);
    const FileRead before = readKeptFile(path, recordFile);
    // With no file and an empty book, nothing is created for a user without accounts.
    if (before.status == FileRead::Status::Missing && book.empty())
        return AccountsSave::Unchanged;
    const std::string bytes = serializeAccounts(book, records);
    // Identical bytes mean there is nothing to write.
    if (before.status == FileRead::Status::Ok && before.bytes == bytes)
        return AccountsSave::Unchanged;
    // The old contents are kept as a version before being overwritten. If that fails, the file is
    // left as it was.
    if (before.status == FileRead::Status::Ok &&
        !keepSidecarVersion(recordFile, Sidecar::Accounts, before.bytes, now, problem))
        return AccountsSave::KeepFailed;
    if (!writeKeptFile(path, recordFile, bytes))
        return AccountsSave::Failed;
    // The new contents are kept as a version too; the result of that call does not change the
    // outcome.
    keepSidecarVersion(recordFile, Sidecar::Accounts, bytes, now, problem);
    return AccountsSave::Saved;
}
