// A household's month on an encrypted ledger in the window: encryption turned on, records added, a
// bill imported, another computer's conflict copy merged, a version restored; not one file of the
// data folder readable without the key; the recovery key in place of a forgotten password; and
// encryption turned off again with the ledger as it was left.
#include "core/encryption/ledgerkeys.h"
#include "core/encryption/unlock.h"
#include "core/history/history.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "core/users/useraccounts.h"
#include "gui/encryption/ledgerencryption.h"
#include "gui/merge/merging.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

namespace {

LedgerRecord record(int day, const char* item, const char* amount, const char* note = "") {
    return LedgerRecord{
        .year = 2026, .month = 12, .day = day, .item = gbkText(item), .amount = amount, .note = gbkText(note)};
}

// The records without their ids, which every read numbers afresh.
std::vector<LedgerRecord> withoutIds(std::vector<LedgerRecord> records) {
    for (LedgerRecord& r : records)
        r.id = 0;
    return records;
}

// The login dialog's way in: the key unlocked with the password, held for the ledger's files.
bool loginWithKey(Ledger& ledger, QWidget*) {
    ledger.userName = "bob";
    ledger.password = "pw";
    const std::string file = recordFilePathFor(ledger.dataDir, "bob");
    const LedgerUnlock unlock = unlockRecordFile(file, "pw", std::string("bob"));
    holdLedgerKey(file, unlock.key);
    return unlock.ok();
}

} // namespace

TEST(EncryptionWindows, AMonthOnAnEncryptedLedgerLeavesNothingReadableAndDecryptsAsItWasLeft) {
    resetSettings();
    TempDir home;
    FakePrompter prompts;
    const std::string dataDir = home.path() + "DataRec/";
    const std::string file = dataDir + "bob.rec";
    ASSERT_EQ(createUser(dataDir, "bob", "pw"), CreateUserResult::Created);
    QString recoveryKey;
    std::vector<LedgerRecord> leftAs;
    {
        auto window = openBobsWindow(home.path(), dataDir);
        LedgerContext& context = window->context();
        context.ledger().records = {record(1, "早饭", "5.00", "豆浆油条"), record(2, "午饭", "18.00")};
        ASSERT_TRUE(context.save(window.get()));

        // On: the recovery key shown, and typed back.
        prompts.answers = {true};
        prompts.onMessage = [&](const QString& text) {
            const QRegularExpressionMatch found =
                QRegularExpression(QStringLiteral("[A-Z0-9]{4}(-[A-Z0-9]{4}){7}")).match(text);
            if (found.hasMatch()) {
                recoveryKey = found.captured();
                prompts.texts.push_back(recoveryKey.toLower());
            }
        };
        changeLedgerEncryption(context, window.get());
        ASSERT_EQ(prompts.messages.last(), QStringLiteral("账本已加密。"));
        ASSERT_FALSE(recoveryKey.isEmpty());
        prompts.onMessage = {};

        // A record added, a bill imported, another computer's copy merged, a version restored.
        context.ledger().records.push_back(record(3, "晚饭", "32.00", "火锅"));
        ASSERT_TRUE(context.save(window.get()));
        prompts.openAnswer = QString::fromStdString(std::string(FIXTURES_DIR) + "/import/alipay.csv");
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            child<QPushButton>(*dialog, "importButton")->click();
        });
        window->runStatisticsCommand(StatisticsCommand::BillImport);
        ASSERT_TRUE(prompts.messages.last().startsWith(QStringLiteral("已导入")));
        const std::string copy = dataDir + "bob.sync-conflict-20261212-093015-AAAAAAA.rec";
        holdLedgerKey(copy, heldLedgerKey(file)); // the other computer keeps the same ledger
        Ledger theirs = context.ledger();
        theirs.recordFilePath = copy;
        theirs.records.push_back(record(4, "水果", "9.00", "另一台电脑"));
        ASSERT_TRUE(saveLedger(theirs));
        ASSERT_TRUE(isSealed(readFile(copy).bytes));
        prompts.choices = {0};
        offerConflictCopies(context, window.get());
        EXPECT_FALSE(fileExists(copy));
        EXPECT_EQ(context.ledger().records.back().note, gbkText("另一台电脑"));
        context.finishHistory();
        const HistoryListing listing = listVersions(file);
        ASSERT_GE(listing.versions.size(), 4u);
        for (const HistoryVersion& version : listing.versions)
            EXPECT_TRUE(version.problem.empty()) << version.id << gbkToUtf8(version.problem);
        Ledger before;
        before.userName = "bob";
        before.password = "pw";
        ASSERT_TRUE(serializeLedger(before, readVersion(listing.versions[1]).bytes).ok());
        ASSERT_TRUE(context.restoreVersion(window.get(), before.records));
        leftAs = context.ledger().records;
    }
    // Nothing under the data folder reads without the key.
    const std::vector<std::string> secrets = {gbkText("早饭"), gbkText("豆浆油条"), gbkText("火锅"),
                                              gbkText("另一台电脑"), "32.00"};
    for (const auto& [path, bytes] : filesUnder(dataDir)) {
        if (path.ends_with("/.lock") || bytes.empty())
            continue;
        EXPECT_TRUE(isSealed(bytes)) << path;
        for (const std::string& secret : secrets)
            EXPECT_EQ(bytes.find(secret), std::string::npos) << path;
    }
    forgetLedgerKey(file);

    // The password forgotten: the recovery key opens the ledger.
    const LedgerUnlock byKey = unlockRecordFile(file, recoveryKey.toStdString(), std::string("bob"));
    ASSERT_TRUE(byKey.ok());
    EXPECT_TRUE(byKey.byRecoveryKey);
    EXPECT_EQ(unlockRecordFile(file, "wrong", std::string("bob")).status, ReadResult::Status::WrongCredentials);

    // Off again: every file plain, the ledger as it was left.
    {
        auto window = std::make_unique<MainWindow>(home.path(), dataDir, loginWithKey);
        ASSERT_TRUE(window->initialise());
        EXPECT_EQ(withoutIds(window->context().ledger().records), withoutIds(leftAs));
        prompts.passwords = {QStringLiteral("pw")};
        changeLedgerEncryption(window->context(), window.get());
        EXPECT_EQ(prompts.messages.last(), QStringLiteral("账本已取消加密。"));
    }
    for (const auto& [path, bytes] : filesUnder(dataDir))
        EXPECT_FALSE(isSealed(bytes)) << path;
    Ledger plain;
    plain.userName = "bob";
    plain.password = "pw";
    ASSERT_TRUE(serializeLedger(plain, readFile(file).bytes).ok());
    EXPECT_EQ(withoutIds(plain.records), withoutIds(leftAs));
}
