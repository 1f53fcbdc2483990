/*
 * Edits one account of the ledger's book in a dialog, or makes a new one when the id is 0; the
 * constructor fills the fields from the stored account where there is one. Saving works on a copy
 * of the book. It checks the name and the opening balance, writes the account into the copy, and
 * refuses to close the default account. Only then does it hand the whole book to the context as
 * one accounts change. The dialog closes with accept only once the context takes that change; any
 * refusal leaves it open with the fields as typed.
 */
#include "gui/accounts/accounteditdialog.h"

#include "core/ledger/decimal.h"
#include "gui/app/ledgercontext.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AccountEditDialog::AccountEditDialog(LedgerContext& context, std::uint32_t id, QWidget* parent)
    : QDialog(parent), m_context(context), m_id(id), m_nameEdit(new QLineEdit(this)), m_typeBox(new QComboBox(this)),
      m_openingEdit(new QLineEdit(QStringLiteral("0.00"), this)),
      m_openingDate(datePicker(QDate::currentDate(), "openingDateEdit", this)),
      m_closedBox(new QCheckBox(QStringLiteral("已关闭（保留记录，不再出现在选择中）"), this)) {
    setWindowTitle(id == 0 ? QStringLiteral("新建账户") : QStringLiteral("修改账户"));
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_typeBox->setObjectName(QStringLiteral("typeBox"));
    m_openingEdit->setObjectName(QStringLiteral("openingEdit"));
    m_closedBox->setObjectName(QStringLiteral("closedBox"));
    // The combo's rows follow accountTypeNames in order, so a row index is also the AccountType
    // value; setCurrentIndex below and the static_cast in onSaveClicked both depend on that order.
    for (const std::string& type : accountTypeNames())
        m_typeBox->addItem(fromGbk(type));
    // Where findAccount returns null, the fields keep their starting values: an empty name, 0.00
    // and today.
    if (const Account* account = findAccount(context.accounts(), id)) {
        m_nameEdit->setText(fromGbk(account->name));
        m_typeBox->setCurrentIndex(static_cast<int>(account->type));
        m_openingEdit->setText(QString::fromStdString(account->opening));
        m_openingDate->setDate(QDate(account->openingDate.year, account->openingDate.month, account->openingDate.day));
        m_closedBox->setChecked(account->closed);
    }
    // Hiding the box is not the only guard: onSaveClicked also ignores it when m_id is 0, so a new
    // account is never saved as closed.
    m_closedBox->setVisible(id != 0);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("名称："), m_nameEdit);
    form->addRow(QStringLiteral("类型："), m_typeBox);
    form->addRow(QStringLiteral("期初余额："), m_openingEdit);
    form->addRow(QStringLiteral("期初日期："), m_openingDate);
    form->addRow(QString(), m_closedBox);
    form->addRow(
        new QLabel(QStringLiteral("信用卡欠款时余额为负数；期初余额和日期随时可以修改，余额随之改变。"), this));
    auto* save = namedButton(QStringLiteral("保存"), "saveButton", this);
    form->addRow(QString(), save);
    connect(save, &QPushButton::clicked, this, &AccountEditDialog::onSaveClicked);
}

void AccountEditDialog::onSaveClicked() {
    // A copy, so returning early at any check below discards everything; nothing reaches the
    // context before changeAccounts.
    AccountBook book = m_context.accounts();
    const std::optional<std::string> name = toGbk(m_nameEdit->text().trimmed());
    const std::string problem = name ? accountNameProblem(book, *name, m_id) : std::string();
    const std::optional<double> opening = parseDecimalExactly(m_openingEdit->text().trimmed().toStdString());
    // The message names the first failure in this order: a name GBK cannot hold, then an opening
    // balance that does not parse, then the book's own problem text. Focus goes to the opening
    // edit whenever the opening failed to parse, and to the name otherwise.
    if (!name || !problem.empty() || !opening) {
        m_context.prompter().showMessage(this, !name ? QStringLiteral("账户名称含有无法保存的字符。")
                                               : !opening ? QStringLiteral("请输入期初余额，例如：1234.50或-300。")
                                                          : fromGbk(problem));
        (opening ? m_nameEdit : m_openingEdit)->setFocus();
        return;
    }
    Account account;
    // Starting from the stored account keeps any field this dialog does not show; a new account
    // takes a fresh id from the book.
    if (const Account* existing = findAccount(book, m_id))
        account = *existing;
    else
        account.id = freshAccountId(book);
    account.name = *name;
    account.type = static_cast<AccountType>(m_typeBox->currentIndex());
    // Stores the parsed value in formatDecimal's text form, not the text as typed.
    account.opening = formatDecimal(*opening);
    account.openingDate = calendarDate(m_openingDate->date());
    account.closed = m_id != 0 && m_closedBox->isChecked();
    // Read before the push below, so it is true only when the book had no account before this
    // save; that account then becomes the default.
    const bool first = book.empty();
    if (m_id == 0) {
        book.accounts.push_back(account);
        if (first)
            book.defaultAccount = account.id;
    } else {
        // Replaced in place, so the account keeps its position among the book's accounts.
        for (Account& a : book.accounts)
            if (a.id == m_id)
                a = account;
    }
    // Checked on the copy after the edit, so it also covers an account that is already the default
    // being closed now; the return leaves the dialog open and the book unchanged.
    if (account.closed && account.id == book.defaultAccount) {
        m_context.prompter().showMessage(this, QStringLiteral("默认账户不能关闭：请先把另一个账户设为默认。"));
        return;
    }
    RecordChange change;
    change.kind = ChangeKind::Accounts;
    // A refusal from the context leaves the dialog open, and no first-account message is shown.
    if (!m_context.changeAccounts(this, std::move(book), std::move(change)))
        return;
    if (first)
        m_context.prompter().showMessage(
            this, QStringLiteral(
                      "“%1”是您的第一个账户，也是默认账户：此前的所有记录，和以后没有另选账户的记录，都记在它名下。"
                      "可以在“账户”中用“设为默认”改换默认账户。")
                      .arg(m_nameEdit->text().trimmed()));
    accept();
}
