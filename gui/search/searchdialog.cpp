/*
 * Builds the record search window: a text box, a hidden row of further conditions, a result table
 * with its sums, and edit, write-off and delete buttons. query() turns the state of every
 * condition widget into a SearchQuery, and search() runs it over the ledger's records, then fills
 * the model and the sums label. Text and amount edits restart a single-shot timer, so the search
 * runs after a pause in typing; check boxes, dates and the debts list search at once. Changes go
 * through the LedgerContext, and its recordsChanged signal calls search() again, so the list
 * follows every change to the ledger. selectedRecord() maps a table row back to a position in the
 * ledger's records.
 */
#include "gui/search/searchdialog.h"

#include "core/accounts/accountlists.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"
#include "core/stats/statistics.h"
#include "gui/app/ledgercontext.h"
#include "gui/pages/editrecorddialog.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/pages/writeoffdialog.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Index i matches m_kinds[i] and kindNames[i] in the constructor, so reordering one of the three
// without the others would make a box search for a different kind.
constexpr RecordKind KINDS[4] = {RecordKind::Expense, RecordKind::Income, RecordKind::Lent, RecordKind::Borrowed};
// Each keystroke restarts the timer, so typing three letters in quick succession runs a single
// search 150 ms after the last one.
constexpr int TYPING_PAUSE_MS = 150;

} // namespace

// Members initialise in their declaration order in the header, so m_conditions must stay declared
// before the check boxes, date pickers and fields that take it as parent. The from date starts a
// year before today and the to date at today; neither limits anything until its check box is
// ticked.
SearchDialog::SearchDialog(LedgerContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_text(new QLineEdit(this)), m_conditions(new QWidget(this)),
      m_fromCheck(new QCheckBox(QStringLiteral("从"), m_conditions)),
      m_toCheck(new QCheckBox(QStringLiteral("到"), m_conditions)),
      m_from(datePicker(QDate::currentDate().addMonths(-12), "fromEdit", m_conditions)),
      m_to(datePicker(QDate::currentDate(), "toEdit", m_conditions)), m_least(new QLineEdit(m_conditions)),
      m_most(new QLineEdit(m_conditions)), m_debts(new QComboBox(m_conditions)), m_view(new QTableView(this)),
      m_model(new RecordListModel(this)), m_sums(new QLabel(this)), m_typing(new QTimer(this)) {
    setWindowTitle(QStringLiteral("查找"));
    blackOnWhite(this);
    m_text->setObjectName(QStringLiteral("searchText"));
    m_text->setPlaceholderText(QStringLiteral("项目、对象或备注中的文字"));
    m_text->setClearButtonEnabled(true);
    m_conditions->setObjectName(QStringLiteral("conditions"));
    m_fromCheck->setObjectName(QStringLiteral("fromCheck"));
    m_toCheck->setObjectName(QStringLiteral("toCheck"));
    m_least->setObjectName(QStringLiteral("leastEdit"));
    m_most->setObjectName(QStringLiteral("mostEdit"));
    m_debts->setObjectName(QStringLiteral("debtsList"));
    // query() casts the current index straight to SearchQuery::Debts, so these three items must
    // stay in the enum's order.
    m_debts->addItems({QStringLiteral("债务不限"), QStringLiteral("未销账的债务"), QStringLiteral("已销账的债务")});
    m_view->setObjectName(QStringLiteral("searchResults"));
    m_sums->setObjectName(QStringLiteral("searchSums"));
    // A search over no records, used only for its column set, so the table has its columns before
    // the first search.
    setUpRecordList(m_view, m_model, searchList({}, {}).columns, true);

    auto* more = namedButton(QStringLiteral("条件…"), "conditionsButton", this);
    // Checkable, so its toggled state drives the visibility of the conditions row through the
    // connection below.
    more->setCheckable(true);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查找："), this));
    top->addWidget(m_text, 1);
    top->addWidget(more);

    auto* conditions = new QHBoxLayout(m_conditions);
    conditions->setContentsMargins(0, 0, 0, 0);
    conditions->addWidget(m_fromCheck);
    conditions->addWidget(m_from);
    conditions->addWidget(m_toCheck);
    conditions->addWidget(m_to);
    const char* const kindNames[4] = {"支出", "收入", "借出", "借入"};
    for (int i = 0; i < 4; ++i) {
        m_kinds[i] = new QCheckBox(QString::fromUtf8(kindNames[i]), m_conditions);
        // Object names are one-based, kind1 to kind4.
        m_kinds[i]->setObjectName(QStringLiteral("kind%1").arg(i + 1));
        conditions->addWidget(m_kinds[i]);
    }
    conditions->addWidget(new QLabel(QStringLiteral("总额"), m_conditions));
    conditions->addWidget(m_least);
    conditions->addWidget(new QLabel(QStringLiteral("至"), m_conditions));
    conditions->addWidget(m_most);
    conditions->addWidget(m_debts);
    conditions->addStretch();
    // Hidden only: query() still reads these widgets, so conditions set earlier keep filtering
    // while the row is out of sight.
    m_conditions->hide();

    auto* edit = namedButton(QStringLiteral("修改"), "editButton", this);
    auto* writeOff = namedButton(QStringLiteral("销账"), "writeOffButton", this);
    auto* remove = namedButton(QStringLiteral("删除"), "deleteButton", this);
    auto* close = namedButton(QStringLiteral("关闭"), "closeButton", this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_sums, 1);
    for (QPushButton* each : {edit, writeOff, remove, close})
        bottom->addWidget(each);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_conditions);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    resize(dialogSize(QSize(760, 460), this));

    // Typing searches once the user pauses; every other condition at once.
    m_typing->setSingleShot(true);
    m_typing->setInterval(TYPING_PAUSE_MS);
    connect(m_typing, &QTimer::timeout, this, &SearchDialog::search);
    // qOverload<> picks the argument-less start(), so the timer uses its set interval; the
    // signal's QString argument is dropped.
    connect(m_text, &QLineEdit::textChanged, m_typing, qOverload<>(&QTimer::start));
    connect(more, &QPushButton::toggled, m_conditions, &QWidget::setVisible);
    for (QCheckBox* check : {m_fromCheck, m_toCheck, m_kinds[0], m_kinds[1], m_kinds[2], m_kinds[3]})
        connect(check, &QCheckBox::toggled, this, &SearchDialog::search);
    for (QDateEdit* date : {m_from, m_to})
        connect(date, &QDateEdit::dateChanged, this, &SearchDialog::search);
    for (QLineEdit* amount : {m_least, m_most})
        connect(amount, &QLineEdit::textChanged, m_typing, qOverload<>(&QTimer::start));
    connect(m_debts, &QComboBox::currentIndexChanged, this, &SearchDialog::search);
    // The double click also selects the row, and onEditClicked works from the selection, so it
    // edits the row that was clicked.
    connect(m_view, &QTableView::doubleClicked, this, &SearchDialog::onEditClicked);
    connect(edit, &QPushButton::clicked, this, &SearchDialog::onEditClicked);
    connect(writeOff, &QPushButton::clicked, this, &SearchDialog::onWriteOffClicked);
    connect(remove, &QPushButton::clicked, this, &SearchDialog::onDeleteClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    deleteKey(m_view, this, &SearchDialog::onDeleteClicked);
    // Reruns the search after changes made from this window or from anywhere else in the program.
    connect(&m_context, &LedgerContext::recordsChanged, this, &SearchDialog::search);
    m_context.reachUndo(this);
    // Fills the list and the sums once, before the window is first shown.
    search();
}

SearchQuery SearchDialog::query() const {
    SearchQuery query;
    // If the typed text cannot be converted to GBK, the result of shownGbk on its UTF-8 bytes is
    // used, so the query always carries some text.
    query.text = toGbk(m_text->text()).value_or(shownGbk(m_text->text().toStdString()));
    // An unticked date leaves that end of the period unset in the query.
    if (m_fromCheck->isChecked())
        query.from = calendarDate(m_from->date());
    if (m_toCheck->isChecked())
        query.to = calendarDate(m_to->date());
    // Only ticked boxes are added, in KINDS order; ticking 收入 and 借入 gives {Income, Borrowed}.
    for (int i = 0; i < 4; ++i)
        if (m_kinds[i]->isChecked())
            query.kinds.push_back(KINDS[i]);
    // A blank field, or one that cannot be converted to GBK, leaves the bound unset; " 12.5 " is
    // trimmed to "12.5" before parseDecimalExactly sees it.
    if (const auto least = toGbk(m_least->text().trimmed()); least && !least->empty())
        query.least = parseDecimalExactly(*least);
    if (const auto most = toGbk(m_most->text().trimmed()); most && !most->empty())
        query.most = parseDecimalExactly(*most);
    // Index 0, 1 or 2 becomes the enum value in the same position.
    query.debts = static_cast<SearchQuery::Debts>(m_debts->currentIndex());
    return query;
}

void SearchDialog::search() {
    // Stopping the timer keeps a pending typing search from repeating this one when a check box or
    // a date triggers the search directly.
    m_typing->stop();
    const std::vector<LedgerRecord>& records = m_context.ledger().records;
    // searchRecords chooses the matching records, and searchList turns them into rows plus the
    // caption and value fields shown below the table.
    ListTable list = searchList(records, searchRecords(records, query()));
    // The account column is added only when the ledger has accounts.
    if (!m_context.accounts().empty())
        addAccountColumn(list, records, m_context.accounts());
    QStringList sums;
    // Each field appears as caption, a full-width colon and the value; fields are separated by a
    // full-width space.
    for (const auto& [caption, value] : list.fields)
        sums << fromGbk(caption) + QStringLiteral("：") + fromGbk(value);
    m_sums->setText(sums.join(QStringLiteral("　")));
    m_model->setList(std::move(list));
    // Runs after setList, so it colours the rows that were just set, and only when the TEXT_COLOR
    // setting is non-zero.
    if (m_context.setting(TEXT_COLOR) != 0)
        m_model->colourRowsByKind();
}

// Uses only the first selected row and returns nullopt when nothing is selected or listedRecord
// finds no record for that row.
std::optional<std::size_t> SearchDialog::selectedRecord() const {
    const std::vector<std::size_t> rows = selectedRows(m_view);
    if (rows.empty())
        return std::nullopt;
    return listedRecord(m_context.ledger().records, m_model->list(), rows.front());
}

void SearchDialog::onEditClicked() {
    const std::optional<std::size_t> index = selectedRecord();
    if (!index)
        return;
    const RecordKind kind = m_context.ledger().records[*index].kind;
    // Passes true where the statistics page passes withDebts(), so the edit mode is chosen as
    // though debts are included.
    EditRecordDialog dialog(m_context, statisticsEditMode(kind, true), *index, this);
    if (dialog.exec() == QDialog::Accepted)
        m_context.announceRecordsChanged(); // every page and this list show the change
}

void SearchDialog::onWriteOffClicked() {
    const std::optional<std::size_t> index = selectedRecord();
    if (!index)
        return;
    const RecordKind kind = m_context.ledger().records[*index].kind;
    // Only Lent and Borrowed records can be written off; any other kind gets a message and no
    // dialog.
    if (kind != RecordKind::Lent && kind != RecordKind::Borrowed) {
        m_context.prompter().showMessage(this, QStringLiteral("只有债务记录可以销账。"));
        return;
    }
    WriteOffDialog dialog(m_context, *index, this);
    if (dialog.exec() == QDialog::Accepted)
        m_context.announceRecordsChanged();
}

// Unlike editing, deletion takes every selected row; rows that listedRecord cannot map are skipped
// silently.
void SearchDialog::onDeleteClicked() {
    std::vector<std::size_t> positions;
    for (const std::size_t row : selectedRows(m_view))
        if (const std::optional<std::size_t> at = listedRecord(m_context.ledger().records, m_model->list(), row))
            positions.push_back(*at);
    // Without a mapped row there is no prompt, and answering no leaves the ledger untouched.
    if (positions.empty() || !m_context.prompter().askYesNo(this, QStringLiteral("您确定要删除所有指定的记录吗？")))
        return;
    // Every position is collected before anything is removed, so all of them refer to the same
    // state of the records. The change goes through the context rather than being made to the
    // records directly.
    m_context.recordChange(this, removedRecords(m_context.ledger().records, positions));
    // Announcing the change reruns search() through recordsChanged and refreshes the other pages.
    m_context.announceRecordsChanged();
}
