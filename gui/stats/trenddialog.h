#pragma once

#include "core/stats/trend.h"

#include <QDialog>

#include <optional>

class LedgerContext;
class QBarSeries;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableView;
class RecordListModel;

// "趋势": the months of a range as bars, with the 3-month average as a line; all expenses, all
// income or one item; last year's same months beside them on request. Hovering a bar shows its
// figure; clicking one lists that month's records of the item below, to change or delete as on
// the statistics page.
class TrendDialog final : public QDialog {
public:
    explicit TrendDialog(LedgerContext& context, QWidget* parent = nullptr);
    // The chart and the month's list drawn again from the ledger.
    void refresh();
    // Lists the records of the `index`-th month of the range, as a click on its bar does.
    void showMonth(int index);
    const std::vector<TrendMonth>& months() const { return m_months; }

private:
    TrendQuery query() const;
    void fillItems();
    void onEditClicked();
    void onDeleteClicked();

    LedgerContext& m_context;
    QComboBox* m_itemList;
    QDateEdit* m_fromEdit;
    QDateEdit* m_toEdit;
    QCheckBox* m_lastYearCheck;
    QChartView* m_chartView;
    QLabel* m_monthLabel;
    QTableView* m_recordView;
    RecordListModel* m_recordModel;
    std::vector<TrendMonth> m_months;
    std::optional<int> m_shownMonth;
};
