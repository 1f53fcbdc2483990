#pragma once

#include <QDialog>

#include <string>

class LedgerContext;
class QLineEdit;
class QTableView;
class RecordListModel;

// "债务一览": every person with what was lent and borrowed, written off and still open, across all
// years, the most open first, with totals. A double click lists that person's debts.
class DebtsByPersonDialog final : public QDialog {
public:
    DebtsByPersonDialog(LedgerContext& context, QWidget* parent = nullptr);

    void refresh();
    // Opens the debts of the person in `row` (the totals row opens nothing).
    void openPerson(int row);

private:
    LedgerContext& m_context;
    QTableView* m_view;
    RecordListModel* m_model;
    QLineEdit* m_openLent;
    QLineEdit* m_openBorrowed;
};

// One person's debt records, latest first; "修改" and "销账" work as on the debt page.
class PersonDebtsDialog final : public QDialog {
public:
    PersonDebtsDialog(LedgerContext& context, std::string person, QWidget* parent = nullptr);

private:
    void refresh();
    void onEditClicked();
    void onWriteOffClicked();
    std::optional<std::size_t> selectedRecord() const;

    LedgerContext& m_context;
    std::string m_person;
    QTableView* m_view;
    RecordListModel* m_model;
};
