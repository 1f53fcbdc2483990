/*
 * Tests the settings page and the password dialog, each starting from reset settings and a
 * FakePrompter that collects messages instead of showing them. The first test checks the page's
 * defaults, then that each checkbox click or list activation is written to the settings at once
 * and, for the layout, also announced through LedgerContext::settingChanged. It also checks the
 * size list on the small offscreen screen. The second walks the password dialog through invalid
 * entries in the order it checks them, then a valid change read back from the Ledger it was given.
 */
#include "gui/users/passworddialog.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/settings.h"
#include "gui/app/settingspage.h"
#include "tests/gui/guitest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

TEST(SettingsPage, ShowsTheDefaultsAndWritesEachChangeAtOnce) {
    // Reset first, so the defaults checked below are not left over from an earlier test.
    resetSettings();
    FakePrompter prompts;
    LedgerContext context;
    const std::string program = MINGZHANG_PATH;
    // Cutting after the last '/' keeps the directory with its slash, so a path such as "/a/b/prog"
    // gives "/a/b/".
    context.ledger().programDir = program.substr(0, program.rfind('/') + 1); // where the packs are
    SettingsPage page(context, nullptr);
    auto* autoSave = child<QCheckBox>(page, "autoSaveCheck");
    auto* colours = child<QCheckBox>(page, "textColourCheck");
    EXPECT_TRUE(autoSave->isChecked());
    EXPECT_FALSE(colours->isChecked());
    EXPECT_EQ(child<QComboBox>(page, "layoutList")->currentText(), QStringLiteral("1.x版本经典布局"));
    EXPECT_EQ(child<QComboBox>(page, "sizeList")->currentText(), QStringLiteral("正常"));

    int layoutSeen = -1;
    // Only LAYOUT is recorded; any other setting name is ignored, so layoutSeen stays -1 unless
    // the layout change is announced.
    QObject::connect(&context, &LedgerContext::settingChanged, [&](const char* name, int value) {
        if (std::string_view(name) == LAYOUT.name)
            layoutSeen = value;
    });
    autoSave->click();
    colours->click();
    // Emitting activated stands in for a user's pick, since setCurrentIndex alone emits
    // currentIndexChanged but not activated.
    Q_EMIT child<QComboBox>(page, "layoutList")->activated(1);
    Q_EMIT child<QComboBox>(page, "sizeList")->activated(1);
    EXPECT_FALSE(context.ledger().autoSave);
    EXPECT_EQ(readSetting(AUTOSAVE), 0);
    EXPECT_EQ(readSetting(TEXT_COLOR), 1);
    EXPECT_EQ(readSetting(LAYOUT), 1);
    EXPECT_EQ(layoutSeen, 1); // the main window re-captions its tabs
    EXPECT_EQ(readSetting(PIXEL), 1);
    // The four changes together leave exactly one restart notice.
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("该修改须在重启软件后才能生效。")});
    // The offscreen screen (800×600) is too small for the largest size: the list says so, and so
    // does the note once it is the one chosen.
    auto* sizes = qobject_cast<QStandardItemModel*>(child<QComboBox>(page, "sizeList")->model());
    // Asserted because the cast yields null if the list's model is another kind, and item(2) would
    // then dereference it.
    ASSERT_NE(sizes, nullptr);
    EXPECT_FALSE(sizes->item(2)->isEnabled());
    EXPECT_EQ(sizes->item(2)->text(), QStringLiteral("再大一点（屏幕不够大）"));
    Q_EMIT child<QComboBox>(page, "sizeList")->activated(2);
    EXPECT_TRUE(child<QLabel>(page, "sizeNote")->text().startsWith(QStringLiteral("屏幕不够大，现在用的是")));
}

TEST(PasswordDialog, ChecksInOrderThenChangesTheLedgerOnly) {
    FakePrompter prompts;
    Ledger ledger;
    ledger.password = "old";
    PasswordDialog dialog(ledger);
    dialog.show();
    struct Case {
        const char* name;
        QString old, fresh, repeated, message;
        const char* focus;
    };
    // The cases follow the dialog's order of checks: the old password, then the new one, then
    // whether the two new entries match. 17 characters fail here and 16 pass below, so the new
    // password's limit lies between them.
    const Case cases[] = {
        {"empty_old", {}, QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("旧密码无效。"), "oldEdit"},
        {"wrong_old", QStringLiteral("OLD"), QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("旧密码无效。"),
         "oldEdit"},
        {"new_17_bytes", QStringLiteral("old"), QString(17, QLatin1Char('n')), QString(17, QLatin1Char('n')),
         QStringLiteral("新密码无效。"), "newEdit"},
        {"empty_repeat", QStringLiteral("old"), QStringLiteral("n"), {}, QStringLiteral("新密码无效。"), "newEdit"},
        {"mismatch", QStringLiteral("old"), QStringLiteral("n"), QStringLiteral("m"),
         QStringLiteral("两次输入的密码不一致。"), "repeatEdit"},
    };
    for (const Case& c : cases) {
        child<QLineEdit>(dialog, "oldEdit")->setText(c.old);
        child<QLineEdit>(dialog, "newEdit")->setText(c.fresh);
        child<QLineEdit>(dialog, "repeatEdit")->setText(c.repeated);
        // Each case starts with the same focus, so the check below shows where the dialog put it.
        child<QLineEdit>(dialog, "repeatEdit")->setFocus();
        child<QPushButton>(dialog, "okButton")->click();
        // takeLast removes the message, so each case sees only its own.
        EXPECT_EQ(prompts.messages.takeLast(), c.message) << c.name;
        EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(dialog, c.focus)) << c.name;
        EXPECT_EQ(ledger.password, "old") << c.name;
    }
    const QString sixteen(16, QLatin1Char('p'));
    child<QLineEdit>(dialog, "oldEdit")->setText(QStringLiteral("old"));
    child<QLineEdit>(dialog, "newEdit")->setText(sixteen);
    child<QLineEdit>(dialog, "repeatEdit")->setText(sixteen);
    child<QPushButton>(dialog, "okButton")->click();
    // Compared whole: the takeLast calls emptied the list, so only the success message may remain.
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("修改密码成功。")});
    EXPECT_EQ(ledger.password, sixteen.toStdString());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
