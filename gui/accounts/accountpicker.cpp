/*
 * A combo box listing accounts by name, each item carrying the account id as its data, plus a
 * check run before reconciled records are changed. fill rebuilds the list from a book and keeps
 * the current pick where that account still exists. mayChangeReconciled asks once, on the first
 * reconciled record it meets among the given positions.
 */
#include "gui/accounts/accountpicker.h"

#include "gui/app/ledgercontext.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/prompter.h"

AccountPicker::AccountPicker(QWidget* parent) : QComboBox(parent) { setObjectName(QStringLiteral("accountPicker")); }

void AccountPicker::fill(const AccountBook& book, std::uint32_t fallback) {
    // The current pick survives only when the combo already had items and its account is still in
    // the book. Closed accounts are left out except that pick, so an account closed since it was
    // chosen still shows.
    const std::uint32_t picked = count() > 0 && findAccount(book, account()) ? account() : fallback;
    clear();
    for (const Account& a : book.accounts)
        if (!a.closed || a.id == picked)
            addItem(fromGbk(a.name), QVariant::fromValue(a.id));
    setAccount(picked);
}

std::uint32_t AccountPicker::account() const { return currentData().value<std::uint32_t>(); }

void AccountPicker::setAccount(std::uint32_t id) {
    const int at = findData(QVariant::fromValue(id));
    // An id not among the items, such as 0, falls back to the first row.
    setCurrentIndex(at >= 0 ? at : 0);
}

bool mayChangeReconciled(LedgerContext& context, QWidget* parent, const std::vector<std::size_t>& positions) {
    const std::vector<LedgerRecord>& records = context.ledger().records;
    // Positions past the end of the records are skipped; the question is asked once, for the first
    // reconciled record found.
    for (const std::size_t at : positions)
        if (at < records.size() && records[at].tags.reconciled)
            return context.prompter().askYesNo(
                parent,
                QStringLiteral("这些记录中有已经对过账的（与账单核对过）。改动后，账户的余额可能与账单不再相符。"
                               "确定要改动吗？"));
    return true;
}
