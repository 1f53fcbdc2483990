#pragma once

#include "core/accounts/accountbook.h"
#include "core/import/billimport.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

class LedgerContext;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

// The rows of a bill as the preview lists them: a check box, date, kind, item (editable), amount,
// note and fate. The rows themselves are the core's; the model only shows and edits them.
class BillRowsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit BillRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // `book` names the rows' accounts; it outlives the model's use of it.
    void setBill(Bill* bill, const AccountBook* book = nullptr);
    // Whether the row's item was changed by hand in the preview.
    bool itemChanged(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    void checksChanged();

private:
    Bill* m_bill = nullptr;
    const AccountBook* m_book = nullptr;
    std::vector<bool> m_itemChanged;
};

// "导入账单": what the file was recognised as, the mapping of a CSV of no known format, every row
// with its fate, and the totals of what will be added. Nothing is written until "导入". While the
// user keeps accounts, every row shows its account (a payment method no account stands for is asked
// about once), money moved between the user's own accounts comes as transfers, and a CSV statement
// is of an account picked above it.
class BillImportDialog final : public QDialog {
public:
    // `bytes` are the bill's file, `opened` its table as read from them.
    BillImportDialog(LedgerContext& context, std::string bytes, OpenedBill opened, ImportMemory& memory,
                     QWidget* parent = nullptr);

    const Bill& bill() const { return m_bill; }
    // The user's accounts with the payment methods learned in this import.
    const AccountBook& book() const { return m_book; }
    // False when the user stopped reading a large bill.
    bool ready() const { return m_ready; }

private:
    void buildMapping(QWidget* parent, QLayout* into);
    CsvMapping mappingFromFields() const;
    void readRows(const std::optional<CsvMapping>& mapping);
    void showSummary();
    void fitTextColumns();
    void onMappingChanged();
    void onRememberRuleClicked();
    void onRulesClicked();
    void onImportClicked();
    // Asks which account each payment method no account stands for is, once per method.
    void askUnknownMethods();

    LedgerContext& m_context;
    OpenedBill m_opened;
    // A bill of a known format keeps its bytes, a quarter of its table, and lets the table go once
    // its rows are read: read again from the bytes where the rows are (another rule, another
    // account). Any other CSV keeps its table, which its mapping works on.
    std::string m_bytes;
    ImportMemory& m_memory;
    Bill m_bill;
    bool m_ready = true;
    BillRowsModel* m_model;
    QTableView* m_view;
    QLabel* m_summary;
    QLabel* m_totals;
    QLabel* m_replaced;
    QPushButton* m_ruleButton;
    QSpinBox* m_headerRow = nullptr;
    std::vector<QComboBox*> m_columns; // date, amount, income, expense, item, note
    AccountBook m_book;
    std::vector<std::string> m_askedMethods;
    QComboBox* m_statementAccount = nullptr; // the account a CSV statement is of
};

// "导入账单…": picks a file, shows the preview and, on "导入", appends the records in date order,
// saves the ledger (the version before marked "导入前") and the import's memory; undone as one step.
void importBill(LedgerContext& context, QWidget* parent);
