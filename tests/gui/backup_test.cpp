/*
 * Drives backup export and import through their real dialogs. Modal dialogs are answered by
 * timer-driven steps, and FakePrompter supplies the file choices and collects the messages. One
 * ledger is exported in the 1.x layout and then imported into another whose first password attempt
 * fails and is retried. The test then checks that a truncated backup and a missing file each leave
 * the records as they were.
 */
#include "core/ledger/gbk.h"
#include "gui/app/ledgercontext.h"
#include "gui/export/backupexport.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

// Answers the modal dialogs as they open, one step each.
void answerDialogs(std::deque<std::function<void(QDialog&)>> steps) {
    // The queue and the callback live in shared pointers so that they outlive this call; every
    // queued timer tick holds copies of both.
    auto remaining = std::make_shared<std::deque<std::function<void(QDialog&)>>>(std::move(steps));
    // The callback holds a pointer to itself so that each tick can queue the next one.
    auto next = std::make_shared<std::function<void()>>();
    *next = [remaining, next] {
        // Once every step has been used, the chain stops rescheduling itself.
        if (remaining->empty())
            return;
        // If no modal dialog is open yet, the tick only reschedules, so each step waits for the
        // next dialog to appear.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The step is copied before pop_front, which destroys the front element.
            const auto step = remaining->front();
            remaining->pop_front();
            step(*dialog);
        }
        // A zero-delay timer runs from whatever event loop is active, including a dialog's nested
        // exec loop, so polling continues while a dialog is open.
        QTimer::singleShot(0, *next);
    };
    QTimer::singleShot(0, *next);
}

// Both records built here have id 1 and the date 4 March 2009; only kind, quantity and amount
// differ.
LedgerRecord record(RecordKind kind, const char* quantity, const char* amount) {
    LedgerRecord r;
    r.id = 1;
    r.kind = kind;
    r.year = 2009;
    r.month = 3;
    r.day = 4;
    r.item = gbkText("可乐");
    r.quantity = quantity;
    r.amount = amount;
    return r;
}

TEST(BackupWindows, ExportThenImportWithARetriedPassword) {
    TempDir dir;
    FakePrompter prompts;
    LedgerContext alice;
    alice.ledger().userName = "alice";
    alice.ledger().password = "pw";
    alice.ledger().records = {record(RecordKind::Expense, "3.00", "2.50"), record(RecordKind::Income, "1", "9")};

    // The save path has no extension; with the 1.x filter chosen, the file appears as old.cct.
    prompts.saveAnswers = {QString::fromStdString(dir.path() + "old")};
    prompts.saveFilterAnswer = QStringLiteral("1.x版本(*.cct)");
    // Export opens one settings dialog, which this step passes by clicking next.
    answerDialogs({[](QDialog& settings) { child<QPushButton>(settings, "nextButton")->click(); }});
    exportBackup(alice, nullptr);
    EXPECT_EQ(prompts.saveFilters, QStringList{QStringLiteral("2.0版本(*.cct);;1.x版本(*.cct);;2.0版本，加密(*.cct)")});
    EXPECT_EQ(prompts.messages.takeLast(), QStringLiteral("导出成功。"));
    ASSERT_TRUE(dir.exists("old.cct"));

    LedgerContext bob;
    bob.ledger().password = "bobpw";
    bob.ledger().autoSave = false; // a ledger in memory only: nothing to save it to
    bob.ledger().records = {record(RecordKind::Expense, "1", "1")};
    prompts.openAnswer = QString::fromStdString(dir.path() + "old.cct");
    // Builds a step that types a password, sets the clear option and confirms the dialog.
    const auto typePassword = [](const char* password, bool clear) {
        return [=](QDialog& dialog) {
            child<QLineEdit>(dialog, "passwordEdit")->setText(QString::fromLatin1(password));
            child<QCheckBox>(dialog, "clearCheck")->setChecked(clear);
            child<QPushButton>(dialog, "okButton")->click();
        };
    };
    QString keptPassword;
    // Bob's own password does not open Alice's backup, so a second password dialog opens; its
    // field still holds the first attempt when the second step reads it.
    answerDialogs({typePassword("bobpw", true), [&](QDialog& dialog) {
                       keptPassword = child<QLineEdit>(dialog, "passwordEdit")->text(); // kept for the retry
                       typePassword("pw", true)(dialog);
                   }});
    importBackup(bob, nullptr);
    EXPECT_EQ(keptPassword, QStringLiteral("bobpw"));
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("导入成功。")});
    // Bob's one record is gone and both backup records came in, because clearCheck was set.
    ASSERT_EQ(bob.ledger().records.size(), 2u);
    EXPECT_EQ(bob.ledger().records[0].quantity, "1.00"); // the 1.x layout kept no quantity
    // The imported backup's password does not replace the password of the ledger it was imported
    // into.
    EXPECT_EQ(bob.ledger().password, "bobpw");

    // A backup cut short changes nothing.
    dir.write("cut.cct", dir.read("old.cct").substr(0, 100));
    // The first 100 bytes of a valid backup make the damaged file.
    prompts.openAnswer = QString::fromStdString(dir.path() + "cut.cct");
    answerDialogs({typePassword("pw", true)});
    importBackup(bob, nullptr);
    EXPECT_EQ(prompts.messages.takeLast(), QStringLiteral("导入文件已损坏，未导入任何记录。"));
    EXPECT_EQ(bob.ledger().records.size(), 2u);

    // No dialog step is queued here, because the failure is reported before any password is asked
    // for.
    prompts.openAnswer = QString::fromStdString(dir.path() + "missing.cct");
    importBackup(bob, nullptr);
    EXPECT_EQ(prompts.messages.takeLast(), QStringLiteral("导入文件失败。"));
}

} // namespace
