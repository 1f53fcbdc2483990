/*
 * Provides the lookups and helpers around an account book. Account type names are kept in GBK and
 * mapped to and from the enum by position. Accounts and transfers are searched by id or name, and
 * new ids are drawn at random. Record tags live apart from the ledger, so each record is matched
 * to them by a key made from a hash of its content and its rank among records of identical
 * content. tagsByKey and applyTags both go through contentKeys, so a record finds its tags again
 * only while its content and that rank stay the same.
 */
#include "core/accounts/accountbook.h"

#include "core/ledger/contenthash.h"
#include "core/ledger/gbk.h"

#include <algorithm>
#include <random>

// Built once on first call. Each name's position is the enum value, so the list must keep the
// enum's order.
const std::vector<std::string>& accountTypeNames() {
    static const std::vector<std::string> NAMES = {gbkText("现金"),   gbkText("储蓄卡"), gbkText("信用卡"),
                                                   gbkText("支付宝"), gbkText("微信"),   gbkText("其他")};
    return NAMES;
}

const std::string& accountTypeName(AccountType type) { return accountTypeNames().at(static_cast<std::size_t>(type)); }

std::optional<AccountType> accountTypeNamed(std::string_view gbkName) {
    const std::vector<std::string>& names = accountTypeNames();
    const auto found = std::find(names.begin(), names.end(), gbkName);
    if (found == names.end())
        return std::nullopt;
    // The found name's index is turned back into the enum: the third name, for example, gives
    // CreditCard.
    return static_cast<AccountType>(found - names.begin());
}

const Account* findAccount(const AccountBook& book, std::uint32_t id) {
    const auto found =
        std::find_if(book.accounts.begin(), book.accounts.end(), [id](const Account& a) { return a.id == id; });
    return found == book.accounts.end() ? nullptr : &*found;
}

const Account* findAccountNamed(const AccountBook& book, std::string_view name) {
    const auto found =
        std::find_if(book.accounts.begin(), book.accounts.end(), [name](const Account& a) { return a.name == name; });
    return found == book.accounts.end() ? nullptr : &*found;
}

const Transfer* findTransfer(const AccountBook& book, std::uint32_t id) {
    const auto found =
        std::find_if(book.transfers.begin(), book.transfers.end(), [id](const Transfer& t) { return t.id == id; });
    return found == book.transfers.end() ? nullptr : &*found;
}

std::uint32_t accountOf(const AccountBook& book, const LedgerRecord& record) {
    // A tag of 0 means the record has no account of its own, so it follows whatever the default is
    // at the time.
    return record.tags.account != 0 ? record.tags.account : book.defaultAccount;
}

std::string accountNameProblem(const AccountBook& book, std::string_view name, std::uint32_t renamed) {
    if (name.empty())
        return gbkText("请输入账户名称。");
    if (name.size() > LONGEST_ACCOUNT_NAME)
        return gbkText("账户名称最多20个字节（10个汉字）。");
    const Account* same = findAccountNamed(book, name);
    // Passing the account's own id as renamed lets it keep its current name. With the default 0,
    // any match is a clash, because ids are never 0.
    if (same && same->id != renamed)
        return gbkText("已有同名的账户。");
    return "";
}

namespace {

std::uint32_t freshId(const auto& taken) {
    // One generator per thread, seeded once from the system's random source.
    static thread_local std::mt19937 generator(std::random_device{}());
    for (;;) {
        const std::uint32_t id = generator();
        // 0 is skipped because tags use it to mean no account or transfer. Ids already taken are
        // drawn again.
        if (id != 0 && !taken(id))
            return id;
    }
}

std::uint64_t contentHash(const LedgerRecord& r) {
    ContentHash hash;
    const auto number = [&](std::int64_t value) {
        // Each number goes in as its eight bytes, in the machine's byte order.
        hash.add(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
    };
    // Each text is preceded by its length, so no two records' fields run together alike.
    const auto text = [&](const std::string& value) {
        // With the length first, an item "ab" followed by an empty note hashes differently from an
        // item "a" followed by a note "b".
        number(static_cast<std::int64_t>(value.size()));
        hash.add(value);
    };
    number(static_cast<std::int64_t>(r.kind));
    number(r.year);
    number(r.month);
    number(r.day);
    text(r.item);
    text(r.quantity);
    text(r.amount);
    text(r.writtenOff);
    text(r.note);
    return hash.value();
}

} // namespace

std::uint32_t freshAccountId(const AccountBook& book) {
    return freshId([&](std::uint32_t id) { return findAccount(book, id) != nullptr; });
}

std::uint32_t freshTransferId(const AccountBook& book) {
    return freshId([&](std::uint32_t id) { return findTransfer(book, id) != nullptr; });
}

const std::string& feeItem() {
    static const std::string ITEM = gbkText("手续费");
    return ITEM;
}

std::vector<std::string> contentKeys(const std::vector<LedgerRecord>& records) {
    std::vector<std::string> keys;
    keys.reserve(records.size());
    std::unordered_map<std::uint64_t, std::uint32_t> seen;
    seen.reserve(records.size());
    char text[40];
    for (const LedgerRecord& record : records) {
        const std::uint64_t hash = contentHash(record);
        // Counts records with this hash so far. The first gets the plain 16-digit hex hash, the
        // second gets the hash with #1, the third #2, so three identical records get distinct keys
        // in file order.
        const std::uint32_t twin = seen[hash]++;
        const int length =
            twin == 0 ? std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash))
                      : std::snprintf(text, sizeof text, "%016llx#%u", static_cast<unsigned long long>(hash), twin);
        keys.emplace_back(text, static_cast<std::size_t>(length));
    }
    return keys;
}

std::unordered_map<std::string, RecordTags> tagsByKey(const std::vector<LedgerRecord>& records) {
    std::unordered_map<std::string, RecordTags> tags;
    // Without any tags there is nothing to key, so hashing every record is skipped.
    bool any = false;
    for (const LedgerRecord& record : records)
        any = any || record.tags != RecordTags{};
    if (!any)
        return tags;
    const std::vector<std::string> keys = contentKeys(records);
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].tags != RecordTags{})
            tags.emplace(keys[i], records[i].tags);
    return tags;
}

void applyTags(std::vector<LedgerRecord>& records, const std::unordered_map<std::string, RecordTags>& tags) {
    // An empty map clears every record's tags without computing any keys.
    if (tags.empty()) {
        for (LedgerRecord& record : records)
            record.tags = {};
        return;
    }
    const std::vector<std::string> keys = contentKeys(records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto found = tags.find(keys[i]);
        records[i].tags = found == tags.end() ? RecordTags{} : found->second;
    }
}

void dropStaleTags(std::vector<LedgerRecord>& records, const AccountBook& book) {
    for (LedgerRecord& record : records) {
        // A tag naming an account gone from the book is reset to 0, which moves the record to the
        // default account.
        if (record.tags.account != 0 && !findAccount(book, record.tags.account))
            record.tags.account = 0;
        if (record.tags.feeOf != 0 && !findTransfer(book, record.tags.feeOf))
            record.tags.feeOf = 0;
    }
}
