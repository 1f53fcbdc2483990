#pragma once

#include "core/ledger/itemlist.h"
#include "core/plan/plan.h"

#include <QDialog>

class LedgerContext;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableView;
class RecordListModel;

// "预算": each budget of a month with what was carried over, spent and left, and a bar; any month
// can be picked. Budgets are added, changed from the month shown on, and deleted here.
class BudgetDialog final : public QDialog {
public:
    BudgetDialog(LedgerContext& context, QWidget* parent = nullptr);

    void showMonth(YearMonth month);
    YearMonth month() const;

private:
    void refresh();
    void onAddClicked();
    void onEditClicked();
    void onDeleteClicked();
    // The edit dialog on `start`; what it gives holds from its month on.
    void editBudget(const Budget& start, bool editing);
    // The item of the selected row ("" for all expenses), if a row is selected.
    std::optional<std::string> selectedItem() const;

    LedgerContext& m_context;
    QDateEdit* m_monthEdit;
    QTableView* m_view;
    RecordListModel* m_model;
};

// One budget: its item (or all expenses), the amount per month, the month it starts and whether
// it carries over.
class BudgetEditDialog final : public QDialog {
public:
    BudgetEditDialog(const ItemList& items, const Budget& budget, bool itemFixed, QWidget* parent = nullptr);
    // After an accepted end: the budget as typed.
    const Budget& budget() const { return m_budget; }

private:
    void onSaveClicked();

    Budget m_budget;
    QComboBox* m_itemEdit;
    QLineEdit* m_amountEdit;
    QDateEdit* m_fromEdit;
    QCheckBox* m_carryCheck;
};
