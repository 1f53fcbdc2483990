/*
 * Manages the plan's recurring entries and posts the ones that fall due. RecurringDialog lists the
 * entries, opens RecurringEditDialog to add or change one, and deletes them, writing a copy of the
 * plan back through changePlan each time. After an add or edit it calls offerDueEntries at once.
 * offerDueEntries finds the due occurrences and lets the user post, skip or re-price them in
 * DueDialog. It then saves the settled plan and appends the posted records as one recorded change,
 * whose undo step moves each entry's handledThrough back or forward.
 */
#include "gui/plan/recurringdialog.h"

#include "core/ledger/decimal.h"
#include "core/ledger/recordchange.h"
#include "core/stats/figures.h"
#include "gui/app/ledgercontext.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rules in the order the rule list offers them.
constexpr Repeat RULES[] = {Repeat::Daily, Repeat::Weekly, Repeat::Monthly, Repeat::Yearly};
// Captions match RULES by position, and the rule list's index picks the rule, so both arrays must
// keep the same length and order.
const char* const RULE_CAPTIONS[] = {"天", "周", "月", "年"};

// A plain field-by-field conversion; impossible components give an invalid QDate.
QDate qDate(CalendarDate date) { return QDate(date.year, date.month, date.day); }

} // namespace

// The plan is read before the first refresh so the list starts from the stored entries.
RecurringDialog::RecurringDialog(LedgerContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_view(new QTableView(this)), m_model(new RecordListModel(this)) {
    setWindowTitle(QStringLiteral("定期记账"));
    blackOnWhite(this);
    m_view->setObjectName(QStringLiteral("recurringList"));
    setUpRecordList(m_view, m_model, recurringList({}).columns, false);
    auto* note = new QLabel(QStringLiteral("到期的记录在登录时（程序开着时每天一次）列出，经您确认才记入账本。"
                                           "某月没有的日子（如31日）按该月最后一天记。"),
                            this);
    note->setWordWrap(true);
    auto* add = namedButton(QStringLiteral("添加…"), "addButton", this);
    auto* edit = namedButton(QStringLiteral("修改…"), "editButton", this);
    auto* remove = namedButton(QStringLiteral("删除"), "deleteButton", this);
    auto* close = namedButton(QStringLiteral("关闭"), "closeButton", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* each : {add, edit, remove, close})
        buttons->addWidget(each);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(dialogSize(QSize(680, 340), this));

    connect(add, &QPushButton::clicked, this, &RecurringDialog::onAddClicked);
    connect(edit, &QPushButton::clicked, this, &RecurringDialog::onEditClicked);
    connect(m_view, &QTableView::doubleClicked, this, &RecurringDialog::onEditClicked);
    connect(remove, &QPushButton::clicked, this, &RecurringDialog::onDeleteClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Only plan changes refresh this list, since its rows come from the plan alone.
    connect(&m_context, &LedgerContext::planChanged, this, &RecurringDialog::refresh);
    m_context.reachUndo(this);
    m_context.readPlan(this);
    refresh();
}

// Row i shows plan.recurring[i], the match that selectedEntry and the edit and delete handlers
// rely on.
void RecurringDialog::refresh() { m_model->setList(recurringList(m_context.plan())); }

// The first selected row as an entry index; nothing when no row is selected or the row is past the
// plan's entries.
std::optional<std::size_t> RecurringDialog::selectedEntry() const {
    const std::vector<std::size_t> rows = selectedRows(m_view);
    if (rows.empty() || rows.front() >= m_context.plan().recurring.size())
        return std::nullopt;
    return rows.front();
}

// The new entry starts today and, for a monthly rule, on today's day of the month; every other
// field keeps Recurring's defaults.
void RecurringDialog::onAddClicked() {
    if (!m_context.readPlan(this))
        return;
    const QDate today = QDate::currentDate();
    Recurring entry{.start = calendarDate(today)};
    entry.day = today.day();
    RecurringEditDialog dialog(m_context.ledger(), entry, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Plan plan = m_context.plan();
    plan.recurring.push_back(dialog.entry());
    // An entry whose first day is today or earlier is already due, so the due list is offered
    // right after the plan is saved; a failed save offers nothing.
    if (m_context.changePlan(this, std::move(plan))) // due already: offered at once
        offerDueEntries(m_context, calendarDate(QDate::currentDate()), this);
}

void RecurringDialog::onEditClicked() {
    const std::optional<std::size_t> at = selectedEntry();
    if (!at)
        return;
    // Copied before readPlan, which may replace the plan; afterwards the index must still exist
    // and hold an equal entry, or nothing is edited.
    const Recurring chosen = m_context.plan().recurring[*at];
    if (!m_context.readPlan(this) || *at >= m_context.plan().recurring.size() ||
        m_context.plan().recurring[*at] != chosen)
        return; // the plan changed elsewhere: the list shows it now
    RecurringEditDialog dialog(m_context.ledger(), chosen, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Plan plan = m_context.plan();
    // The edited entry replaces the old one in place, so its index and row stay the same.
    plan.recurring[*at] = dialog.entry();
    if (m_context.changePlan(this, std::move(plan)))
        offerDueEntries(m_context, calendarDate(QDate::currentDate()), this);
}

void RecurringDialog::onDeleteClicked() {
    const std::optional<std::size_t> at = selectedEntry();
    if (!at)
        return;
    // Copied before the question so the message names the chosen entry; the plan is read and
    // compared again after the answer, as it may have changed while the question was open.
    const Recurring chosen = m_context.plan().recurring[*at];
    if (!m_context.prompter().askYesNo(
            this, QStringLiteral("要删除定期记账“%1”吗？已经记入账本的记录不受影响。").arg(fromGbk(chosen.item))))
        return;
    if (!m_context.readPlan(this) || *at >= m_context.plan().recurring.size() ||
        m_context.plan().recurring[*at] != chosen)
        return;
    Plan plan = m_context.plan();
    // Erasing shifts every later entry up one index, and its row with it on the next refresh.
    plan.recurring.erase(plan.recurring.begin() + static_cast<std::ptrdiff_t>(*at));
    m_context.changePlan(this, std::move(plan));
}

// The end picker starts at the entry's end, or at its start when it has none, so a newly chosen
// end begins from the first day.
RecurringEditDialog::RecurringEditDialog(const Ledger& ledger, const Recurring& entry, QWidget* parent)
    : QDialog(parent), m_ledger(ledger), m_entry(entry), m_expense(new QRadioButton(QStringLiteral("支出"), this)),
      m_income(new QRadioButton(QStringLiteral("收入"), this)), m_itemEdit(typingDropDown("itemEdit", this)),
      m_amountEdit(new QLineEdit(this)), m_noteEdit(new QPlainTextEdit(this)), m_ruleList(new QComboBox(this)),
      m_everyEdit(new QSpinBox(this)), m_dayEdit(new QSpinBox(this)),
      m_startEdit(datePicker(qDate(entry.start), "startEdit", this)),
      m_endless(new QRadioButton(QStringLiteral("一直重复"), this)),
      m_endsOn(new QRadioButton(QStringLiteral("到"), this)), m_endsAfter(new QRadioButton(QStringLiteral("共"), this)),
      m_endEdit(datePicker(qDate(entry.end.value_or(entry.start)), "endEdit", this)), m_countEdit(new QSpinBox(this)) {
    setWindowTitle(QStringLiteral("定期记账"));
    m_expense->setObjectName(QStringLiteral("expenseRadio"));
    m_income->setObjectName(QStringLiteral("incomeRadio"));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_expense);
    kinds->addButton(m_income);
    (entry.kind == RecordKind::Income ? m_income : m_expense)->setChecked(true);
    m_amountEdit->setObjectName(QStringLiteral("amountEdit"));
    m_amountEdit->setText(QString::fromStdString(entry.amount));
    m_amountEdit->setToolTip(QStringLiteral("每次的金额；每次记入前还可以改（如水电费）"));
    m_noteEdit->setObjectName(QStringLiteral("noteEdit"));
    m_noteEdit->setPlainText(fromGbk(entry.note));
    m_noteEdit->setMaximumHeight(60);
    m_ruleList->setObjectName(QStringLiteral("ruleList"));
    for (const char* caption : RULE_CAPTIONS)
        m_ruleList->addItem(QString::fromUtf8(caption));
    // The rule list is set to the position of entry.rule in RULES.
    m_ruleList->setCurrentIndex(static_cast<int>(std::find(std::begin(RULES), std::end(RULES), entry.rule) - RULES));
    m_everyEdit->setObjectName(QStringLiteral("everyEdit"));
    m_everyEdit->setRange(1, 999);
    m_everyEdit->setValue(entry.every);
    m_dayEdit->setObjectName(QStringLiteral("dayEdit"));
    m_dayEdit->setRange(1, 31);
    // A day of 0, which non-monthly entries store, falls back to the start's day: a weekly entry
    // starting on the 14th shows 在14日 when switched to monthly.
    m_dayEdit->setValue(entry.day > 0 ? entry.day : entry.start.day);
    m_dayEdit->setPrefix(QStringLiteral("在"));
    m_dayEdit->setSuffix(QStringLiteral("日"));
    m_dayEdit->setToolTip(QStringLiteral("某月没有这一天时，记在该月最后一天；下个月仍是这一天"));
    m_countEdit->setObjectName(QStringLiteral("countEdit"));
    m_countEdit->setRange(1, 100000);
    m_countEdit->setValue(entry.count.value_or(12));
    m_countEdit->setSuffix(QStringLiteral("次"));
    m_endless->setObjectName(QStringLiteral("endlessRadio"));
    m_endsOn->setObjectName(QStringLiteral("endsOnRadio"));
    m_endsAfter->setObjectName(QStringLiteral("endsAfterRadio"));
    // An end date wins over a count; with neither, the entry repeats without end.
    auto* ends = new QButtonGroup(this);
    for (QRadioButton* each : {m_endless, m_endsOn, m_endsAfter})
        ends->addButton(each);
    (entry.end ? m_endsOn : entry.count ? m_endsAfter : m_endless)->setChecked(true);

    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(m_expense);
    kindRow->addWidget(m_income);
    kindRow->addStretch();
    auto* ruleRow = new QHBoxLayout;
    ruleRow->addWidget(new QLabel(QStringLiteral("每"), this));
    ruleRow->addWidget(m_everyEdit);
    ruleRow->addWidget(m_ruleList);
    ruleRow->addWidget(m_dayEdit);
    ruleRow->addStretch();
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(m_endless);
    endRow->addWidget(m_endsOn);
    endRow->addWidget(m_endEdit);
    endRow->addWidget(m_endsAfter);
    endRow->addWidget(m_countEdit);
    endRow->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("类别："), kindRow);
    form->addRow(QStringLiteral("项目："), m_itemEdit);
    form->addRow(QStringLiteral("金额："), m_amountEdit);
    form->addRow(QStringLiteral("备注："), m_noteEdit);
    form->addRow(QStringLiteral("重复："), ruleRow);
    form->addRow(QStringLiteral("第一次："), m_startEdit);
    form->addRow(QStringLiteral("结束："), endRow);
    auto* save = namedButton(QStringLiteral("保存"), "saveButton", this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(save);

    // Only clicks reload the item list; setChecked never emits clicked.
    connect(m_expense, &QRadioButton::clicked, this, &RecurringEditDialog::onKindChosen);
    connect(m_income, &QRadioButton::clicked, this, &RecurringEditDialog::onKindChosen);
    connect(m_ruleList, &QComboBox::currentIndexChanged, this, &RecurringEditDialog::onRuleChosen);
    connect(save, &QPushButton::clicked, this, &RecurringEditDialog::onSaveClicked);
    // Fills the drop-down for the checked kind before the entry's item is written into it, then
    // shows or hides the day field for the rule.
    onKindChosen();
    m_itemEdit->setEditText(fromGbk(entry.item));
    onRuleChosen();
}

// clear() also empties the edit text, so the typed text is saved and put back: switching kind
// keeps what was typed while offering the other kind's items.
void RecurringEditDialog::onKindChosen() {
    const QString typed = m_itemEdit->currentText();
    m_itemEdit->clear();
    for (const std::string& item :
         loadItemList(m_ledger, m_income->isChecked() ? ItemListKind::IncomeItems : ItemListKind::ExpenseItems))
        m_itemEdit->addItem(fromGbk(item));
    m_itemEdit->setEditText(typed);
}

// The day of the month only matters for a monthly rule, so the field shows for that rule alone.
void RecurringEditDialog::onRuleChosen() {
    m_dayEdit->setVisible(RULES[m_ruleList->currentIndex()] == Repeat::Monthly);
}

// Checks item and note, then the amount, then the end date; each failure shows a message and
// focuses its field, and m_entry changes only when all pass.
void RecurringEditDialog::onSaveClicked() {
    Prompter& prompts = prompter();
    const QString typedItem = m_itemEdit->currentText().trimmed();
    const std::optional<std::string> item = toGbk(typedItem);
    std::optional<std::string> note = toGbk(m_noteEdit->toPlainText());
    // A note longer than LONGEST_STORED_TEXT bytes once converted is treated like one that can't
    // be converted, and gets the same message.
    if (note && note->size() > LONGEST_STORED_TEXT)
        note.reset();
    // One message for the first problem found: empty item, then an item that can't be converted,
    // then the note.
    if (typedItem.isEmpty() || !item || !note) {
        prompts.showMessage(this, typedItem.isEmpty() ? QStringLiteral("您没有填写项目名称。")
                                  : !item             ? QStringLiteral("项目名称含有非法字符。")
                                                      : QStringLiteral("备注含有非法字符或者太长。"));
        (typedItem.isEmpty() || !item ? static_cast<QWidget*>(m_itemEdit) : m_noteEdit)->setFocus();
        return;
    }
    const std::optional<std::string> amount = toGbk(m_amountEdit->text().trimmed());
    if (const std::optional<std::string> problem = planAmountProblem(amount.value_or(""))) {
        prompts.showMessage(this, fromGbk(*problem));
        m_amountEdit->setFocus();
        return;
    }
    Recurring entry = m_entry;
    entry.kind = m_income->isChecked() ? RecordKind::Income : RecordKind::Expense;
    entry.item = *item;
    // The amount is kept as normalised decimal text, not as a number.
    entry.amount = normalizeDecimal(*amount);
    entry.note = *note;
    entry.rule = RULES[m_ruleList->currentIndex()];
    entry.every = m_everyEdit->value();
    entry.start = calendarDate(m_startEdit->date());
    entry.day = entry.rule == Repeat::Monthly ? m_dayEdit->value() : 0;
    // At most one of end and count is set, following the checked radio; 一直重复 leaves both empty.
    entry.end = m_endsOn->isChecked() ? std::optional(calendarDate(m_endEdit->date())) : std::nullopt;
    entry.count = m_endsAfter->isChecked() ? std::optional(m_countEdit->value()) : std::nullopt;
    // Only an end date can fall before the start; a count can't.
    if (entry.end && before(*entry.end, entry.start)) {
        prompts.showMessage(this, QStringLiteral("结束的日子早于第一次，请重新选择。"));
        m_endEdit->setFocus();
        return;
    }
    // A new rule starts afresh from its first day; what was handled before it stays handled.
    m_entry = entry;
    accept();
}

// One table row per due occurrence in m_due's order, plus a last check column 记入 that starts
// checked, so confirming at once posts every occurrence.
DueDialog::DueDialog(const Plan& plan, std::vector<DueOccurrence> due, QWidget* parent)
    : QDialog(parent), m_due(std::move(due)), m_table(new QTableWidget(this)) {
    setWindowTitle(QStringLiteral("定期记账：到期的记录"));
    blackOnWhite(this);
    const ListTable list = dueList(plan, m_due);
    m_table->setObjectName(QStringLiteral("dueList"));
    m_table->setColumnCount(static_cast<int>(list.columns.size()) + 1);
    QStringList headers;
    for (const ListColumn& column : list.columns)
        headers << fromGbk(column.header);
    headers << QStringLiteral("记入");
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setRowCount(static_cast<int>(list.rows.size()));
    // Only column 3, the amount, is editable. onConfirmClicked reads the same column, so both
    // constants must match dueList's layout.
    constexpr int AMOUNT_COLUMN = 3;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        for (int column = 0; column < static_cast<int>(list.columns.size()); ++column) {
            auto* cell = new QTableWidgetItem(
                fromGbk(list.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]));
            if (column != AMOUNT_COLUMN)
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            cell->setTextAlignment(column == AMOUNT_COLUMN ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
            m_table->setItem(row, column, cell);
        }
        auto* post = new QTableWidgetItem;
        post->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        post->setCheckState(Qt::Checked);
        m_table->setItem(row, static_cast<int>(list.columns.size()), post);
    }
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->resizeColumnsToContents();
    // Column 4 takes the spare width; the others fit their contents.
    m_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);

    auto* note = new QLabel(QStringLiteral("下面的定期记账到期了。勾选的按所填的金额记入账本（金额可以改），"
                                           "不勾选的跳过；记入和跳过的以后都不再列出。"),
                            this);
    note->setWordWrap(true);
    auto* all = namedButton(QStringLiteral("全部记入"), "allButton", this);
    auto* none = namedButton(QStringLiteral("全部跳过"), "noneButton", this);
    auto* confirm = namedButton(QStringLiteral("确定"), "confirmButton", this);
    auto* later = namedButton(QStringLiteral("以后再说"), "laterButton", this);
    confirm->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch();
    buttons->addWidget(confirm);
    buttons->addWidget(later);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(dialogSize(QSize(620, 320), this));

    // Sets the check in every row's last column; the lambda is copied into both button
    // connections.
    const auto checkAll = [this](Qt::CheckState state) {
        for (int row = 0; row < m_table->rowCount(); ++row)
            m_table->item(row, m_table->columnCount() - 1)->setCheckState(state);
    };
    connect(all, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [checkAll] { checkAll(Qt::Unchecked); });
    connect(confirm, &QPushButton::clicked, this, &DueDialog::onConfirmClicked);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
}

// One answer per row in row order: nothing for an unchecked row (skip), the trimmed amount text
// for a checked one (post).
void DueDialog::onConfirmClicked() {
    constexpr int AMOUNT_COLUMN = 3;
    std::vector<DueAnswer> answers;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, m_table->columnCount() - 1)->checkState() != Qt::Checked) {
            answers.emplace_back(std::nullopt);
            continue;
        }
        const std::optional<std::string> amount = toGbk(m_table->item(row, AMOUNT_COLUMN)->text().trimmed());
        // The first bad amount stops the loop with its message and opens that cell's editor;
        // m_answers is only replaced once every checked row passes.
        if (const std::optional<std::string> problem = planAmountProblem(amount.value_or(""))) {
            prompter().showMessage(this, fromGbk(*problem));
            m_table->setCurrentCell(row, AMOUNT_COLUMN);
            m_table->editItem(m_table->item(row, AMOUNT_COLUMN));
            return;
        }
        answers.emplace_back(*amount);
    }
    m_answers = std::move(answers);
    accept();
}

// When the plan can't be read, nothing is due or the dialog is left with 以后再说, the plan stays as
// it was, so the occurrences stay due.
void offerDueEntries(LedgerContext& context, CalendarDate today, QWidget* parent) {
    if (!context.readPlan(parent))
        return;
    // One snapshot for the dialog, settleDue and the undo states alike.
    const Plan before = context.plan();
    std::vector<DueOccurrence> due = dueOccurrences(before, today);
    if (due.empty())
        return;
    DueDialog dialog(before, due, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // settleDue gives the new plan and the records to post from the answers, one per occurrence in
    // order, using the context's next record id.
    DueSettled settled = settleDue(before, due, dialog.answers(), context.newRecordId());
    // What each entry had handled before and after, so an undo can give it back.
    std::vector<std::size_t> entries;
    // The distinct entries touched, sorted: occurrences of entries 2, 0 and 2 give 0 and 2.
    for (const DueOccurrence& occurrence : due)
        entries.push_back(occurrence.entry);
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::vector<std::pair<std::size_t, std::pair<Recurring, Recurring>>> handled;
    for (const std::size_t at : entries)
        handled.push_back({at, {before.recurring[at], settled.plan.recurring[at]}});
    // The plan is saved even when every occurrence was skipped; with no records to post, the plan
    // change is all that happens.
    if (!context.changePlan(parent, settled.plan) || settled.records.empty())
        return;
    std::vector<LedgerRecord>& records = context.ledger().records;
    // The old size marks where the new records start, so appendedRecords covers just the appended
    // tail.
    const std::size_t kept = records.size();
    records.insert(records.end(), settled.records.begin(), settled.records.end());
    // Undone, the posting offers its occurrences again; done again, it does not.
    context.recordChange(
        parent, appendedRecords(ChangeKind::Recurring, records, kept), [&context, handled](bool undone) {
            // Undoing gives each entry its earlier handledThrough and redoing its later one, but
            // only while the entry still equals the state the other step left; an entry edited or
            // removed since is left alone.
            if (!context.readPlan(nullptr))
                return;
            Plan plan = context.plan();
            for (const auto& [at, states] : handled) {
                const Recurring& from = undone ? states.second : states.first;
                if (at < plan.recurring.size() && plan.recurring[at] == from)
                    plan.recurring[at].handledThrough = (undone ? states.first : states.second).handledThrough;
            }
            context.changePlan(nullptr, std::move(plan));
        });
    // Announced last, once both the plan and the records have changed.
    context.announceRecordsChanged();
}
