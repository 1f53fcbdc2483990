/*
 * Builds one bookkeeping page from a per-view look table and runs its add, edit, write-off and
 * delete commands against the ledger held by the context. lookOf picks the fixed captions, record
 * kinds, colours and edit mode for the view. The constructor lays out the list and the fields,
 * then wires the pop-up menu, the Delete key and double clicks. Adding reads the fields into a
 * RecordInput, lets the core check it, appends the record, hands the change to the context and
 * calls refresh, which asks the core for the picked day's or month's list and totals and gives
 * them to the model. Each list command maps the selected rows back to ledger positions before it
 * changes anything.
 */
#include "gui/pages/entrypage.h"

#include "core/accounts/accountlists.h"
#include "core/ledger/itemlist.h"
#include "gui/accounts/accountpicker.h"
#include "gui/app/ledgercontext.h"
#include "gui/ledger/itempicker.h"
#include "gui/pages/editrecorddialog.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/pages/writeoffdialog.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One radio button of a month page: its caption, the kind of record it adds, and the item list its
// picker offers while it is checked.
struct KindChoice {
    const char* caption;
    RecordKind kind;
    ItemListKind list;
};

// What sets the four pages apart; everything else they share.
struct PageLook {
    std::vector<const char*> instructions; // above the fields of the day pages
    std::vector<KindChoice> kinds;         // radio buttons; the first is the only kind without any
    const char* pickerLabel;
    bool hasQuantity;
    bool noteScrollsSideways;
    // Passed on to EditRecordDialog, where it picks the item label and decides whether the
    // quantity is shown.
    EditMode editMode;
    std::vector<QColor> fieldColours; // of the totals, in the order the core gives them
};

const char* const STEP_1 = "第1步：选择或输入日期，格式如2007-10-22；";
const char* const STEP_5 = "第5步：确认无误后，请点击“添加”按钮保存。";

// Returns one of four function-local statics, built on the first call and shared by every page of
// that view; Expense, and any value the switch does not name, gets the expense look.
const PageLook& lookOf(PageView view) {
    static const PageLook EXPENSE{{STEP_1, "第2步：选择或输入项目，例如：早饭、交通等；",
                                   "第3步：填写支出金额，例如：12345.678；",
                                   "第4步：填写备注，例如：吃了10碗饭，只付了1碗钱；", STEP_5},
                                  {{"支出", RecordKind::Expense, ItemListKind::ExpenseItems}},
                                  "项目：",
                                  false,
                                  false,
                                  EditMode::Plain,
                                  {}};
    static const PageLook INCOME{{STEP_1, "第2步：选择或输入项目，例如：工资、奖金等；",
                                  "第3步：填写收入金额，例如：12345.678；", "第4步：填写备注，例如：路上捡的；",
                                  STEP_5},
                                 {{"收入", RecordKind::Income, ItemListKind::IncomeItems}},
                                 "项目：",
                                 false,
                                 true,
                                 EditMode::Plain,
                                 {}};
    // Read only while the statics below are first built; on later calls these are made and then
    // ignored.
    const QColor red(255, 0, 0), green(0, 255, 0);
    // No instructions, because month pages set the list beside the fields; one colour for each of
    // the four totals the core lists for this page.
    static const PageLook COMBINED{{},
                                   {{"支出", RecordKind::Expense, ItemListKind::ExpenseItems},
                                    {"收入", RecordKind::Income, ItemListKind::IncomeItems}},
                                   "项目：",
                                   true,
                                   false,
                                   EditMode::WithQuantity,
                                   {red, green, red, green}};
    // The same two colours that kindColour gives lent and borrowed rows.
    static const PageLook DEBT{{},
                               {{"借出", RecordKind::Lent, ItemListKind::Counterparts},
                                {"借入", RecordKind::Borrowed, ItemListKind::Counterparts}},
                               "对象：",
                               false,
                               false,
                               EditMode::Debt,
                               {QColor(255, 0, 255), QColor(128, 0, 255)}};
    switch (view) {
    case PageView::Income:
        return INCOME;
    case PageView::Combined:
        return COMBINED;
    case PageView::Debt:
        return DEBT;
    case PageView::Expense:
        break;
    }
    return EXPENSE;
}

// Month pages also allow several rows to be selected; day pages allow one row at a time.
bool isMonthView(PageView view) { return view == PageView::Combined || view == PageView::Debt; }

// The label draws no background of its own, so the page's colour shows behind it.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

// The list, the model and the menu are children of the page and are deleted with it.
EntryPage::EntryPage(LedgerContext& context, QWidget* parent, PageView view)
    : LedgerPage(context, parent), m_view(view), m_listView(new QTableView(this)), m_model(new RecordListModel(this)),
      m_menu(new QMenu(this)) {
    blackOnWhite(this);

    const PageLook& look = lookOf(view);
    m_listView->setObjectName(QStringLiteral("recordList"));
    // The model starts with this view's columns and no rows; the rows come with the first refresh.
    setUpRecordList(m_listView, m_model, pageColumns(view), isMonthView(view));

    auto* fields = new QWidget(this);
    buildFields(fields);

    if (isMonthView(view)) {
        auto* layout = new QHBoxLayout(this);
        // Month pages: the list takes all spare width on the left, and the fields keep within the
        // skin's width on the right.
        fields->setMaximumWidth(skinMetrics().fieldsWidth);
        layout->addWidget(m_listView, 1);
        layout->addWidget(fields);
    } else {
        // Day pages: the numbered steps sit beside the fields at the top, then a hint line, then
        // the list filling the rest.
        auto* layout = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        auto* steps = new QVBoxLayout;
        for (const char* line : look.instructions)
            steps->addWidget(plainLabel(QString::fromUtf8(line), this));
        steps->addStretch();
        top->addLayout(steps);
        top->addWidget(fields, 1);
        layout->addLayout(top);
        layout->addWidget(
            plainLabel(QStringLiteral("提示：双击下框中所选条目可进行编辑操作，右键点击可弹出操作菜单。"), this));
        layout->addWidget(m_listView, 1);
    }

    // The pop-up menu of the list and what a double click runs.
    auto addCommand = [this](const char* caption, void (EntryPage::*slot)()) {
        connect(m_menu->addAction(QString::fromUtf8(caption)), &QAction::triggered, this, slot);
    };
    // Expense and income pages delete one row at a time; the debt page adds write-off and the debt
    // summary, then falls through to share the combined page's commands.
    switch (view) {
    case PageView::Expense:
    case PageView::Income:
        addCommand("修改", &EntryPage::onEditRecord);
        addCommand("删除", &EntryPage::onDeleteRow);
        break;
    case PageView::Debt:
        addCommand("销账", &EntryPage::onWriteOff);
        connect(m_menu->addAction(QStringLiteral("债务一览…")), &QAction::triggered, this,
                [this] { m_context.runStatisticsCommand(StatisticsCommand::DebtsByPerson); });
        m_menu->addSeparator();
        [[fallthrough]];
    case PageView::Combined:
        addCommand("修改", &EntryPage::onEditRecord);
        addCommand("选中删除", &EntryPage::onDeleteSelected);
        m_menu->addSeparator();
        addCommand("全部删除", &EntryPage::onDeleteAll);
        break;
    }
    m_menu->addSeparator();
    // The menu shares the context's own undo and redo actions instead of making new ones.
    m_menu->addAction(m_context.undoAction());
    m_menu->addAction(m_context.redoAction());
    m_menu->setObjectName(QStringLiteral("listMenu"));
    // The Delete key runs the page's "删除" on the selected rows, with its question.
    deleteKey(m_listView, this, isMonthView(view) ? &EntryPage::onDeleteSelected : &EntryPage::onDeleteRow);
    // The view sends this signal only because setUpRecordList gave it a custom context menu
    // policy.
    connect(m_listView, &QTableView::customContextMenuRequested, this, &EntryPage::onListMenuRequested);
    // The viewport is filtered, not the view, because the viewport receives the presses and double
    // clicks on the cells and on the empty space below them.
    m_listView->viewport()->installEventFilter(this);
}

// Fills the fields column from top to bottom in one form layout; m_form is kept so that
// showAccounts can hide the account and balance rows later.
void EntryPage::buildFields(QWidget* fields) {
    const PageLook& look = lookOf(m_view);
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    m_form = form;
    column->addLayout(form);
    column->addStretch();

    if (isMonthView(m_view)) {
        auto* group = new QButtonGroup(fields);
        auto* radios = new QHBoxLayout;
        for (const KindChoice& choice : look.kinds) {
            auto* radio = new QRadioButton(QString::fromUtf8(choice.caption), fields);
            // The buttons are named kind1, kind2 in order; only the first is checked, because
            // m_kindButtons is still empty when it is made.
            radio->setObjectName(QStringLiteral("kind%1").arg(m_kindButtons.size() + 1));
            radio->setChecked(m_kindButtons.empty());
            group->addButton(radio);
            radios->addWidget(radio);
            m_kindButtons.push_back(radio);
            connect(radio, &QRadioButton::clicked, this, &EntryPage::onKindChosen);
        }
        radios->addStretch();
        form->addRow(radios);
    }

    // Starts on today's date. dateChanged is connected only at the end of this method, so setting
    // the date here starts no refresh.
    m_dateEdit = datePicker(QDate::currentDate(), "dateEdit", fields);
    form->addRow(QStringLiteral("日期："), m_dateEdit);

    // The picker starts on the first kind's list, which matches the radio button checked above.
    m_picker = new ItemPicker(m_context.ledger(), look.kinds.front().list, fields);
    m_picker->setObjectName(QStringLiteral("itemPicker"));
    m_picker->refill();
    form->addRow(QString::fromUtf8(look.pickerLabel), m_picker);

    m_amountEdit = new QLineEdit(fields);
    m_amountEdit->setObjectName(QStringLiteral("amountEdit"));
    // Only the combined page has a quantity edit; on the other pages m_quantityEdit stays null and
    // readInput sends an empty quantity.
    if (look.hasQuantity) {
        m_quantityEdit = new QLineEdit(QStringLiteral("1.00"), fields);
        m_quantityEdit->setObjectName(QStringLiteral("quantityEdit"));
        auto* numbers = new QHBoxLayout;
        numbers->addWidget(m_amountEdit);
        numbers->addWidget(new QLabel(QStringLiteral("数量："), fields));
        numbers->addWidget(m_quantityEdit);
        form->addRow(QStringLiteral("金额："), numbers);
    } else {
        form->addRow(QStringLiteral("金额："), m_amountEdit);
    }

    m_noteEdit = new QPlainTextEdit(fields);
    m_noteEdit->setObjectName(QStringLiteral("noteEdit"));
    // Tab moves the focus on to the next field instead of typing a tab into the note.
    m_noteEdit->setTabChangesFocus(true);
    m_noteEdit->setMaximumHeight(isMonthView(m_view) ? 110 : 60);
    // On the income page the note stays one unwrapped line that scrolls sideways, with no scroll
    // bars.
    if (look.noteScrollsSideways) {
        m_noteEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_noteEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_noteEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_noteEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    form->addRow(QStringLiteral("备注："), m_noteEdit);

    // A new record takes the account last picked on this page.
    m_accountPicker = new AccountPicker(fields);
    form->addRow(QStringLiteral("账户："), m_accountPicker);

    auto* addButton = new QPushButton(QStringLiteral("添加"), fields);
    addButton->setObjectName(QStringLiteral("addButton"));
    form->addRow(QString(), addButton);
    connect(addButton, &QPushButton::clicked, this, &EntryPage::onAddClicked);

    // The totals, empty (combined page) or "0.00" (debt page) until the first refresh.
    const ListTable empty = pageList(m_view, {}, {});
    // pageList over no records gives the totals' labels and starting values. Each total reads
    // look.fieldColours[i], so a look needs one colour for every total its page lists.
    for (std::size_t i = 0; i < empty.fields.size(); ++i) {
        // Only the debt page shows the starting value now; the combined page's values stay blank
        // until refresh fills them.
        auto* value = new QLabel(m_view == PageView::Debt ? fromGbk(empty.fields[i].second) : QString(), fields);
        value->setObjectName(QStringLiteral("field%1").arg(i + 1));
        QPalette colour = value->palette();
        colour.setColor(QPalette::WindowText, look.fieldColours[i]);
        value->setPalette(colour);
        form->addRow(fromGbk(empty.fields[i].first), value);
        // refresh fills these labels by index, in the same order.
        m_fieldValues.push_back(value);
    }
    if (m_view == PageView::Combined) {
        m_balanceValue = new QLabel(fields);
        m_balanceValue->setObjectName(QStringLiteral("balanceField"));
        form->addRow(QStringLiteral("总余额"), m_balanceValue);
    }
    // Runs again whenever the context reports that the accounts changed.
    showAccounts();
    connect(&m_context, &LedgerContext::accountsChanged, this, &EntryPage::showAccounts);

    connect(m_dateEdit, &QDateEdit::dateChanged, this, &EntryPage::refresh);
}

// Refills the picker with the default account selected. It hides the account row, and the balance
// row, while the book is empty. The balance is taken for today's date, not the picked date, and
// only its first field is shown.
void EntryPage::showAccounts() {
    const AccountBook& book = m_context.accounts();
    m_accountPicker->fill(book, book.defaultAccount);
    m_form->setRowVisible(m_accountPicker, !book.empty());
    if (m_balanceValue) {
        m_form->setRowVisible(m_balanceValue, !book.empty());
        if (!book.empty())
            m_balanceValue->setText(fromGbk(
                balanceList(m_context.ledger().records, book, calendarDate(QDate::currentDate())).fields[0].second));
    }
}

QDate EntryPage::pickedDate() const { return m_dateEdit->date(); }

void EntryPage::setPickedDate(const QDate& date) { m_dateEdit->setDate(date); }

// Rebuilds the list for the picked date; the core decides whether that means the day or the month.
// The account column is added only when its setting is on and accounts exist. Totals are copied
// for as many entries as both the labels and the list have.
void EntryPage::refresh() {
    const QDate picked = pickedDate();
    ListTable list = pageList(m_view, m_context.ledger().records, {picked.year(), picked.month(), picked.day()});
    if (m_context.setting(ACCOUNT_COLUMN) != 0 && !m_context.accounts().empty())
        addAccountColumn(list, m_context.ledger().records, m_context.accounts());
    for (std::size_t i = 0; i < m_fieldValues.size() && i < list.fields.size(); ++i)
        m_fieldValues[i]->setText(fromGbk(list.fields[i].second));
    // Decided before the list moves into the model. The colours themselves must be applied after
    // setList, because setList resets every row's colour.
    const bool coloured = isMonthView(m_view) && m_context.setting(TEXT_COLOR) != 0;
    m_model->setList(std::move(list));
    // Recomputes the balance, which follows the ledger and not the picked date.
    if (m_balanceValue && !m_context.accounts().empty())
        showAccounts();
    if (coloured)
        m_model->colourRowsByKind();
}

// Returns the kind of the first checked radio button; day pages have no buttons and always add
// their one kind.
RecordKind EntryPage::selectedKind() const {
    const PageLook& look = lookOf(m_view);
    for (std::size_t i = 0; i < m_kindButtons.size(); ++i)
        if (m_kindButtons[i]->isChecked())
            return look.kinds[i].kind;
    return look.kinds.front().kind;
}

// Amount and quantity go to the core as UTF-8 text for it to check; the note passes through
// noteFromEditing first.
RecordInput EntryPage::readInput() const {
    RecordInput input;
    input.item = m_picker->text();
    input.note = noteFromEditing(m_noteEdit->toPlainText());
    input.amount = m_amountEdit->text().toStdString();
    input.quantity = m_quantityEdit ? m_quantityEdit->text().toStdString() : std::string();
    return input;
}

// Maps a refused field to its widget. Quantity gives null on pages without a quantity edit, and
// WrittenOff falls back to the amount edit.
QWidget* EntryPage::fieldWidget(InputField field) const {
    switch (field) {
    case InputField::Item:
        return m_picker->comboBox();
    case InputField::Note:
        return m_noteEdit;
    case InputField::Quantity:
        return m_quantityEdit;
    case InputField::Amount:
    case InputField::WrittenOff:
        break;
    }
    return m_amountEdit;
}

void EntryPage::onAddClicked() {
    const RecordInput input = readInput();
    // On refused input, shows the core's message, focuses the field it names if the page has it,
    // and adds nothing.
    if (const std::optional<InputProblem> problem = checkNewRecord(m_view, input)) {
        m_context.prompter().showMessage(this, fromGbk(problem->message));
        if (QWidget* field = fieldWidget(problem->field))
            field->setFocus();
        return;
    }
    std::vector<LedgerRecord>& records = m_context.ledger().records;
    const QDate picked = pickedDate();
    // The last argument tells newRecord whether this page has a quantity field.
    records.push_back(newRecord(m_context.newRecordId(), selectedKind(), {picked.year(), picked.month(), picked.day()},
                                input, m_quantityEdit != nullptr));
    // The account tag is set only while accounts exist; otherwise the new record gets none.
    if (!m_context.accounts().empty())
        records.back().tags.account = accountTag(m_context.accounts(), m_accountPicker->account());
    // The change names the new last position in the ledger.
    m_context.recordChange(this, appendedRecords(ChangeKind::Add, records, records.size() - 1));
    refresh();
    // Emptied with their own undo forgotten: Ctrl+Z in them now takes the add back.
    m_amountEdit->setText(QString());
    m_noteEdit->clear();
    // The quantity edit keeps its value for the next record.
    m_picker->clearText();
}

// Switches the picker to the checked kind's list, for example from expense items to income items
// on the combined page; on the debt page both kinds use the counterpart list.
void EntryPage::onKindChosen() {
    const PageLook& look = lookOf(m_view);
    for (std::size_t i = 0; i < m_kindButtons.size(); ++i)
        if (m_kindButtons[i]->isChecked())
            m_picker->setKind(look.kinds[i].list);
}

std::optional<std::size_t> EntryPage::selectedRecord() const {
    const std::vector<std::size_t> rows = selectedRows(m_listView);
    if (rows.empty())
        return std::nullopt;
    // selectedRows is sorted, so this is the topmost selected row.
    return listedRecord(m_context.ledger().records, m_model->list(), rows.front());
}

// Opens the modal edit dialog on the selected record with this page's edit mode. The list is
// rebuilt only when the dialog is accepted, and nothing happens if no row is selected.
void EntryPage::onEditRecord() {
    if (const std::optional<std::size_t> index = selectedRecord()) {
        EditRecordDialog dialog(m_context, lookOf(m_view).editMode, *index, this);
        if (dialog.exec() == QDialog::Accepted)
            refresh();
    }
}

// Same pattern as onEditRecord, with the write-off dialog.
void EntryPage::onWriteOff() {
    if (const std::optional<std::size_t> index = selectedRecord()) {
        WriteOffDialog dialog(m_context, *index, this);
        if (dialog.exec() == QDialog::Accepted)
            refresh();
    }
}

// Day-page delete: asks first, then may stop on a reconciled record, then has the model remove the
// one row itself, so no refresh follows. A row with no ledger record behind it gives no change.
void EntryPage::onDeleteRow() {
    const std::vector<std::size_t> rows = selectedRows(m_listView);
    if (rows.empty() || !m_context.prompter().askYesNo(this, QStringLiteral("您确定要删除指定的记录吗？")))
        return;
    if (const std::optional<std::size_t> record = selectedRecord();
        record && !mayChangeReconciled(m_context, this, {*record}))
        return;
    if (std::optional<RecordChange> deletion =
            m_model->deleteDayRow(static_cast<int>(rows.front()), m_context.ledger().records))
        m_context.recordChange(this, std::move(*deletion));
}

// Rows whose record is gone are left out instead of stopping the delete.
bool EntryPage::mayDeleteRows(const std::vector<std::size_t>& rows) {
    std::vector<std::size_t> positions;
    for (const std::size_t row : rows)
        if (const std::optional<std::size_t> at = listedRecord(m_context.ledger().records, m_model->list(), row))
            positions.push_back(*at);
    return mayChangeReconciled(m_context, this, positions);
}

// Month-page delete of every selected row; the list is rebuilt afterwards, because the rows are
// removed by id and not through the model.
void EntryPage::onDeleteSelected() {
    const std::vector<std::size_t> rows = selectedRows(m_listView);
    if (rows.empty() || !m_context.prompter().askYesNo(this, QStringLiteral("您确定要删除所有指定的记录吗？")) ||
        !mayDeleteRows(rows))
        return;
    m_context.recordChange(this, deleteRowsById(m_context.ledger().records, m_model->list(), rows));
    refresh();
}

void EntryPage::onDeleteAll() {
    if (!m_context.prompter().askYesNo(this, QStringLiteral("您确定要删除列表中所有记录吗？")))
        return;
    // Every listed row from 0 to count-1, for example 0, 1, 2 when the month lists three records.
    std::vector<std::size_t> rows(m_model->list().rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    if (!mayDeleteRows(rows))
        return;
    m_context.recordChange(this, deleteRowsById(m_context.ledger().records, m_model->list(), rows));
    refresh();
}

// A double click writes off on the debt page and edits on every other page.
void EntryPage::onDoubleClicked() {
    if (m_view == PageView::Debt)
        onWriteOff();
    else
        onEditRecord();
}

// at is in viewport coordinates, so it is mapped to global coordinates from the viewport, not from
// the view.
void EntryPage::onListMenuRequested(const QPoint& at) { m_menu->popup(m_listView->viewport()->mapToGlobal(at)); }

// A double click anywhere in the list runs its command on the selected row, also below the last
// row; a press there keeps the selection, so a double click on empty space still has its row.
bool EntryPage::eventFilter(QObject* watched, QEvent* event) {
    // Events for any other object go to the base class's filter.
    if (watched != m_listView->viewport())
        return LedgerPage::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick) {
        onDoubleClicked();
        // The double click is consumed so the view does not also act on it.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // A left press off every cell is swallowed, so the view never clears the selection;
        // presses on cells, and presses with other buttons, pass on.
        return press->button() == Qt::LeftButton && !m_listView->indexAt(press->position().toPoint()).isValid();
    }
    return false;
}
