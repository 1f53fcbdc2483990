// 查找 and 趋势 in the window: a search as the user types, its results changed and undone like any
// change; the months of an item with last year beside them, a month's records listed and edited.
#include "core/users/useraccounts.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/mainwindow.h"
#include "gui/app/settings.h"
#include "gui/search/searchdialog.h"
#include "gui/stats/trenddialog.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

LedgerRecord record(int id, int year, int month, int day, const char* item, const char* amount, const char* note = "") {
    return LedgerRecord{.id = id,
                        .year = year,
                        .month = month,
                        .day = day,
                        .item = gbkText(item),
                        .amount = amount,
                        .note = gbkText(note)};
}

class SearchWindowTest : public testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        ASSERT_EQ(createUser(home.path() + "DataRec/", "bob", "pw"), CreateUserResult::Created);
        window = openBobsWindow(home.path(), home.path() + "DataRec/");
    }
    QString cell(const QTableView& view, int row, int column) {
        return view.model()->index(row, column).data().toString();
    }
    TempDir home;
    FakePrompter prompts;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SearchWindowTest, FindsAsTheUserTypesAndItsChangesAreUndoneLikeAnyOther) {
    LedgerContext& context = window->context();
    context.ledger().records = {record(1, 2026, 3, 2, "水电", "300.00", "王师傅修水管"),
                                record(2, 2026, 3, 10, "午饭", "25.00"), record(3, 2026, 4, 1, "水电", "80.00")};
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    auto* search = window->findChild<SearchDialog*>();
    ASSERT_NE(search, nullptr);
    auto* results = child<QTableView>(*search, "searchResults");
    EXPECT_EQ(results->model()->rowCount(), 3); // nothing typed: everything, newest first
    child<QLineEdit>(*search, "searchText")->setText(QStringLiteral("王师傅")); // as typed
    EXPECT_EQ(results->model()->rowCount(), 3);
    QTest::qWait(300); // the pause after typing
    ASSERT_EQ(results->model()->rowCount(), 1);
    EXPECT_EQ(cell(*results, 0, 3), QStringLiteral("水电"));
    EXPECT_TRUE(child<QLabel>(*search, "searchSums")->text().contains(QStringLiteral("支出合计：300.00")));

    // A double click edits the record; the results follow.
    QTimer::singleShot(0, [] {
        auto* edit = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(edit, nullptr);
        child<QLineEdit>(*edit, "amountEdit")->setText(QStringLiteral("320"));
        child<QPushButton>(*edit, "saveButton")->click();
    });
    results->selectRow(0);
    Q_EMIT results->doubleClicked(results->model()->index(0, 1));
    EXPECT_EQ(context.ledger().records[0].amount, "320.00");
    EXPECT_EQ(cell(*results, 0, 6), QStringLiteral("320.00"));

    // Deleted from the results, and back with Ctrl+Z while the search is open.
    child<QLineEdit>(*search, "searchText")->setText(QStringLiteral("水电"));
    search->search();
    ASSERT_EQ(results->model()->rowCount(), 2);
    results->selectAll();
    prompts.answers = {true};
    child<QPushButton>(*search, "deleteButton")->click();
    EXPECT_EQ(context.ledger().records.size(), 1u);
    EXPECT_EQ(results->model()->rowCount(), 0);
    search->show();
    QApplication::setActiveWindow(search);
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(context.ledger().records.size(), 3u);
    EXPECT_EQ(results->model()->rowCount(), 2);

    // The other conditions: a period and an amount range.
    child<QPushButton>(*search, "conditionsButton")->click();
    child<QLineEdit>(*search, "leastEdit")->setText(QStringLiteral("100"));
    search->search();
    EXPECT_EQ(results->model()->rowCount(), 1);
}

TEST_F(SearchWindowTest, TheMonthsOfAnItemWithLastYearBesideThem) {
    LedgerContext& context = window->context();
    const QDate today = QDate::currentDate();
    int id = 0;
    for (int back = 23; back >= 0; --back) { // 午饭 every month for two years, 10 more a year on
        const QDate month = today.addMonths(-back);
        context.ledger().records.push_back(
            record(++id, month.year(), month.month(), 1, "午饭", back >= 12 ? "100.00" : "110.00"));
    }
    context.ledger().records.push_back(record(++id, today.year(), today.month(), 2, "晚饭", "7.00"));
    TrendDialog dialog(context, window.get());
    auto* items = child<QComboBox>(dialog, "itemList");
    items->setCurrentIndex(items->findText(QStringLiteral("午饭")));
    child<QCheckBox>(dialog, "lastYearCheck")->setChecked(true);
    ASSERT_EQ(dialog.months().size(), 12u); // the last 12 months by default
    for (const TrendMonth& month : dialog.months()) {
        EXPECT_DOUBLE_EQ(month.amount, 110);
        EXPECT_DOUBLE_EQ(month.lastYear, 100);
    }
    // A month's records, edited from the list below the chart.
    dialog.showMonth(11);
    auto* list = child<QTableView>(dialog, "monthRecords");
    ASSERT_EQ(list->model()->rowCount(), 1); // 午饭 only, not 晚饭
    QTimer::singleShot(0, [] {
        auto* edit = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(edit, nullptr);
        child<QLineEdit>(*edit, "amountEdit")->setText(QStringLiteral("130"));
        child<QPushButton>(*edit, "saveButton")->click();
    });
    list->selectRow(0);
    child<QPushButton>(dialog, "editButton")->click();
    EXPECT_DOUBLE_EQ(dialog.months().back().amount, 130);
    items->setCurrentIndex(0); // 全部支出
    EXPECT_DOUBLE_EQ(dialog.months().back().amount, 137);
}

} // namespace
