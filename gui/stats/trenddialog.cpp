/*
 * Draws a month-by-month chart of all expenses, all income or one item over a chosen range, and
 * lets the user change or delete the records of a clicked month. The item list, the two month
 * pickers and the last-year checkbox feed query(), and every change to them reruns refresh(), as
 * does the context's recordsChanged signal. refresh() recomputes m_months with trend() and
 * rebuilds the whole chart each time. A bar click calls showMonth(), which stores its position in
 * m_shownMonth so the next refresh lists that position again. Edits and deletions go through the
 * shared LedgerContext and come back here as a refresh.
 */
#include "gui/stats/trenddialog.h"

#include "core/stats/statistics.h"
#include "gui/app/ledgercontext.h"
#include "gui/pages/editrecorddialog.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// The item list's first entries: every record of a kind.
constexpr int ALL_EXPENSES = 0, ALL_INCOME = 1;

// The picker shows only year and month, and the cursor starts in the month section, so the arrow
// keys step by month; the day of its date is carried along but monthOf ignores it.
QDateEdit* monthEdit(const QDate& month, const char* name, QWidget* parent) {
    auto* edit = new QDateEdit(month, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM"));
    edit->setMinimumDate(QDate(1900, 1, 1));
    edit->setCurrentSection(QDateTimeEdit::MonthSection);
    return edit;
}

// Only the year and the month of the picker's date are taken; the day is dropped.
YearMonth monthOf(const QDateEdit* edit) { return {edit->date().year(), edit->date().month()}; }

} // namespace

// The "from" picker starts eleven months before today, so with "to" on the current month the
// default range covers twelve months; for example, a current month of June gives July of last year
// to June.
TrendDialog::TrendDialog(LedgerContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_itemList(new QComboBox(this)),
      m_fromEdit(monthEdit(QDate::currentDate().addMonths(-11), "fromEdit", this)),
      m_toEdit(monthEdit(QDate::currentDate(), "toEdit", this)),
      m_lastYearCheck(new QCheckBox(QStringLiteral("与去年同期比较"), this)), m_chartView(new QChartView(this)),
      m_monthLabel(new QLabel(this)), m_recordView(new QTableView(this)), m_recordModel(new RecordListModel(this)) {
    setWindowTitle(QStringLiteral("趋势"));
    blackOnWhite(this);
    m_itemList->setObjectName(QStringLiteral("itemList"));
    m_lastYearCheck->setObjectName(QStringLiteral("lastYearCheck"));
    m_chartView->setObjectName(QStringLiteral("trendChart"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_monthLabel->setObjectName(QStringLiteral("monthLabel"));
    m_recordView->setObjectName(QStringLiteral("monthRecords"));
    // The columns come from an empty trendMonthRecords result, so the list has its headers before
    // any month is shown.
    setUpRecordList(m_recordView, m_recordModel, trendMonthRecords({}, {}, {}).columns, false);
    // The list is filled before currentIndexChanged is connected below, so adding the first entry,
    // which moves the current index to 0, does not call refresh before the chart view is set up.
    fillItems();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("项目："), this));
    top->addWidget(m_itemList);
    top->addWidget(new QLabel(QStringLiteral("从"), this));
    top->addWidget(m_fromEdit);
    top->addWidget(new QLabel(QStringLiteral("到"), this));
    top->addWidget(m_toEdit);
    top->addWidget(m_lastYearCheck);
    top->addStretch();
    auto* edit = namedButton(QStringLiteral("修改"), "editButton", this);
    auto* remove = namedButton(QStringLiteral("删除"), "deleteButton", this);
    auto* close = namedButton(QStringLiteral("关闭"), "closeButton", this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_monthLabel, 1);
    for (QPushButton* each : {edit, remove, close})
        bottom->addWidget(each);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_chartView, 3);
    layout->addWidget(m_recordView, 2);
    layout->addLayout(bottom);
    resize(dialogSize(QSize(780, 560), this));

    connect(m_itemList, &QComboBox::currentIndexChanged, this, &TrendDialog::refresh);
    connect(m_fromEdit, &QDateEdit::dateChanged, this, &TrendDialog::refresh);
    connect(m_toEdit, &QDateEdit::dateChanged, this, &TrendDialog::refresh);
    connect(m_lastYearCheck, &QCheckBox::toggled, this, &TrendDialog::refresh);
    connect(m_recordView, &QTableView::doubleClicked, this, &TrendDialog::onEditClicked);
    connect(edit, &QPushButton::clicked, this, &TrendDialog::onEditClicked);
    connect(remove, &QPushButton::clicked, this, &TrendDialog::onDeleteClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    deleteKey(m_recordView, this, &TrendDialog::onDeleteClicked);
    // A change made on any page also redraws this chart.
    connect(&m_context, &LedgerContext::recordsChanged, this, &TrendDialog::refresh);
    m_context.reachUndo(this);
    // The first draw runs only after every connection is made.
    refresh();
}

// The list holds the two fixed entries, then every expense item, then every income item. Each item
// entry stores its kind as an int together with its GBK name as data for query(), and its text is
// decoded for display. This runs only from the constructor, so the item entries come from the
// ledger as it was when the dialog opened.
void TrendDialog::fillItems() {
    m_itemList->addItem(QStringLiteral("全部支出"));
    m_itemList->addItem(QStringLiteral("全部收入"));
    for (const RecordKind kind : {RecordKind::Expense, RecordKind::Income})
        for (const std::string& item : trendItems(m_context.ledger().records, kind))
            m_itemList->addItem(fromGbk(item), QVariant::fromValue(std::pair(static_cast<int>(kind), item)));
}

// Starts as all expenses with no item. Index 1 switches the kind to income, and any higher index
// takes both kind and item from the entry's data. An index of -1 matches neither test and stays
// all expenses.
TrendQuery TrendDialog::query() const {
    TrendQuery query{monthOf(m_fromEdit), monthOf(m_toEdit), RecordKind::Expense, std::nullopt};
    const int chosen = m_itemList->currentIndex();
    if (chosen == ALL_INCOME)
        query.kind = RecordKind::Income;
    if (chosen > ALL_INCOME) {
        const auto [kind, item] = m_itemList->currentData().value<std::pair<int, std::string>>();
        query.kind = static_cast<RecordKind>(kind);
        query.item = item;
    }
    return query;
}

// m_months is replaced first because the hover and click handlers read it through this when they
// fire, not when they are connected.
void TrendDialog::refresh() {
    const TrendQuery asked = query();
    m_months = trend(m_context.ledger().records, asked);

    auto* bars = new QBarSeries;
    auto* now = new QBarSet(QStringLiteral("本期"));
    now->setColor(asked.kind == RecordKind::Income ? QColor(0, 190, 0) : QColor(220, 60, 50));
    // The last-year set is always built but appended only when the box is checked; otherwise it
    // has no owner and is deleted here.
    auto* before = new QBarSet(QStringLiteral("去年同期"));
    before->setColor(QColor(170, 170, 170));
    auto* average = new QLineSeries;
    average->setName(QStringLiteral("三月平均"));
    average->setColor(QColor(60, 90, 200));
    QStringList months;
    double highest = 0;
    for (std::size_t i = 0; i < m_months.size(); ++i) {
        const TrendMonth& month = m_months[i];
        *now << month.amount;
        *before << month.lastYear;
        average->append(static_cast<double>(i), month.average);
        // Bar labels carry only the month number; the range's years are in the title set below.
        months << QStringLiteral("%1月").arg(month.month.month); // the years in the chart's title
        // Last year's figures raise the axis only when their bars are shown, so hidden bars never
        // stretch it.
        highest = std::max({highest, month.amount, month.average, m_lastYearCheck->isChecked() ? month.lastYear : 0});
    }
    bars->append(now);
    if (m_lastYearCheck->isChecked())
        bars->append(before);
    else
        delete before;

    auto* chart = new QChart;
    chart->addSeries(bars);
    chart->addSeries(average);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(months);
    auto* axisY = new QValueAxis;
    // With 5% headroom a top of 200 gives 210 before applyNiceNumbers rounds it. An empty or
    // all-zero range would give a 0 to 0 axis, so 1 keeps a usable scale.
    axisY->setRange(0, highest > 0 ? highest * 1.05 : 1);
    axisY->applyNiceNumbers();
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(bars), static_cast<QAbstractSeries*>(average)}) {
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    if (!m_months.empty())
        chart->setTitle(QStringLiteral("%1年%2月至%3年%4月")
                            .arg(m_months.front().month.year)
                            .arg(m_months.front().month.month)
                            .arg(m_months.back().month.year)
                            .arg(m_months.back().month.month));
    QChart* old = m_chartView->chart();
    m_chartView->setChart(chart);
    // QChart owns the series added to it, so deleting the old chart also frees the old series
    // along with their hover and click connections.
    delete old;

    // A bar's figure on hover; a click lists its month's records.
    connect(bars, &QBarSeries::hovered, this, [this](bool over, int index, QBarSet* set) {
        // The tooltip is hidden when the pointer leaves a bar or the index falls outside m_months.
        if (!over || index < 0 || index >= static_cast<int>(m_months.size()))
            return QToolTip::hideText();
        // The figures are formatted by trendList, so the tooltip reads as the table does. Column 0
        // is the month, column 1 this period and column 2 last year.
        const ListTable shown = trendList(m_months);
        // The set is told apart by its label, so this text must match the one given to the
        // last-year set above.
        const bool lastYear = set->label() == QStringLiteral("去年同期");
        QToolTip::showText(QCursor::pos(),
                           QStringLiteral("%1  %2：%3元")
                               .arg(fromGbk(shown.rows[static_cast<std::size_t>(index)][0]), set->label(),
                                    fromGbk(shown.rows[static_cast<std::size_t>(index)][lastYear ? 2 : 1])));
    });
    connect(bars, &QBarSeries::clicked, this, [this](int index, QBarSet*) { showMonth(index); });
    // A clicked month is kept by position, so after the range moves the same position can name
    // another month. When it no longer fits, the list is emptied but keeps the query's columns.
    if (m_shownMonth && *m_shownMonth < static_cast<int>(m_months.size()))
        showMonth(*m_shownMonth);
    else
        m_recordModel->setList(trendMonthRecords({}, asked, {}));
}

void TrendDialog::showMonth(int index) {
    // An index outside the range is ignored and leaves m_shownMonth as it was.
    if (index < 0 || index >= static_cast<int>(m_months.size()))
        return;
    m_shownMonth = index;
    const YearMonth month = m_months[static_cast<std::size_t>(index)].month;
    m_recordModel->setList(trendMonthRecords(m_context.ledger().records, query(), month));
    // Rows are coloured by kind only when the text-colour setting is non-zero.
    if (m_context.setting(TEXT_COLOR) != 0)
        m_recordModel->colourRowsByKind();
    m_monthLabel->setText(
        QStringLiteral("%1年%2月：%3条记录").arg(month.year).arg(month.month).arg(m_recordModel->rowCount()));
}

// Only the first selected row counts. listedRecord maps that list row back to a ledger index, and
// nothing happens when it yields none.
void TrendDialog::onEditClicked() {
    const std::vector<std::size_t> rows = selectedRows(m_recordView);
    if (rows.empty())
        return;
    const std::optional<std::size_t> index =
        listedRecord(m_context.ledger().records, m_recordModel->list(), rows.front());
    if (!index)
        return;
    EditRecordDialog dialog(m_context, statisticsEditMode(m_context.ledger().records[*index].kind, true), *index, this);
    if (dialog.exec() == QDialog::Accepted)
        m_context.announceRecordsChanged(); // every page and this chart show the change
}

void TrendDialog::onDeleteClicked() {
    const std::vector<std::size_t> rows = selectedRows(m_recordView);
    // The question is asked before the row is mapped to a record, and a "no" ends the call with
    // nothing changed.
    if (rows.empty() || !m_context.prompter().askYesNo(this, QStringLiteral("您确定要删除指定的记录吗？")))
        return;
    const std::optional<std::size_t> index =
        listedRecord(m_context.ledger().records, m_recordModel->list(), rows.front());
    if (!index)
        return;
    // The removal goes to the context together with this dialog. The announcement then triggers
    // this dialog's own refresh through recordsChanged.
    m_context.recordChange(this, removedRecords(m_context.ledger().records, {*index}));
    m_context.announceRecordsChanged();
}
