/*
 * Shows one account's records and transfers over a chosen date range in a table, with totals in a
 * label below it. `refresh` rebuilds `m_statement` with `accountStatement`, then turns it into a
 * `ListTable` with `statementList`; the table's field pairs become the totals text. It runs again
 * whenever the account, either date, or the context's records or accounts change. `openLine` maps
 * a double-clicked row back through `m_statement.lines` to a transfer or a ledger record and opens
 * the matching editor modally; the editor's changes return to the table through the context's
 * change signals.
 */
#include "gui/accounts/statementdialog.h"

#include "core/accounts/accountlists.h"
#include "gui/accounts/accountpicker.h"
#include "gui/accounts/transferdialog.h"
#include "gui/app/ledgercontext.h"
#include "gui/pages/editrecorddialog.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/skinmetrics.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

StatementDialog::StatementDialog(LedgerContext& context, std::uint32_t account, QWidget* parent)
    : QDialog(parent), m_context(context), m_picker(new AccountPicker(this)),
      m_fromEdit(datePicker(QDate::currentDate().addMonths(-1).addDays(1), "fromEdit", this)),
      m_toEdit(datePicker(QDate::currentDate(), "toEdit", this)), m_view(new QTableView(this)),
      m_model(new RecordListModel(this)), m_totals(new QLabel(this)) {
    setWindowTitle(QStringLiteral("账户明细"));
    blackOnWhite(this);
    m_picker->fill(context.accounts(), account);
    m_view->setObjectName(QStringLiteral("statementList"));
    m_totals->setObjectName(QStringLiteral("totalsLabel"));
    // An empty statement is built here only to learn its column set, so the view has its columns
    // before the first refresh fills it.
    setUpRecordList(m_view, m_model, statementList({}, {}, 0, {}).columns, false);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("账户："), this));
    top->addWidget(m_picker);
    top->addWidget(new QLabel(QStringLiteral("从"), this));
    top->addWidget(m_fromEdit);
    top->addWidget(new QLabel(QStringLiteral("到"), this));
    top->addWidget(m_toEdit);
    top->addStretch();
    auto* close = namedButton(QStringLiteral("关闭"), "closeButton", this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_totals, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("双击一行可以修改这条记录或这笔转账。"), this));
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    resize(dialogSize(QSize(760, 460), this));

    connect(m_picker, &QComboBox::currentIndexChanged, this, &StatementDialog::refresh);
    connect(m_fromEdit, &QDateEdit::dateChanged, this, &StatementDialog::refresh);
    connect(m_toEdit, &QDateEdit::dateChanged, this, &StatementDialog::refresh);
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { openLine(index.row()); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_context, &LedgerContext::recordsChanged, this, &StatementDialog::refresh);
    connect(&m_context, &LedgerContext::accountsChanged, this, &StatementDialog::refresh);
    // Adds the context's undo and redo actions to this dialog, so their window-scoped shortcuts
    // also work while the dialog is active.
    m_context.reachUndo(this);
    refresh();
}

void StatementDialog::refresh() {
    const std::vector<LedgerRecord>& records = m_context.ledger().records;
    const AccountBook& book = m_context.accounts();
    // `m_statement` is kept alongside the model because `openLine` turns a table row into a
    // statement line by position, which relies on the model's rows following `m_statement.lines`
    // one to one.
    m_statement = accountStatement(records, book, m_picker->account(), calendarDate(m_fromEdit->date()),
                                   calendarDate(m_toEdit->date()));
    ListTable list = statementList(records, book, m_picker->account(), m_statement);
    QStringList totals;
    // Each field becomes "caption：value", and the pairs are joined by four spaces into one line of
    // totals.
    for (const auto& [caption, value] : list.fields)
        totals << fromGbk(caption) + QStringLiteral("：") + fromGbk(value);
    m_totals->setText(totals.join(QStringLiteral("    ")));
    m_model->setList(std::move(list));
    // Only a nonzero `TEXT_COLOR` setting colours the rows by kind; zero leaves them plain.
    if (m_context.setting(TEXT_COLOR) != 0)
        m_model->colourRowsByKind();
}

void StatementDialog::openLine(int row) {
    // A row outside the current statement opens nothing.
    if (row < 0 || static_cast<std::size_t>(row) >= m_statement.lines.size())
        return;
    const StatementLine line = m_statement.lines[static_cast<std::size_t>(row)];
    if (line.transfer) {
        // The line's index is checked against the book's current transfers, so an index past the
        // end opens nothing.
        if (line.index < m_context.accounts().transfers.size())
            TransferDialog(m_context, m_context.accounts().transfers[line.index].id, this).exec();
        return;
    }
    // For a record line the same index is checked against the ledger's records.
    if (line.index >= m_context.ledger().records.size())
        return;
    const RecordKind kind = m_context.ledger().records[line.index].kind;
    // `Lent` and `Borrowed` records open in the editor's debt mode; every other kind opens with a
    // quantity.
    const bool debt = kind == RecordKind::Lent || kind == RecordKind::Borrowed;
    EditRecordDialog(m_context, debt ? EditMode::Debt : EditMode::WithQuantity, line.index, this).exec();
}
