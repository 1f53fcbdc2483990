// Merging in the window: sync tools' conflict copies at login (chained, from the version both
// went on from, never followed through a link), and the undo of a merge on a shared ledger.
#include "core/users/useraccounts.h"
#include "core/history/history.h"
#include "core/history/ledgersave.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "core/plan/planfile.h"
#include "gui/app/ledgercontext.h"
#include "gui/merge/conflictdialog.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

LedgerRecord record(int day, const char* item, const char* amount, const char* note = "") {
    return LedgerRecord{
        .year = 2026, .month = 12, .day = day, .item = gbkText(item), .amount = amount, .note = gbkText(note)};
}

std::vector<std::string> itemsOf(const std::vector<LedgerRecord>& records) {
    std::vector<std::string> items;
    for (const LedgerRecord& r : records)
        items.push_back(gbkToUtf8(r.item) + " " + r.amount + (r.note.empty() ? "" : " " + gbkToUtf8(r.note)));
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<LedgerRecord> storedRecords(const std::string& file) {
    Ledger stored;
    stored.userName = "bob";
    stored.password = "pw";
    const FileRead read = readFile(file);
    EXPECT_TRUE(serializeLedger(stored, read.bytes).ok()) << file;
    return stored.records;
}

// Clicks the named button of each conflict dialog as it comes up, and counts them.
class ConflictAnswers {
public:
    explicit ConflictAnswers(const char* button) : m_button(button) { arm(); }
    int shown() const { return m_shown; }
    QStringList titles;

private:
    void arm() {
        // Tied to m_alive so that no answer fires once the test is done with this object.
        QTimer::singleShot(5, &m_alive, [this] {
            if (auto* dialog = dynamic_cast<ConflictDialog*>(QApplication::activeModalWidget())) {
                ++m_shown;
                titles << dialog->windowTitle();
                child<QPushButton>(*dialog, m_button)->click();
            }
            if (m_shown < 20)
                arm();
        });
    }
    const char* m_button;
    int m_shown = 0;
    QObject m_alive;
};

class MergeWindowTest : public testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        ASSERT_EQ(createUser(dataDir(), "bob", "pw"), CreateUserResult::Created);
    }
    std::string dataDir() const { return home.path() + "DataRec/"; }
    // Writes bob's ledger as a save does, leaving a version in the history.
    void saveWithVersion(std::vector<LedgerRecord> records) {
        Ledger ledger;
        ledger.userName = "bob";
        ledger.password = "pw";
        ledger.recordFilePath = dataDir() + "bob.rec";
        ledger.records = std::move(records);
        HistoryKeeper keeper;
        SaveRequest request;
        ASSERT_EQ(saveWithHistory(ledger, &keeper, request).status, SaveResult::Status::Saved);
        keeper.finish();
    }
    // A conflict copy as another computer's ledger.
    void writeCopy(const std::string& name, std::vector<LedgerRecord> records) {
        Ledger ledger;
        ledger.userName = "bob";
        ledger.password = "pw";
        ledger.recordFilePath = dataDir() + name;
        ledger.records = std::move(records);
        ASSERT_TRUE(saveLedger(ledger));
    }

    TempDir home;
    FakePrompter prompts;
};

// Three copies, each the ledger less one record plus one of its own: every merge goes from the
// version they all went on from, so each copy's deletion and add are kept.
TEST_F(MergeWindowTest, ThreeConflictCopiesKeepEveryChangeOfEach) {
    const LedgerRecord r1 = record(1, "早饭", "5.00"), r2 = record(2, "午饭", "12.00"), r3 = record(3, "交通", "4.00"),
                       r4 = record(4, "晚饭", "20.00");
    saveWithVersion({r1, r2, r3, r4});
    writeCopy("bob.sync-conflict-20261212-093015-AAAAAAA.rec", {r2, r3, r4, record(5, "水果", "8.00")});
    writeCopy("bob.sync-conflict-20261212-093016-BBBBBBB.rec", {r1, r3, r4, record(6, "书", "30.00")});
    writeCopy("bob.sync-conflict-20261212-093017-CCCCCCC.rec", {r1, r2, r4, record(7, "电影", "45.00")});
    prompts.choices = {0, 0, 0};
    auto window = openBobsWindow(home.path(), dataDir());
    const std::vector<std::string> expected = {"书 30.00", "晚饭 20.00", "水果 8.00", "电影 45.00"};
    EXPECT_EQ(itemsOf(window->context().ledger().records), expected);
    EXPECT_EQ(itemsOf(storedRecords(dataDir() + "bob.rec")), expected);
    ASSERT_EQ(prompts.messages.size(), 3);
    for (const QString& message : prompts.messages)
        EXPECT_EQ(message, QStringLiteral("从另一处并入1条新记录；按另一处删除1条记录。"));
}

// This computer changed 早饭 and 午饭 after version 1; a copy made from version 1 elsewhere changed
// 早饭 otherwise, deleted 午饭 and added a record: two conflicts, asked one by one.
TEST_F(MergeWindowTest, ACopyFromAnEarlierVersionShowsWhatBothSidesChanged) {
    saveWithVersion({record(1, "早饭", "4.00"), record(1, "午饭", "10.00")});
    saveWithVersion({record(1, "早饭", "6.00"), record(1, "午饭", "10.00", "同事请客")});
    writeCopy("bob.sync-conflict-20261212-093015-AAAAAAA.rec", {record(1, "早饭", "5.00"), record(9, "水果", "7.00")});
    prompts.choices = {0};
    ConflictAnswers answers("mineButton");
    auto window = openBobsWindow(home.path(), dataDir());
    EXPECT_EQ(answers.shown(), 2);
    EXPECT_EQ(answers.titles, QStringList({QStringLiteral("合并：冲突 1/2"), QStringLiteral("合并：冲突 2/2")}));
    EXPECT_EQ(itemsOf(window->context().ledger().records),
              (std::vector<std::string>{"午饭 10.00 同事请客", "早饭 6.00", "水果 7.00"}));
    EXPECT_EQ(prompts.messages.last(), QStringLiteral("从另一处并入1条新记录；2处冲突已按您的选择处理。"));
}

// A copy that is a link is never followed: named, left where it is, and what it points to untouched.
TEST_F(MergeWindowTest, ACopyThatIsALinkIsLeftWhereItIs) {
    saveWithVersion({record(1, "早饭", "4.00")});
    TempDir outside;
    Ledger elsewhere;
    elsewhere.userName = "bob";
    elsewhere.password = "pw";
    elsewhere.recordFilePath = outside.path() + "other.rec";
    elsewhere.records = {record(2, "外面", "1.00")};
    ASSERT_TRUE(saveLedger(elsewhere));
    const std::string before = outside.read("other.rec");
    const std::string link = dataDir() + "bob.sync-conflict-20261212-093015-AAAAAAA.rec";
    ASSERT_EQ(::symlink(elsewhere.recordFilePath.c_str(), link.c_str()), 0);
    prompts.choices = {0};
    auto window = openBobsWindow(home.path(), dataDir());
    EXPECT_TRUE(prompts.questions.isEmpty());
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("没有读取它，它留在原处")))
        << prompts.messages[0].toStdString();
    EXPECT_EQ(itemsOf(window->context().ledger().records), (std::vector<std::string>{"早饭 4.00"}));
    EXPECT_EQ(outside.read("other.rec"), before);
    EXPECT_EQ(::access(link.c_str(), F_OK), 0);
    for (const HistoryVersion& version : listVersions(dataDir() + "bob.rec").versions)
        EXPECT_NE(version.info.reason, VersionReason::ConflictCopy);
}

// Two computers share one ledger through links to a synced file. B merges A's record in and then
// presses Ctrl+Z: asked, B keeps A's record, and A's next merge still has both.
TEST_F(MergeWindowTest, UndoingAMergeNeverDropsTheOtherComputersRecordsSilently) {
    TempDir shared, homeA, homeB;
    saveWithVersion({record(1, "早饭", "5.00")});
    ASSERT_EQ(::rename((dataDir() + "bob.rec").c_str(), (shared.path() + "bob.rec").c_str()), 0);
    std::vector<std::unique_ptr<MainWindow>> windows;
    for (const TempDir* computer : {&homeA, &homeB}) {
        ASSERT_TRUE(ensureDirectory(computer->path() + "DataRec"));
        ASSERT_EQ(::symlink((shared.path() + "bob.rec").c_str(), (computer->path() + "DataRec/bob.rec").c_str()), 0);
        windows.push_back(openBobsWindow(computer->path(), computer->path() + "DataRec/"));
    }
    LedgerContext &a = windows[0]->context(), &b = windows[1]->context();
    a.ledger().records.push_back(record(2, "甲机午饭", "15.00"));
    ASSERT_TRUE(a.save(windows[0].get()));
    b.ledger().records.push_back(record(2, "乙机晚饭", "25.00"));
    prompts.choices = {0}; // 合并
    ASSERT_TRUE(b.save(windows[1].get()));
    const std::vector<std::string> all = {"乙机晚饭 25.00", "早饭 5.00", "甲机午饭 15.00"};
    EXPECT_EQ(itemsOf(b.ledger().records), all);

    prompts.choices = {1}; // 不撤销
    b.undo();
    EXPECT_TRUE(prompts.questions.last().startsWith(QStringLiteral("撤销合并会把另一处的1条记录从共用的账本中删去")));
    EXPECT_EQ(prompts.choiceOffers.back(), QStringList({QStringLiteral("删去"), QStringLiteral("不撤销")}));
    EXPECT_EQ(itemsOf(storedRecords(shared.path() + "bob.rec")), all);

    a.ledger().records.push_back(record(3, "甲机水果", "6.00"));
    prompts.choices = {0}; // 合并
    ASSERT_TRUE(a.save(windows[0].get()));
    EXPECT_EQ(itemsOf(storedRecords(shared.path() + "bob.rec")),
              (std::vector<std::string>{"乙机晚饭 25.00", "早饭 5.00", "甲机午饭 15.00", "甲机水果 6.00"}));
}

// Undoing a merge whose conflicts were settled can take back just the choices: both records of
// each conflict stay, and so does everything the other side brought.
TEST_F(MergeWindowTest, UndoingAMergeCanTakeBackOnlyTheChoices) {
    saveWithVersion({record(1, "早饭", "4.00")});
    auto window = openBobsWindow(home.path(), dataDir());
    LedgerContext& context = window->context();
    context.ledger().records[0].amount = "6.00";
    saveWithVersion({record(1, "早饭", "5.00"), record(2, "午饭", "10.00")});
    prompts.choices = {0}; // 合并
    ConflictAnswers answers("mineButton");
    ASSERT_TRUE(context.save(window.get()));
    EXPECT_EQ(itemsOf(context.ledger().records), (std::vector<std::string>{"午饭 10.00", "早饭 6.00"}));
    prompts.choices = {1}; // 只撤销选择
    context.undo();
    EXPECT_EQ(prompts.choiceOffers.back(),
              QStringList({QStringLiteral("删去"), QStringLiteral("只撤销选择"), QStringLiteral("不撤销")}));
    const std::vector<std::string> both = {"午饭 10.00", "早饭 5.00", "早饭 6.00"};
    EXPECT_EQ(itemsOf(context.ledger().records), both);
    EXPECT_EQ(itemsOf(storedRecords(dataDir() + "bob.rec")), both);
    prompts.choices = {0}; // 删去: back to before the merge
    context.undo();
    EXPECT_EQ(itemsOf(context.ledger().records), (std::vector<std::string>{"早饭 6.00"}));
}

// Two computers change one budget and one recurring entry: each keeps the other's change, and two
// different changes of one entry are asked about, never lost silently.
TEST_F(MergeWindowTest, ThePlanWrittenElsewhereIsMergedBeforeItIsWrittenOver) {
    auto window = openBobsWindow(home.path(), dataDir());
    LedgerContext& context = window->context();
    const std::string ledger = dataDir() + "bob.rec";
    const Recurring rent{.item = gbkText("房租"), .amount = "2600.00", .day = 31, .start = {2026, 1, 31}};
    ASSERT_TRUE(context.changePlan(window.get(), Plan{{Budget{.from = {2026, 1}, .amount = 3000}}, {rent}}));
    const auto elsewhere = [&](const std::function<void(Plan&)>& change) {
        Plan plan = loadPlan(ledger).plan;
        change(plan);
        HistoryProblem problem;
        ASSERT_EQ(savePlan(ledger, plan, std::time(nullptr), problem), PlanSave::Saved);
    };
    elsewhere([](Plan& plan) { plan.budgets[0].amount = 3500; });
    Plan here = context.plan();
    here.recurring[0].amount = "2700.00";
    ASSERT_TRUE(context.changePlan(window.get(), here));
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(loadPlan(ledger).plan.budgets[0].amount, 3500);
    EXPECT_EQ(loadPlan(ledger).plan.recurring[0].amount, "2700.00");

    elsewhere([](Plan& plan) { plan.recurring[0].amount = "2800.00"; });
    here = context.plan();
    here.recurring[0].amount = "2900.00";
    prompts.choices = {1}; // 用另一处的
    ASSERT_TRUE(context.changePlan(window.get(), here));
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.questions[0].contains(QStringLiteral("本机：定期记账“房租”：支出2900.00元，每月31日")))
        << prompts.questions[0].toStdString();
    EXPECT_EQ(loadPlan(ledger).plan.recurring[0].amount, "2800.00");
}

// A sync tool's copy of the plan is merged at login from the plan both went on from.
TEST_F(MergeWindowTest, APlanConflictCopyIsMergedAtLogin) {
    const std::string ledger = dataDir() + "bob.rec";
    HistoryProblem problem;
    const Plan base{
        {Budget{.from = {2026, 1}, .amount = 3000}, Budget{.item = gbkText("餐饮"), .from = {2026, 1}, .amount = 800}},
        {}};
    ASSERT_EQ(savePlan(ledger, base, std::time(nullptr) - 60, problem), PlanSave::Saved);
    Plan mine = base, theirs = base;
    mine.budgets[0].amount = 3200;  // here
    theirs.budgets[1].amount = 900; // there
    ASSERT_EQ(savePlan(ledger, mine, std::time(nullptr), problem), PlanSave::Saved);
    const std::string copy = dataDir() + "bob.sync-conflict-20261212-093015-AAAAAAA.plan";
    home.write("DataRec/bob.sync-conflict-20261212-093015-AAAAAAA.plan", serializePlan(theirs));
    prompts.choices = {0}; // 合并
    auto window = openBobsWindow(home.path(), dataDir());
    const Plan merged = loadPlan(ledger).plan;
    ASSERT_EQ(merged.budgets.size(), 2u);
    EXPECT_EQ(merged.budgets[0].amount, 3200);
    EXPECT_EQ(merged.budgets[1].amount, 900);
    EXPECT_NE(::access(copy.c_str(), F_OK), 0);
}

} // namespace
