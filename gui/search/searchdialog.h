#pragma once

#include "core/search/search.h"

#include <QDialog>

#include <optional>

class LedgerContext;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;
class QWidget;
class RecordListModel;

// "查找": one box that finds records as the user types (in the item or counterpart and the note),
// with the other conditions one click away (a period, kinds, an amount range, debts written off or
// open). The results list as the combined page lists records, their sums below; a double click
// edits one; 销账 and 删除 work from the list, and every change is undone like any other. The
// results follow every change of the ledger while the window is open.
class SearchDialog final : public QDialog {
public:
    SearchDialog(LedgerContext& context, QWidget* parent = nullptr);
    // Runs the search now (typing waits a moment before it does).
    void search();

private:
    SearchQuery query() const;
    std::optional<std::size_t> selectedRecord() const;
    void onEditClicked();
    void onWriteOffClicked();
    void onDeleteClicked();

    LedgerContext& m_context;
    QLineEdit* m_text;
    QWidget* m_conditions;
    QCheckBox* m_fromCheck;
    QCheckBox* m_toCheck;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QCheckBox* m_kinds[4];
    QLineEdit* m_least;
    QLineEdit* m_most;
    QComboBox* m_debts;
    QTableView* m_view;
    RecordListModel* m_model;
    QLabel* m_sums;
    QTimer* m_typing;
};
