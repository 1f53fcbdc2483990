#pragma once

#include "core/accounts/balances.h"

#include <QDialog>

class AccountPicker;
class LedgerContext;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

// "对账": an account's records and transfers up to a statement's date that are not reconciled yet,
// each ticked off against the statement; the difference to its closing balance shows as they are
// ticked, and 完成 marks the ticked ones reconciled.
class ReconcileDialog final : public QDialog {
public:
    ReconcileDialog(LedgerContext& context, std::uint32_t account, QWidget* parent = nullptr);

private:
    void start();
    void onTicked(QTableWidgetItem* item);
    void showDifference();
    void onFinishClicked();

    LedgerContext& m_context;
    AccountPicker* m_picker;
    QDateEdit* m_dateEdit;
    QLineEdit* m_balanceEdit;
    QTableWidget* m_table;
    QLabel* m_difference;
    Reconciliation m_reconciliation;
    std::vector<bool> m_ticked;
    std::int64_t m_tickedCents = 0;
};
