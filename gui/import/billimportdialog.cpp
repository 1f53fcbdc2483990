/*
 * Builds the bill-import preview and carries out the import. `importBill` reads the chosen file,
 * opens it as a bill and loads the import memory, settling any import a killed run left pending,
 * before it runs `BillImportDialog`. On "导入" it saves the ledger first, stores the new import as
 * pending, appends the records and transfers, and records one change whose undo hook forgets or
 * remembers the import. The dialog owns the `Bill` that `BillRowsModel` shows and edits in place.
 * `readRows` rebuilds that bill whenever the CSV mapping, the statement account or the rules
 * change, then assigns accounts and refreshes the summary, while the model's signals drive the
 * totals line and the rule button.
 */
#include "gui/import/billimportdialog.h"

#include "core/accounts/billaccounts.h"
#include "core/accounts/transfers.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/ledger/itemlist.h"
#include "core/stats/figures.h"
#include "gui/app/ledgercontext.h"
#include "gui/import/itemrulesdialog.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The enumerators are the column indexes used by HEADERS, WIDTHS, the model's switch and the view.
// COLUMNS is their count (8), so a new column needs an entry in both arrays as well.
enum Column { Check, Date, Kind, Item, Amount, AccountColumn, Note, Fate, COLUMNS };
const char* const HEADERS[COLUMNS] = {"导入", "日期", "类别", "项目", "金额", "账户", "备注", "结果"};
// Base widths in pixels for a 9-point font. The constructor scales each by fontPointSize / 9, so
// at 12 points the note's 200 becomes qRound(266.67) = 267.
const int WIDTHS[COLUMNS] = {40, 90, 45, 100, 80, 120, 200, 130};

// A bill this long is read with a progress bar and a way to stop.
constexpr std::size_t ROWS_WORTH_A_PROGRESS = 3000;

// Reading a long bill leaves tens of megabytes of small blocks freed behind it, which the C
// library would keep for the program for as long as it runs: they go back to the system.
void returnFreedMemory() {
#ifdef __GLIBC__
    // An argument of 0 asks glibc to give back every free page it can and to keep no padding at
    // the top of the heap.
    malloc_trim(0);
#endif
}

// Income and expense rows get their own item lists; every other kind falls to the counterpart
// list.
ItemListKind listOf(RecordKind kind) {
    return kind == RecordKind::Income    ? ItemListKind::IncomeItems
           : kind == RecordKind::Expense ? ItemListKind::ExpenseItems
                                         : ItemListKind::Counterparts;
}

// The item of a row, edited in a drop-down of the user's items of its kind (or typed).
class ItemDelegate final : public QStyledItemDelegate {
public:
    // Holds references, not copies: the ledger and the bill must outlive the delegate. The dialog
    // passes its own m_bill and parents the delegate to itself.
    ItemDelegate(const Ledger& ledger, const Bill& bill, QObject* parent)
        : QStyledItemDelegate(parent), m_ledger(ledger), m_bill(bill) {}

    // The list is loaded anew each time an editor opens, chosen by the kind of the row being
    // edited. NoInsert keeps typed text out of the list, so only setModelData carries it on to the
    // model.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (const std::string& entry :
             loadItemList(m_ledger, listOf(m_bill.rows[static_cast<std::size_t>(index.row())].kind)))
            combo->addItem(fromGbk(entry));
        return combo;
    }
    // Starts from the item the cell shows, which data() gives for display and edit alike.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QComboBox*>(editor)->setEditText(index.data().toString());
    }
    // Whatever is typed or picked goes through BillRowsModel::setData, which may still refuse it
    // and leave the item unchanged.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    const Ledger& m_ledger;
    const Bill& m_bill;
};

// A year of 0 marks a row without a date, which shows as an empty cell.
QString dateText(const CalendarDate& date) {
    return date.year == 0 ? QString() : QString::fromStdString(formatDate(date.year, date.month, date.day));
}

} // namespace

// The reset makes views drop their indexes into the old bill. The hand-edit flags are re-sized to
// the new row count and all cleared, so every reread forgets which items were edited.
void BillRowsModel::setBill(Bill* bill, const AccountBook* book) {
    beginResetModel();
    m_bill = bill;
    m_book = book;
    m_itemChanged.assign(bill ? bill->rows.size() : 0, false);
    endResetModel();
}

// Rows out of range, including -1 from an invalid current index, count as unchanged.
bool BillRowsModel::itemChanged(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_itemChanged.size() &&
           m_itemChanged[static_cast<std::size_t>(row)];
}

// A flat table: only the invisible root has children, and no bill means no rows.
int BillRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_bill ? 0 : static_cast<int>(m_bill->rows.size());
}

int BillRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QVariant BillRowsModel::data(const QModelIndex& index, int role) const {
    if (!m_bill || !index.isValid())
        return {};
    // The row number indexes the bill directly, since the model's rows are the bill's rows in the
    // same order.
    const BillRow& row = m_bill->rows[static_cast<std::size_t>(index.row())];
    const bool skipped = row.fate == RowFate::Skipped;
    // Only importable rows get a check box; every other fate shows none in that column.
    if (role == Qt::CheckStateRole && index.column() == Check)
        return importable(row.fate) ? QVariant(row.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    // Grey covers every column of a row that will not be imported, whether it is unchecked or its
    // fate can't be imported.
    if (role == Qt::ForegroundRole && !(row.checked && importable(row.fate)))
        return QColor(128, 128, 128);
    // Tooltips give the note and the fate in full, line breaks included, where the cells may cut
    // them short.
    if (role == Qt::ToolTipRole && (index.column() == Note || index.column() == Fate))
        return index.column() == Note ? fromGbk(row.note) : fromGbk(fateText(row.fate, row.reason));
    if (role == Qt::TextAlignmentRole)
        return index.column() == Amount ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    // Display and edit share one text, so the item editor starts from the item as shown.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case Date:
        return dateText(row.date);
    case Kind:
        return skipped                         ? QString()
               : row.fate == RowFate::Transfer ? QStringLiteral("转账")
                                               : fromGbk(kindName(row.kind));
    case AccountColumn: {
        // Skipped rows, and ledgers without accounts, show no account.
        if (!m_book || m_book->empty() || skipped)
            return QString();
        // An id of 0 stands for the book's default account; an id that matches no account shows as
        // empty.
        const auto name = [this](std::uint32_t id) {
            const Account* account = findAccount(*m_book, id != 0 ? id : m_book->defaultAccount);
            return account ? fromGbk(account->name) : QString();
        };
        // A transfer shows both ends, as "from → to".
        return row.fate == RowFate::Transfer ? name(row.account) + QStringLiteral(" → ") + name(row.toAccount)
                                             : name(row.account);
    }
    case Item: // a transfer has none: the accounts say where the money went
        return row.fate == RowFate::Transfer ? QString() : fromGbk(row.item);
    case Amount:
        return QString::fromStdString(row.amount);
    case Note:
        // Line breaks in a note become spaces so each row stays one line high.
        return fromGbk(row.note).replace(QLatin1Char('\n'), QLatin1Char(' '));
    case Fate:
        return fromGbk(fateText(row.fate, row.reason));
    default:
        return {};
    }
}

// Only two edits are taken: the check box of an importable row and the item text. Any other column
// or role returns false.
bool BillRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_bill || !index.isValid())
        return false;
    BillRow& row = m_bill->rows[static_cast<std::size_t>(index.row())];
    if (index.column() == Check && role == Qt::CheckStateRole && importable(row.fate)) {
        row.checked = value.toInt() == Qt::Checked;
        // The whole row is repainted because the check decides the grey of every column;
        // checksChanged lets the dialog recount its totals.
        Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), COLUMNS - 1));
        Q_EMIT checksChanged();
        return true;
    }
    if (index.column() == Item && role == Qt::EditRole) {
        const std::optional<std::string> item = toGbk(value.toString());
        // No record without an item, and none with a text the pages would refuse.
        if (!item || item->empty() || item->find_first_of("\"'") != std::string::npos || *item == row.item)
            return false;
        // Flagging the row enables the remember-rule button while it is current. Re-entering the
        // same item is refused above, so it never sets the flag.
        row.item = *item;
        m_itemChanged[static_cast<std::size_t>(index.row())] = true;
        Q_EMIT dataChanged(index, index);
        // An item edit can change the totals too, so the dialog is told to redraw its summary.
        Q_EMIT checksChanged();
        return true;
    }
    return false;
}

// Matches data(): a check box only where one is shown, and an editable item only on importable
// rows whose item isn't fixed and which aren't transfers, since transfers show no item.
Qt::ItemFlags BillRowsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!m_bill || !index.isValid())
        return flags;
    const BillRow& row = m_bill->rows[static_cast<std::size_t>(index.row())];
    if (index.column() == Check && importable(row.fate))
        flags |= Qt::ItemIsUserCheckable;
    if (index.column() == Item && importable(row.fate) && !row.itemFixed && row.fate != RowFate::Transfer)
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Only the horizontal header has text; the vertical one is hidden by the dialog.
QVariant BillRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < COLUMNS)
        return QString::fromUtf8(HEADERS[section]);
    return {};
}

// m_bytes may read m_opened.format because members are initialised in declaration order and
// m_opened comes first. A CSV drops its bytes since its table stays. m_book is a copy of the
// context's accounts that askUnknownMethods extends.
BillImportDialog::BillImportDialog(LedgerContext& context, std::string bytes, OpenedBill opened, ImportMemory& memory,
                                   QWidget* parent)
    : QDialog(parent), m_context(context), m_opened(std::move(opened)),
      m_bytes(m_opened.format == BillFormat::Csv ? std::string() : std::move(bytes)), m_memory(memory),
      m_model(new BillRowsModel(this)), m_view(new QTableView(this)), m_summary(new QLabel(this)),
      m_totals(new QLabel(this)), m_replaced(new QLabel(this)),
      m_ruleButton(new QPushButton(QStringLiteral("以后都这样归类"), this)), m_book(context.accounts()) {
    setWindowTitle(QStringLiteral("导入账单"));
    blackOnWhite(this);
    m_view->setObjectName(QStringLiteral("billRows"));
    m_summary->setObjectName(QStringLiteral("billSummary"));
    m_totals->setObjectName(QStringLiteral("importTotals"));
    m_replaced->setObjectName(QStringLiteral("replacedCharacters"));
    m_replaced->setWordWrap(true);
    m_ruleButton->setObjectName(QStringLiteral("rememberRuleButton"));
    m_ruleButton->setAutoDefault(false);
    m_ruleButton->setEnabled(false);
    m_view->setModel(m_model);
    // The delegate keeps a reference to m_bill; readRows assigns to m_bill in place, so that
    // reference stays valid.
    m_view->setItemDelegateForColumn(Item, new ItemDelegate(context.ledger(), m_bill, this));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed);
    m_view->verticalHeader()->hide();
    // Widths follow the skin's font size relative to 9 points.
    const double grown = skinMetrics().fontPointSize / 9.0;
    for (int column = 0; column < COLUMNS; ++column)
        m_view->setColumnWidth(column, qRound(WIDTHS[column] * grown));
    // The note takes what room is left, so the list never scrolls sideways.
    m_view->horizontalHeader()->setSectionResizeMode(Note, QHeaderView::Stretch);

    auto* rulesButton = new QPushButton(QStringLiteral("归类规则…"), this);
    rulesButton->setObjectName(QStringLiteral("rulesButton"));
    rulesButton->setAutoDefault(false);
    auto* importButton = new QPushButton(QStringLiteral("导入"), this);
    importButton->setObjectName(QStringLiteral("importButton"));
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    // The mapping fields must exist before the first readRows, which fills them only when
    // m_headerRow is set.
    if (m_opened.format == BillFormat::Csv)
        buildMapping(this, layout);
    // The statement account is asked only for a CSV while accounts exist, listing open accounts
    // alone.
    if (m_opened.format == BillFormat::Csv && !m_book.empty()) {
        m_statementAccount = new QComboBox(this);
        m_statementAccount->setObjectName(QStringLiteral("statementAccount"));
        for (const Account& account : m_book.accounts)
            if (!account.closed)
                m_statementAccount->addItem(fromGbk(account.name), QVariant::fromValue(account.id));
        // findData returns -1 when the default account is closed or absent; max turns that into
        // the first entry.
        m_statementAccount->setCurrentIndex(
            std::max(0, m_statementAccount->findData(QVariant::fromValue(m_book.defaultAccount))));
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QStringLiteral("这份账单是哪个账户的："), this));
        line->addWidget(m_statementAccount);
        line->addStretch();
        layout->addLayout(line);
        connect(m_statementAccount, &QComboBox::currentIndexChanged, this, &BillImportDialog::onMappingChanged);
    }
    // Without accounts the account column is hidden, and data() leaves it empty anyway.
    m_view->setColumnHidden(AccountColumn, m_book.empty());
    layout->addWidget(m_view, 1);
    layout->addWidget(m_replaced);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_totals, 1);
    buttons->addWidget(m_ruleButton);
    buttons->addWidget(rulesButton);
    buttons->addWidget(importButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    resize(dialogSize(QSize(900, 560), this));

    connect(m_model, &BillRowsModel::checksChanged, this, &BillImportDialog::showSummary);
    // The rule button is on only while the current row's item was edited by hand. Both a change of
    // current row and an edit to the model update it.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { m_ruleButton->setEnabled(m_model->itemChanged(current.row())); });
    // A check toggle reports its row from column 0, so comparing rows alone covers both kinds of
    // change.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
        m_ruleButton->setEnabled(m_model->itemChanged(from.row()) && m_view->currentIndex().row() == from.row());
    });
    connect(m_ruleButton, &QPushButton::clicked, this, &BillImportDialog::onRememberRuleClicked);
    connect(rulesButton, &QPushButton::clicked, this, &BillImportDialog::onRulesClicked);
    connect(importButton, &QPushButton::clicked, this, &BillImportDialog::onImportClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The first read is given no mapping. ready() then tells whether the user let that read
    // finish.
    readRows(std::nullopt);
}

void BillImportDialog::buildMapping(QWidget* parent, QLayout* into) {
    // The columns of a CSV of no known format: the header row, then which column says what.
    m_headerRow = new QSpinBox(parent);
    m_headerRow->setObjectName(QStringLiteral("headerRow"));
    // The spin box counts rows from 1; mappingFromFields takes 1 off.
    m_headerRow->setRange(1, static_cast<int>(m_opened.table.rows.size()));
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("表头所在行："), parent), 0, 0);
    fields->addWidget(m_headerRow, 0, 1);
    const char* const names[] = {"日期列", "金额列", "收入列", "支出列", "项目列", "备注列", "备注列（二）"};
    const char* const objects[] = {"dateColumn", "amountColumn", "incomeColumn", "expenseColumn",
                                   "itemColumn", "noteColumn",   "noteColumn2"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QString::fromLatin1(objects[i]));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents); // a column's name never cut
        // Field i takes place i + 1 after the header row, in grid row place / 4 and label column
        // place % 4 * 2. The expense field (i = 3) has place 4, row 1, column 0; the second note
        // field (i = 6) has place 7, row 1, columns 6 and 7.
        const int place = static_cast<int>(i) + 1;               // after the header row, four to a line
        fields->addWidget(new QLabel(QString::fromUtf8(names[i]) + QStringLiteral("："), parent), place / 4,
                          place % 4 * 2);
        fields->addWidget(combo, place / 4, place % 4 * 2 + 1);
        m_columns.push_back(combo);
    }
    // The empty column after the four label and field pairs takes the spare width, which keeps the
    // fields to the left.
    fields->setColumnStretch(8, 1);
    // The cast needs `into` to be a box layout, and the constructor passes its QVBoxLayout.
    static_cast<QBoxLayout*>(into)->addLayout(fields);
    auto* hint =
        new QLabel(QStringLiteral("金额列中的负数或括号里的数是支出；分成收入列和支出列的账单则不选金额列。"), parent);
    static_cast<QBoxLayout*>(into)->addWidget(hint);
}

// Entry 0 of each drop-down is "（无）", so an index of 0 or below (-1 when empty) means no column
// and index n means column n - 1. Picking the third header name gives index 3, which is column 2.
// Note columns are added only where chosen, first then second.
CsvMapping BillImportDialog::mappingFromFields() const {
    CsvMapping mapping;
    mapping.headerRow = static_cast<std::size_t>(m_headerRow->value() - 1);
    const auto chosen = [this](std::size_t field) -> std::optional<std::size_t> {
        const int index = m_columns[field]->currentIndex();
        return index <= 0 ? std::nullopt : std::optional(static_cast<std::size_t>(index - 1));
    };
    mapping.date = chosen(0);
    mapping.amount = chosen(1);
    mapping.income = chosen(2);
    mapping.expense = chosen(3);
    mapping.item = chosen(4);
    for (const std::size_t field : {5, 6})
        if (const auto note = chosen(field))
            mapping.note.push_back(*note);
    return mapping;
}

void BillImportDialog::readRows(const std::optional<CsvMapping>& mapping) {
    // The view is detached first so it never reads a bill being rebuilt while the progress dialog
    // lets events run.
    m_model->setBill(nullptr);
    // An empty table with bytes kept means the table was let go after the last read; it is opened
    // again from the bytes. If that fails, billRows gets the empty table.
    if (m_opened.table.rows.empty() && !m_bytes.empty()) { // let go after the rows were last read
        TableProblem problem;
        if (std::optional<OpenedBill> again = openBill(m_bytes, problem))
            m_opened = std::move(*again);
    }
    m_bill = billRows(m_opened, m_memory, mapping);
    // Known formats drop the table once read; the next readRows opens it again from the bytes.
    if (!m_bytes.empty())
        m_opened.table = {};
    if (!m_book.empty())
        offerTransfers(m_bill);
    if (m_headerRow) {
        // The fields show the mapping in force: the one given, remembered or guessed.
        const CsvMapping shown =
            mapping ? *mapping
                    : m_memory.mappingFor(m_bill.header).value_or(guessMapping(m_opened.table, m_bill.headerRow));
        // Blockers keep the refill from firing onMappingChanged, which would call readRows again.
        const QSignalBlocker blockRow(m_headerRow);
        m_headerRow->setValue(static_cast<int>(shown.headerRow) + 1);
        const auto note = [&shown](std::size_t n) {
            return n < shown.note.size() ? std::optional(shown.note[n]) : std::nullopt;
        };
        const std::optional<std::size_t> columns[] = {shown.date, shown.amount, shown.income, shown.expense,
                                                      shown.item, note(0),      note(1)};
        for (std::size_t field = 0; field < m_columns.size(); ++field) {
            const QSignalBlocker block(m_columns[field]);
            // Each list is rebuilt as "（无）" and then the header names, so indexes keep the +1
            // offset that mappingFromFields takes off.
            m_columns[field]->clear();
            m_columns[field]->addItem(QStringLiteral("（无）"));
            for (const std::string& name : m_bill.header)
                m_columns[field]->addItem(QString::fromStdString(trimmed(name)));
            m_columns[field]->setCurrentIndex(columns[field] ? static_cast<int>(*columns[field]) + 1 : 0);
            // UniqueConnection stops each reread from adding one more connection, which would
            // reread the bill several times per change.
            connect(m_columns[field], &QComboBox::currentIndexChanged, this, &BillImportDialog::onMappingChanged,
                    Qt::UniqueConnection);
        }
        connect(m_headerRow, &QSpinBox::valueChanged, this, &BillImportDialog::onMappingChanged, Qt::UniqueConnection);
    }
    std::unique_ptr<QProgressDialog> progress;
    // Bills of 3000 rows or fewer are read without a progress bar; the callback then always
    // returns true.
    if (m_bill.rows.size() > ROWS_WORTH_A_PROGRESS) {
        progress =
            std::make_unique<QProgressDialog>(QStringLiteral("正在读取账单…"), QStringLiteral("取消"), 0, 100, this);
        progress->setWindowModality(Qt::WindowModal);
    }
    m_ready = preparePreview(m_bill, m_memory, m_context.ledger().records, [&](std::size_t done, std::size_t total) {
        if (!progress)
            return true;
        // A percentage, for example 1500 done of 6000 gives 25; the max with 1 keeps a total of 0
        // from dividing by zero. Returning false on cancel ends the preview, and m_ready holds
        // whether it finished.
        progress->setValue(static_cast<int>(100 * done / std::max<std::size_t>(total, 1)));
        return !progress->wasCanceled();
    });
    if (!m_book.empty()) {
        // The statement account is the picked one for a CSV and the default account otherwise.
        // Known transfers are marked only when a statement account was picked.
        const std::uint32_t statement =
            m_statementAccount ? m_statementAccount->currentData().value<std::uint32_t>() : m_book.defaultAccount;
        if (m_statementAccount)
            markKnownTransfers(m_bill, m_book, statement);
        // Unknown methods are asked before accounts are assigned so that the answers already apply
        // to this bill.
        askUnknownMethods();
        assignAccounts(m_bill, m_book, statement);
    }
    m_model->setBill(&m_bill, &m_book);
    fitTextColumns();
    showSummary();
    // Only after a long read is freed memory handed back, matching the threshold of the progress
    // bar.
    if (m_bill.rows.size() > ROWS_WORTH_A_PROGRESS)
        returnFreedMemory();
}

// The choices are the open accounts, then "默认账户" last. With two open accounts, answer 2 is past
// the ids and maps to the default account.
void BillImportDialog::askUnknownMethods() {
    QStringList answers;
    std::vector<std::uint32_t> ids;
    for (const Account& account : m_book.accounts)
        if (!account.closed) {
            answers << fromGbk(account.name);
            ids.push_back(account.id);
        }
    answers << QStringLiteral("默认账户");
    for (const std::string& method : unknownMethods(m_bill, m_book)) {
        // A method is asked once per dialog, even after the user dismissed the question, so
        // rereads don't ask again.
        if (std::find(m_askedMethods.begin(), m_askedMethods.end(), method) != m_askedMethods.end())
            continue;
        m_askedMethods.push_back(method);
        const int answer = m_context.prompter().askChoice(
            this, QStringLiteral("账单中的付款方式“%1”是您的哪个账户？以后导入时会记住。").arg(fromGbk(method)),
            answers);
        // A negative answer (dismissed) teaches nothing: the method stays unknown for this import.
        if (answer >= 0)
            m_book.methods.push_back({method, static_cast<std::size_t>(answer) < ids.size()
                                                  ? ids[static_cast<std::size_t>(answer)]
                                                  : m_book.defaultAccount});
    }
}
void BillImportDialog::fitTextColumns() {
    // 项目 and 结果 as wide as their longest texts (of the first rows, a third of the list at most);
    // the note takes the rest.
    const QFontMetrics metrics = m_view->fontMetrics();
    // The width is checked before the dialog is shown as well, so the larger of the viewport or
    // the dialog less 40 is used. One third of it is the cap, never below 80.
    const int most = std::max(m_view->viewport()->width(), width() - 40) / 3; // laid out or not yet
    for (const int column : {static_cast<int>(Item), static_cast<int>(Fate)}) {
        int wanted = m_view->horizontalHeader()->fontMetrics().horizontalAdvance(
                         m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                     24;
        // Only the first 2000 rows are measured, which keeps a long bill from being measured in
        // full. The header gets 24 pixels of padding and cells 16.
        for (int row = 0; row < std::min(m_model->rowCount(), 2000); ++row)
            wanted = std::max(wanted, metrics.horizontalAdvance(m_model->index(row, column).data().toString()) + 16);
        m_view->setColumnWidth(column, std::min(wanted, std::max(most, 80)));
    }
}

void BillImportDialog::showSummary() {
    const BillSummary summary = summarize(m_bill);
    QString period;
    // The period is shown only when the summary found a first date.
    if (summary.from)
        period = QStringLiteral("　时间：%1 至 %2").arg(dateText(*summary.from), dateText(*summary.to));
    m_summary->setText(
        QStringLiteral("格式：%1%2　共%3行").arg(fromGbk(formatName(m_bill.format)), period).arg(m_bill.rows.size()));
    const ImportTotals totals = importTotals(m_bill);
    QString text = QStringLiteral("将导入：支出%1笔，共%2元；收入%3笔，共%4元")
                       .arg(totals.expenses)
                       .arg(fromGbk(money(totals.expense)))
                       .arg(totals.incomes)
                       .arg(fromGbk(money(totals.income)));
    // Debts and transfers are named only when there are any.
    if (totals.debts > 0)
        text += QStringLiteral("；债务%1笔").arg(totals.debts);
    if (totals.transfers > 0)
        text += QStringLiteral("；转账%1笔").arg(totals.transfers);
    m_totals->setText(text + QStringLiteral("。"));
    QStringList replaced;
    for (const std::string& character : m_bill.replaced)
        replaced << QString::fromStdString(character);
    // The list of replaced characters is hidden when none were replaced.
    m_replaced->setVisible(!replaced.isEmpty());
    m_replaced->setText(QStringLiteral("这些字符无法保存，已换成“□”：%1").arg(replaced.join(QLatin1Char(' '))));
}

// Any change to a mapping field or the statement account rereads the whole bill with the fields'
// mapping.
void BillImportDialog::onMappingChanged() { readRows(mappingFromFields()); }

// Builds a rule from the current row's hand-set item. A "contains" rule lets the user edit its
// words first; cancelling or leaving them empty keeps no rule.
void BillImportDialog::onRememberRuleClicked() {
    const int row = m_view->currentIndex().row();
    if (!m_model->itemChanged(row))
        return;
    const BillRow& chosen = m_bill.rows[static_cast<std::size_t>(row)];
    ItemRule rule = ruleFromRow(chosen, chosen.item);
    if (rule.match == ItemRule::Match::Contains) { // the words, to change before they are kept
        const std::optional<QString> typed = m_context.prompter().askText(
            this,
            QStringLiteral("以后交易对方或商品含这些文字的交易归为“%1”（可以修改文字）：").arg(fromGbk(rule.item)),
            fromGbk(rule.text));
        const std::optional<std::string> text = typed ? toGbk(typed->trimmed()) : std::nullopt;
        if (!text || text->empty())
            return;
        rule.text = *text;
    }
    // The new rule is placed ahead of every older rule.
    m_memory.rules.insert(m_memory.rules.begin(), rule);
    m_context.prompter().showMessage(this, QStringLiteral("已记住：%1").arg(fromGbk(ruleText(m_memory.rules.front()))));
    // The rule gives the other rows of the same counterpart their item at once.
    for (BillRow& other : m_bill.rows)
        if (!other.itemFixed && &other != &chosen && importable(other.fate))
            other.item = itemFor(other, m_memory.rules);
    // The reset also clears every row's hand-edit flag.
    m_model->setBill(&m_bill);
    fitTextColumns();
    showSummary();
}

// The rules change only when their dialog is accepted. Rows are then reread, with the fields'
// mapping for a CSV of no known format.
void BillImportDialog::onRulesClicked() {
    ItemRulesDialog dialog(m_context.ledger(), m_memory.rules, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_memory.rules = dialog.rules();
    readRows(m_headerRow ? std::optional(mappingFromFields()) : std::nullopt);
}

// An import with nothing to add is refused with a message. A CSV's mapping is remembered under its
// header only here, on import.
void BillImportDialog::onImportClicked() {
    const ImportTotals totals = importTotals(m_bill);
    if (totals.expenses + totals.incomes + totals.debts + totals.transfers == 0) {
        m_context.prompter().showMessage(this, QStringLiteral("没有要导入的记录。"));
        return;
    }
    if (m_headerRow)
        m_memory.rememberMapping(m_bill.header, mappingFromFields());
    accept();
}

void importBill(LedgerContext& context, QWidget* parent) {
    Prompter& prompts = context.prompter();
    const QString path = prompts.askOpenFile(
        parent, {QStringLiteral("导入账单"), QString(),
                 QStringLiteral("账单 (*.csv *.CSV *.xlsx *.XLSX *.txt);;所有文件 (*)"), QString()});
    if (path.isEmpty())
        return;
    FileRead file = readFile(path.toStdString());
    // A file that can't be read stops the import before anything is opened.
    if (file.status != FileRead::Status::Ok) {
        prompts.showMessage(parent, QStringLiteral("文件%1无法读取。").arg(QFileInfo(path).fileName()));
        return;
    }
    TableProblem problem;
    std::optional<OpenedBill> opened = openBill(file.bytes, problem);
    if (!opened) {
        prompts.showMessage(parent, QStringLiteral("文件%1无法识别：%2。未作任何改动。")
                                        .arg(QFileInfo(path).fileName(), QString::fromStdString(problem.message)));
        return;
    }
    const std::string recordFile = context.ledger().recordFilePath;
    const std::string memoryPath = importMemoryPath(recordFile);
    ImportMemory memory;
    // Damaged memory stops the import, since what was already imported couldn't be recognised and
    // would be added twice.
    if (loadImportMemory(recordFile, memory) == MemoryRead::Damaged) {
        prompts.showMessage(
            parent,
            QStringLiteral("导入记录文件%1已损坏，为了不重复导入，这次不导入任何记录。").arg(fromPath(memoryPath)));
        return;
    }
    HistoryProblem memoryProblem;
    // Every store gives the memory it started from and the changed one. The settled copy replaces
    // `memory` only once it was stored.
    const auto store = [&](const ImportMemory& base, const ImportMemory& changed) {
        return storeImportMemory(recordFile, base, changed, std::time(nullptr), memoryProblem);
    };
    // An import a killed run left half done counts as done only if its records were saved.
    if (ImportMemory settled = memory; settlePendingImports(settled, context.base()) && store(memory, settled))
        memory = std::move(settled);
    // The memory as it was on disk before the dialog; it is the base when the pending import is
    // stored.
    const ImportMemory read = memory; // the dialog's rules and mappings change `memory`
    // Whatever the import comes to, what its preview held goes back to the system once it is gone.
    struct ReturnedAtEnd {
        // The destructor runs on every return from here on, rejected or finished alike.
        ~ReturnedAtEnd() { returnFreedMemory(); }
    } const returnedAtEnd;
    BillImportDialog dialog(context, std::move(file.bytes), std::move(*opened), memory, parent);
    // A read the user stopped, or a rejected preview, writes nothing.
    if (!dialog.ready() || dialog.exec() != QDialog::Accepted)
        return;
    // The ledger as it is goes into the history first, marked as the state before an import.
    if (!context.save(parent, VersionReason::BeforeImport))
        return;
    std::vector<LedgerRecord>& records = context.ledger().records;
    // The record count before the import, so the change covers only the appended records.
    const std::size_t kept = records.size();
    const std::vector<LedgerRecord> added = importedRecords(dialog.bill(), context.newRecordId());
    const ImportMark mark = markOf(dialog.bill());
    ImportMemory pending = memory;
    // The import is stored as pending before the records are added. A run killed after this point
    // leaves an import that the next run settles against what was saved.
    beginImport(pending, mark, added);
    if (!store(read, pending))
        prompts.showMessage(parent,
                            QStringLiteral("导入记录文件%1无法保存：以后再导入同一账单时，这些记录会被再次列出。")
                                .arg(fromPath(memoryPath)));
    // Records are added only after the memory was stored, or after the user was told it could not
    // be.
    records.insert(records.end(), added.begin(), added.end());
    // The transfers come with their fees' records, and the accounts with what the import learned.
    AccountBook book = dialog.book();
    const std::vector<Transfer> transfers = importedTransfers(dialog.bill());
    for (const Transfer& transfer : transfers)
        putTransfer(records, book, transfer, context.newRecordId());
    // Undone, the import takes its memory of what it imported back with it.
    const auto remember = [recordFile, memoryPath, mark](bool undone) {
        // Runs later, on undo and redo, so it captures by value and reloads the memory from disk
        // each time. Damaged memory is left alone, and a failed store is ignored.
        ImportMemory remembered;
        if (loadImportMemory(recordFile, remembered) == MemoryRead::Damaged)
            return;
        ImportMemory changed = remembered;
        if (undone)
            forgetImport(changed, mark);
        else
            rememberImport(changed, mark);
        HistoryProblem ignored;
        storeImportMemory(recordFile, remembered, changed, std::time(nullptr), ignored);
    };
    // The change holds the records from the count kept before the import onwards.
    RecordChange change = appendedRecords(ChangeKind::BillImport, records, kept);
    // With accounts, the learned methods go in as the same change; without them, or when that call
    // returns false, the records alone are recorded.
    if (book.empty() || !context.changeAccounts(parent, std::move(book), change, remember))
        context.recordChange(parent, std::move(change), remember);
    // Saved: remembered as imported. Not saved (the user kept the file as it was): it waits.
    if (ImportMemory confirmed = pending; settlePendingImports(confirmed, context.base(), true))
        store(pending, confirmed);
    // The pending import is confirmed only if the records were saved; otherwise it waits for a
    // later run. Views are told the records changed either way.
    context.announceRecordsChanged();
    prompts.showMessage(parent,
                        transfers.empty()
                            ? QStringLiteral("已导入%1条记录。").arg(added.size())
                            : QStringLiteral("已导入%1条记录和%2笔转账。").arg(added.size()).arg(transfers.size()));
}
