/*
 * Edits a single transfer between two accounts. The constructor fills the form from the transfer
 * with the given id, or with defaults when `findTransfer` finds none; only an existing transfer
 * gets a delete button. Saving starts from the stored transfer, overwrites it with the form's
 * fields, and checks the result with `transferProblem`. It then passes the changed book and the
 * record change from `putTransfer` to the context, which makes them one undoable step. Deleting
 * does the same with `removeTransfer` after a confirmation. Either way, the dialog closes only
 * when the context accepts the change.
 */
#include "gui/accounts/transferdialog.h"

#include "core/accounts/transfers.h"
#include "gui/accounts/accountpicker.h"
#include "gui/app/ledgercontext.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TransferDialog::TransferDialog(LedgerContext& context, std::uint32_t id, QWidget* parent)
    : QDialog(parent), m_context(context), m_id(id), m_dateEdit(datePicker(QDate::currentDate(), "dateEdit", this)),
      m_from(new AccountPicker(this)), m_to(new AccountPicker(this)), m_amountEdit(new QLineEdit(this)),
      m_feeEdit(new QLineEdit(QStringLiteral("0.00"), this)), m_noteEdit(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("转账"));
    m_from->setObjectName(QStringLiteral("fromPicker"));
    m_to->setObjectName(QStringLiteral("toPicker"));
    m_amountEdit->setObjectName(QStringLiteral("amountEdit"));
    m_feeEdit->setObjectName(QStringLiteral("feeEdit"));
    m_noteEdit->setObjectName(QStringLiteral("noteEdit"));
    m_noteEdit->setTabChangesFocus(true);
    m_noteEdit->setMaximumHeight(70);
    const AccountBook& book = context.accounts();
    const Transfer* existing = findTransfer(book, id);
    // A new transfer starts from the book's default account.
    m_from->fill(book, existing ? existing->from : book.defaultAccount);
    m_to->fill(book, existing ? existing->to : 0);
    // The two pickers of a new transfer must not start on the same account. When they do and there
    // is a second choice, the to-picker moves to index 1 if the from-picker is on index 0, and to
    // index 0 otherwise; for example, both on index 2 leaves the to-picker on index 0.
    if (!existing && m_to->count() > 1 && m_to->account() == m_from->account())
        m_to->setCurrentIndex(m_from->currentIndex() == 0 ? 1 : 0);
    if (existing) {
        m_dateEdit->setDate(QDate(existing->date.year, existing->date.month, existing->date.day));
        m_amountEdit->setText(QString::fromStdString(existing->amount));
        m_feeEdit->setText(QString::fromStdString(existing->fee));
        m_noteEdit->setPlainText(noteForEditing(existing->note));
    }
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("日期："), m_dateEdit);
    form->addRow(QStringLiteral("转出账户："), m_from);
    form->addRow(QStringLiteral("转入账户："), m_to);
    form->addRow(QStringLiteral("金额："), m_amountEdit);
    form->addRow(QStringLiteral("手续费："), m_feeEdit);
    form->addRow(QStringLiteral("备注："), m_noteEdit);
    form->addRow(
        new QLabel(QStringLiteral("转账不算收入也不算支出；手续费记作转出账户的一笔支出（项目“手续费”）。"), this));
    auto* buttons = new QHBoxLayout;
    auto* save = namedButton(QStringLiteral("保存"), "saveButton", this);
    buttons->addStretch();
    if (existing) {
        auto* remove = namedButton(QStringLiteral("删除"), "deleteButton", this);
        buttons->addWidget(remove);
        connect(remove, &QPushButton::clicked, this, &TransferDialog::onDeleteClicked);
    }
    buttons->addWidget(save);
    form->addRow(buttons);
    connect(save, &QPushButton::clicked, this, &TransferDialog::onSaveClicked);
}

void TransferDialog::onSaveClicked() {
    // A damaged accounts file stops the save before anything is built; `accountsUsable` shows the
    // message.
    if (!m_context.accountsUsable(this))
        return;
    // This is a copy of the book, so a rejected transfer leaves the context's book unchanged; only
    // `changeAccounts` installs it.
    AccountBook book = m_context.accounts();
    Transfer transfer;
    // Starting from the stored transfer keeps the fields the form does not show, such as its id.
    if (const Transfer* existing = findTransfer(book, m_id))
        transfer = *existing;
    transfer.date = calendarDate(m_dateEdit->date());
    transfer.from = m_from->account();
    transfer.to = m_to->account();
    transfer.amount = m_amountEdit->text().trimmed().toStdString();
    // An empty or blank fee box is saved as "0.00".
    transfer.fee = m_feeEdit->text().trimmed().isEmpty() ? "0.00" : m_feeEdit->text().trimmed().toStdString();
    const std::optional<std::string> note = noteFromEditing(m_noteEdit->toPlainText());
    transfer.note = note.value_or("");
    // A note that `noteFromEditing` rejects produces its own message, and `transferProblem` is
    // then not consulted. Otherwise `transferProblem` decides, and an empty string means the
    // transfer may be saved.
    const std::string problem =
        note ? transferProblem(book, transfer) : std::string(toGbk(QStringLiteral("备注含有无法保存的字符。")).value());
    if (!problem.empty()) {
        m_context.prompter().showMessage(this, fromGbk(problem));
        return;
    }
    // `putTransfer` is given the context's next free record id, which stays above every id an undo
    // or redo step could bring back.
    RecordChange change = putTransfer(m_context.ledger().records, book, transfer, m_context.newRecordId());
    if (m_context.changeAccounts(this, std::move(book), std::move(change)))
        accept();
}

void TransferDialog::onDeleteClicked() {
    if (!m_context.prompter().askYesNo(this, QStringLiteral("您确定要删除这笔转账（连同它的手续费）吗？")))
        return;
    if (!m_context.accountsUsable(this))
        return;
    AccountBook book = m_context.accounts();
    // `removeTransfer` edits the local book copy and returns the matching record change; the
    // question above says the fee goes with the transfer.
    RecordChange change = removeTransfer(m_context.ledger().records, book, m_id);
    if (m_context.changeAccounts(this, std::move(book), std::move(change)))
        accept();
}
