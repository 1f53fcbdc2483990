/*
 * Two modal dialogs that change one ledger record in place: one edits its item, amount, quantity,
 * note and account, and the other records a write-off on a debt. Each copies the record at its
 * ledger position when it opens and fills its edits from that copy; the date is shown but cannot
 * be edited. On save, each builds a RecordInput, lets the core check it, makes sure the position
 * is still inside the ledger, replaces the record, hands the before and after to the context as
 * one change, and accepts.
 */
#include "core/ledger/calendar.h"
#include "gui/accounts/accountpicker.h"
#include "gui/app/ledgercontext.h"
#include "gui/pages/editrecorddialog.h"
#include "gui/pages/writeoffdialog.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Converts the stored GBK text for display and gives the edit an object name.
QLineEdit* lineEdit(const std::string& gbk, const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(fromGbk(gbk), parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The note is converted by noteForEditing for display; on save, editedNote receives the stored
// note as well as the typed text.
QPlainTextEdit* noteEdit(const std::string& gbk, QWidget* parent) {
    auto* edit = new QPlainTextEdit(noteForEditing(gbk), parent);
    edit->setObjectName(QStringLiteral("noteEdit"));
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setTabChangesFocus(true);
    edit->setMaximumHeight(90);
    return edit;
}

// Read only: neither dialog can move a record to another date.
QLineEdit* dateBox(const LedgerRecord& record, QWidget* parent) {
    auto* edit = lineEdit(formatDate(record.year, record.month, record.day), "dateEdit", parent);
    edit->setReadOnly(true);
    return edit;
}

QPushButton* saveButton(QDialog* dialog, QFormLayout* form) {
    auto* button = new QPushButton(QStringLiteral("保存"), dialog);
    button->setObjectName(QStringLiteral("saveButton"));
    // Not an auto-default button, so pressing Enter in a line edit does not press it.
    button->setAutoDefault(false);
    form->addRow(QString(), button);
    return button;
}

// Shows a refused input's message and moves the focus to its field.
void refuse(QWidget* dialog, LedgerContext& context, const InputProblem& problem, QWidget* field) {
    context.prompter().showMessage(dialog, fromGbk(problem.message));
    field->setFocus();
}

} // namespace

// records.at throws if the position is out of range; after that the dialog works on its own copy,
// m_record.
EditRecordDialog::EditRecordDialog(LedgerContext& context, EditMode mode, std::size_t ledgerIndex, QWidget* parent)
    : QDialog(parent), m_context(context), m_mode(mode), m_ledgerIndex(ledgerIndex),
      m_record(context.ledger().records.at(ledgerIndex)), m_itemEdit(lineEdit(m_record.item, "itemEdit", this)),
      m_amountEdit(lineEdit(m_record.amount, "amountEdit", this)),
      m_quantityEdit(lineEdit(m_record.quantity, "quantityEdit", this)), m_noteEdit(noteEdit(m_record.note, this)),
      m_accountPicker(new AccountPicker(this)) {
    setWindowTitle(QStringLiteral("修改"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("日期："), dateBox(m_record, this));
    // Debt records name a counterpart; the other modes name an item.
    form->addRow(mode == EditMode::Debt ? QStringLiteral("对象：") : QStringLiteral("项目："), m_itemEdit);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(m_amountEdit);
    auto* quantityLabel = new QLabel(QStringLiteral("数量："), this);
    quantityLabel->setObjectName(QStringLiteral("quantityLabel"));
    numbers->addWidget(quantityLabel);
    numbers->addWidget(m_quantityEdit);
    // Filled in every mode, shown only where quantities are edited.
    quantityLabel->setVisible(mode == EditMode::WithQuantity);
    m_quantityEdit->setVisible(mode == EditMode::WithQuantity);
    form->addRow(QStringLiteral("金额："), numbers);
    form->addRow(QStringLiteral("备注："), m_noteEdit);
    const AccountBook& book = context.accounts();
    // Preselects the record's own account.
    m_accountPicker->fill(book, accountOf(book, m_record));
    form->addRow(QStringLiteral("账户："), m_accountPicker);
    form->setRowVisible(m_accountPicker, !book.empty());
    connect(saveButton(this, form), &QPushButton::clicked, this, &EditRecordDialog::onSaveClicked);
}

void EditRecordDialog::onSaveClicked() {
    RecordInput input;
    input.item = toGbk(m_itemEdit->text());
    input.note = editedNote(m_noteEdit->toPlainText(), m_record.note);
    input.quantity = m_quantityEdit->text().toStdString();
    input.amount = m_amountEdit->text().toStdString();
    if (const std::optional<InputProblem> problem = checkEdit(m_mode, input)) {
        // Indexed by the numeric value of the refused field, so the entries must follow
        // InputField's order; the last two entries both focus the amount edit.
        QWidget* const fields[] = {m_itemEdit, m_noteEdit, m_quantityEdit, m_amountEdit, m_amountEdit};
        refuse(this, m_context, *problem, fields[static_cast<int>(problem->field)]);
        return;
    }
    std::vector<LedgerRecord>& records = m_context.ledger().records;
    if (m_ledgerIndex >= records.size()) // the record went while the dialog was open
        return;
    // Kept as the "before" of the change, taken before anything is written.
    const LedgerRecord before = records[m_ledgerIndex];
    // This may ask about a reconciled record; a refusal leaves the ledger unchanged.
    if (!mayChangeReconciled(m_context, this, {m_ledgerIndex}))
        return;
    // Built from the copy taken when the dialog opened, not from the ledger's current entry.
    m_record = editedRecord(m_record, m_mode, input);
    // The account tag is replaced only while accounts exist.
    if (!m_context.accounts().empty())
        m_record.tags.account = accountTag(m_context.accounts(), m_accountPicker->account());
    records[m_ledgerIndex] = m_record;
    m_context.recordChange(this, replacedRecord(ChangeKind::Edit, m_ledgerIndex, before, m_record));
    m_context.prompter().showMessage(this, QStringLiteral("修改成功！"));
    // accept makes exec return Accepted, which is what makes the calling page refresh.
    accept();
}

// Only the written-off amount and the note can be changed; the counterpart and the debt amount are
// shown disabled.
WriteOffDialog::WriteOffDialog(LedgerContext& context, std::size_t ledgerIndex, QWidget* parent)
    : QDialog(parent), m_context(context), m_ledgerIndex(ledgerIndex),
      m_record(context.ledger().records.at(ledgerIndex)),
      m_writtenOffEdit(lineEdit(m_record.writtenOff, "writtenOffEdit", this)),
      m_noteEdit(noteEdit(m_record.note, this)) {
    setWindowTitle(QStringLiteral("销账"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("日期："), dateBox(m_record, this));
    QLineEdit* counterpart = lineEdit(m_record.item, "itemEdit", this);
    QLineEdit* amount = lineEdit(m_record.amount, "amountEdit", this);
    counterpart->setEnabled(false);
    amount->setEnabled(false);
    form->addRow(QStringLiteral("对象："), counterpart);
    form->addRow(QStringLiteral("债务金额："), amount);
    form->addRow(QStringLiteral("销账金额："), m_writtenOffEdit);
    form->addRow(QStringLiteral("备注："), m_noteEdit);
    connect(saveButton(this, form), &QPushButton::clicked, this, &WriteOffDialog::onSaveClicked);
}

void WriteOffDialog::onSaveClicked() {
    RecordInput input;
    input.note = editedNote(m_noteEdit->toPlainText(), m_record.note);
    input.writtenOff = m_writtenOffEdit->text().toStdString();
    if (const std::optional<InputProblem> problem = checkWriteOff(input)) {
        refuse(this, m_context, *problem,
               problem->field == InputField::Note ? static_cast<QWidget*>(m_noteEdit) : m_writtenOffEdit);
        return;
    }
    std::vector<LedgerRecord>& records = m_context.ledger().records;
    if (m_ledgerIndex >= records.size())
        return;
    const LedgerRecord before = records[m_ledgerIndex];
    // writtenOffRecord starts from the dialog's copy, while before keeps the ledger's entry for
    // the change.
    records[m_ledgerIndex] = writtenOffRecord(m_record, input);
    m_context.recordChange(this, replacedRecord(ChangeKind::WriteOff, m_ledgerIndex, before, records[m_ledgerIndex]));
    m_context.prompter().showMessage(this, QStringLiteral("销账成功！"));
    accept();
}
