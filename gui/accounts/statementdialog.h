#pragma once

#include "core/accounts/balances.h"

#include <QDialog>

class AccountPicker;
class LedgerContext;
class QDateEdit;
class QLabel;
class QTableView;
class RecordListModel;

// "账户明细": an account's records and transfers over a period with the running balance; a double
// click changes the record or the transfer.
class StatementDialog final : public QDialog {
public:
    StatementDialog(LedgerContext& context, std::uint32_t account, QWidget* parent = nullptr);

private:
    void refresh();
    void openLine(int row);

    LedgerContext& m_context;
    AccountPicker* m_picker;
    QDateEdit* m_fromEdit;
    QDateEdit* m_toEdit;
    QTableView* m_view;
    RecordListModel* m_model;
    QLabel* m_totals;
    Statement m_statement;
};
