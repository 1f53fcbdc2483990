/*
 * Draws charts from figures the core has already computed: a share pie with a legend of its own,
 * and a dialog of monthly expense, income and balance bars for one settled year. Both wrap their
 * QChart in an antialiased QChartView made by chartView. The pie asks pieChart for at most
 * MOST_SLICES slices. Its legend is an HTML label under the chart, coloured to match the slices,
 * and it also names the items that pieChart left out of the drawing.
 */
#include "gui/stats/charts.h"

#include "gui/stats/settlementchart.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/skinmetrics.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// Passed to pieChart as the slice limit and also sizes the colour table; colour indices wrap
// modulo this count.
constexpr std::size_t MOST_SLICES = 7;
// One colour a slice, far enough apart to tell neighbours from each other.
const QColor SLICE_COLOURS[MOST_SLICES] = {{220, 60, 50},  {240, 150, 40}, {230, 210, 60}, {90, 180, 80},
                                           {60, 170, 200}, {70, 100, 200}, {150, 90, 190}};

// Antialiasing smooths the pie edges and bar outlines.
QChartView* chartView(QChart* chart, QWidget* parent) {
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

} // namespace

// The returned box holds the chart view and the legend label; parent may be null, as the share
// dialogs pass, and the box is then parented by the layout it is added to.
QWidget* sharePieChart(const std::vector<ItemShare>& shares, QWidget* parent) {
    const PieChart pie = pieChart(shares, MOST_SLICES);
    auto* series = new QPieSeries;
    series->setPieSize(0.9);
    for (const PieSlice& slice : pie.slices) {
        QPieSlice* drawn = series->append(fromGbk(slice.item), slice.sum);
        // series->count() - 1 is the index of the slice just appended, so slice n gets colour n,
        // and an eighth slice would wrap back to the first colour.
        drawn->setColor(SLICE_COLOURS[static_cast<std::size_t>(series->count() - 1) % MOST_SLICES]);
        drawn->setBorderColor(Qt::white);
    }
    auto* chart = new QChart;
    chart->addSeries(series); // gives the slices their colours
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);

    // The labels live in a legend of the widget's own, which wraps instead of cutting a text short.
    QString legend;
    // slices() returns the slices in append order, so drawn[i] is the slice drawn for
    // pie.slices[i].
    const QList<QPieSlice*> drawn = series->slices();
    for (std::size_t i = 0; i < pie.slices.size(); ++i)
        legend += QStringLiteral("<span style=\"color:%1\">&#9632;</span> %2 %3%<br>")
                      .arg(drawn[static_cast<qsizetype>(i)]->color().name(),
                           fromGbk(pie.slices[i].item).toHtmlEscaped(), fromGbk(pie.slices[i].share));
    // Items pieChart could not draw are listed after a blank line, joined by 、.
    if (!pie.notDrawn.empty()) {
        QStringList names;
        for (const ItemShare& item : pie.notDrawn)
            names << fromGbk(item.item).toHtmlEscaped();
        legend += QStringLiteral("<br>饼图无法画出金额不为正的项目：%1").arg(names.join(QStringLiteral("、")));
    }

    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("shareChart"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QChartView* view = chartView(chart, box);
    view->setObjectName(QStringLiteral("sharePie"));
    view->setMinimumSize(260, 220);
    auto* labels = new QLabel(legend, box);
    labels->setObjectName(QStringLiteral("shareLegend"));
    labels->setWordWrap(true);
    labels->setTextFormat(Qt::RichText);
    layout->addWidget(view, 1);
    layout->addWidget(labels);
    return box;
}

// One bar set each for expense, income and balance, with one bar per month in each set.
SettlementChart::SettlementChart(int year, const StatisticsView& settlement, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("%1年各月收支").arg(year));
    struct Bars {
        const char* caption;
        // A reference into settlement, which only needs to live for the duration of the
        // constructor, since every value is copied into the bar sets here.
        const std::vector<double>& values;
        QColor colour;
    };
    const Bars bars[] = {{"支出", settlement.monthExpense, QColor(255, 0, 0)},
                         {"收入", settlement.monthIncome, QColor(0, 190, 0)},
                         {"结余", settlement.monthBalance, QColor(128, 0, 0)}};
    auto* series = new QBarSeries;
    // Both bounds start at 0, so the value axis always includes zero.
    double lowest = 0, highest = 0;
    for (const Bars& bar : bars) {
        auto* set = new QBarSet(QString::fromUtf8(bar.caption));
        set->setColor(bar.colour);
        for (const double value : bar.values) {
            *set << value;
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        series->append(set);
    }
    QStringList months;
    // One label per entry of monthExpense, numbered from 1月.
    for (std::size_t m = 1; m <= settlement.monthExpense.size(); ++m)
        months << QStringLiteral("%1月").arg(m);
    auto* chart = new QChart;
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(months);
    auto* axisY = new QValueAxis;
    // Room above and below, so a month that spent more than it took in is not cut off.
    const double span = highest - lowest > 0 ? highest - lowest : 1;
    // With lowest -200 and highest 1000 the span is 1200, so the range is -260 to 1060; with no
    // negative month the axis starts at 0, and a year of all zeros gets 0 to 1.
    axisY->setRange(lowest < 0 ? lowest - span * 0.05 : 0, highest > 0 ? highest + span * 0.05 : 1);
    axisY->applyNiceNumbers(); // only ever widens the range
    // Axis labels show whole numbers only.
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    chart->legend()->setAlignment(Qt::AlignBottom);
    QChartView* view = chartView(chart, this);
    view->setObjectName(QStringLiteral("settlementChart"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view);
    resize(dialogSize(QSize(640, 400), this));
}
