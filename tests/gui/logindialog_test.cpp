/*
 * Drives the login dialog and the new-user dialog against a temporary data directory that holds
 * the user bob with password "pw". Each test queues answers in a FakePrompter, clicks buttons
 * found by object name, and then checks the recorded messages and questions, the dialog's result,
 * the focused widget, the ledger's user fields and the files on disk. Beyond login, the tests
 * cover recovering a damaged ledger from its history, deleting a user, the autostart box, the
 * buttons' own icons and how a path appears in the damaged-file message.
 */
#include "core/users/autostart.h"
#include "core/users/useraccounts.h"
#include "core/history/ledgersave.h"
#include "core/ledger/recordfile.h"
#include "gui/users/logindialog.h"
#include "gui/users/newuserdialog.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include "gui/widgets/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

namespace {

// resetSettings clears the profile, so a user remembered by an earlier test is not picked. The
// createUser result is not checked here. The dialogs are locals inside each test, so they are
// destroyed before `prompts`, and the fake prompter stays installed for as long as they live.
class LoginTest : public testing::Test {
protected:
    LoginTest() {
        resetSettings();
        ledger.dataDir = home.path() + "DataRec/";
        createUser(ledger.dataDir, "bob", "pw");
    }
    // findText returns -1 for a name not in the list, and that index leaves no user selected.
    void choose(LoginDialog& dialog, const QString& user, const QString& password) {
        auto* users = child<QComboBox>(dialog, "userList");
        users->setCurrentIndex(users->findText(user));
        child<QLineEdit>(dialog, "passwordEdit")->setText(password);
    }
    TempDir home;
    Ledger ledger;
    FakePrompter prompts;
};

// The first click has bob selected and an empty password; the second has the wrong case. Both give
// the same refusal, and neither fills the ledger's user name.
TEST_F(LoginTest, WrongOrMissingPasswordIsRefused) {
    LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
    EXPECT_EQ(child<QComboBox>(dialog, "userList")->currentText(), QStringLiteral("bob")); // the only user
    child<QPushButton>(dialog, "loginButton")->click();
    choose(dialog, QStringLiteral("bob"), QStringLiteral("PW"));
    child<QPushButton>(dialog, "loginButton")->click();
    EXPECT_EQ(prompts.messages, QStringList(2, QStringLiteral("验证失败，请重新输入密码。")));
    EXPECT_TRUE(child<QLineEdit>(dialog, "passwordEdit")->text().isEmpty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(ledger.userName.empty());
}

// Of several users none is picked until one has logged in; the login then starts on that one.
TEST_F(LoginTest, TheUserWhoLoggedInLastIsPicked) {
    // With two users and no login since the profile was cleared, nothing is preselected. The inner
    // block destroys the first dialog before `again` reads the remembered user.
    createUser(ledger.dataDir, "amy", "pw2");
    {
        LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
        EXPECT_EQ(child<QComboBox>(dialog, "userList")->currentIndex(), -1);
        choose(dialog, QStringLiteral("amy"), QStringLiteral("pw2"));
        child<QPushButton>(dialog, "loginButton")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    LoginDialog again(ledger, QStringLiteral("/opt/mz/mingzhang"));
    EXPECT_EQ(child<QComboBox>(again, "userList")->currentText(), QStringLiteral("amy"));
}

// The emoji has no GBK form, yet it must fail like a wrong password. Focus goes to the check box
// first, so the check on focusWidget shows the dialog moved focus back to the password field; the
// dialog is shown so that focus can change at all.
TEST_F(LoginTest, PasswordGbkCannotHoldFailsLikeAWrongOne) {
    LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
    dialog.show();
    choose(dialog, QStringLiteral("bob"), QStringLiteral("p😀"));
    child<QCheckBox>(dialog, "autostartCheck")->setFocus();
    child<QPushButton>(dialog, "loginButton")->click();
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("验证失败，请重新输入密码。")});
    EXPECT_TRUE(child<QLineEdit>(dialog, "passwordEdit")->text().isEmpty());
    EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(dialog, "passwordEdit"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// A desktop theme with icons of the same names must not replace the program's own.
TEST_F(LoginTest, ButtonsShowTheProgramsOwnIcons) {
    // Builds a theme whose icons carry the buttons' theme names as plain red squares, so a button
    // that took the theme's icon would compare unequal. The old search paths and theme name are
    // restored afterwards, because QIcon's theme settings are global to the whole run.
    TempDir themes;
    ASSERT_EQ(::mkdir((themes.path() + "fake").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((themes.path() + "fake/32").c_str(), 0700), 0);
    themes.write("fake/index.theme", "[Icon Theme]\nName=fake\nDirectories=32\n[32]\nSize=32\n");
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    for (const char* name : {"system-log-out", "list-add-user", "list-remove-user"})
        red.save(QString::fromStdString(themes.path() + "fake/32/" + name + ".png"));
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(themes.path())});
    QIcon::setThemeName(QStringLiteral("fake"));

    LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
    const std::pair<const char*, const char*> buttons[] = {
        {"loginButton", ":/images/login.png"},
        {"newUserButton", ":/images/newuser.png"},
        {"deleteUserButton", ":/images/deleteuser.png"},
    };
    // Each button's icon at 32 pixels must match the image from the program's resource path
    // exactly.
    for (const auto& [name, resource] : buttons) {
        const QImage shown = child<QPushButton>(dialog, name)->icon().pixmap(32).toImage();
        EXPECT_EQ(shown, QIcon(QString::fromLatin1(resource)).pixmap(32).toImage()) << name;
    }
    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);
}

// A path holding %1 and %2 must come out literally. If the path were substituted through chained
// argument placeholders, its %1%2 would be replaced by the offset or other text.
TEST(Messages, PlaceholdersInAPathAreShownAsTyped) {
    ReadResult damaged;
    damaged.status = ReadResult::Status::Damaged;
    damaged.offset = 7;
    EXPECT_EQ(damagedRecordFileMessage("/home/%1%2/a.rec", damaged),
              QStringLiteral("记录文件/home/%1%2/a.rec已损坏（第7字节起无法识别），无法读取。文件未作任何改动。"));
}

TEST_F(LoginTest, RightPasswordLogsIn) {
    LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
    choose(dialog, QStringLiteral("bob"), QStringLiteral("pw"));
    child<QPushButton>(dialog, "loginButton")->click();
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ledger.userName, "bob");
    EXPECT_EQ(ledger.password, "pw");
}

// Three bytes are too short to be a record file. The user list still offers "cut" from the file
// name, and the failed login leaves the file byte for byte unchanged.
TEST_F(LoginTest, DamagedFileIsReported) {
    home.write("DataRec/cut.rec", "abc");
    LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
    choose(dialog, QStringLiteral("cut"), QStringLiteral("pw"));
    child<QPushButton>(dialog, "loginButton")->click();
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("已损坏"))) << prompts.messages[0].toStdString();
    EXPECT_EQ(home.read("DataRec/cut.rec"), "abc");
}

// A ledger whose header is damaged cannot check a password: its history can, and one of its
// versions takes the damaged file's place, which stays beside it.
TEST_F(LoginTest, ADamagedLedgerIsRecoveredFromItsHistoryAtLogin) {
    // The keeper's scope ends before the saved file is read back as `whole`, the bytes a recovery
    // must restore.
    Ledger saved;
    saved.userName = "bob";
    saved.password = "pw";
    saved.recordFilePath = ledger.dataDir + "bob.rec";
    saved.records.push_back(LedgerRecord{.id = 1, .item = "tea", .amount = "3.00"});
    {
        HistoryKeeper keeper;
        ASSERT_TRUE(saveWithHistory(saved, &keeper).saved());
    }
    const std::string whole = home.read("DataRec/bob.rec");
    // Cut short, or zeroed as a crash of the disk leaves it (a header no save writes).
    for (const std::string& damage : {std::string("\x01\x02\x03"), std::string(whole.size(), '\0')}) {
        home.write("DataRec/bob.rec", damage);
        prompts.messages.clear();
        prompts.choiceOffers.clear();
        LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
        choose(dialog, QStringLiteral("bob"), QStringLiteral("wrong"));
        child<QPushButton>(dialog, "loginButton")->click(); // no version opens with it: only the damage
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.choiceOffers.empty());

        // Posted before the click, this runs inside the modal event loop of the versions dialog
        // that the login opens, and it restores the version selected there.
        QTimer::singleShot(0, [] {
            auto* versions = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(versions, nullptr);
            child<QPushButton>(*versions, "restoreButton")->click(); // the newest, selected
        });
        prompts.choices = {0};    // 从历史版本恢复…
        prompts.answers = {true}; // replace the damaged file
        choose(dialog, QStringLiteral("bob"), QStringLiteral("pw"));
        child<QPushButton>(dialog, "loginButton")->click();
        // Only the right password reaches the choice, and recovery is its first option. Afterwards
        // the file again equals the saved bytes.
        ASSERT_EQ(prompts.choiceOffers.size(), 1u);
        EXPECT_EQ(prompts.choiceOffers[0].front(), QStringLiteral("从历史版本恢复…"));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The damaged bytes are kept beside the ledger under a "bob.damaged-" name, which
        // listUsers does not count as a user. Removing it lets the next pass find exactly one kept
        // file.
        EXPECT_EQ(home.read("DataRec/bob.rec"), whole);
        const std::vector<std::string> kept = home.namesIn("DataRec", "bob.damaged-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(home.read("DataRec/" + kept[0]), damage);
        EXPECT_EQ(listUsers(ledger.dataDir), std::vector<std::string>{"bob"});
        ::unlink((ledger.dataDir + kept[0]).c_str());
    }
}

// The checks come in order: no user selected, then an empty password, then a wrong password. None
// of them asks for confirmation; only the right password leads to the question.
TEST_F(LoginTest, DeleteAsksAndNeedsThePassword) {
    LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
    auto* deleteButton = child<QPushButton>(dialog, "deleteUserButton");
    child<QComboBox>(dialog, "userList")->setCurrentIndex(-1);
    deleteButton->click();
    choose(dialog, QStringLiteral("bob"), QString());
    deleteButton->click();
    choose(dialog, QStringLiteral("bob"), QStringLiteral("wrong"));
    deleteButton->click();
    EXPECT_EQ(prompts.messages, (QStringList{QStringLiteral("请选择用户。"), QStringLiteral("请输入密码。"),
                                             QStringLiteral("删除失败。")}));
    EXPECT_TRUE(prompts.questions.isEmpty());

    choose(dialog, QStringLiteral("bob"), QStringLiteral("pw"));
    // A "no" to the confirmation leaves the ledger file in place.
    prompts.answers = {false};
    deleteButton->click();
    EXPECT_EQ(prompts.questions, QStringList{QStringLiteral("执行该操作，此用户数据将彻底删除，是否确认？")});
    EXPECT_TRUE(home.exists("DataRec/bob.rec"));

    // A "yes" deletes the ledger, empties the user list and clears the password field.
    prompts.answers = {true};
    deleteButton->click();
    EXPECT_FALSE(home.exists("DataRec/bob.rec"));
    EXPECT_EQ(prompts.messages.back(), QStringLiteral("删除成功。"));
    EXPECT_EQ(child<QComboBox>(dialog, "userList")->count(), 0);
    EXPECT_TRUE(child<QLineEdit>(dialog, "passwordEdit")->text().isEmpty());
}

// ScopedEnv points XDG_CONFIG_HOME at a fresh directory, so enabling and disabling autostart
// happen there, and `isAutostartEnabled` reads the same place.
TEST_F(LoginTest, AutostartFollowsTheCheckBox) {
    TempDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path());
    LoginDialog dialog(ledger, QStringLiteral("/opt/mz/mingzhang"));
    auto* box = child<QCheckBox>(dialog, "autostartCheck");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(isAutostartEnabled());
    box->click(); // ticking when already on happens through a fresh dialog below
    EXPECT_FALSE(isAutostartEnabled());
    // Autostart is enabled outside the dialog, so a new dialog must start with the box ticked.
    setAutostart(true, "/opt/mz/mingzhang");
    LoginDialog again(ledger, QStringLiteral("/opt/mz/mingzhang"));
    EXPECT_TRUE(child<QCheckBox>(again, "autostartCheck")->isChecked());
    EXPECT_TRUE(prompts.messages.isEmpty());

    // A config home that is an existing file makes the write fail. After the two clicks the last
    // message must be the failure warning, with the title "提示" and the warning icon.
    ScopedEnv broken("XDG_CONFIG_HOME", home.path() + "DataRec/bob.rec"); // a file, not a directory
    child<QCheckBox>(again, "autostartCheck")->click();
    child<QCheckBox>(again, "autostartCheck")->click();
    ASSERT_FALSE(prompts.messages.isEmpty());
    EXPECT_EQ(prompts.messages.back(), QStringLiteral("设置启动失败，请检查注册表是否被禁用!"));
    EXPECT_EQ(prompts.lastTitle, QStringLiteral("提示"));
    EXPECT_EQ(prompts.lastIcon, Prompter::Icon::Warning);
}

// Each case fills the three fields, puts focus on the repeat field and clicks OK. It must produce
// the case's message, move focus to the field named in `focus`, and not accept the dialog. The
// table's order follows the order in which the dialog checks.
TEST_F(LoginTest, NewUserChecksInOrder) {
    struct Case {
        const char* name;
        QString user, password, repeated, message;
        const char* focus;
    };
    // The name cases use an empty name, a name of 21 single-byte characters, and an emoji that has
    // no GBK form. The password cases use an empty repeat and a password of 17 single-byte
    // characters.
    const QString badName = QStringLiteral("用户名无效。");
    const QString badPassword = QStringLiteral("密码无效。");
    const Case cases[] = {
        {"empty_name", {}, {}, {}, badName, "userNameEdit"},
        {"name_21_bytes", QString(21, QLatin1Char('n')), QStringLiteral("p"), QStringLiteral("p"), badName,
         "userNameEdit"},
        {"emoji_name", QStringLiteral("a😀"), QStringLiteral("p"), QStringLiteral("p"), badName, "userNameEdit"},
        {"empty_repeat", QStringLiteral("ann"), QStringLiteral("p"), {}, badPassword, "passwordEdit"},
        {"password_17_bytes", QStringLiteral("ann"), QString(17, QLatin1Char('p')), QString(17, QLatin1Char('p')),
         badPassword, "passwordEdit"},
        {"mismatch", QStringLiteral("ann"), QStringLiteral("p"), QStringLiteral("q"),
         QStringLiteral("两次输入的密码不一致。"), "repeatEdit"},
        {"existing", QStringLiteral("bob"), QStringLiteral("p"), QStringLiteral("p"),
         QStringLiteral("已存在该用户，请重新输入。"), "userNameEdit"},
    };
    for (const Case& c : cases) {
        NewUserDialog dialog(ledger);
        dialog.show();
        child<QLineEdit>(dialog, "userNameEdit")->setText(c.user);
        child<QLineEdit>(dialog, "passwordEdit")->setText(c.password);
        child<QLineEdit>(dialog, "repeatEdit")->setText(c.repeated);
        child<QLineEdit>(dialog, "repeatEdit")->setFocus();
        child<QPushButton>(dialog, "okButton")->click();
        ASSERT_FALSE(prompts.messages.isEmpty()) << c.name;
        // takeLast removes this case's message, so the next case starts with the list as it was.
        EXPECT_EQ(prompts.messages.takeLast(), c.message) << c.name;
        EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(dialog, c.focus)) << c.name;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << c.name;
    }
    // No failed case created a user; only bob remains.
    EXPECT_EQ(listUsers(ledger.dataDir), std::vector<std::string>{"bob"});
}

// 18 ASCII letters plus 张, which takes two bytes in GBK, make a 20-byte name; the other name is 19
// single-byte letters. The password "密码" is four bytes in GBK. checkCredentials on the ledger's
// fields shows that the dialog filled them with the user it created.
TEST_F(LoginTest, NewUserOfTwentyBytesIsCreated) {
    for (const QString& name : {QString(19, QLatin1Char('n')), QString(18, QLatin1Char('m')) + QStringLiteral("张")}) {
        NewUserDialog dialog(ledger);
        child<QLineEdit>(dialog, "userNameEdit")->setText(name);
        child<QLineEdit>(dialog, "passwordEdit")->setText(QStringLiteral("密码"));
        child<QLineEdit>(dialog, "repeatEdit")->setText(QStringLiteral("密码"));
        child<QPushButton>(dialog, "okButton")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(checkCredentials(ledger.dataDir, ledger.userName, ledger.password).ok());
    }
    EXPECT_TRUE(prompts.messages.isEmpty());
    // bob and the two new users.
    EXPECT_EQ(listUsers(ledger.dataDir).size(), 3u);
}

} // namespace
