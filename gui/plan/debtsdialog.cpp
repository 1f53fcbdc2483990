/*
 * Lists every person's debts with totals, and opens a per-person list of debt records where a
 * record can be edited or written off. DebtsByPersonDialog rebuilds its list and two total fields
 * from debtsByPerson over the ledger's records. A double click opens PersonDebtsDialog for the
 * person in that row, and the overview refreshes once that dialog closes. Both dialogs also
 * refresh when the context signals changed records, and they colour rows by kind while the
 * text-colour setting is on.
 */
#include "gui/plan/debtsdialog.h"

#include "core/pages/pagelists.h"
#include "core/plan/debts.h"
#include "gui/app/ledgercontext.h"
#include "gui/pages/editrecorddialog.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/pages/writeoffdialog.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/skinmetrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A read-only, right-aligned box for a total, kept narrow.
QLineEdit* totalField(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(140);
    return field;
}

} // namespace

DebtsByPersonDialog::DebtsByPersonDialog(LedgerContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_view(new QTableView(this)), m_model(new RecordListModel(this)),
      m_openLent(totalField("openLentField", this)), m_openBorrowed(totalField("openBorrowedField", this)) {
    setWindowTitle(QStringLiteral("债务一览"));
    blackOnWhite(this);
    m_view->setObjectName(QStringLiteral("debtsList"));
    // An empty list supplies the columns and the labels of the two totals, so its fields must hold
    // at least two entries: lent first, then borrowed.
    const ListTable empty = debtsByPersonList({});
    setUpRecordList(m_view, m_model, empty.columns, false);
    auto* note =
        new QLabel(QStringLiteral("每个人所有年份的借出和借入；双击一行列出这个人的债务记录，可以修改和销账。"), this);
    note->setWordWrap(true);
    auto* close = namedButton(QStringLiteral("关闭"), "closeButton", this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(fromGbk(empty.fields[0].first), this));
    bottom->addWidget(m_openLent);
    bottom->addWidget(new QLabel(QStringLiteral("元"), this));
    bottom->addWidget(new QLabel(fromGbk(empty.fields[1].first), this));
    bottom->addWidget(m_openBorrowed);
    bottom->addWidget(new QLabel(QStringLiteral("元"), this));
    bottom->addStretch();
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    resize(dialogSize(QSize(720, 400), this));

    // The row of the double-clicked cell goes to openPerson, which ignores rows that aren't a
    // person.
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { openPerson(index.row()); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_context, &LedgerContext::recordsChanged, this, &DebtsByPersonDialog::refresh);
    m_context.reachUndo(this);
    refresh();
}

// The totals are read before the list is moved into the model, since list can't be relied on after
// the move. Colours are applied after setList, which drops the rows' earlier colours.
void DebtsByPersonDialog::refresh() {
    ListTable list = debtsByPersonList(debtsByPerson(m_context.ledger().records));
    m_openLent->setText(fromGbk(list.fields[0].second));
    m_openBorrowed->setText(fromGbk(list.fields[1].second));
    m_model->setList(std::move(list));
    if (m_context.setting(TEXT_COLOR) != 0)
        m_model->colourRowsByKind();
}

// Rows out of range and rows of NO_KIND, such as the totals row, open nothing. The person is taken
// from the row's first cell, the column the view hides.
void DebtsByPersonDialog::openPerson(int row) {
    const ListTable& list = m_model->list();
    if (row < 0 || static_cast<std::size_t>(row) >= list.rows.size() ||
        list.rowKinds[static_cast<std::size_t>(row)] == NO_KIND)
        return;
    PersonDebtsDialog(m_context, list.rows[static_cast<std::size_t>(row)][0], this).exec();
    // Refreshes once the person dialog closes, so the totals show any edit or write-off made
    // there.
    refresh();
}

PersonDebtsDialog::PersonDebtsDialog(LedgerContext& context, std::string person, QWidget* parent)
    : QDialog(parent), m_context(context), m_person(std::move(person)), m_view(new QTableView(this)),
      m_model(new RecordListModel(this)) {
    setWindowTitle(QStringLiteral("债务一览：%1").arg(fromGbk(m_person)));
    blackOnWhite(this);
    m_view->setObjectName(QStringLiteral("personDebtsList"));
    // Uses the debt page's columns, so rows read as they do on that page.
    setUpRecordList(m_view, m_model, pageColumns(PageView::Debt), false);
    auto* edit = namedButton(QStringLiteral("修改"), "editButton", this);
    auto* writeOff = namedButton(QStringLiteral("销账"), "writeOffButton", this);
    auto* close = namedButton(QStringLiteral("关闭"), "closeButton", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* each : {edit, writeOff, close})
        buttons->addWidget(each);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(dialogSize(QSize(700, 340), this));

    connect(edit, &QPushButton::clicked, this, &PersonDebtsDialog::onEditClicked);
    connect(writeOff, &QPushButton::clicked, this, &PersonDebtsDialog::onWriteOffClicked);
    connect(m_view, &QTableView::doubleClicked, this, &PersonDebtsDialog::onWriteOffClicked); // as on the debt page
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_context, &LedgerContext::recordsChanged, this, &PersonDebtsDialog::refresh);
    m_context.reachUndo(this);
    refresh();
}

void PersonDebtsDialog::refresh() {
    m_model->setList(personDebtList(m_context.ledger().records, m_person));
    if (m_context.setting(TEXT_COLOR) != 0)
        m_model->colourRowsByKind();
}

// listedRecord turns the first selected row of the shown list into an index into the ledger's
// records, or into nothing.
std::optional<std::size_t> PersonDebtsDialog::selectedRecord() const {
    const std::vector<std::size_t> rows = selectedRows(m_view);
    if (rows.empty())
        return std::nullopt;
    return listedRecord(m_context.ledger().records, m_model->list(), rows.front());
}

// Edits the record in debt mode; the list is rebuilt here only when the edit is accepted.
void PersonDebtsDialog::onEditClicked() {
    if (const std::optional<std::size_t> index = selectedRecord()) {
        EditRecordDialog dialog(m_context, EditMode::Debt, *index, this);
        if (dialog.exec() == QDialog::Accepted)
            refresh();
    }
}

// Opens the write-off for the selected record, also reached by double click; with nothing
// selected, nothing happens.
void PersonDebtsDialog::onWriteOffClicked() {
    if (const std::optional<std::size_t> index = selectedRecord()) {
        WriteOffDialog dialog(m_context, *index, this);
        if (dialog.exec() == QDialog::Accepted)
            refresh();
    }
}
