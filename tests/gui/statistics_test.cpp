/*
 * Drives the statistics page and its dialogs over a small 2024 ledger for user bob, with a
 * FakePrompter answering confirmations and save dialogs. open() writes the layout setting before
 * building the page, then refreshes it and sets January as the period, so each page test starts
 * there. Tests query or settle, select rows through the select helper, then edit or delete records
 * and check the period list, the record list and the numbered summary labels. The other tests
 * build the daily, share, debt and record query dialogs directly and check their lists, exports
 * and input messages.
 */
#include "core/users/useraccounts.h"
#include "core/ledger/gbk.h"
#include "core/ledger/itemlist.h"
#include "core/ledger/recordfile.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/settings.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/stats/statisticsdialogs.h"
#include "gui/stats/statisticspage.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QValueAxis>

#include <gtest/gtest.h>

namespace {

// Every record falls in 2024; writtenOff defaults to "0.00" and is set only for the debt below.
LedgerRecord record(RecordKind kind, int month, int day, const char* item, const char* amount,
                    const char* writtenOff = "0.00") {
    LedgerRecord r;
    r.kind = kind;
    r.year = 2024;
    r.month = month;
    r.day = day;
    r.item = gbkText(item);
    r.amount = amount;
    r.writtenOff = writtenOff;
    return r;
}

// Reads one column of a named table as display text, row by row, so a test can compare a whole
// column at once.
QStringList column(const QWidget& parent, const char* list, int at) {
    QAbstractItemModel* model = child<QTableView>(parent, list)->model();
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row)
        cells << model->index(row, at).data().toString();
    return cells;
}

// The labels are named "summary<N>", so at = 9 finds "summary9".
QString summary(const QWidget& page, int at) {
    return child<QLabel>(page, ("summary" + std::to_string(at)).c_str())->text();
}

// selectRow alone emits no clicked signal, and clicked is what lists a day's records, so the
// helper emits it itself for column 0 of that row.
void select(const QWidget& parent, const char* list, int row) {
    auto* view = child<QTableView>(parent, list);
    view->selectRow(row);
    Q_EMIT view->clicked(view->model()->index(row, 0));
}

class StatisticsTest : public testing::Test {
protected:
    // The user is created on disk so the record file exists; the deletion test reads it back.
    void SetUp() override {
        resetSettings();
        Ledger& ledger = context.ledger();
        ledger.dataDir = home.path() + "DataRec/";
        ledger.userName = "bob";
        ledger.password = "pw";
        ledger.recordFilePath = recordFilePathFor(ledger.dataDir, "bob");
        ASSERT_EQ(createUser(ledger.dataDir, "bob", "pw"), CreateUserResult::Created);
        // January 3 holds expenses 10 and 20 and income 100; January 5 a loan of 50 with 20
        // written off; February 1 an expense of 5. In the classic layout January's balance is 100
        // - 30 = 70; the new layout also takes off the open 30 of the loan, giving 40.
        ledger.records = {record(RecordKind::Expense, 1, 3, "早饭", "10.00"),
                          record(RecordKind::Income, 1, 3, "工资", "100.00"),
                          record(RecordKind::Expense, 1, 3, "午饭", "20.00"),
                          record(RecordKind::Lent, 1, 5, "老王", "50.00", "20.00"),
                          record(RecordKind::Expense, 2, 1, "晚饭", "5.00")};
    }
    std::unique_ptr<StatisticsPage> open(int layout) {
        // Written before the page is made, so the page built here uses this layout.
        writeSetting(LAYOUT, layout);
        auto page = std::make_unique<StatisticsPage>(context, nullptr);
        page->show();
        page->refreshStatistics();
        page->setPeriod(QDate(2024, 1, 1), QDate(2024, 1, 31));
        return page;
    }
    TempDir home;
    LedgerContext context;
    FakePrompter prompts;
};

TEST_F(StatisticsTest, QueryListsTheDaysAndClickingADayListsItsRecords) {
    auto page = open(0);
    // Before any query, summary 9 shows N/A.
    EXPECT_EQ(summary(*page, 9), QStringLiteral("N/A"));
    EXPECT_EQ(child<QComboBox>(*page, "yearList")->currentText(), QStringLiteral("2024"));
    child<QPushButton>(*page, "queryButton")->click();
    EXPECT_EQ(column(*page, "periodList", 0),
              (QStringList{QStringLiteral("2024-01-03"), QStringLiteral("2024-01-05")}));
    // Column 3 is the running balance; January 5 holds only the hidden debt, so the balance stays
    // 70.
    EXPECT_EQ(column(*page, "periodList", 3), (QStringList{QStringLiteral("70.00"), QStringLiteral("70.00")}));
    EXPECT_EQ(summary(*page, 1), QStringLiteral("N/A")); // classic: no debts
    // Summary 7 is 31, the number of days from January 1 to 31.
    EXPECT_EQ(summary(*page, 7), QStringLiteral("31"));
    EXPECT_EQ(summary(*page, 9), QStringLiteral("70.00"));

    select(*page, "periodList", 0);
    // The day's three records are numbered from 0.
    EXPECT_EQ(column(*page, "recordList", 0),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    select(*page, "periodList", 1);
    EXPECT_TRUE(column(*page, "recordList", 0).isEmpty()); // only a debt, and the classic layout hides debts

    // Deleting the first of three renumbers the rest; the summary drops the record's share; nothing is saved.
    select(*page, "periodList", 0);
    child<QTableView>(*page, "recordList")->selectRow(0);
    // The one queued answer confirms the deletion.
    prompts.answers = {true};
    child<QPushButton>(*page, "deleteButton")->click();
    EXPECT_EQ(column(*page, "recordList", 0), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(context.ledger().records.size(), 4u);
    // Summary 3 is the expense total: 30 less the deleted 10. Summary 9 becomes 100 - 20 = 80.
    EXPECT_EQ(summary(*page, 3), QStringLiteral("20.00"));
    EXPECT_EQ(summary(*page, 9), QStringLiteral("80.00"));
    // finishSaving is called before the file is read, and the bytes are read into a separate
    // Ledger given bob's name and password.
    context.finishSaving();
    Ledger onDisk;
    onDisk.userName = "bob";
    onDisk.password = "pw";
    ASSERT_TRUE(serializeLedger(onDisk, readFile(context.ledger().recordFilePath).bytes).ok());
    EXPECT_EQ(onDisk.records.size(), 4u); // the deletion saved at once
}

TEST_F(StatisticsTest, EditingUpdatesTheRowTheSelectedDayAndTheSummary) {
    auto page = open(1);
    child<QPushButton>(*page, "queryButton")->click();
    // Summary 1 is the loan's open amount, 50 - 20.
    EXPECT_EQ(summary(*page, 1), QStringLiteral("30.00")); // lent, open amount
    // 70 less the open 30 gives 40.
    EXPECT_EQ(summary(*page, 9), QStringLiteral("40.00"));
    select(*page, "periodList", 0);
    child<QTableView>(*page, "recordList")->selectRow(0);
    // The button's click blocks in the modal edit dialog, so the dialog is filled from a
    // zero-delay timer that runs inside its event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The new layout shows the quantity field in the edit dialog.
        EXPECT_TRUE(child<QLineEdit>(*dialog, "quantityEdit")->isVisibleTo(dialog)); // new layout: mode 2
        child<QLineEdit>(*dialog, "amountEdit")->setText(QStringLiteral("15"));
        child<QPushButton>(*dialog, "saveButton")->click();
    });
    child<QPushButton>(*page, "editButton")->click();
    // Column 6 of the record list is the amount; row 0 was 早饭 at 10.00.
    EXPECT_EQ(column(*page, "recordList", 6).front(), QStringLiteral("15.00"));
    // January 3's expenses are now 15 + 20 = 35.
    EXPECT_EQ(column(*page, "periodList", 1).front(), QStringLiteral("35.00"));
    // Day balance: 100 - 35 = 65.
    EXPECT_EQ(column(*page, "periodList", 4).front(), QStringLiteral("65.00"));
    // January 5 takes off the loan's open 30: 65 - 30 = 35.
    EXPECT_EQ(column(*page, "periodList", 4).back(), QStringLiteral("35.00")); // later balances follow at once
    EXPECT_EQ(summary(*page, 3), QStringLiteral("35.00"));
    EXPECT_EQ(summary(*page, 9), QStringLiteral("35.00"));
    // The day stays selected and its records stay listed.
    EXPECT_EQ(selectedRows(child<QTableView>(*page, "periodList")), std::vector<std::size_t>{0});
    // Still three rows for January 3.
    EXPECT_EQ(column(*page, "recordList", 3).size(), 3);
}

TEST_F(StatisticsTest, DeletingComputesThePeriodListAgain) {
    auto page = open(0);
    child<QPushButton>(*page, "queryButton")->click();
    ASSERT_EQ(column(*page, "periodList", 3), (QStringList{QStringLiteral("70.00"), QStringLiteral("70.00")}));
    select(*page, "periodList", 0);
    child<QTableView>(*page, "recordList")->selectRow(0); // 早饭 10.00
    prompts.answers = {true};
    child<QPushButton>(*page, "deleteButton")->click();
    // The day's and every later running balance, and the summary, lose the expense; by the rules
    // of deleting, the summary is the old one without the record's share.
    EXPECT_EQ(column(*page, "periodList", 3), (QStringList{QStringLiteral("80.00"), QStringLiteral("80.00")}));
    EXPECT_EQ(summary(*page, 3), QStringLiteral("20.00"));
    EXPECT_EQ(summary(*page, 9), QStringLiteral("80.00"));
    // The remaining two records move up and are numbered 0 and 1.
    EXPECT_EQ(column(*page, "recordList", 3), (QStringList{QStringLiteral("工资"), QStringLiteral("午饭")}));
    EXPECT_EQ(column(*page, "recordList", 0), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));

    // Undone, the expense is back in the lists, at its old position.
    context.undo();
    // The page is told of the undone change before the lists are read.
    page->showLedgerChange();
    EXPECT_EQ(column(*page, "periodList", 3), (QStringList{QStringLiteral("70.00"), QStringLiteral("70.00")}));
    EXPECT_EQ(column(*page, "recordList", 3).front(), QStringLiteral("早饭"));
    EXPECT_EQ(column(*page, "recordList", 0).front(), QStringLiteral("0"));
}

TEST_F(StatisticsTest, SettlementAndItsMessages) {
    auto page = open(0);
    // Settling lists the twelve months of the selected year.
    child<QPushButton>(*page, "settleButton")->click();
    EXPECT_EQ(column(*page, "periodList", 0).size(), 12);
    // 366 days because 2024 is a leap year.
    EXPECT_EQ(summary(*page, 7), QStringLiteral("366"));
    EXPECT_TRUE(child<QPushButton>(*page, "chartButton")->isEnabled());
    select(*page, "periodList", 1); // February of the year selected
    EXPECT_EQ(column(*page, "recordList", 3), QStringList{QStringLiteral("晚饭")});

    context.ledger().records.clear();
    // With no records left, the refresh shows 0.00 for last month.
    page->refreshStatistics();
    EXPECT_EQ(child<QLabel>(*page, "lastMonthValue")->text(), QStringLiteral("0.00"));
    child<QPushButton>(*page, "settleButton")->click();
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("不存在收支数据！")});

    // Written after the page was built; the refresh below shows the page follows it.
    writeSetting(LAYOUT, 1);
    page->refreshStatistics(); // the columns follow the layout
    EXPECT_EQ(child<QTableView>(*page, "periodList")->model()->columnCount(), 5);
}

TEST_F(StatisticsTest, DialogsShowTheirListsAndCheckTheirInput) {
    DailyRecordsDialog daily(context, {2024, 1, 1}, {2024, 1, 31});
    EXPECT_EQ(child<QLabel>(daily, "periodHeader")->text(), QStringLiteral("2024-01-01 至 2024-01-31"));
    EXPECT_EQ(column(daily, "statisticsList", 1).last(), QStringLiteral("结余"));
    // January's income 100 less expenses 30, shown with three decimals.
    EXPECT_EQ(child<QLineEdit>(daily, "totalField")->text(), QStringLiteral("70.000"));

    ExpenseShareDialog shares(context, {2024, 1, 1}, {2024, 1, 31});
    // 10 and 20 of the 30 spent: 33.33% and 66.67%.
    EXPECT_EQ(column(shares, "statisticsList", 2), (QStringList{QStringLiteral("33.33"), QStringLiteral("66.67")}));
    EXPECT_NE(shares.findChild<QWidget*>(QStringLiteral("shareChart")), nullptr);

    // "导出至EXCEL": the list into a workbook where the user says, and where it went.
    prompts.saveAnswers = {QString::fromStdString(home.path() + "books/shares")};
    child<QPushButton>(shares, "exportButton")->click();
    EXPECT_EQ(prompts.saveFilters.takeLast(), QStringLiteral("Excel文件(*.xlsx);;所有文件(*)"));
    EXPECT_TRUE(home.exists("books/shares.xlsx"));
    EXPECT_EQ(prompts.messages.takeLast(),
              QStringLiteral("导出文件保存于%1books/shares.xlsx!").arg(QString::fromStdString(home.path())));

    // 老王 is saved as a counterpart, giving the keyword list an entry to pick.
    ASSERT_TRUE(saveItemList(context.ledger(), ItemListKind::Counterparts, {gbkText("老王")}));
    DebtQueryDialog debts(context);
    child<QPushButton>(debts, "queryButton")->click();
    // Querying before a keyword is chosen gives this message.
    EXPECT_EQ(prompts.messages.takeLast(), QStringLiteral("关键字不能为空！"));
    child<QComboBox>(debts, "keywordCombo")->setCurrentIndex(0);
    child<QRadioButton>(debts, "yearMode")->click();
    // Year mode enables the year list.
    EXPECT_TRUE(child<QComboBox>(debts, "yearList")->isEnabled());
    child<QPushButton>(debts, "queryButton")->click();
    // One row for each month of the year.
    EXPECT_EQ(column(debts, "statisticsList", 0).size(), 12);
    // The loan's open amount, 50 - 20, shown as -30.
    EXPECT_EQ(child<QLineEdit>(debts, "totalField")->text(), QStringLiteral("-30.000"));
}

TEST_F(StatisticsTest, TheSettlementChartShowsTheSettledYearAsTheLedgerIsNow) {
    context.ledger().records.push_back(record(RecordKind::Expense, 3, 1, "房租", "900.00"));
    context.ledger().records.push_back(record(RecordKind::Expense, 5, 1, "x", "1.00"));
    // The added record is moved to 2023, giving the year list a second entry.
    context.ledger().records.back().year = 2023; // a second year to choose
    auto page = open(0);
    child<QPushButton>(*page, "settleButton")->click(); // 2024
    // After settling 2024 the list is switched to its second year, and the ledger is then changed;
    // the chart must still show 2024 with the March amount as it now is.
    child<QComboBox>(*page, "yearList")->setCurrentIndex(1);
    context.ledger().records.pop_back();
    // After pop_back the last record is the March rent, raised from 900.
    context.ledger().records.back().amount = "1200.00"; // changed after the settlement
    QString title;
    double lowest = 0, march = 0;
    // The chart dialog is modal, so its values are read from a zero-delay timer and the dialog is
    // then rejected to let the click return.
    QTimer::singleShot(0, [&] {
        auto* chart = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chart, nullptr);
        title = chart->windowTitle();
        auto* view = child<QChartView>(*chart, "settlementChart");
        auto* axis = qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).front());
        lowest = axis->min();
        auto* series = qobject_cast<QBarSeries*>(view->chart()->series().front());
        // The first bar set's index 2 is March.
        march = series->barSets().front()->at(2);
        chart->reject();
    });
    child<QPushButton>(*page, "chartButton")->click();
    EXPECT_EQ(title, QStringLiteral("2024年各月收支"));
    EXPECT_EQ(march, 1200.0);
    EXPECT_LT(lowest, -1200.0); // March's balance is drawn whole below the axis
}

TEST_F(StatisticsTest, ThePieAndTheListGiveTheSameShares) {
    // A negative expense and an item name with a space and digits check the legend against the
    // list.
    context.ledger().records.push_back(record(RecordKind::Expense, 1, 4, "退款", "-20.00"));
    context.ledger().records.push_back(record(RecordKind::Expense, 1, 4, "鸡蛋 20个装特价", "5.00"));
    ExpenseShareDialog shares(context, {2024, 1, 1}, {2024, 1, 31});
    const QStringList percents = column(shares, "statisticsList", 2);
    const QString legend = child<QLabel>(shares, "shareLegend")->text();
    // Each legend entry must read the item, a space and the same percentage the list gives that
    // item, found by the item's row in column 0.
    for (const QString& item : {QStringLiteral("早饭"), QStringLiteral("午饭"), QStringLiteral("鸡蛋 20个装特价")})
        EXPECT_TRUE(
            legend.contains(item + QLatin1Char(' ') + percents[column(shares, "statisticsList", 0).indexOf(item)]))
            << legend.toStdString();
    EXPECT_TRUE(legend.contains(QStringLiteral("退款"))); // named as what the pie cannot draw
    EXPECT_TRUE(child<QLabel>(shares, "shareLegend")->wordWrap());
    // The dialog must fit a 1024×768 screen.
    EXPECT_LE(shares.width(), 1024);
    EXPECT_LE(shares.height(), 768);
}

TEST_F(StatisticsTest, QueriesShowAKeywordAsTypedAndExportUnderTheirTitle) {
    RecordQueryDialog query(context);
    // The keyword includes a character outside the Basic Multilingual Plane.
    child<QComboBox>(query, "keywordCombo")->setEditText(QStringLiteral("饭😀"));
    child<QRadioButton>(query, "yearMode")->click();
    child<QPushButton>(query, "queryButton")->click();
    EXPECT_EQ(column(query, "statisticsList", 2).front(), QStringLiteral("饭😀"));

    prompts.saveAnswers = {QString::fromStdString(home.path() + "q")};
    child<QPushButton>(query, "exportButton")->click();
    ASSERT_FALSE(prompts.saveRequests.empty());
    EXPECT_EQ(prompts.saveRequests.back().title, QStringLiteral("导出"));
    EXPECT_EQ(prompts.saveRequests.back().defaultSuffix, QStringLiteral("xlsx"));
    EXPECT_TRUE(home.exists("q.xlsx"));

    // A cell the workbook cannot hold: the export ends with a message in Chinese, not a success.
    context.ledger().records[0].note = std::string(40000, 'n');
    DailyRecordsDialog daily(context, {2024, 1, 1}, {2024, 1, 31});
    prompts.saveAnswers = {QString::fromStdString(home.path() + "daily")};
    child<QPushButton>(daily, "exportButton")->click();
    EXPECT_TRUE(prompts.messages.takeLast().contains(QStringLiteral("无法写入工作簿")));
    // The failed export leaves no workbook behind.
    EXPECT_FALSE(home.exists("daily.xlsx"));
}

} // namespace
