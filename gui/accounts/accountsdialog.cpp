/*
 * Lists each open account with its balance on the chosen date, and a total, and opens the dialogs
 * that change accounts. refresh rebuilds the list and m_rowAccounts together. It runs on every
 * date change and whenever the context reports changed records or accounts, so edits made in child
 * dialogs show on return. Row positions are turned back into account ids through m_rowAccounts,
 * and each command acts on that id. Changes to the book go through the context's changeAccounts.
 */
#include "gui/accounts/accountsdialog.h"

#include "core/accounts/accountlists.h"
#include "gui/accounts/accounteditdialog.h"
#include "gui/accounts/reconciledialog.h"
#include "gui/accounts/statementdialog.h"
#include "gui/accounts/transferdialog.h"
#include "gui/app/ledgercontext.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

AccountsDialog::AccountsDialog(LedgerContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_dateEdit(datePicker(QDate::currentDate(), "balanceDateEdit", this)),
      m_view(new QTableView(this)), m_model(new RecordListModel(this)), m_total(new QLabel(this)),
      m_defaultLabel(new QLabel(this)) {
    setWindowTitle(QStringLiteral("账户"));
    blackOnWhite(this);
    m_view->setObjectName(QStringLiteral("balanceList"));
    m_total->setObjectName(QStringLiteral("totalLabel"));
    m_defaultLabel->setObjectName(QStringLiteral("defaultLabel"));
    // balanceList is called with empty inputs only to get its columns before any data is shown.
    setUpRecordList(m_view, m_model, balanceList({}, {}, {}).columns, false);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("余额截至："), this));
    top->addWidget(m_dateEdit);
    top->addStretch();
    top->addWidget(m_defaultLabel);
    auto* side = new QVBoxLayout;
    // commands and names pair up by index, so a new command needs its object name at the same
    // position in both arrays.
    const std::pair<const char*, void (AccountsDialog::*)()> commands[] = {
        {"新建账户…", &AccountsDialog::onNewClicked},    {"修改…", &AccountsDialog::onChangeClicked},
        {"设为默认", &AccountsDialog::onDefaultClicked}, {"转账…", &AccountsDialog::onTransferClicked},
        {"对账…", &AccountsDialog::onReconcileClicked},  {"明细…", &AccountsDialog::openStatement}};
    const char* const names[] = {"newButton",      "changeButton",    "defaultButton",
                                 "transferButton", "reconcileButton", "statementButton"};
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        auto* button = namedButton(QString::fromUtf8(commands[i].first), names[i], this);
        connect(button, &QPushButton::clicked, this, commands[i].second);
        side->addWidget(button);
    }
    side->addStretch();
    auto* close = namedButton(QStringLiteral("关闭"), "closeButton", this);
    side->addWidget(close);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_view, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(m_total);
    resize(dialogSize(QSize(560, 360), this));

    connect(m_dateEdit, &QDateEdit::dateChanged, this, &AccountsDialog::refresh);
    connect(m_view, &QTableView::doubleClicked, this, &AccountsDialog::openStatement);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_context, &LedgerContext::recordsChanged, this, &AccountsDialog::refresh);
    connect(&m_context, &LedgerContext::accountsChanged, this, &AccountsDialog::refresh);
    m_context.reachUndo(this);
    refresh();
}

void AccountsDialog::refresh() {
    const AccountBook& book = m_context.accounts();
    ListTable list = balanceList(m_context.ledger().records, book, calendarDate(m_dateEdit->date()));
    // selectedAccount maps a row to an account by position through this list, so it must hold the
    // open accounts in the order of balanceList's rows.
    m_rowAccounts.clear();
    for (const Account& account : book.accounts)
        if (!account.closed)
            m_rowAccounts.push_back(account.id);
    // With no accounts, a hint replaces the total; otherwise the label shows the first field of
    // the balance list as name and value.
    m_total->setText(book.empty()
                         ? QStringLiteral("还没有账户：用“新建账户”记下现金、银行卡、支付宝、微信、信用卡各有多少钱。")
                         : fromGbk(list.fields[0].first) + QStringLiteral("：") + fromGbk(list.fields[0].second));
    const Account* byDefault = findAccount(book, book.defaultAccount);
    m_defaultLabel->setText(byDefault ? QStringLiteral("默认账户：%1").arg(fromGbk(byDefault->name)) : QString());
    m_model->setList(std::move(list));
}

std::uint32_t AccountsDialog::selectedAccount() const {
    const std::vector<std::size_t> rows = selectedRows(m_view);
    // The first selected row wins; 0 where nothing is selected or the row lies past the list.
    return !rows.empty() && rows.front() < m_rowAccounts.size() ? m_rowAccounts[rows.front()] : 0;
}

void AccountsDialog::onNewClicked() { AccountEditDialog(m_context, 0, this).exec(); }

void AccountsDialog::onChangeClicked() {
    if (const std::uint32_t account = selectedAccount())
        AccountEditDialog(m_context, account, this).exec();
}

void AccountsDialog::onDefaultClicked() {
    const std::uint32_t account = selectedAccount();
    // 0 is nothing selected; choosing the current default again does nothing.
    if (account == 0 || account == m_context.accounts().defaultAccount)
        return;
    if (!m_context.prompter().askYesNo(this,
                                       QStringLiteral("设为默认后，所有没有另选账户的记录都改记在“%1”名下。确定吗？")
                                           .arg(fromGbk(findAccount(m_context.accounts(), account)->name))))
        return;
    AccountBook book = m_context.accounts();
    book.defaultAccount = account;
    // Records that named this account now simply follow the default.
    std::vector<LedgerRecord>& records = m_context.ledger().records;
    RecordChange change;
    change.kind = ChangeKind::Accounts;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].tags.account == account) {
            change.removed.emplace_back(i, records[i]);
            records[i].tags.account = 0;
            change.added.emplace_back(i, records[i]);
        }
    m_context.changeAccounts(this, std::move(book), std::move(change));
}

void AccountsDialog::onTransferClicked() {
    // Counts every account in the book, closed ones included.
    if (m_context.accounts().accounts.size() < 2) {
        m_context.prompter().showMessage(this, QStringLiteral("转账需要至少两个账户。"));
        return;
    }
    TransferDialog(m_context, 0, this).exec();
}

void AccountsDialog::onReconcileClicked() {
    // Reconciles the selected account, or the default one when no row is selected; nothing happens
    // with an empty book.
    if (!m_context.accounts().empty())
        ReconcileDialog(m_context, selectedAccount() ? selectedAccount() : m_context.accounts().defaultAccount, this)
            .exec();
}

void AccountsDialog::openStatement() {
    if (const std::uint32_t account = selectedAccount())
        StatementDialog(m_context, account, this).exec();
}
