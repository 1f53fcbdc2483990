#pragma once

#include "core/accounts/accountbook.h"

#include <QComboBox>

#include <cstdint>
#include <vector>

class LedgerContext;

// The account of a record or a transfer: the open accounts in the order they were created, and
// the one picked before where it has been closed since.
class AccountPicker final : public QComboBox {
    Q_OBJECT

public:
    explicit AccountPicker(QWidget* parent);
    // Fills it from the book, keeping the account picked where it is still there, else `fallback`.
    void fill(const AccountBook& book, std::uint32_t fallback);
    std::uint32_t account() const;
    void setAccount(std::uint32_t id);
};

// Asks before records that were reconciled against a statement change; true when they may (or
// none of them was reconciled).
bool mayChangeReconciled(LedgerContext& context, QWidget* parent, const std::vector<std::size_t>& positions);
