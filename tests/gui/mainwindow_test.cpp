#include "core/history/history.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordchange.h"
#include "core/ledger/recordfile.h"
#include "core/users/useraccounts.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/mainwindow.h"
#include "gui/app/settings.h"
#include "gui/pages/writeoffdialog.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        ASSERT_EQ(createUser(dataDir(), "bob", "pw"), CreateUserResult::Created);
    }
    std::string dataDir() const { return home.path() + "DataRec/"; }

    std::unique_ptr<MainWindow> open() { return openBobsWindow(home.path(), dataDir()); }

    QString visiblePage(const MainWindow& window) {
        QString shown;
        for (const char* name :
             {"expensePage", "incomePage", "debtPage", "statisticsPage", "settingsPage", "combinedPage"})
            if (child<QWidget>(window, name)->isVisible())
                shown += QString::fromLatin1(name);
        return shown;
    }

    QStringList tabCaptions(const MainWindow& window) {
        QStringList captions;
        for (const char* name : {"tab1", "tab2", "tab3", "tab4"})
            captions << child<QPushButton>(window, name)->text();
        return captions;
    }

    TempDir home;
    FakePrompter prompts;
};

TEST_F(MainWindowTest, TabsFollowTheLayout) {
    struct Case {
        int layout;
        QStringList captions;
        QString firstTab, secondTab;
    };
    const QStringList classic = {QStringLiteral("支出记账"), QStringLiteral("收入记账"), QStringLiteral("收支统计"),
                                 QStringLiteral("系统设置")};
    const Case cases[] = {
        {0, classic, QStringLiteral("expensePage"), QStringLiteral("incomePage")},
        {1,
         {QStringLiteral("收支记账"), QStringLiteral("债务记账"), QStringLiteral("财务统计"),
          QStringLiteral("系统设置")},
         QStringLiteral("combinedPage"),
         QStringLiteral("debtPage")},
        {7, classic, QString(), QString()}, // other values keep the captions and show no page
    };
    for (const Case& c : cases) {
        writeSetting(LAYOUT, c.layout);
        auto window = open();
        EXPECT_EQ(tabCaptions(*window), c.captions) << c.layout;
        EXPECT_EQ(visiblePage(*window), c.firstTab) << c.layout;
        child<QPushButton>(*window, "tab2")->click();
        EXPECT_EQ(visiblePage(*window), c.secondTab) << c.layout;
        child<QPushButton>(*window, "tab3")->click();
        EXPECT_EQ(visiblePage(*window), QStringLiteral("statisticsPage")) << c.layout;
        child<QPushButton>(*window, "tab4")->click();
        EXPECT_EQ(visiblePage(*window), QStringLiteral("settingsPage")) << c.layout;
    }
}

TEST_F(MainWindowTest, LayoutChangeRecaptionsAtOnceAndSwitchesPagesOnTheNextPress) {
    auto window = open();
    EXPECT_EQ(child<QLabel>(*window, "userLabel")->text(), QStringLiteral("当前用户：bob"));
    window->setTabCaptions(1);
    writeSetting(LAYOUT, 1);
    EXPECT_EQ(child<QPushButton>(*window, "tab1")->text(), QStringLiteral("收支记账"));
    EXPECT_EQ(visiblePage(*window), QStringLiteral("expensePage"));
    child<QPushButton>(*window, "tab1")->click();
    EXPECT_EQ(visiblePage(*window), QStringLiteral("combinedPage"));
}

TEST_F(MainWindowTest, HelpShowsTheTextOfTheTab) {
    auto window = open();
    child<QPushButton>(*window, "tab3")->click();
    child<QAbstractButton>(*window, "helpButton")->click();
    auto* panel = child<QLabel>(*window, "helpPanel");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->text().startsWith(QStringLiteral("        可在此统计指定时间段内的收支情况")));
    EXPECT_EQ(panel->geometry(), QRect(300, 30, 390, 230));

    // Moving over the window itself (here the title strip) hides the panel.
    const QPointF strip(200, 15);
    QMouseEvent move(QEvent::MouseMove, strip, window->mapToGlobal(strip), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &move);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(window->childAt(strip.toPoint()), nullptr); // the title label lets the mouse through
    writeSetting(LAYOUT, 1);
    child<QPushButton>(*window, "tab1")->click();
    child<QAbstractButton>(*window, "helpButton")->click();
    EXPECT_TRUE(panel->text().startsWith(QStringLiteral("第1步：选择是支出还是收入；")));
}

TEST_F(MainWindowTest, OnlyAConfirmedExitEndsAndItAlwaysSaves) {
    writeSetting(AUTOSAVE, 0);
    auto window = open();
    EXPECT_FALSE(window->ledger().autoSave);
    window->ledger().records.push_back(LedgerRecord{.id = 1, .item = "x", .amount = "2.00"});

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &escape);
    EXPECT_FALSE(window->close()); // the window manager's close request
    EXPECT_TRUE(window->isVisible());

    prompts.answers = {false};
    child<QAbstractButton>(*window, "exitButton")->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("您确认要退出？")});

    prompts.answers = {true};
    child<QAbstractButton>(*window, "exitButton")->click();
    EXPECT_FALSE(window->isVisible());
    Ledger saved;
    saved.userName = "bob";
    saved.password = "pw";
    ASSERT_TRUE(serializeLedger(saved, home.read("DataRec/bob.rec")).ok());
    ASSERT_EQ(saved.records.size(), 1u);
    EXPECT_EQ(saved.records[0].item, "x");
}

TEST_F(MainWindowTest, MissingFileStartsEmptyAndADamagedOneIsLeftAlone) {
    ASSERT_TRUE(deleteUser(dataDir(), "bob"));
    {
        auto window = open();
        EXPECT_TRUE(window->ledger().records.empty());
        EXPECT_TRUE(checkCredentials(dataDir(), "bob", "pw").ok());
    }
    std::string bytes = home.read("DataRec/bob.rec");
    bytes.resize(bytes.size() - 2);
    home.write("DataRec/bob.rec", bytes);
    MainWindow window(home.path(), dataDir(), loginAsBob);
    EXPECT_FALSE(window.initialise()); // the offer of its history is declined
    EXPECT_FALSE(window.loginCancelled());
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.questions[0].contains(QStringLiteral("已损坏")));
    EXPECT_EQ(home.read("DataRec/bob.rec"), bytes);

    // Taken up, the offer puts a version in its place and the run goes on with it.
    QTimer::singleShot(0, [] {
        auto* versions = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(versions, nullptr);
        child<QPushButton>(*versions, "restoreButton")->click();
    });
    prompts.choices = {0};
    prompts.answers = {true};
    MainWindow recovered(home.path(), dataDir(), loginAsBob);
    EXPECT_TRUE(recovered.initialise());
    EXPECT_TRUE(checkCredentials(dataDir(), "bob", "pw").ok());
    ASSERT_EQ(home.namesIn("DataRec", "bob.damaged-").size(), 1u);
    EXPECT_EQ(home.read("DataRec/" + home.namesIn("DataRec", "bob.damaged-")[0]), bytes);
}

TEST_F(MainWindowTest, StatisticsMenuCommandsOpenTheirDialogs) {
    auto window = open();
    QStringList opened;
    QObject guard; // entries that ask for a file open no dialog: their timers end with the test
    for (QAction* action : child<QMenu>(*window, "statisticsMenu")->actions()) {
        if (action->isSeparator() || action->menu())
            continue;
        QTimer::singleShot(0, &guard, [&opened] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                opened << dialog->windowTitle();
                dialog->close();
            }
        });
        action->trigger();
    }
    // Each menu entry opens its dialog, under the dialog's own caption.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("自定义查询统计收支记录"), QStringLiteral("每天所有收支记录"),
                                   QStringLiteral("各个支出项目所占比例"), QStringLiteral("各个收入项目所占比例"),
                                   QStringLiteral("自定义查询债务统计记录"), QStringLiteral("每天所有债务记录"),
                                   QStringLiteral("预算"), QStringLiteral("债务一览"), QStringLiteral("趋势"),
                                   QStringLiteral("账户")}));
}

TEST_F(MainWindowTest, TextReportGoesWhereTheUserSays) {
    auto window = open();
    QAction* formatTwo = nullptr;
    for (QAction* action : child<QMenu>(*window, "statisticsMenu")->actions())
        if (action->menu() && action->text() == QStringLiteral("收支导出为文本文件"))
            formatTwo = action->menu()->actions().at(1);
    ASSERT_NE(formatTwo, nullptr);

    formatTwo->trigger(); // cancelled: nothing written, nothing said
    EXPECT_EQ(prompts.saveFilters, QStringList{QStringLiteral("Txt File (*.txt)")});
    EXPECT_TRUE(prompts.messages.isEmpty());

    prompts.saveAnswers = {QString::fromStdString(home.path() + "report")};
    formatTwo->trigger();
    ASSERT_TRUE(home.exists("report.txt"));
    EXPECT_EQ(home.read("report.txt").substr(0, 2), "  ");
    EXPECT_EQ(
        prompts.messages,
        QStringList{QStringLiteral("导出成功！\n文件保存位置：%1report.txt").arg(QString::fromStdString(home.path()))});
}

TEST_F(MainWindowTest, WorkbookReportIsWrittenQuietly) {
    auto window = open();
    QAction* formatOne = nullptr;
    for (QAction* action : child<QMenu>(*window, "statisticsMenu")->actions())
        if (action->menu() && action->text() == QStringLiteral("收支导出为Excel文件"))
            formatOne = action->menu()->actions().at(0);
    ASSERT_NE(formatOne, nullptr);
    prompts.saveAnswers = {QString::fromStdString(home.path() + "book")};
    formatOne->trigger();
    EXPECT_EQ(prompts.saveFilters, QStringList{QStringLiteral("Excel File (*.xlsx)")});
    EXPECT_TRUE(home.exists("book.xlsx"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(MainWindowTest, CancelledLoginEndsBeforeAnything) {
    MainWindow window(home.path(), dataDir(), [](Ledger&, QWidget*) { return false; });
    EXPECT_FALSE(window.initialise());
    EXPECT_TRUE(window.loginCancelled());
}

TEST_F(MainWindowTest, ExportsNeverLandOnARecordFileAndAskAgain) {
    ASSERT_EQ(createUser(dataDir(), "ann", "pw"), CreateUserResult::Created);
    const std::string own = home.read("DataRec/bob.rec"), other = home.read("DataRec/ann.rec");
    ASSERT_EQ(::link((dataDir() + "ann.rec").c_str(), (home.path() + "ann-copy.txt").c_str()), 0); // the same file
    auto window = open();
    QAction* report = nullptr;
    for (QAction* action : child<QMenu>(*window, "statisticsMenu")->actions())
        if (action->menu() && action->text() == QStringLiteral("收支导出为文本文件"))
            report = action->menu()->actions().at(0);
    ASSERT_NE(report, nullptr);

    prompts.saveAnswers = {QString::fromStdString(dataDir() + "bob.rec"),
                           QString::fromStdString(home.path() + "ann-copy.txt"),
                           QString::fromStdString(home.path() + "report")};
    report->trigger();
    EXPECT_EQ(prompts.saveFilters.size(), 3); // asked again after each refusal
    ASSERT_EQ(prompts.messages.size(), 3);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("数据目录"))) << prompts.messages[0].toStdString();
    EXPECT_TRUE(prompts.messages[1].contains(QStringLiteral("记录文件"))) << prompts.messages[1].toStdString();
    EXPECT_TRUE(prompts.messages[2].startsWith(QStringLiteral("导出成功！")));
    EXPECT_EQ(home.read("DataRec/bob.rec"), own);
    EXPECT_EQ(home.read("DataRec/ann.rec"), other);
}

TEST_F(MainWindowTest, WhatAKilledSaveLeftIsRemovedAtTheNextStart) {
    home.write("DataRec/bob.rec.saving-k1ll3d", std::string(4096, 'x'));
    home.write("DataRec/bob.lio.saving", "half a list");
    auto window = open();
    EXPECT_FALSE(home.hasTemporaryOf("DataRec/bob.rec"));
    EXPECT_FALSE(home.hasTemporaryOf("DataRec/bob.lio"));
}

TEST_F(MainWindowTest, ChangesAreSavedBehindTheWindowInTurnAndAnotherWritersFileIsStillAskedAbout) {
    auto window = open();
    LedgerContext& context = window->context();
    std::vector<LedgerRecord>& records = context.ledger().records;
    const auto add = [&](const char* item) {
        const std::size_t kept = records.size();
        records.push_back(LedgerRecord{.id = context.newRecordId(), .item = item, .amount = "1.00"});
        context.recordChange(window.get(), appendedRecords(ChangeKind::Add, records, kept));
    };
    const auto onDisk = [&] {
        Ledger stored;
        stored.userName = "bob";
        stored.password = "pw";
        EXPECT_TRUE(serializeLedger(stored, home.read("DataRec/bob.rec")).ok());
        return stored.records;
    };
    const std::string empty = home.read("DataRec/bob.rec");
    {
        // Another program saving the folder holds the save back; the window goes on meanwhile.
        const FolderLock busy(dataDir(), 0);
        ASSERT_EQ(busy.status(), FolderLock::Status::Held);
        add("first");
        add("second"); // while the first is being written
        EXPECT_EQ(home.read("DataRec/bob.rec"), empty);
        EXPECT_TRUE(context.changedSinceSaved());
    }
    context.finishSaving();
    EXPECT_EQ(onDisk(), records);
    EXPECT_FALSE(context.changedSinceSaved());
    EXPECT_TRUE(prompts.questions.isEmpty());

    // A save behind the window that meets another writer's file asks when it is done, as any save.
    Ledger other;
    other.userName = "bob";
    other.password = "pw";
    other.recordFilePath = dataDir() + "bob.rec";
    other.records.push_back(LedgerRecord{.id = 1, .item = "theirs", .amount = "9.00"});
    {
        const FolderLock busy(dataDir(), 0);
        add("third");
        ASSERT_TRUE(saveLedger(other));
    }
    const std::string theirs = home.read("DataRec/bob.rec");
    prompts.choices = {2}; // 暂不保存
    for (int waited = 0; prompts.questions.isEmpty() && waited < 5000; waited += 10) {
        QApplication::processEvents();
        QTest::qSleep(10);
    }
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.questions.takeLast().contains(QStringLiteral("在读入之后被另一处改动过")));
    EXPECT_EQ(home.read("DataRec/bob.rec"), theirs);
    EXPECT_TRUE(context.changedSinceSaved()); // nothing lost: written at the next save

    prompts.answers = {true};
    prompts.choices = {1}; // at exit, 覆盖
    child<QAbstractButton>(*window, "exitButton")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(onDisk(), records);
}

TEST_F(MainWindowTest, ASaveNoticesAnotherWriterAndLosesNothingWhateverTheAnswer) {
    auto window = open();
    LedgerContext& context = window->context();
    context.ledger().records.push_back(LedgerRecord{.id = 1, .item = "mine", .amount = "2.00"});
    // Someone else writes the file meanwhile (mzledger, a sync tool, a copy put back by hand).
    Ledger other;
    other.userName = "bob";
    other.password = "pw";
    other.recordFilePath = dataDir() + "bob.rec";
    other.records.push_back(LedgerRecord{.id = 1, .item = "theirs", .amount = "9.00"});
    ASSERT_TRUE(saveLedger(other));
    const std::string theirs = home.read("DataRec/bob.rec");

    prompts.choices = {2}; // 暂不保存
    EXPECT_FALSE(context.save(window.get()));
    ASSERT_EQ(prompts.questions.size(), 1);
    const QString question = prompts.questions.takeLast();
    EXPECT_TRUE(question.contains(QStringLiteral("您的账本（用户“bob”）在读入之后被另一处改动过")))
        << question.toStdString();
    EXPECT_FALSE(question.contains(QString::fromStdString(dataDir()))); // no path glued into the sentence
    EXPECT_EQ(prompts.choiceOffers.back(),
              (QStringList{QStringLiteral("合并"), QStringLiteral("覆盖"), QStringLiteral("暂不保存")}));
    EXPECT_EQ(home.read("DataRec/bob.rec"), theirs);

    prompts.choices = {1}; // 覆盖: theirs goes into the history first
    EXPECT_TRUE(context.save(window.get()));
    prompts.questions.clear();
    context.finishHistory();
    bool kept = false;
    for (const HistoryVersion& version : listVersions(dataDir() + "bob.rec").versions)
        kept = kept || readVersion(version).bytes == theirs;
    EXPECT_TRUE(kept);
    EXPECT_NE(home.read("DataRec/bob.rec"), theirs);

    // The next save finds the file it left and asks nothing; at exit the question has a way out
    // that writes nothing over the other file.
    EXPECT_TRUE(context.save(window.get()));
    EXPECT_TRUE(prompts.questions.isEmpty());
    ASSERT_TRUE(saveLedger(other));
    context.ledger().records.push_back(LedgerRecord{.id = 2, .item = "unsaved", .amount = "3.00"});
    prompts.answers = {true};
    prompts.choices = {3}; // 返回
    child<QAbstractButton>(*window, "exitButton")->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompts.choiceOffers.back().size(), 4);
    prompts.answers = {true};
    prompts.choices = {2}; // 不覆盖，退出
    child<QAbstractButton>(*window, "exitButton")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(home.read("DataRec/bob.rec"), theirs); // left as it was
    context.finishHistory();
    bool unwritten = false; // and this run's ledger is a version
    for (const HistoryVersion& version : listVersions(dataDir() + "bob.rec").versions)
        unwritten = unwritten || (version.info.reason == VersionReason::Unwritten && version.info.records == 2);
    EXPECT_TRUE(unwritten);
}

// This run changed nothing since it read the file: the other file holds everything, nothing is
// asked, and the window shows what the other side wrote.
TEST_F(MainWindowTest, WithNothingChangedHereTheOtherFileIsTakenWithoutAQuestion) {
    auto window = open();
    Ledger other;
    other.userName = "bob";
    other.password = "pw";
    other.recordFilePath = dataDir() + "bob.rec";
    other.records.push_back(LedgerRecord{.id = 1, .item = "theirs", .amount = "9.00"});
    ASSERT_TRUE(saveLedger(other));
    EXPECT_TRUE(window->context().save(window.get()));
    EXPECT_TRUE(prompts.questions.isEmpty());
    ASSERT_EQ(window->context().ledger().records.size(), 1u);
    EXPECT_EQ(window->context().ledger().records[0].item, "theirs");
}

// Two computers share the ledger: each adds, edits and deletes; "合并" takes both sides' changes,
// saves over the other file (kept in the history first) and is undone as one step.
TEST_F(MainWindowTest, MergeTakesTheChangesOfBothSides) {
    std::vector<LedgerRecord> base;
    for (int i = 1; i <= 4; ++i)
        base.push_back(LedgerRecord{
            .id = i, .year = 2026, .month = 11, .day = i, .item = "r" + std::to_string(i), .amount = "1.00"});
    Ledger shared;
    shared.userName = "bob";
    shared.password = "pw";
    shared.recordFilePath = dataDir() + "bob.rec";
    shared.records = base;
    ASSERT_TRUE(saveLedger(shared));
    auto window = open();
    LedgerContext& context = window->context();
    std::vector<LedgerRecord>& records = context.ledger().records;
    // Here: r2 deleted, a record added, r4 edited.
    records.erase(records.begin() + 1);
    records.push_back(LedgerRecord{.id = 10, .year = 2026, .month = 12, .day = 1, .item = "here", .amount = "5.00"});
    records[2].note = "edited here";
    // There: r3 edited, r4 deleted (a conflict with the edit here), a record added.
    shared.records[2].note = "edited there";
    shared.records.erase(shared.records.begin() + 3);
    shared.records.push_back(
        LedgerRecord{.id = 11, .year = 2026, .month = 12, .day = 2, .item = "there", .amount = "7.00"});
    ASSERT_TRUE(saveLedger(shared));
    const std::string theirs = home.read("DataRec/bob.rec");

    QTimer::singleShot(0, [] { // the one conflict: r4 edited here, deleted there; keep the edit
        auto* conflict = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(conflict, nullptr);
        EXPECT_TRUE(conflict->windowTitle().contains(QStringLiteral("1/1")));
        child<QPushButton>(*conflict, "mineButton")->click();
    });
    prompts.choices = {0}; // 合并
    EXPECT_TRUE(context.save(window.get()));
    std::vector<std::string> items;
    for (const LedgerRecord& record : records)
        items.push_back(record.item + (record.note.empty() ? "" : "(" + record.note + ")"));
    EXPECT_EQ(items, (std::vector<std::string>{"r1", "r3(edited there)", "there", "r4(edited here)", "here"}));
    EXPECT_EQ(prompts.messages.takeLast(),
              QStringLiteral("从另一处并入1条新记录；按另一处的修改更新1条记录；1处冲突已按您的选择处理。"));
    Ledger stored;
    stored.userName = "bob";
    stored.password = "pw";
    ASSERT_TRUE(serializeLedger(stored, home.read("DataRec/bob.rec")).ok());
    EXPECT_EQ(stored.records.size(), 5u); // saved over the other file
    context.finishHistory();
    bool both = false, before = false;
    for (const HistoryVersion& version : listVersions(dataDir() + "bob.rec").versions) {
        both = both || readVersion(version).bytes == theirs;
        before = before || version.info.reason == VersionReason::BeforeMerge;
    }
    EXPECT_TRUE(both && before); // both sides went into the history first
    EXPECT_EQ(context.undoAction()->text(), QStringLiteral("撤销合并"));
    // The undo would take the other side's records out of the shared file: asked, left as it is.
    prompts.choices = {1}; // 不撤销
    context.undoAction()->trigger();
    EXPECT_TRUE(prompts.questions.last().startsWith(QStringLiteral("撤销合并会把另一处的2条记录从共用的账本中删去")))
        << prompts.questions.last().toStdString();
    EXPECT_EQ(records.size(), 5u);
    prompts.choices = {0}; // 删去
    context.undoAction()->trigger();
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(records.back().item, "here");
}

// A sync tool left two conflict copies beside the ledger, one under an older password: both are
// merged at login from the version both sides went on from, kept in the history and taken away.
TEST_F(MainWindowTest, ConflictCopiesAreMergedAtLogin) {
    const auto ledgerOf = [&](const std::string& file, const std::string& password, std::vector<const char*> items) {
        Ledger ledger;
        ledger.userName = "bob";
        ledger.password = password;
        ledger.recordFilePath = dataDir() + file;
        for (const char* item : items)
            ledger.records.push_back(LedgerRecord{.id = static_cast<int>(ledger.records.size()) + 1,
                                                  .year = 2026,
                                                  .month = 12,
                                                  .day = 1,
                                                  .item = item,
                                                  .amount = "1.00"});
        return ledger;
    };
    HistoryKeeper keeper; // the version both went on from
    ASSERT_TRUE(saveWithHistory(ledgerOf("bob.rec", "pw", {"r1", "r2", "r3"}), &keeper, {}).status ==
                SaveResult::Status::Saved);
    keeper.finish();
    ASSERT_TRUE(saveLedger(ledgerOf("bob.rec", "pw", {"r1", "r2", "r3", "here"})));
    const std::string seafile = "bob (SFConflict li@example.com 2026-12-12-09-30-15).rec";
    const std::string syncthing = "bob.sync-conflict-20261212-093015-ABCDEF7.rec";
    ASSERT_TRUE(saveLedger(ledgerOf(seafile, "old", {"r2", "r3", "there2"}))); // r1 deleted there
    ASSERT_TRUE(saveLedger(ledgerOf(syncthing, "pw", {"r1", "r2", "r3", "there1"})));
    const std::string copy = home.read("DataRec/" + syncthing);

    prompts.choices = {0, 0}; // 合并, 合并
    prompts.passwords = {QStringLiteral("old")};
    auto window = open();
    ASSERT_EQ(prompts.questions.size(), 3); // the two copies, and the older password
    EXPECT_TRUE(prompts.questions[0].contains(QStringLiteral("Seafile"))) << prompts.questions[0].toStdString();
    EXPECT_TRUE(prompts.questions[1].contains(QStringLiteral("另一个密码"))) << prompts.questions[1].toStdString();
    std::vector<std::string> items;
    for (const LedgerRecord& record : window->context().ledger().records)
        items.push_back(record.item);
    EXPECT_EQ(items, (std::vector<std::string>{"r2", "r3", "there1", "there2", "here"}));
    EXPECT_TRUE(prompts.messages.last().startsWith(QStringLiteral("从另一处并入1条新记录")))
        << prompts.messages.last().toStdString();
    EXPECT_FALSE(home.exists("DataRec/" + seafile));
    EXPECT_FALSE(home.exists("DataRec/" + syncthing));
    window->context().finishHistory();
    bool kept = false;
    for (const HistoryVersion& version : listVersions(dataDir() + "bob.rec").versions)
        kept = kept || (version.info.reason == VersionReason::ConflictCopy && readVersion(version).bytes == copy);
    EXPECT_TRUE(kept);
    EXPECT_EQ(listUsers(dataDir()), (std::vector<std::string>{"bob"}));
}

// At the session's end nobody can answer: the other file is merged where nothing conflicts, and
// otherwise left as it is, this run's ledger kept as a version.
TEST_F(MainWindowTest, TheSessionsEndMergesQuietlyOnlyWithoutConflicts) {
    for (const bool conflicting : {false, true}) {
        Ledger shared;
        shared.userName = "bob";
        shared.password = "pw";
        shared.recordFilePath = dataDir() + "bob.rec";
        shared.records = {LedgerRecord{.id = 1, .year = 2026, .month = 12, .day = 1, .item = "r1", .amount = "1.00"}};
        ASSERT_TRUE(saveLedger(shared));
        auto window = open();
        window->context().ledger().records.push_back(
            LedgerRecord{.id = 2, .year = 2026, .month = 12, .day = 2, .item = "here", .amount = "2.00"});
        if (conflicting)
            window->context().ledger().records[0].note = "edited here";
        shared.records[0].note = conflicting ? "edited there" : "";
        shared.records.push_back(
            LedgerRecord{.id = 3, .year = 2026, .month = 12, .day = 3, .item = "there", .amount = "3.00"});
        ASSERT_TRUE(saveLedger(shared));
        const std::string theirs = home.read("DataRec/bob.rec");
        window->endSession();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(prompts.questions.isEmpty());
        Ledger stored;
        stored.userName = "bob";
        stored.password = "pw";
        ASSERT_TRUE(serializeLedger(stored, home.read("DataRec/bob.rec")).ok());
        if (!conflicting) {
            ASSERT_EQ(stored.records.size(), 3u);
            EXPECT_EQ(stored.records[1].item, "there");
            EXPECT_EQ(stored.records[2].item, "here");
            continue;
        }
        EXPECT_EQ(home.read("DataRec/bob.rec"), theirs);
        bool unwritten = false;
        for (const HistoryVersion& version : listVersions(dataDir() + "bob.rec").versions)
            unwritten = unwritten || version.info.reason == VersionReason::Unwritten;
        EXPECT_TRUE(unwritten);
    }
}

TEST_F(MainWindowTest, AHistoryThatCannotBeWrittenIsToldOnceAndNeverCostsTheOtherFile) {
    auto window = open();
    LedgerContext& context = window->context();
    ASSERT_TRUE(ensureDirectory(dataDir() + "history/"));
    home.write("DataRec/history/bob", "a file where the history's folder should be");
    context.ledger().records.push_back(LedgerRecord{.id = 1, .item = "mine", .amount = "2.00"});
    EXPECT_TRUE(context.save(window.get())); // the save is done all the same
    EXPECT_TRUE(context.save(window.get()));
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.messages.size(), 1); // once per run
    EXPECT_TRUE(prompts.messages[0].startsWith(QStringLiteral("历史版本无法保存：")))
        << prompts.messages[0].toStdString();

    // Another program writes the file: "是" would have to keep it in the history first. It cannot,
    // so it is not written over.
    Ledger other;
    other.userName = "bob";
    other.password = "pw";
    other.recordFilePath = dataDir() + "bob.rec";
    other.records.resize(3, LedgerRecord{.id = 1, .item = "theirs", .amount = "9.00"});
    ASSERT_TRUE(saveLedger(other));
    const std::string theirs = home.read("DataRec/bob.rec");
    prompts.choices = {1}; // 覆盖
    EXPECT_FALSE(context.save(window.get()));
    EXPECT_EQ(home.read("DataRec/bob.rec"), theirs);
    ASSERT_EQ(prompts.messages.size(), 2);
    EXPECT_TRUE(prompts.messages[1].contains(QStringLiteral("为了不丢失它，这次没有保存")))
        << prompts.messages[1].toStdString();
}

TEST_F(MainWindowTest, DeletionsOnAnyPageAreUndoneLastFirst) {
    writeSetting(LAYOUT, 1);
    auto window = open();
    LedgerContext& context = window->context();
    const QDate today = QDate::currentDate();
    std::vector<LedgerRecord>& records = context.ledger().records;
    for (int i = 1; i <= 4; ++i)
        records.push_back(LedgerRecord{.id = i,
                                       .kind = i == 4 ? RecordKind::Lent : RecordKind::Expense,
                                       .year = today.year(),
                                       .month = today.month(),
                                       .day = today.day(),
                                       .item = "r" + std::to_string(i),
                                       .amount = "1.00",
                                       .note = "a\r\nb"});
    const std::vector<LedgerRecord> before = records;
    QAction* undo = context.undoAction();
    EXPECT_FALSE(undo->isEnabled());

    window->selectTab(0); // the combined page: 选中删除 of the second and third record
    auto* combined = child<QWidget>(*window, "combinedPage");
    auto* list = child<QTableView>(*combined, "recordList");
    list->selectionModel()->select(list->model()->index(1, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(list->model()->index(2, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompts.answers = {true};
    for (QAction* action : child<QMenu>(*combined, "listMenu")->actions())
        if (action->text() == QStringLiteral("选中删除"))
            action->trigger();
    ASSERT_EQ(records.size(), 2u);
    window->selectTab(1); // the debt page: 全部删除
    prompts.answers = {true};
    for (QAction* action : child<QMenu>(*child<QWidget>(*window, "debtPage"), "listMenu")->actions())
        if (action->text() == QStringLiteral("全部删除"))
            action->trigger();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(context.newRecordId(), 5); // never an id that may come back

    undo->trigger(); // Ctrl+Z: the debt comes back, and the page shows it at once
    EXPECT_EQ(child<QTableView>(*child<QWidget>(*window, "debtPage"), "recordList")->model()->rowCount(), 1);
    undo->trigger();
    EXPECT_EQ(records, before); // every field and position as it was
    EXPECT_FALSE(undo->isEnabled());
}

// An add, a write-off, a deletion by the Delete key and a restore, each undone last first with
// Ctrl+Z (also from a text box with nothing of its own to undo), each done again with Ctrl+Y or
// Ctrl+Shift+Z, each saved as the change was.
TEST_F(MainWindowTest, EveryChangeIsUndoneAndRedoneLastFirstAndSavedAsItWas) {
    writeSetting(LAYOUT, 1);
    auto window = open();
    LedgerContext& context = window->context();
    std::vector<LedgerRecord>& records = context.ledger().records;
    const auto onDisk = [&] {
        context.finishSaving();
        Ledger stored;
        stored.userName = "bob";
        stored.password = "pw";
        EXPECT_TRUE(serializeLedger(stored, home.read("DataRec/bob.rec")).ok());
        return stored.records.size();
    };
    QAction* undo = context.undoAction();
    QAction* redo = context.redoAction();
    EXPECT_EQ(undo->text(), QStringLiteral("撤销"));
    EXPECT_FALSE(undo->isEnabled() || redo->isEnabled());

    window->selectTab(0);
    auto* combined = child<QWidget>(*window, "combinedPage");
    child<QComboBox>(*combined, "itemCombo")->setEditText(QStringLiteral("早饭"));
    child<QLineEdit>(*combined, "amountEdit")->setText(QStringLiteral("5"));
    child<QPushButton>(*combined, "addButton")->click();
    window->selectTab(1);
    auto* debts = child<QWidget>(*window, "debtPage");
    child<QComboBox>(*debts, "itemCombo")->setEditText(QStringLiteral("老王"));
    child<QLineEdit>(*debts, "amountEdit")->setText(QStringLiteral("500"));
    child<QPushButton>(*debts, "addButton")->click();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(undo->text(), QStringLiteral("撤销添加"));
    WriteOffDialog writeOff(context, 1, window.get());
    child<QLineEdit>(writeOff, "writtenOffEdit")->setText(QStringLiteral("200"));
    child<QPushButton>(writeOff, "saveButton")->click();
    EXPECT_EQ(records[1].writtenOff, "200.00");
    EXPECT_EQ(undo->text(), QStringLiteral("撤销销账"));

    window->selectTab(0); // the Delete key on the selected row, after the question
    auto* list = child<QTableView>(*combined, "recordList");
    list->selectRow(0);
    QApplication::setActiveWindow(window.get());
    list->setFocus();
    prompts.answers = {true};
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(undo->text(), QStringLiteral("撤销删除"));
    EXPECT_EQ(onDisk(), 1u); // a deletion is saved at once, as an add

    // Ctrl+Z in the amount box, which has nothing of its own to undo: the deletion comes back.
    auto* amount = child<QLineEdit>(*combined, "amountEdit");
    amount->setFocus();
    QTest::keyClick(amount, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].item, gbkText("早饭"));
    EXPECT_EQ(redo->text(), QStringLiteral("重做删除"));
    // A box with something of its own to undo keeps Ctrl+Z for itself.
    amount->setText(QString());
    QTest::keyClicks(amount, QStringLiteral("12"));
    QTest::keyClick(amount, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undo->text(), QStringLiteral("撤销销账"));
    EXPECT_EQ(records[1].writtenOff, "200.00");

    undo->trigger(); // the write-off, and its undoing saved as the write-off was
    EXPECT_EQ(records[1].writtenOff, "0.00");
    context.finishSaving();
    Ledger stored;
    stored.userName = "bob";
    stored.password = "pw";
    ASSERT_TRUE(serializeLedger(stored, home.read("DataRec/bob.rec")).ok());
    EXPECT_EQ(stored.records.at(1).writtenOff, "0.00");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Y, Qt::ControlModifier); // redone
    EXPECT_EQ(records[1].writtenOff, "200.00");
    undo->trigger();
    undo->trigger();
    undo->trigger(); // the two adds: nothing left
    EXPECT_TRUE(records.empty());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(onDisk(), 0u);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(context.newRecordId(), 3); // the id of the add that may still come back is not given

    // A new change ends what could be done again.
    child<QComboBox>(*combined, "itemCombo")->setEditText(QStringLiteral("午饭"));
    child<QLineEdit>(*combined, "amountEdit")->setText(QStringLiteral("7"));
    child<QPushButton>(*combined, "addButton")->click();
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(records.back().id, 3);
}

TEST_F(MainWindowTest, ARestoreReplacesTheRecordsAndCanItselfBeUndone) {
    auto window = open();
    LedgerContext& context = window->context();
    context.ledger().records = {LedgerRecord{.id = 1, .item = "first", .amount = "1.00"}};
    ASSERT_TRUE(context.save(window.get()));
    context.ledger().records.push_back(LedgerRecord{.id = 2, .item = "second", .amount = "2.00"});
    ASSERT_TRUE(context.save(window.get()));
    context.finishHistory();
    const std::string withTwo = home.read("DataRec/bob.rec");

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* versions = child<QTableView>(*dialog, "versionList");
        ASSERT_GE(versions->model()->rowCount(), 2);
        EXPECT_EQ(versions->model()->index(1, 1).data().toString(), QStringLiteral("1"));
        versions->selectRow(1); // the version with one record
        child<QPushButton>(*dialog, "restoreButton")->click();
    });
    prompts.answers = {true};
    window->selectTab(3);
    child<QPushButton>(*child<QWidget>(*window, "settingsPage"), "historyButton")->click();
    ASSERT_EQ(context.ledger().records.size(), 1u);
    EXPECT_EQ(context.ledger().records[0].item, "first");
    context.finishHistory();
    bool undoable = false; // the ledger replaced is a version too
    for (const HistoryVersion& version : listVersions(dataDir() + "bob.rec").versions)
        undoable = undoable || readVersion(version).bytes == withTwo;
    EXPECT_TRUE(undoable);

    // And undone in the window: the records before the restore come back, and are saved.
    EXPECT_EQ(context.undoAction()->text(), QStringLiteral("撤销恢复"));
    context.undoAction()->trigger();
    ASSERT_EQ(context.ledger().records.size(), 2u);
    EXPECT_EQ(context.ledger().records[1].item, "second");
    context.finishSaving();
    Ledger stored;
    stored.userName = "bob";
    stored.password = "pw";
    ASSERT_TRUE(serializeLedger(stored, home.read("DataRec/bob.rec")).ok());
    EXPECT_EQ(stored.records.size(), 2u);
}

} // namespace
