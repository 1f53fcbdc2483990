// Accounts in the window: the first account made becomes the default, the pages pick an account for
// a new record and the edit dialog changes it, a transfer with its fee is undone as one step, a
// statement reconciled to 0.00, and all of it found again after a restart.
#include "core/accounts/accountsfile.h"
#include "core/accounts/transfers.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "core/users/useraccounts.h"
#include "gui/accounts/accounteditdialog.h"
#include "gui/accounts/accountpicker.h"
#include "gui/accounts/accountsdialog.h"
#include "gui/accounts/reconciledialog.h"
#include "gui/accounts/transferdialog.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/mainwindow.h"
#include "gui/app/settings.h"
#include "gui/pages/editrecorddialog.h"
#include "gui/pages/entrypage.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

class AccountsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        ASSERT_EQ(createUser(dataDir(), "bob", "pw"), CreateUserResult::Created);
        window = openBobsWindow(home.path(), dataDir());
    }
    std::string dataDir() const { return home.path() + "DataRec/"; }
    LedgerContext& context() { return window->context(); }

    // Makes an account through its dialog, as typed.
    void makeAccount(const QString& name, int type, const QString& opening) {
        AccountEditDialog dialog(context(), 0);
        child<QLineEdit>(dialog, "nameEdit")->setText(name);
        child<QComboBox>(dialog, "typeBox")->setCurrentIndex(type);
        child<QLineEdit>(dialog, "openingEdit")->setText(opening);
        child<QDateEdit>(dialog, "openingDateEdit")->setDate(QDate(2026, 1, 1));
        child<QPushButton>(dialog, "saveButton")->click();
    }
    std::uint32_t idOf(const char* name) { return findAccountNamed(context().accounts(), gbkText(name))->id; }
    QString balance(const char* name) {
        AccountsDialog dialog(context());
        child<QDateEdit>(dialog, "balanceDateEdit")->setDate(QDate(2026, 1, 31));
        auto* list = child<QTableView>(dialog, "balanceList");
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data().toString() == QString::fromUtf8(name))
                return list->model()->index(row, 2).data().toString();
        return {};
    }

    TempDir home;
    FakePrompter prompts;
    std::unique_ptr<MainWindow> window;
};

TEST_F(AccountsWindowTest, AHouseholdsAccountsThroughTheWindowAndARestart) {
    context().ledger().records = {
        LedgerRecord{.id = 1, .year = 2026, .month = 1, .day = 3, .item = gbkText("午饭"), .amount = "20.00"}};
    auto expensePage = std::make_unique<ExpensePage>(context(), nullptr);
    auto combined = std::make_unique<CombinedPage>(context(), nullptr);
    ExpensePage* page = expensePage.get();
    auto* picker = child<AccountPicker>(*page, "accountPicker");
    EXPECT_FALSE(picker->isVisibleTo(page)); // no accounts: the page as it always was

    makeAccount(QStringLiteral("现金"), 0, QStringLiteral("100"));
    ASSERT_EQ(context().accounts().accounts.size(), 1u);
    EXPECT_EQ(context().accounts().defaultAccount, idOf("现金"));
    EXPECT_TRUE(prompts.messages.last().contains(QStringLiteral("默认账户")));
    makeAccount(QStringLiteral("招商银行"), 1, QStringLiteral("5000"));
    makeAccount(QStringLiteral("信用卡"), 2, QStringLiteral("0"));
    makeAccount(QStringLiteral("现金"), 0, QStringLiteral("1")); // refused: the name is taken
    EXPECT_EQ(context().accounts().accounts.size(), 3u);
    EXPECT_TRUE(picker->isVisibleTo(page));
    EXPECT_EQ(balance("现金"), QStringLiteral("80.00")); // the earlier record belongs to the default account
    EXPECT_EQ(child<QLabel>(*combined, "balanceField")->text(), QStringLiteral("5080.00"));

    // A record added on the card, then moved to the bank in the edit dialog; undo moves it back.
    picker->setAccount(idOf("信用卡"));
    child<QDateEdit>(*page, "dateEdit")->setDate(QDate(2026, 1, 12));
    child<QComboBox>(*page, "itemCombo")->setEditText(QStringLiteral("超市"));
    child<QLineEdit>(*page, "amountEdit")->setText(QStringLiteral("230.40"));
    child<QPushButton>(*page, "addButton")->click();
    ASSERT_EQ(context().ledger().records.size(), 2u);
    EXPECT_EQ(context().ledger().records[1].tags.account, idOf("信用卡"));
    EXPECT_EQ(balance("信用卡"), QStringLiteral("-230.40"));
    // The lists show each record's account where the user asks for it.
    auto* list = child<QTableView>(*page, "recordList");
    const int columns = list->model()->columnCount();
    context().setSetting(ACCOUNT_COLUMN, 1);
    page->refresh();
    ASSERT_EQ(list->model()->columnCount(), columns + 1);
    EXPECT_EQ(list->model()->headerData(columns, Qt::Horizontal).toString(), QStringLiteral("账户"));
    EXPECT_EQ(list->model()->index(0, columns).data().toString(), QStringLiteral("信用卡"));
    {
        EditRecordDialog edit(context(), EditMode::Plain, 1);
        child<AccountPicker>(edit, "accountPicker")->setAccount(idOf("招商银行"));
        child<QPushButton>(edit, "saveButton")->click();
    }
    EXPECT_EQ(balance("招商银行"), QStringLiteral("4769.60"));
    context().undo();
    EXPECT_EQ(context().ledger().records[1].tags.account, idOf("信用卡"));

    // The card paid from the bank with a fee; one undo takes back the transfer and its fee.
    {
        TransferDialog transfer(context(), 0);
        child<QDateEdit>(transfer, "dateEdit")->setDate(QDate(2026, 1, 20));
        child<AccountPicker>(transfer, "fromPicker")->setAccount(idOf("招商银行"));
        child<AccountPicker>(transfer, "toPicker")->setAccount(idOf("信用卡"));
        child<QLineEdit>(transfer, "amountEdit")->setText(QStringLiteral("230.40"));
        child<QLineEdit>(transfer, "feeEdit")->setText(QStringLiteral("1.00"));
        child<QPushButton>(transfer, "saveButton")->click();
    }
    ASSERT_EQ(context().accounts().transfers.size(), 1u);
    ASSERT_EQ(context().ledger().records.size(), 3u);
    EXPECT_EQ(context().ledger().records[2].item, gbkText("手续费"));
    EXPECT_EQ(balance("信用卡"), QStringLiteral("0.00"));
    EXPECT_EQ(balance("招商银行"), QStringLiteral("4768.60"));
    context().undo();
    EXPECT_TRUE(context().accounts().transfers.empty());
    EXPECT_EQ(context().ledger().records.size(), 2u);
    context().redo();
    EXPECT_EQ(context().accounts().transfers.size(), 1u);
    EXPECT_EQ(context().ledger().records.size(), 3u);

    // The bank's statement: the fee and the transfer out, closing at 4768.60.
    {
        ReconcileDialog reconcile(context(), idOf("招商银行"));
        child<QDateEdit>(reconcile, "statementDateEdit")->setDate(QDate(2026, 1, 31));
        child<QLineEdit>(reconcile, "statementBalanceEdit")->setText(QStringLiteral("4768.60"));
        auto* lines = child<QTableWidget>(reconcile, "reconcileList");
        ASSERT_EQ(lines->rowCount(), 2);
        EXPECT_TRUE(child<QLabel>(reconcile, "differenceLabel")->text().contains(QStringLiteral("差额：-231.40")));
        for (int row = 0; row < lines->rowCount(); ++row)
            lines->item(row, 0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(child<QLabel>(reconcile, "differenceLabel")->text().contains(QStringLiteral("差额：0.00")));
        child<QPushButton>(reconcile, "finishButton")->click();
    }
    EXPECT_TRUE(context().ledger().records[2].tags.reconciled);
    EXPECT_TRUE(context().accounts().transfers[0].reconciled);
    // Changing a reconciled record asks first; no is no change.
    {
        EditRecordDialog edit(context(), EditMode::Plain, 2);
        child<QLineEdit>(edit, "amountEdit")->setText(QStringLiteral("2"));
        child<QPushButton>(edit, "saveButton")->click();
    }
    EXPECT_TRUE(prompts.questions.last().contains(QStringLiteral("对过账")));
    EXPECT_EQ(context().ledger().records[2].amount, "1.00");

    // After a restart everything is where it was.
    ASSERT_TRUE(context().save(nullptr));
    expensePage.reset();
    combined.reset();
    window.reset();
    window = openBobsWindow(home.path(), dataDir());
    EXPECT_EQ(context().accounts().accounts.size(), 3u);
    ASSERT_EQ(context().ledger().records.size(), 3u);
    EXPECT_EQ(context().ledger().records[1].tags.account, idOf("信用卡"));
    EXPECT_TRUE(context().ledger().records[2].tags.reconciled);
    EXPECT_EQ(balance("招商银行"), QStringLiteral("4768.60"));
}

// A damaged accounts file is reported at login and never written over.
TEST_F(AccountsWindowTest, ADamagedAccountsFileIsLeftAsItIs) {
    window.reset();
    home.write("DataRec/bob.accounts", "{\"accounts\": [");
    window = openBobsWindow(home.path(), dataDir());
    EXPECT_TRUE(prompts.messages.join(QString()).contains(QStringLiteral("账户的文件")));
    EXPECT_TRUE(context().accounts().empty());
    makeAccount(QStringLiteral("现金"), 0, QStringLiteral("1"));
    ASSERT_TRUE(context().save(nullptr));
    EXPECT_EQ(home.read("DataRec/bob.accounts"), "{\"accounts\": [");
}

// Another computer changed the shared ledger and its accounts: merged with this window's own
// changes, a record moved there to another account is moved here too and its transfer comes in.
TEST_F(AccountsWindowTest, AnotherComputersAccountsAreMergedWithTheLedger) {
    makeAccount(QStringLiteral("现金"), 0, QStringLiteral("100"));
    makeAccount(QStringLiteral("招商银行"), 1, QStringLiteral("5000"));
    const LedgerRecord lunch{.id = 1, .year = 2026, .month = 1, .day = 3, .item = gbkText("午饭"), .amount = "20.00"};
    context().ledger().records = {lunch};
    ASSERT_TRUE(context().save(nullptr));
    const std::uint32_t cash = idOf("现金"), bank = idOf("招商银行");

    // There: lunch paid by card, a transfer to cash, and a record of its own.
    Ledger other;
    other.userName = "bob";
    other.password = "pw";
    other.recordFilePath = dataDir() + "bob.rec";
    LedgerRecord paidByCard = lunch;
    paidByCard.tags.account = bank;
    const LedgerRecord fruit{.id = 2, .year = 2026, .month = 1, .day = 4, .item = gbkText("水果"), .amount = "8.00"};
    other.records = {paidByCard, fruit};
    AccountBook theirs = context().accounts();
    putTransfer(other.records, theirs, Transfer{.date = {2026, 1, 5}, .from = bank, .to = cash, .amount = "200.00"}, 9);
    ASSERT_TRUE(saveLedger(other));
    HistoryProblem problem;
    ASSERT_EQ(saveAccounts(other.recordFilePath, theirs, other.records, 5, problem), AccountsSave::Saved);

    // Here: a record of this computer's, then the save meets the other file and merges.
    context().ledger().records.push_back(
        LedgerRecord{.id = 3, .year = 2026, .month = 1, .day = 6, .item = gbkText("晚饭"), .amount = "30.00"});
    prompts.choices = {0}; // 合并
    ASSERT_TRUE(context().save(nullptr));
    const std::vector<LedgerRecord>& records = context().ledger().records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].tags.account, bank);
    ASSERT_EQ(context().accounts().transfers.size(), 1u);
    EXPECT_EQ(balance("现金"), QStringLiteral("262.00"));      // 100 + 200 − 30 − 8
    EXPECT_EQ(balance("招商银行"), QStringLiteral("4780.00")); // 5000 − 20 − 200
    // Undone, the merge takes the transfer back with it.
    prompts.choices = {0}; // 删去: the other side's records go, into the history first
    context().undo();
    EXPECT_TRUE(context().accounts().transfers.empty());
}

} // namespace
