/*
 * Lets a person choose a user from the data directory and unlock that user's record file with a
 * password or a recovery key. On success it puts the user name and password into the shared Ledger
 * and accepts. onLoginClicked converts the typed password to GBK, unlocks the file and keeps any
 * key it yields; for a damaged file it offers recovery from history and then runs itself again.
 * Both ways of logging in end in logIn, which makes the user set a new password first after a
 * recovery-key unlock. Adding and deleting users act on the same data directory, and the checkbox
 * switches the program's autostart.
 */
#include "gui/users/logindialog.h"

#include "core/encryption/ledgerkeys.h"
#include "core/encryption/unlock.h"
#include "core/ledger/recordfile.h"
#include "core/users/autostart.h"
#include "core/users/useraccounts.h"
#include "gui/app/settings.h"
#include "gui/history/recovery.h"
#include "gui/users/newuserdialog.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/messages.h"
#include "gui/widgets/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const NOTICE = "本软件为免费软件，可自由复制、传播和使用，但请勿用于商业销售。"
                           "账本只保存在本机的数据目录中，请牢记密码并定期导出备份。";

// Auto-default is off so that Enter in the password field goes to the login button, which is made
// the default below. The shared minimum width keeps the three icon buttons the same width.
QPushButton* iconButton(const QString& caption, ProgramIcon icon, const char* name, QWidget* parent) {
    auto* button = new QPushButton(programIcon(icon), caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setMinimumWidth(104);
    return button;
}

} // namespace

LoginDialog::LoginDialog(Ledger& ledger, const QString& programPath, QWidget* parent)
    : QDialog(parent), m_ledger(ledger), m_programPath(programPath), m_userList(new QComboBox(this)),
      m_passwordEdit(new QLineEdit(this)), m_autostartCheck(new QCheckBox(QStringLiteral("开机启动"), this)) {
    setWindowTitle(QStringLiteral("明账小匣- 登录   Ver：2.0"));
    setWindowIcon(programIcon(ProgramIcon::Program));

    m_userList->setObjectName(QStringLiteral("userList"));
    // Not editable: only users found in the data directory can be picked.
    m_userList->setEditable(false);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_autostartCheck->setObjectName(QStringLiteral("autostartCheck"));

    auto* loginButton = iconButton(QStringLiteral("登录"), ProgramIcon::Login, "loginButton", this);
    loginButton->setDefault(true);
    auto* newUserButton = iconButton(QStringLiteral("新用户"), ProgramIcon::NewUser, "newUserButton", this);
    auto* deleteButton = iconButton(QStringLiteral("删除用户"), ProgramIcon::DeleteUser, "deleteUserButton", this);
    auto* recoveryButton = new QPushButton(QStringLiteral("用恢复密钥登录"), this);
    recoveryButton->setObjectName(QStringLiteral("recoveryKeyButton"));
    recoveryButton->setAutoDefault(false);
    recoveryButton->setFlat(true);

    auto* notice = new QLabel(QString::fromUtf8(NOTICE), this);
    notice->setObjectName(QStringLiteral("noticeText"));
    notice->setWordWrap(true);
    notice->setFrameShape(QFrame::StyledPanel);
    notice->setMargin(4);

    auto* layout = new QVBoxLayout(this);
    for (const char* line : {"1. 如果是第一次使用，请点击“新用户”按钮。", "2. 得到用户名和密码后，即可在此登录。",
                             "3. 如果是多用户使用，请重复步骤1和步骤2。"})
        layout->addWidget(new QLabel(QString::fromUtf8(line), this));
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("用户："), this), 0, 0);
    fields->addWidget(m_userList, 0, 1);
    fields->addWidget(deleteButton, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("密码："), this), 1, 0);
    fields->addWidget(m_passwordEdit, 1, 1);
    fields->addWidget(m_autostartCheck, 1, 2);
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(recoveryButton);
    buttons->addStretch();
    buttons->addWidget(loginButton);
    buttons->addWidget(newUserButton);
    layout->addLayout(buttons);
    layout->addWidget(notice);

    setMinimumWidth(400);
    // Its size is its content's: no resize grip under its bottom edge.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // With no name passed, the list selects the user who logged in last.
    fillUserList();
    // The box shows the current autostart state. It is connected through clicked rather than
    // toggled, so setting it here does not call setAutostart.
    m_autostartCheck->setChecked(isAutostartEnabled());

    connect(loginButton, &QPushButton::clicked, this, &LoginDialog::onLoginClicked);
    connect(newUserButton, &QPushButton::clicked, this, &LoginDialog::onNewUserClicked);
    connect(deleteButton, &QPushButton::clicked, this, &LoginDialog::onDeleteUserClicked);
    connect(recoveryButton, &QPushButton::clicked, this, &LoginDialog::onRecoveryKeyClicked);
    connect(m_autostartCheck, &QCheckBox::clicked, this, &LoginDialog::onAutostartClicked);
}

// Each entry keeps the user's raw GBK name as data and shows it decoded. Selection falls to the
// chosen name, then to the only user when there is exactly one, else to none. For example, two
// users with no remembered match leave the index at -1, and a login attempt then reports failure.
void LoginDialog::fillUserList(const QByteArray& chosen) {
    m_userList->clear();
    for (const std::string& user : listUsers(m_ledger.dataDir))
        m_userList->addItem(fromGbk(user), QByteArray::fromStdString(user));
    // The user just made, the only one, or the one who logged in last.
    const int at = m_userList->findData(chosen.isEmpty() ? lastUser() : chosen);
    m_userList->setCurrentIndex(at >= 0 ? at : m_userList->count() == 1 ? 0 : -1);
}

// Returns the raw GBK bytes of the name, or an empty string when nothing is selected, which every
// caller treats as no user.
std::string LoginDialog::selectedUser() const {
    return m_userList->currentIndex() < 0 ? std::string() : m_userList->currentData().toByteArray().toStdString();
}

void LoginDialog::onLoginClicked() {
    const std::string user = selectedUser();
    const std::optional<std::string> password = toGbk(m_passwordEdit->text());
    const QString failed = QStringLiteral("验证失败，请重新输入密码。");
    // A missing user or an empty password gets the same message as a wrong password.
    if (user.empty() || m_passwordEdit->text().isEmpty()) {
        prompter().showMessage(this, failed);
        return;
    }
    // A password GBK cannot hold matches no stored one: it fails the check like any wrong password.
    const std::string file = recordFilePathFor(m_ledger.dataDir, user);
    LedgerUnlock unlock;
    // The status is preset, so a password GBK cannot encode skips the unlock and lands in the
    // failure branch below.
    unlock.status = ReadResult::Status::WrongCredentials;
    if (password) {
        QApplication::setOverrideCursor(Qt::WaitCursor); // an encrypted ledger's key takes a moment
        unlock = unlockRecordFile(file, *password, user);
        QApplication::restoreOverrideCursor();
    }
    // Only the unlock status is used here; ok() and status pick the branch that follows.
    const ReadResult check{unlock.status, 0};
    if (unlock.key)
        holdLedgerKey(file, unlock.key); // also for a recovery from the history of a damaged file
    if (check.ok()) {
        logIn(user, unlock);
        return;
    }
    if (check.status == ReadResult::Status::Damaged) {
        // Recovered from its history, the file is checked again with the password typed.
        if (password && offerRecovery(this, file, *password, damagedRecordFileMessage(file, check))) {
            // This re-enters the whole method with the same typed text, so a file still damaged
            // after recovery brings the offer up again.
            onLoginClicked();
            return;
        }
    } else {
        prompter().showMessage(this, failed);
    }
    // This is reached after a wrong password, or after a recovery that was declined or did not
    // succeed; the field is emptied for a fresh try.
    m_passwordEdit->clear();
    m_passwordEdit->setFocus();
}

// The name and the password stored in the file's header go into the ledger first. On the
// recovery-key path, a cancelled or unsaved new password returns without accepting, and the dialog
// stays open.
void LoginDialog::logIn(const std::string& user, const LedgerUnlock& unlock) {
    const std::string file = recordFilePathFor(m_ledger.dataDir, user);
    m_ledger.userName = user;
    m_ledger.password = unlock.header.password;
    if (unlock.byRecoveryKey) {
        // The password was forgotten: a new one takes its place before the ledger opens.
        const std::optional<std::string> fresh = askNewPassword();
        if (!fresh)
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool reset = resetLedgerPassword(file, unlock, *fresh);
        QApplication::restoreOverrideCursor();
        if (!reset) {
            prompter().showMessage(this, QStringLiteral("新密码无法保存，请重试。"));
            return;
        }
        // The typed new password replaces the one taken from the header.
        m_ledger.password = *fresh;
        prompter().showMessage(this,
                               QStringLiteral("已用恢复密钥登录，新密码已经生效。恢复密钥不变，请继续妥善保管。"));
    }
    // The name is remembered only on a completed login, and fillUserList selects it the next time
    // the dialog opens.
    rememberLastUser(QByteArray::fromStdString(user));
    accept();
}

// Asks twice until the entries match, are non-empty and can be encoded in GBK; cancelling either
// prompt returns nothing. The match is checked first, so "abc" then "abd" shows the mismatch
// message and both prompts start again.
std::optional<std::string> LoginDialog::askNewPassword() {
    for (;;) {
        const std::optional<QString> first = prompter().askPassword(this, QStringLiteral("请设置新密码："));
        if (!first)
            return std::nullopt;
        const std::optional<QString> again = prompter().askPassword(this, QStringLiteral("请再输入一次新密码："));
        if (!again)
            return std::nullopt;
        const std::optional<std::string> fresh = toGbk(*first);
        if (*first != *again)
            prompter().showMessage(this, QStringLiteral("两次输入的密码不一致。"));
        else if (first->isEmpty() || !fresh)
            prompter().showMessage(this, QStringLiteral("新密码无效。"));
        else
            return fresh;
    }
}

void LoginDialog::onRecoveryKeyClicked() {
    const std::string user = selectedUser();
    if (user.empty()) {
        prompter().showMessage(this, QStringLiteral("请选择用户。"));
        return;
    }
    const std::optional<QString> typed =
        prompter().askText(this, QStringLiteral("请输入加密账本时记下的恢复密钥（形如 ABCD-EFGH-…）："), {});
    if (!typed)
        return;
    // A key that cannot be normalised gives a default LedgerUnlock, which fails the check below.
    const std::optional<std::string> key = normalRecoveryKey(typed->toStdString());
    const LedgerUnlock unlock =
        key ? unlockRecordFile(recordFilePathFor(m_ledger.dataDir, user), *key, user) : LedgerUnlock{};
    // An unlock that succeeds other than by the recovery key is refused as well; the message
    // covers a ledger without encryption.
    if (!unlock.ok() || !unlock.byRecoveryKey) {
        prompter().showMessage(this, QStringLiteral("恢复密钥不对，或者这个用户的账本没有加密。"));
        return;
    }
    // The key is held before logIn, as on the password path.
    holdLedgerKey(recordFilePathFor(m_ledger.dataDir, user), unlock.key);
    logIn(user, unlock);
}

void LoginDialog::onNewUserClicked() {
    NewUserDialog dialog(m_ledger, this);
    // After the dialog, m_ledger.userName names the user just made, and the refilled list selects
    // that user.
    if (dialog.exec() == QDialog::Accepted)
        fillUserList(QByteArray::fromStdString(m_ledger.userName));
}

// The selected user's password must unlock the record file before deletion is even offered. An
// empty field has its own message, while a wrong password or one GBK cannot encode both read as a
// failed deletion.
void LoginDialog::onDeleteUserClicked() {
    const std::string user = selectedUser();
    if (user.empty()) {
        prompter().showMessage(this, QStringLiteral("请选择用户。"));
        return;
    }
    const std::optional<std::string> password = toGbk(m_passwordEdit->text());
    if (m_passwordEdit->text().isEmpty()) {
        prompter().showMessage(this, QStringLiteral("请输入密码。"));
        return;
    }
    if (!password || !unlockRecordFile(recordFilePathFor(m_ledger.dataDir, user), *password, user).ok()) {
        prompter().showMessage(this, QStringLiteral("删除失败。"));
        return;
    }
    if (!prompter().askYesNo(this, QStringLiteral("执行该操作，此用户数据将彻底删除，是否确认？")))
        return;
    // A failed deletion returns silently, leaving the list as it was.
    if (!deleteUser(m_ledger.dataDir, user))
        return;
    // The entry is dropped from the list directly instead of refilling it, and the selection is
    // cleared.
    m_userList->removeItem(m_userList->currentIndex());
    m_userList->setCurrentIndex(-1);
    m_passwordEdit->clear();
    prompter().showMessage(this, QStringLiteral("删除成功。"));
}

// The program path is passed so autostart can launch this program; a failure is reported with a
// warning.
void LoginDialog::onAutostartClicked(bool checked) {
    if (!setAutostart(checked, m_programPath.toStdString()))
        prompter().showMessage(this, QStringLiteral("设置启动失败，请检查注册表是否被禁用!"), QStringLiteral("提示"),
                               Prompter::Icon::Warning);
}
