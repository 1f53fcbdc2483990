#pragma once

#include "core/ledger/itemlist.h"
#include "core/plan/plan.h"

#include <QDialog>

class LedgerContext;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTableView;
class RecordListModel;

// "定期记账": the recurring entries with their rules and next dates; added, changed and deleted
// here. Their occurrences are posted only when the user confirms them (DueDialog).
class RecurringDialog final : public QDialog {
public:
    RecurringDialog(LedgerContext& context, QWidget* parent = nullptr);

private:
    void refresh();
    void onAddClicked();
    void onEditClicked();
    void onDeleteClicked();
    std::optional<std::size_t> selectedEntry() const;

    LedgerContext& m_context;
    QTableView* m_view;
    RecordListModel* m_model;
};

// One recurring entry: the record it posts (expense or income, item, amount, note) and its rule.
class RecurringEditDialog final : public QDialog {
public:
    RecurringEditDialog(const Ledger& ledger, const Recurring& entry, QWidget* parent = nullptr);
    // After an accepted end: the entry as typed (what it already handled kept).
    const Recurring& entry() const { return m_entry; }

private:
    void onKindChosen();
    void onRuleChosen();
    void onSaveClicked();

    const Ledger& m_ledger;
    Recurring m_entry;
    QRadioButton* m_expense;
    QRadioButton* m_income;
    QComboBox* m_itemEdit;
    QLineEdit* m_amountEdit;
    QPlainTextEdit* m_noteEdit;
    QComboBox* m_ruleList;
    QSpinBox* m_everyEdit;
    QSpinBox* m_dayEdit;
    QDateEdit* m_startEdit;
    QRadioButton* m_endless;
    QRadioButton* m_endsOn;
    QRadioButton* m_endsAfter;
    QDateEdit* m_endEdit;
    QSpinBox* m_countEdit;
};

// The occurrences due since the last time, for confirmation: each posted as it is, posted with
// another amount, or skipped. Nothing is posted without the user's word; what was answered is
// never offered again. "以后再说" answers nothing.
class DueDialog final : public QDialog {
public:
    DueDialog(const Plan& plan, std::vector<DueOccurrence> due, QWidget* parent = nullptr);
    // After an accepted end: what to do with each occurrence, in order.
    const std::vector<DueAnswer>& answers() const { return m_answers; }

private:
    void onConfirmClicked();

    std::vector<DueOccurrence> m_due;
    std::vector<DueAnswer> m_answers;
    class QTableWidget* m_table;
};

// Offers what is due on `today`, if anything, and posts what the user confirms: appended as
// ordinary records and undone as one step; the plan remembers what was answered.
void offerDueEntries(LedgerContext& context, CalendarDate today, QWidget* parent);
