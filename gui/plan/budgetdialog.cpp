/*
 * Shows the budgets of one chosen month as a list with a drawn progress bar, and lets budgets be
 * added, changed and removed through a small edit dialog. The month picker drives the list: a new
 * month, or a plan or records change signalled by the context, rebuilds it from budgetMonth over
 * the plan and the ledger's records. Add and edit open BudgetEditDialog, and an accepted budget
 * goes into a copy of the plan through setBudget. Delete uses removeBudgets on such a copy. Each
 * of these first calls readPlan and does nothing when it fails, and each hands the new plan to
 * changePlan.
 */
#include "gui/plan/budgetdialog.h"

#include "core/ledger/decimal.h"
#include "core/plan/budgets.h"
#include "gui/app/ledgercontext.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Positions in the rows budgetList builds: the progress text (such as "75%") and the amount left,
// whose leading minus marks an overspent budget.
constexpr int PROGRESS_COLUMN = 5;
constexpr int LEFT_COLUMN = 4;

// The 进度 column as a bar: the share of the budget spent, red once it is overspent.
class ProgressBarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the normal cell first, so the percentage text stays readable in the 48 pixels left of
    // the bar, then paints the bar over the rest.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The text before the first '%' as a fraction: "75%" gives 0.75, and text that isn't a
        // number gives 0, an empty bar.
        const double share = index.data().toString().section(QLatin1Char('%'), 0, 0).toDouble() / 100.0;
        // The colour follows the left column, not the share, so the bar is red exactly when the
        // amount left is negative.
        const bool over = index.siblingAtColumn(LEFT_COLUMN).data().toString().startsWith(QLatin1Char('-'));
        const QRect track = option.rect.adjusted(48, 4, -4, -4);
        painter->save();
        painter->setPen(QColor(160, 160, 160));
        painter->setBrush(Qt::white);
        painter->drawRect(track.adjusted(0, 0, -1, -1));
        QRect filled = track.adjusted(1, 1, -1, -1);
        // Capped at 1, so an overspent budget fills the track and no more. For a cell 154 pixels
        // wide the track is 102 wide and its inside 100, so 0.75 fills 75 of them.
        filled.setWidth(static_cast<int>(filled.width() * std::min(share, 1.0)));
        painter->fillRect(filled, over ? QColor(220, 40, 40) : QColor(60, 160, 80));
        painter->restore();
    }
};

// A month-only date edit: the day is always 1, shown as yyyy-MM, with the month section current so
// stepping moves whole months.
QDateEdit* monthPicker(YearMonth month, const char* name, QWidget* parent) {
    auto* edit = new QDateEdit(QDate(month.year, month.month, 1), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM"));
    edit->setMinimumDate(QDate(1900, 1, 1));
    edit->setCurrentSection(QDateTimeEdit::MonthSection);
    return edit;
}

YearMonth monthOf(const QDateEdit* edit) { return {edit->date().year(), edit->date().month()}; }

} // namespace

// The list is set up from the columns of an empty budget list, so its headers exist before any
// month is computed; the final refresh fills it for the current month.
BudgetDialog::BudgetDialog(LedgerContext& context, QWidget* parent)
    : QDialog(parent), m_context(context),
      m_monthEdit(monthPicker({QDate::currentDate().year(), QDate::currentDate().month()}, "monthEdit", this)),
      m_view(new QTableView(this)), m_model(new RecordListModel(this)) {
    setWindowTitle(QStringLiteral("预算"));
    blackOnWhite(this);
    m_view->setObjectName(QStringLiteral("budgetList"));
    setUpRecordList(m_view, m_model, budgetList({}).columns, false);
    m_view->setItemDelegateForColumn(PROGRESS_COLUMN, new ProgressBarDelegate(m_view));

    auto* previous = namedButton(QStringLiteral("上月"), "previousButton", this);
    auto* next = namedButton(QStringLiteral("下月"), "nextButton", this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("月份："), this));
    top->addWidget(previous);
    top->addWidget(m_monthEdit);
    top->addWidget(next);
    top->addStretch();

    auto* add = namedButton(QStringLiteral("添加预算…"), "addButton", this);
    auto* edit = namedButton(QStringLiteral("修改…"), "editButton", this);
    auto* remove = namedButton(QStringLiteral("删除"), "deleteButton", this);
    auto* close = namedButton(QStringLiteral("关闭"), "closeButton", this);
    auto* note = new QLabel(QStringLiteral("修改从所显示的月份起生效，之前的月份保留原来的预算。"), this);
    note->setWordWrap(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    for (QPushButton* each : {add, edit, remove, close})
        bottom->addWidget(each);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    resize(dialogSize(QSize(700, 360), this));

    // The month buttons only move the picker; its dateChanged signal does the refresh, so typing a
    // month and stepping one take the same path.
    connect(previous, &QPushButton::clicked, this, [this] { m_monthEdit->setDate(m_monthEdit->date().addMonths(-1)); });
    connect(next, &QPushButton::clicked, this, [this] { m_monthEdit->setDate(m_monthEdit->date().addMonths(1)); });
    connect(m_monthEdit, &QDateEdit::dateChanged, this, &BudgetDialog::refresh);
    connect(add, &QPushButton::clicked, this, &BudgetDialog::onAddClicked);
    connect(edit, &QPushButton::clicked, this, &BudgetDialog::onEditClicked);
    connect(m_view, &QTableView::doubleClicked, this, &BudgetDialog::onEditClicked);
    connect(remove, &QPushButton::clicked, this, &BudgetDialog::onDeleteClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_context, &LedgerContext::planChanged, this, &BudgetDialog::refresh);
    connect(&m_context, &LedgerContext::recordsChanged, this, &BudgetDialog::refresh);
    m_context.reachUndo(this);
    refresh();
}

void BudgetDialog::showMonth(YearMonth month) { m_monthEdit->setDate(QDate(month.year, month.month, 1)); }

YearMonth BudgetDialog::month() const { return monthOf(m_monthEdit); }

// A whole-list model reset, so the selection is cleared on every refresh.
void BudgetDialog::refresh() {
    m_model->setList(budgetList(budgetMonth(m_context.plan(), m_context.ledger().records, month())));
}

// The first selected row is used as an index into the month's budget lines, computed again here,
// so it relies on budgetList giving one row per line in the same order; a row past the last line
// gives nothing.
std::optional<std::string> BudgetDialog::selectedItem() const {
    const std::vector<std::size_t> rows = selectedRows(m_view);
    if (rows.empty())
        return std::nullopt;
    const std::vector<BudgetLine> lines = budgetMonth(m_context.plan(), m_context.ledger().records, month());
    return rows.front() < lines.size() ? std::optional(lines[rows.front()].item) : std::nullopt;
}

// A new budget starts with no item (shown as all expenses), the month shown, an amount of 0 that
// leaves the field blank, and carry-over on; the item can still be chosen.
void BudgetDialog::onAddClicked() {
    if (m_context.readPlan(this))
        editBudget(Budget{.item = {}, .from = month(), .amount = 0, .carryOver = true}, false);
}

// Only a budget in force in the shown month can be edited, and none gives nothing. The item is
// fixed in the dialog, so an edit can't move a budget to another item.
void BudgetDialog::onEditClicked() {
    const std::optional<std::string> item = selectedItem();
    if (!item || !m_context.readPlan(this))
        return;
    if (const Budget* inForce = budgetInForce(m_context.plan(), *item, month())) {
        Budget budget = *inForce;
        budget.from = month(); // a change holds from the month shown on
        editBudget(budget, true);
    }
}

// A cancelled dialog leaves the plan untouched; an accepted one replaces it as a whole with a copy
// that has the budget set.
void BudgetDialog::editBudget(const Budget& start, bool editing) {
    BudgetEditDialog dialog(loadItemList(m_context.ledger(), ItemListKind::ExpenseItems), start, editing, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Plan plan = m_context.plan();
    setBudget(plan, dialog.budget());
    m_context.changePlan(this, std::move(plan));
}

// The question comes before the plan is copied, so a no changes nothing; removeBudgets drops the
// item's budgets of every month, not just the shown one.
void BudgetDialog::onDeleteClicked() {
    const std::optional<std::string> item = selectedItem();
    if (!item || !m_context.readPlan(this))
        return;
    const QString name = fromGbk(item->empty() ? allExpensesName() : *item);
    if (!m_context.prompter().askYesNo(this, QStringLiteral("要删除“%1”的预算吗？所有月份的都会删除。").arg(name)))
        return;
    Plan plan = m_context.plan();
    removeBudgets(plan, *item);
    m_context.changePlan(this, std::move(plan));
}

// The drop-down offers the all-expenses name first, then the ledger's expense items; an empty item
// is shown under that name, and itemFixed greys the field out.
BudgetEditDialog::BudgetEditDialog(const ItemList& items, const Budget& budget, bool itemFixed, QWidget* parent)
    : QDialog(parent), m_budget(budget), m_itemEdit(typingDropDown("itemEdit", this)),
      m_amountEdit(new QLineEdit(this)), m_fromEdit(monthPicker(budget.from, "fromEdit", this)),
      m_carryCheck(new QCheckBox(QStringLiteral("结转：每月剩下的（或超支的）计入下个月"), this)) {
    setWindowTitle(QStringLiteral("预算"));
    m_itemEdit->addItem(fromGbk(allExpensesName()));
    for (const std::string& item : items)
        m_itemEdit->addItem(fromGbk(item));
    m_itemEdit->setEditText(fromGbk(budget.item.empty() ? allExpensesName() : budget.item));
    m_itemEdit->setEnabled(!itemFixed);
    m_itemEdit->setToolTip(QStringLiteral("支出项目，或“全部支出”：所有支出合在一起的预算"));
    m_amountEdit->setObjectName(QStringLiteral("amountEdit"));
    if (budget.amount > 0)
        m_amountEdit->setText(QString::fromStdString(formatDecimal(budget.amount)));
    m_carryCheck->setObjectName(QStringLiteral("carryCheck"));
    m_carryCheck->setChecked(budget.carryOver);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("项目："), m_itemEdit);
    form->addRow(QStringLiteral("每月预算："), m_amountEdit);
    form->addRow(QStringLiteral("从："), m_fromEdit);
    form->addRow(m_carryCheck);
    auto* save = namedButton(QStringLiteral("保存"), "saveButton", this);
    save->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(save);
    connect(save, &QPushButton::clicked, this, &BudgetEditDialog::onSaveClicked);
}

// Checks the item, then the amount, stopping at the first problem with a message and focus on its
// field; m_budget is filled only when both pass.
void BudgetEditDialog::onSaveClicked() {
    Prompter& prompts = prompter();
    const QString typedItem = m_itemEdit->currentText().trimmed();
    // toGbk gives nothing for characters GBK can't hold, which is reported as illegal characters.
    const std::optional<std::string> item = toGbk(typedItem);
    if (typedItem.isEmpty() || !item) {
        prompts.showMessage(this, typedItem.isEmpty() ? QStringLiteral("您没有填写支出项目名称。")
                                                      : QStringLiteral("项目名称含有非法字符。"));
        m_itemEdit->setFocus();
        return;
    }
    const std::optional<std::string> amountText = toGbk(m_amountEdit->text().trimmed());
    // Text that can't be converted is checked as an empty string, so planAmountProblem reports it.
    if (const std::optional<std::string> problem = planAmountProblem(amountText.value_or(""))) {
        prompts.showMessage(this, fromGbk(*problem));
        m_amountEdit->setFocus();
        return;
    }
    // Typing the all-expenses name stores the empty item, the form budgets use for all expenses;
    // the start month comes from this dialog's own picker, which may have been moved.
    m_budget.item = *item == allExpensesName() ? std::string() : *item;
    m_budget.amount = parseDecimal(*amountText);
    m_budget.from = monthOf(m_fromEdit);
    m_budget.carryOver = m_carryCheck->isChecked();
    accept();
}
