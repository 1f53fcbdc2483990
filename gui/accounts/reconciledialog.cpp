/*
 * Reconciles one account against a statement. start asks startReconciliation for the account's
 * lines not reconciled yet up to the statement date, and fills the table so that row r is
 * m_reconciliation.open[r]. Ticking a row adds its cents to m_tickedCents, and showDifference
 * compares cleared plus ticked amounts with the typed statement balance. Finishing marks the
 * ticked lines through finishReconciliation and hands the book and the records' marks to the
 * context as one change. Changing the account or the date restarts from start and drops every
 * tick.
 */
#include "gui/accounts/reconciledialog.h"

#include "core/accounts/accountlists.h"
#include "core/ledger/decimal.h"
#include "gui/accounts/accountpicker.h"
#include "gui/app/ledgercontext.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int BALANCE_COLUMN = 4; // a running balance means nothing among lines picked one by one

} // namespace

ReconcileDialog::ReconcileDialog(LedgerContext& context, std::uint32_t account, QWidget* parent)
    : QDialog(parent), m_context(context), m_picker(new AccountPicker(this)),
      m_dateEdit(datePicker(QDate::currentDate(), "statementDateEdit", this)), m_balanceEdit(new QLineEdit(this)),
      m_table(new QTableWidget(this)), m_difference(new QLabel(this)) {
    setWindowTitle(QStringLiteral("对账"));
    // Filled before the signals are connected, so this fill does not trigger start; start runs
    // once at the end of the constructor.
    m_picker->fill(context.accounts(), account);
    m_balanceEdit->setObjectName(QStringLiteral("statementBalanceEdit"));
    m_balanceEdit->setPlaceholderText(QStringLiteral("账单上的期末余额"));
    m_table->setObjectName(QStringLiteral("reconcileList"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_difference->setObjectName(QStringLiteral("differenceLabel"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("账户："), this));
    top->addWidget(m_picker);
    top->addWidget(new QLabel(QStringLiteral("账单日期："), this));
    top->addWidget(m_dateEdit);
    top->addWidget(new QLabel(QStringLiteral("账单余额："), this));
    top->addWidget(m_balanceEdit);
    top->addStretch();
    auto* finish = namedButton(QStringLiteral("完成"), "finishButton", this);
    auto* cancel = namedButton(QStringLiteral("取消"), "cancelButton", this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_difference, 1);
    bottom->addWidget(finish);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(
        QStringLiteral("勾选账单上也有的每一笔；差额为0.00时，账户与账单相符。以前对过账的不再列出。"), this));
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);
    resize(dialogSize(QSize(760, 460), this));

    connect(m_picker, &QComboBox::currentIndexChanged, this, &ReconcileDialog::start);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &ReconcileDialog::start);
    // Typing a balance only recomputes the difference; the ticks stay.
    connect(m_balanceEdit, &QLineEdit::textChanged, this, &ReconcileDialog::showDifference);
    connect(m_table, &QTableWidget::itemChanged, this, &ReconcileDialog::onTicked);
    connect(finish, &QPushButton::clicked, this, &ReconcileDialog::onFinishClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    start();
}

void ReconcileDialog::start() {
    const std::vector<LedgerRecord>& records = m_context.ledger().records;
    const AccountBook& book = m_context.accounts();
    m_reconciliation = startReconciliation(records, book, m_picker->account(), calendarDate(m_dateEdit->date()));
    // The statement built here begins at 0 and holds only the open lines, so table rows line up
    // one to one with m_reconciliation.open, which onTicked and onFinishClicked index by row.
    const ListTable list = statementList(records, book, m_picker->account(), Statement{0, m_reconciliation.open});
    // Without the blocker, setCheckState would reach onTicked while m_ticked still has the old
    // list's size.
    const QSignalBlocker quiet(m_table);
    m_table->clear();
    m_table->setColumnCount(static_cast<int>(list.columns.size()));
    m_table->setRowCount(static_cast<int>(list.rows.size()));
    QStringList headers;
    for (const ListColumn& column : list.columns)
        headers << fromGbk(column.header);
    m_table->setHorizontalHeaderLabels(headers);
    for (std::size_t r = 0; r < list.rows.size(); ++r)
        for (std::size_t c = 0; c < list.rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(fromGbk(list.rows[r][c]));
            item->setTextAlignment(list.columns[c].align == Align::Right ? Qt::AlignRight | Qt::AlignVCenter
                                                                         : Qt::AlignLeft | Qt::AlignVCenter);
            if (c == 0) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            m_table->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    m_table->setColumnHidden(BALANCE_COLUMN, true);
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // A rebuilt table starts with nothing ticked, so the tick states and the total are reset
    // together.
    m_ticked.assign(list.rows.size(), false);
    m_tickedCents = 0;
    showDifference();
}

void ReconcileDialog::onTicked(QTableWidgetItem* item) {
    const auto row = static_cast<std::size_t>(item->row());
    // Only the check column counts. A signal that leaves the state as recorded is ignored, so an
    // item that changes again without a new tick is not counted twice.
    if (item->column() != 0 || row >= m_ticked.size())
        return;
    const bool ticked = item->checkState() == Qt::Checked;
    if (ticked == m_ticked[row])
        return;
    m_ticked[row] = ticked;
    const std::int64_t cents = m_reconciliation.open[row].cents;
    // Ticking a line of -12.50 (-1250 cents) subtracts 1250, and unticking it adds the 1250 back.
    m_tickedCents += ticked ? cents : -cents;
    showDifference();
}

void ReconcileDialog::showDifference() {
    // When the balance is empty or does not parse, only the cleared total is shown.
    const std::optional<double> statement = parseDecimalExactly(m_balanceEdit->text().trimmed().toStdString());
    const QString cleared = fromGbk(centsText(m_reconciliation.cleared + m_tickedCents));
    m_difference->setText(
        statement ? QStringLiteral("已核对余额：%1    差额：%2")
                        .arg(cleared, fromGbk(centsText(reconcileDifference(centsOf(formatDecimal(*statement)),
                                                                            m_reconciliation, m_tickedCents))))
                  : QStringLiteral("已核对余额：%1    请填写账单余额").arg(cleared));
}

void ReconcileDialog::onFinishClicked() {
    std::vector<StatementLine> ticked;
    for (std::size_t i = 0; i < m_ticked.size(); ++i)
        if (m_ticked[i])
            ticked.push_back(m_reconciliation.open[i]);
    // Nothing ticked closes the dialog as cancelled, with no change.
    if (ticked.empty()) {
        reject();
        return;
    }
    const std::optional<double> statement = parseDecimalExactly(m_balanceEdit->text().trimmed().toStdString());
    // Asks when the balance is missing or the difference is not zero. When the balance did not
    // parse, the || stops before *statement is read.
    if ((!statement || reconcileDifference(centsOf(formatDecimal(*statement)), m_reconciliation, m_tickedCents) != 0) &&
        !m_context.prompter().askYesNo(
            this, QStringLiteral("差额不是0.00。仍要把勾选的%1笔标为已对账吗？").arg(ticked.size())))
        return;
    // Checked before any record is touched, so a refusal changes nothing.
    if (!m_context.accountsUsable(this))
        return;
    // The records' marks change as one step of the undo, the transfers' with the book.
    std::vector<LedgerRecord>& records = m_context.ledger().records;
    // Sorted by index so that the entries of change.removed, and the added ones built from them,
    // are in record order.
    std::sort(ticked.begin(), ticked.end(),
              [](const StatementLine& a, const StatementLine& b) { return a.index < b.index; });
    RecordChange change;
    change.kind = ChangeKind::Reconcile;
    for (const StatementLine& line : ticked)
        if (!line.transfer && line.index < records.size())
            change.removed.emplace_back(line.index, records[line.index]);
    AccountBook book = m_context.accounts();
    // finishReconciliation edits the records in place and the book copy. The added entries are
    // read only after it, at the same indexes as the removed ones, so each pair holds a record
    // before and after its mark.
    finishReconciliation(records, book, ticked);
    for (const auto& [at, before] : change.removed)
        change.added.emplace_back(at, records[at]);
    // The dialog closes only when the context takes the change.
    if (m_context.changeAccounts(this, std::move(book), std::move(change)))
        accept();
}
