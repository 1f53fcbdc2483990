#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class LedgerContext;
class QDateEdit;
class QLabel;
class QTableView;
class RecordListModel;

// "账户": every open account with its type and its balance on a chosen day (today at first), the
// total, and what is done with accounts: make and change them, pick the default one, transfer
// between them, reconcile one against a statement; a double click shows an account's records.
class AccountsDialog final : public QDialog {
public:
    explicit AccountsDialog(LedgerContext& context, QWidget* parent = nullptr);

private:
    void refresh();
    // The account of the selected row; 0 when none is selected.
    std::uint32_t selectedAccount() const;
    void onNewClicked();
    void onChangeClicked();
    void onDefaultClicked();
    void onTransferClicked();
    void onReconcileClicked();
    void openStatement();

    LedgerContext& m_context;
    QDateEdit* m_dateEdit;
    QTableView* m_view;
    RecordListModel* m_model;
    QLabel* m_total;
    QLabel* m_defaultLabel;
    std::vector<std::uint32_t> m_rowAccounts; // the account of each row
};
