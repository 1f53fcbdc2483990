#include "core/merge/accountsmerge.h"

#include "core/ledger/gbk.h"

#include <algorithm>

namespace {

// The three-way merge of a list of things told apart by `keyOf`, in mine's order and then theirs'.
template <typename T, typename KeyOf>
std::vector<T> mergeList(const std::vector<T>& base, const std::vector<T>& mine, const std::vector<T>& theirs,
                         KeyOf keyOf) {
    const auto find = [&](const std::vector<T>& list, const auto& key) -> const T* {
        const auto found = std::find_if(list.begin(), list.end(), [&](const T& item) { return keyOf(item) == key; });
        return found == list.end() ? nullptr : &*found;
    };
    std::vector<T> merged;
    for (const T& item : mine) {
        const T* before = find(base, keyOf(item));
        if (const T* other = find(theirs, keyOf(item)))
            merged.push_back(before && *before == item ? *other : item);
        else if (!before || !(*before == item)) // added here, or changed here and deleted there
            merged.push_back(item);
    }
    for (const T& item : theirs) {
        if (find(mine, keyOf(item)))
            continue;
        const T* before = find(base, keyOf(item));
        if (!before || !(*before == item)) // added there, or changed there and deleted here
            merged.push_back(item);
    }
    return merged;
}

} // namespace

AccountBook mergeBooks(const AccountBook& base, const AccountBook& mine, const AccountBook& theirs) {
    AccountBook merged;
    merged.accounts = mergeList(base.accounts, mine.accounts, theirs.accounts, [](const Account& a) { return a.id; });
    merged.transfers =
        mergeList(base.transfers, mine.transfers, theirs.transfers, [](const Transfer& t) { return t.id; });
    merged.methods =
        mergeList(base.methods, mine.methods, theirs.methods, [](const PaymentMethod& m) { return m.method; });
    merged.defaultAccount = mine.defaultAccount == base.defaultAccount && theirs.defaultAccount != 0
                                ? theirs.defaultAccount
                                : mine.defaultAccount;
    if (!findAccount(merged, merged.defaultAccount))
        merged.defaultAccount = merged.accounts.empty() ? 0 : merged.accounts.front().id;
    // Names stay unique: a later account of a name taken gets a number after it.
    for (std::size_t i = 0; i < merged.accounts.size(); ++i) {
        Account& account = merged.accounts[i];
        const std::string name = account.name;
        for (int n = 2; std::any_of(merged.accounts.begin(), merged.accounts.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&](const Account& a) { return a.name == account.name; });
             ++n) {
            const std::string suffix = std::to_string(n);
            account.name = std::string(gbkPrefix(name, LONGEST_ACCOUNT_NAME - suffix.size())) + suffix;
        }
    }
    // What names an account or transfer that is no longer there is dropped.
    std::erase_if(merged.transfers,
                  [&](const Transfer& t) { return !findAccount(merged, t.from) || !findAccount(merged, t.to); });
    std::erase_if(merged.methods, [&](const PaymentMethod& m) { return !findAccount(merged, m.account); });
    return merged;
}
