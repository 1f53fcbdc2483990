// 导入账单 in the window: the preview, its checks and items, the import saved and undone as one step.
#include "core/history/history.h"
#include "core/import/importmemory.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "core/users/useraccounts.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/mainwindow.h"
#include "gui/app/settings.h"
#include "gui/import/billimportdialog.h"
#include "gui/import/itemrulesdialog.h"
#include "gui/widgets/gbktext.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "core/accounts/accountbook.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class BillImportTest : public testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        ASSERT_EQ(createUser(home.path() + "DataRec/", "bob", "pw"), CreateUserResult::Created);
        window = std::make_unique<MainWindow>(home.path(), home.path() + "DataRec/", loginAsBob);
        ASSERT_TRUE(window->initialise());
        window->show();
    }

    // Opens 导入账单 on a file and hands the preview to `act` while it is open.
    void importFile(const std::string& file, const std::function<void(QDialog&)>& act) {
        prompts.openAnswer = QString::fromStdString(std::string(FIXTURES_DIR) + "/import/" + file);
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
        window->runStatisticsCommand(StatisticsCommand::BillImport);
    }

    std::vector<LedgerRecord> stored() {
        window->context().finishSaving();
        Ledger copy;
        copy.userName = "bob";
        copy.password = "pw";
        EXPECT_TRUE(serializeLedger(copy, home.read("DataRec/bob.rec")).ok());
        return copy.records;
    }

    TempDir home;
    FakePrompter prompts;
    std::unique_ptr<MainWindow> window;
};

TEST_F(BillImportTest, ThePreviewImportsWhatIsCheckedSavesAndIsUndoneAsOneStep) {
    LedgerContext& context = window->context();
    context.ledger().records.push_back(LedgerRecord{.id = 1, .item = gbkText("旧"), .amount = "1.00"});
    prompts.texts = {QStringLiteral("滴滴")}; // the rule's words, changed before they are kept
    importFile("alipay.csv", [](QDialog& dialog) {
        EXPECT_TRUE(child<QLabel>(dialog, "billSummary")->text().startsWith(QStringLiteral("格式：支付宝交易明细")));
        EXPECT_TRUE(child<QLabel>(dialog, "billSummary")->text().contains(QStringLiteral("2024-01-03 至 2024-01-20")));
        auto* rows = child<QTableView>(dialog, "billRows");
        QAbstractItemModel* model = rows->model();
        ASSERT_EQ(model->rowCount(), 9);
        EXPECT_EQ(model->index(1, 3).data().toString(), QStringLiteral("打车"));
        EXPECT_EQ(model->index(3, 7).data().toString(), QStringLiteral("不计收支"));
        EXPECT_FALSE(model->index(3, 0).data(Qt::CheckStateRole).isValid()); // nothing to check
        EXPECT_TRUE(child<QLabel>(dialog, "importTotals")->text().contains(QStringLiteral("支出4笔，共235.50元")));
        // The rules looked at and kept: the rows are read again, from the bill's bytes.
        QTimer::singleShot(0, [] { qobject_cast<QDialog*>(QApplication::activeModalWidget())->accept(); });
        child<QPushButton>(dialog, "rulesButton")->click();
        ASSERT_EQ(model->rowCount(), 9);
        EXPECT_EQ(model->index(1, 3).data().toString(), QStringLiteral("打车"));
        EXPECT_TRUE(child<QLabel>(dialog, "importTotals")->text().contains(QStringLiteral("支出4笔，共235.50元")));
        // The breakfast left out; the taxi given another item, and the rule kept for later.
        model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        rows->setCurrentIndex(model->index(1, 3));
        model->setData(model->index(1, 3), QStringLiteral("交通"), Qt::EditRole);
        auto* remember = child<QPushButton>(dialog, "rememberRuleButton");
        EXPECT_TRUE(remember->isEnabled());
        remember->click();
        child<QPushButton>(dialog, "importButton")->click();
    });
    std::vector<LedgerRecord>& records = context.ledger().records;
    ASSERT_EQ(records.size(), 5u); // the one before, and taxi, red packet, coat, its refund in date order
    EXPECT_EQ(records[1].item, gbkText("交通"));
    EXPECT_EQ(records[1].day, 5);
    EXPECT_EQ(records[4].amount, "-100.00");
    EXPECT_EQ(stored(), records); // saved at once
    EXPECT_EQ(prompts.messages.takeLast(), QStringLiteral("已导入4条记录。"));
    ImportMemory memory;
    ASSERT_EQ(loadImportMemory(home.path() + "DataRec/bob.rec", memory), MemoryRead::Ok);
    EXPECT_EQ(memory.rules.front().item, gbkText("交通"));
    EXPECT_EQ(memory.rules.front().text, gbkText("滴滴"));
    context.finishHistory();
    bool before = false; // the ledger before the import is a version, marked so
    for (const HistoryVersion& version : listVersions(home.path() + "DataRec/bob.rec").versions)
        before = before || version.info.reason == VersionReason::BeforeImport;
    EXPECT_TRUE(before);

    // The same bill again: only the breakfast left out is offered.
    importFile("alipay.csv", [](QDialog& dialog) {
        EXPECT_TRUE(child<QLabel>(dialog, "importTotals")->text().contains(QStringLiteral("支出1笔，共12.50元")))
            << child<QLabel>(dialog, "importTotals")->text().toStdString();
        dialog.reject();
    });
    EXPECT_EQ(records.size(), 5u);

    // Undone as one step, the import forgets what it imported: the bill is offered again.
    EXPECT_EQ(context.undoAction()->text(), QStringLiteral("撤销导入"));
    context.undoAction()->trigger();
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(stored().size(), 1u);
    importFile("alipay.csv", [](QDialog& dialog) {
        EXPECT_TRUE(child<QLabel>(dialog, "importTotals")->text().contains(QStringLiteral("支出4笔")));
        dialog.reject();
    });
    context.redoAction()->trigger();
    EXPECT_EQ(records.size(), 5u);
}

// A rule chosen in 归类规则 fills the fields; 修改 changes it in its place.
TEST_F(BillImportTest, ARuleIsChangedInItsPlace) {
    ItemRulesDialog dialog(window->context().ledger(), defaultItemRules(), window.get());
    const std::size_t count = dialog.rules().size();
    auto* list = child<QListWidget>(dialog, "ruleList");
    list->setCurrentRow(2);
    EXPECT_EQ(child<QLineEdit>(dialog, "ruleText")->text(), fromGbk(defaultItemRules()[2].text));
    child<QLineEdit>(dialog, "ruleText")->setText(QStringLiteral("新的文字"));
    child<QComboBox>(dialog, "ruleItem")->setEditText(QStringLiteral("日用品"));
    child<QPushButton>(dialog, "changeRuleButton")->click();
    ASSERT_EQ(dialog.rules().size(), count);
    EXPECT_EQ(dialog.rules()[2].text, gbkText("新的文字"));
    EXPECT_EQ(dialog.rules()[2].item, gbkText("日用品"));
    EXPECT_EQ(list->currentRow(), 2);
}

TEST_F(BillImportTest, ACsvOfNoKnownFormatIsMappedInThePreviewAndAnUnknownFileChangesNothing) {
    importFile("bank.csv", [](QDialog& dialog) {
        EXPECT_EQ(child<QComboBox>(dialog, "dateColumn")->currentText(), QStringLiteral("交易日期"));
        EXPECT_EQ(child<QComboBox>(dialog, "amountColumn")->currentText(), QStringLiteral("交易金额"));
        // The counterpart becomes the item's source.
        child<QComboBox>(dialog, "itemColumn")->setCurrentText(QStringLiteral("对方户名"));
        QAbstractItemModel* model = child<QTableView>(dialog, "billRows")->model();
        EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("京东商城"));
        child<QPushButton>(dialog, "importButton")->click();
    });
    EXPECT_EQ(window->context().ledger().records.size(), 4u);

    const std::string before = home.read("DataRec/bob.rec");
    home.write("junk.csv", std::string("\xff\xfe\x00\x01", 4));
    prompts.openAnswer = QString::fromStdString(home.path() + "junk.csv");
    window->runStatisticsCommand(StatisticsCommand::BillImport);
    EXPECT_TRUE(prompts.messages.takeLast().contains(QStringLiteral("无法识别")));
    EXPECT_EQ(home.read("DataRec/bob.rec"), before);
}

// With accounts: each row on the account of its payment method, the one method no account stands
// for asked about once, the money moved to 余额宝 a transfer, all undone as one step.
TEST_F(BillImportTest, RowsComeOnTheirAccountsAndOwnMovesAsTransfers) {
    LedgerContext& context = window->context();
    AccountBook book;
    book.accounts = {
        Account{.id = 1, .name = gbkText("现金"), .openingDate = {2024, 1, 1}},
        Account{.id = 2, .name = gbkText("支付宝"), .type = AccountType::Alipay, .openingDate = {2024, 1, 1}},
        Account{.id = 3, .name = gbkText("余额宝"), .type = AccountType::Other, .openingDate = {2024, 1, 1}},
        Account{.id = 4, .name = gbkText("信用卡"), .type = AccountType::CreditCard, .openingDate = {2024, 1, 1}}};
    book.defaultAccount = 1;
    RecordChange made;
    made.kind = ChangeKind::Accounts;
    ASSERT_TRUE(context.changeAccounts(nullptr, book, made));
    prompts.choices = {3}; // 花呗 is the credit card, the fourth account offered
    importFile("alipay.csv", [](QDialog& dialog) {
        auto* model = child<QTableView>(dialog, "billRows")->model();
        EXPECT_EQ(model->index(0, 5).data().toString(), QStringLiteral("信用卡")); // 花呗
        EXPECT_EQ(model->index(1, 5).data().toString(), QStringLiteral("支付宝")); // 余额
        EXPECT_EQ(model->index(3, 2).data().toString(), QStringLiteral("转账"));
        EXPECT_EQ(model->index(3, 5).data().toString(), QStringLiteral("支付宝 → 余额宝"));
        EXPECT_TRUE(child<QLabel>(dialog, "importTotals")->text().contains(QStringLiteral("转账1笔")));
        child<QPushButton>(dialog, "importButton")->click();
    });
    ASSERT_EQ(prompts.questions.size(), 1); // once, for 花呗
    EXPECT_TRUE(prompts.questions[0].contains(QStringLiteral("花呗")));
    EXPECT_EQ(prompts.messages.takeLast(), QStringLiteral("已导入5条记录和1笔转账。"));
    const std::vector<LedgerRecord>& records = context.ledger().records;
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(accountOf(context.accounts(), records[0]), 4u); // the breakfast on 花呗
    EXPECT_EQ(accountOf(context.accounts(), records[1]), 2u);
    ASSERT_EQ(context.accounts().transfers.size(), 1u);
    EXPECT_EQ(context.accounts().transfers[0].amount, "1000.00");
    EXPECT_EQ(context.accounts().methods.size(), 1u); // 花呗, remembered
    // Undone as one step: the records, the transfer and what the import learned.
    context.undo();
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(context.accounts().transfers.empty());
    EXPECT_TRUE(context.accounts().methods.empty());
}

} // namespace
