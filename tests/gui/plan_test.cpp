// The plan in the window: the budget view and its changes, recurring entries offered at login and
// posted only as confirmed (undone as one step), every person's debts with write-offs from there,
// and a damaged plan file left alone.
#include "core/users/useraccounts.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "core/plan/planfile.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/mainwindow.h"
#include "gui/app/settings.h"
#include "gui/plan/budgetdialog.h"
#include "gui/plan/debtsdialog.h"
#include "gui/plan/recurringdialog.h"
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
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test starts from a fresh home directory holding the single user bob; prompts records every
// message and question the window shows, and hands back the replies preset in its answers and
// choices.
class PlanTest : public testing::Test {
protected:
    void SetUp() override {
        // Settings are reset before bob is created so that nothing a previous test stored carries
        // into this one.
        resetSettings();
        ASSERT_EQ(createUser(dataDir(), "bob", "pw"), CreateUserResult::Created);
    }
    std::string dataDir() const { return home.path() + "DataRec/"; }
    // The plan calls below take this ledger path, not a plan path; the last test shows the plan
    // for bob.rec is DataRec/bob.plan.
    std::string recordFile() const { return dataDir() + "bob.rec"; }

    // Writes bob.rec directly with saveLedger, before any window is open to load it.
    void writeLedger(std::vector<LedgerRecord> records) {
        Ledger ledger;
        ledger.userName = "bob";
        ledger.password = "pw";
        ledger.recordFilePath = recordFile();
        ledger.records = std::move(records);
        ASSERT_TRUE(saveLedger(ledger));
    }
    void writePlan(const Plan& plan) {
        HistoryProblem problem;
        // The save is stamped with the current time, and any history problem it reports is not
        // checked.
        ASSERT_EQ(savePlan(recordFile(), plan, std::time(nullptr), problem), PlanSave::Saved);
    }

    std::unique_ptr<MainWindow> open() { return openBobsWindow(home.path(), dataDir()); }

    // Runs `act` on the modal dialog `run` opens, once it is open.
    static void whileOpen(const std::function<void(QDialog&)>& act, const std::function<void()>& run) {
        // The timer is tied to guard, so if run returns without any modal dialog having run an
        // event loop, the pending act is dropped when guard goes out of scope instead of firing
        // later on some other dialog.
        QObject guard;
        // A zero timeout fires only once an event loop runs, which here is the modal loop of the
        // dialog that run opens.
        QTimer::singleShot(0, &guard, [act] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A failing ASSERT here ends only this lambda, not the test; run still carries on.
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
        run();
    }

    TempDir home;
    FakePrompter prompts;
};

// Reads the display text of one cell, so a test compares exactly what the table shows.
QString cell(const QTableView& view, int row, int column) { return view.model()->index(row, column).data().toString(); }

TEST_F(PlanTest, TheBudgetViewShowsEachMonthAndChangesHoldFromTheMonthShown) {
    const QDate today = QDate::currentDate();
    const QDate last = today.addMonths(-1);
    // The second record has a quantity of 2 at 30.00, and the figures below count it as 60.00
    // spent this month.
    writeLedger({LedgerRecord{.id = 1,
                              .year = last.year(),
                              .month = last.month(),
                              .day = 1,
                              .item = gbkText("餐饮"),
                              .amount = "100.00"},
                 LedgerRecord{.id = 2,
                              .year = today.year(),
                              .month = today.month(),
                              .day = 1,
                              .item = gbkText("餐饮"),
                              .quantity = "2.00",
                              .amount = "30.00"}});
    Plan plan;
    // The budget holds from last month with carrying on, so last month's 300 less its 100 spent
    // leaves 200 carried; this month gives 300 + 200 − 60 = 440 left.
    plan.budgets = {Budget{gbkText("餐饮"), {last.year(), last.month()}, 300, true}};
    writePlan(plan);
    auto window = open();
    LedgerContext& context = window->context();
    window->selectTab(2); // the statistics page, where the figures show
    EXPECT_EQ(child<QLabel>(*window, "budgetValue")->text(),
              QStringLiteral("本月预算：300.00元　上月结转：200.00元　已支出：60.00元　剩余：440.00元"));

    BudgetDialog dialog(context, window.get());
    auto* list = child<QTableView>(dialog, "budgetList");
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(cell(*list, 0, 2), QStringLiteral("200.00")); // carried over from last month
    EXPECT_EQ(cell(*list, 0, 4), QStringLiteral("440.00"));
    child<QPushButton>(dialog, "previousButton")->click();
    // One month back, the spent column shows last month's 100.00.
    EXPECT_EQ(cell(*list, 0, 3), QStringLiteral("100.00"));
    child<QPushButton>(dialog, "nextButton")->click();

    // 修改 from this month on: last month keeps its 300.
    list->selectRow(0);
    whileOpen(
        [](QDialog& edit) {
            child<QLineEdit>(edit, "amountEdit")->setText(QStringLiteral("350"));
            child<QCheckBox>(edit, "carryCheck")->setChecked(false);
            child<QPushButton>(edit, "saveButton")->click();
        },
        [&] { child<QPushButton>(dialog, "editButton")->click(); });
    // The edited amount shows for this month, while the carry-over is still worked out from last
    // month.
    EXPECT_EQ(cell(*list, 0, 1), QStringLiteral("350.00"));
    EXPECT_EQ(cell(*list, 0, 2), QStringLiteral("200.00")); // last month's left moves on by last month's budget
    child<QPushButton>(dialog, "previousButton")->click();
    EXPECT_EQ(cell(*list, 0, 1), QStringLiteral("300.00"));
    // The edit adds a second budget entry from this month rather than changing the first, which
    // keeps 300 for last month.
    EXPECT_EQ(loadPlan(recordFile()).plan.budgets.size(), 2u);

    // A budget of all expenses, refused first for an amount that is no number.
    whileOpen(
        [this](QDialog& edit) {
            // The first save is refused with a message and the editor stays open, so the second
            // amount can be typed into the same dialog.
            child<QLineEdit>(edit, "amountEdit")->setText(QStringLiteral("很多"));
            child<QPushButton>(edit, "saveButton")->click();
            EXPECT_EQ(prompts.messages.last(), QStringLiteral("金额必须是一个数，请重新填写。"));
            child<QLineEdit>(edit, "amountEdit")->setText(QStringLiteral("2000"));
            child<QPushButton>(edit, "saveButton")->click();
        },
        [&] { child<QPushButton>(dialog, "addButton")->click(); });
    // The new budget for all expenses sorts to the first row.
    EXPECT_EQ(cell(*list, 0, 0), QStringLiteral("全部支出"));
    // The list still shows last month after the earlier previous click, so this budget's spending
    // is last month's 100.00.
    EXPECT_EQ(cell(*list, 0, 3), QStringLiteral("100.00"));

    list->selectRow(1);
    // The true answers yes to the question asked before deleting.
    prompts.answers = {true};
    child<QPushButton>(dialog, "deleteButton")->click();
    EXPECT_EQ(list->model()->rowCount(), 1);
    // Three entries were stored before the delete, so deleting the one 餐饮 row removed both of its
    // entries and left only the budget for all expenses.
    EXPECT_EQ(loadPlan(recordFile()).plan.budgets.size(), 1u);
}

TEST_F(PlanTest, DueEntriesArePostedOnlyAsConfirmedAndTheUndoOffersThemAgain) {
    const QDate today = QDate::currentDate();
    // A monthly entry starting two months ago on today's day number falls due three times up to
    // today.
    const QDate start = today.addMonths(-2);
    Plan plan;
    plan.recurring = {Recurring{.item = gbkText("房租"),
                                .amount = "2600.00",
                                .note = gbkText("月付"),
                                .day = start.day(),
                                .start = {start.year(), start.month(), start.day()}}};
    writePlan(plan);
    std::unique_ptr<MainWindow> window;
    whileOpen(
        [](QDialog& due) {
            auto* table = child<QTableWidget>(due, "dueList");
            ASSERT_EQ(table->rowCount(), 3);                 // two months ago, last month, this month
            // The unchecked first occurrence is not posted, and the amount typed for the second
            // becomes 2650.00.
            table->item(0, 5)->setCheckState(Qt::Unchecked); // skipped
            table->item(1, 3)->setText(QStringLiteral("2650"));
            child<QPushButton>(due, "confirmButton")->click();
        },
        [&] { window = open(); });
    LedgerContext& context = window->context();
    std::vector<LedgerRecord>& records = context.ledger().records;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].amount, "2650.00");
    EXPECT_EQ(records[0].note, gbkText("月付"));
    EXPECT_EQ(records[1].amount, "2600.00");
    // The skipped occurrence still counts as handled, since handledThrough reaches today.
    EXPECT_EQ(loadPlan(recordFile()).plan.recurring[0].handledThrough,
              (CalendarDate{today.year(), today.month(), today.day()}));
    context.finishSaving();
    Ledger stored;
    stored.userName = "bob";
    stored.password = "pw";
    // serializeLedger fills stored from the file's bytes, with bob's name and password set first
    // so the file can be read.
    ASSERT_TRUE(serializeLedger(stored, home.read("DataRec/bob.rec")).ok());
    EXPECT_EQ(stored.records.size(), 2u); // saved at once

    // Nothing is offered twice: a new run asks nothing.
    window.reset();
    // If no due list opens, guard drops the timer and offered stays false; if one did open,
    // laterButton closes it without posting.
    bool offered = false;
    whileOpen(
        [&offered](QDialog& due) {
            offered = true;
            child<QPushButton>(due, "laterButton")->click();
        },
        [&] { window = open(); });
    EXPECT_FALSE(offered);
    EXPECT_EQ(window->context().ledger().records.size(), 2u);
}

TEST_F(PlanTest, UndoingAPostingOffersItsOccurrencesAgain) {
    const QDate today = QDate::currentDate();
    Plan plan;
    // A daily entry that starts today has exactly one occurrence due.
    plan.recurring = {Recurring{.item = gbkText("房租"),
                                .amount = "2600.00",
                                .rule = Repeat::Daily,
                                .start = {today.year(), today.month(), today.day()}}};
    writePlan(plan);
    std::unique_ptr<MainWindow> window;
    whileOpen([](QDialog& due) { child<QPushButton>(due, "confirmButton")->click(); }, [&] { window = open(); });
    LedgerContext& context = window->context();
    ASSERT_EQ(context.ledger().records.size(), 1u);
    EXPECT_EQ(context.undoAction()->text(), QStringLiteral("撤销定期记账"));
    // Undo takes back the posted record and clears handledThrough, so the occurrence would be
    // offered again; redo restores both.
    context.undoAction()->trigger();
    EXPECT_TRUE(context.ledger().records.empty());
    EXPECT_FALSE(loadPlan(recordFile()).plan.recurring[0].handledThrough);
    context.redoAction()->trigger();
    EXPECT_EQ(context.ledger().records.size(), 1u);
    EXPECT_TRUE(loadPlan(recordFile()).plan.recurring[0].handledThrough);
}

TEST_F(PlanTest, EveryPersonsDebtsAndAWriteOffFromThere) {
    // 老王 has two loans, 500.00 with 100.00 written off and 50.00, so 450.00 is open; 小张 lent bob
    // 300.00.
    writeLedger({LedgerRecord{.id = 1,
                              .kind = RecordKind::Lent,
                              .year = 2024,
                              .month = 3,
                              .day = 1,
                              .item = gbkText("老王"),
                              .amount = "500.00",
                              .writtenOff = "100.00"},
                 LedgerRecord{.id = 2,
                              .kind = RecordKind::Borrowed,
                              .year = 2026,
                              .month = 1,
                              .day = 1,
                              .item = gbkText("小张"),
                              .amount = "300.00"},
                 LedgerRecord{.id = 3,
                              .kind = RecordKind::Lent,
                              .year = 2025,
                              .month = 1,
                              .day = 1,
                              .item = gbkText("老王"),
                              .amount = "50.00"}});
    auto window = open();
    LedgerContext& context = window->context();
    DebtsByPersonDialog dialog(context, window.get());
    auto* list = child<QTableView>(dialog, "debtsList");
    ASSERT_EQ(list->model()->rowCount(), 3); // 老王, 小张, 合计
    EXPECT_EQ(cell(*list, 0, 0), QStringLiteral("老王"));
    EXPECT_EQ(cell(*list, 0, 3), QStringLiteral("450.00"));
    EXPECT_EQ(child<QLineEdit>(dialog, "openBorrowedField")->text(), QStringLiteral("300.00"));

    whileOpen(
        [](QDialog& person) {
            auto* debts = child<QTableView>(person, "personDebtsList");
            ASSERT_EQ(debts->model()->rowCount(), 2);
            // Latest first puts the 2025 loan of 50.00 in row 0 and the 2024 loan of 500.00 in row
            // 1.
            EXPECT_EQ(cell(*debts, 0, 1), QStringLiteral("2025-01-01")); // latest first
            debts->selectRow(1);
            whileOpen(
                [](QDialog& writeOff) {
                    // Writing off 500 clears the whole 2024 loan, leaving only the 50.00 loan
                    // open.
                    child<QLineEdit>(writeOff, "writtenOffEdit")->setText(QStringLiteral("500"));
                    child<QPushButton>(writeOff, "saveButton")->click();
                },
                [&] { child<QPushButton>(person, "writeOffButton")->click(); });
            EXPECT_EQ(cell(*debts, 1, 5), QStringLiteral("500.00"));
            // The person dialog has to be accepted here so that openPerson returns and the outer
            // whileOpen ends.
            person.accept();
        },
        [&] { dialog.openPerson(0); });
    // records[0] is the 2024 loan, whose write-off went from 100.00 to 500.00.
    EXPECT_EQ(context.ledger().records[0].writtenOff, "500.00");
    // With 老王 at 50.00 and 小张 at 300.00, 小张 now comes first.
    EXPECT_EQ(cell(*list, 0, 0), QStringLiteral("小张")); // 老王 owes only 50 now
    EXPECT_EQ(cell(*list, 1, 3), QStringLiteral("50.00"));
    EXPECT_EQ(context.undoAction()->text(), QStringLiteral("撤销销账"));

    // Ctrl+Z while the list is open reaches the ledger, and the list shows the undone write-off.
    dialog.show();
    // The shortcut reaches the ledger's undo only while the dialog is the active window.
    QApplication::setActiveWindow(&dialog);
    QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(context.ledger().records[0].writtenOff, "100.00");
    // The write-off is back at 100.00, so 老王 has 450.00 open again and returns to the first row.
    EXPECT_EQ(cell(*list, 0, 0), QStringLiteral("老王"));
}

// A recurring entry already due when it is saved is offered at once, not at the next login.
TEST_F(PlanTest, ARecurringEntryDueWhenSavedIsOfferedAtOnce) {
    auto window = open();
    LedgerContext& context = window->context();
    RecurringDialog recurring(context, window.get());
    bool offered = false;
    whileOpen(
        [&](QDialog& edit) {
            child<QComboBox>(edit, "itemEdit")->setEditText(QStringLiteral("房租"));
            child<QLineEdit>(edit, "amountEdit")->setText(QStringLiteral("2600"));
            // This timer is set before the save is clicked, so it fires in the event loop of the
            // next modal dialog, the due list; the check rules out the editor itself, and reject
            // closes the list without posting.
            QTimer::singleShot(0, [&] { // the due list, once the entry is saved
                auto* due = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                offered = due && due != &edit && due->findChild<QTableWidget*>() != nullptr;
                if (due)
                    due->reject();
            });
            child<QPushButton>(edit, "saveButton")->click();
        },
        [&] { child<QPushButton>(recurring, "addButton")->click(); });
    EXPECT_TRUE(offered);
    // Closing the due list posts nothing, yet the entry stays saved in the plan.
    ASSERT_EQ(context.plan().recurring.size(), 1u);
}

TEST_F(PlanTest, ADamagedPlanFileIsToldAndNeverWrittenOver) {
    // A plan file cut off in the middle, which cannot be read.
    home.write("DataRec/bob.plan", "{\"budgets\": [");
    auto window = open();
    ASSERT_FALSE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.messages.last().startsWith(QStringLiteral("预算和定期记账的文件")))
        << prompts.messages.last().toStdString();
    BudgetDialog dialog(window->context(), window.get());
    // The refusal comes before an editor opens, so no whileOpen is needed here.
    child<QPushButton>(dialog, "addButton")->click(); // refused before any editor opens
    EXPECT_EQ(home.read("DataRec/bob.plan"), "{\"budgets\": [");
    // changePlan also refuses, and the damaged file is still unchanged byte for byte.
    EXPECT_FALSE(window->context().changePlan(window.get(), Plan{}));
    EXPECT_EQ(home.read("DataRec/bob.plan"), "{\"budgets\": [");
}

} // namespace
