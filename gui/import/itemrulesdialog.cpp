/*
 * Edits the ordered list of import item rules, which is held in m_rules and shown by a list widget
 * that fill() always rebuilds from that vector, so a row index is also a vector index. Choosing a
 * row copies that rule into the match, text, item and kind fields. The add and change buttons
 * build a rule back from those fields and either insert it at the front or overwrite the chosen
 * row. Remove, up, down and defaults edit the vector, then call fill with the row to keep
 * selected. The caller reads the result through rules().
 */
#include "gui/import/itemrulesdialog.h"

#include "core/ledger/itemlist.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ItemRulesDialog::ItemRulesDialog(const Ledger& ledger, std::vector<ItemRule> rules, QWidget* parent)
    : QDialog(parent), m_rules(std::move(rules)), m_list(new QListWidget(this)), m_match(new QComboBox(this)),
      m_text(new QLineEdit(this)), m_item(new QComboBox(this)), m_kind(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("归类规则"));
    m_list->setObjectName(QStringLiteral("ruleList"));
    m_match->setObjectName(QStringLiteral("ruleMatch"));
    m_text->setObjectName(QStringLiteral("ruleText"));
    m_item->setObjectName(QStringLiteral("ruleItem"));
    m_kind->setObjectName(QStringLiteral("ruleKind"));
    // The index order matters: onRuleChosen and onAddClicked both treat index 1 as Category and
    // index 0 as Contains.
    m_match->addItems({QStringLiteral("交易对方或商品含"), QStringLiteral("分类是")});
    // Index 0 is expense, 1 is income and 2 leaves the rule's kind unset; the two handlers below
    // depend on this order.
    m_kind->addItems({QStringLiteral("支出"), QStringLiteral("收入"), QStringLiteral("不限")});
    // Editable, so an item that is in neither list can be typed.
    m_item->setEditable(true);
    // Expense and income items are offered together whatever kind the rule is for; an entry in
    // both lists appears twice.
    for (const ItemListKind kind : {ItemListKind::ExpenseItems, ItemListKind::IncomeItems})
        for (const std::string& entry : loadItemList(ledger, kind))
            m_item->addItem(fromGbk(entry));
    // Adding items to an empty editable combo shows the first one, so the edit text is cleared to
    // start blank.
    m_item->setEditText(QString());

    auto* add = namedButton(QStringLiteral("添加"), "addRuleButton", this);
    auto* change = namedButton(QStringLiteral("修改"), "changeRuleButton", this);
    auto* remove = namedButton(QStringLiteral("删除"), "removeRuleButton", this);
    auto* up = namedButton(QStringLiteral("上移"), "upButton", this);
    auto* down = namedButton(QStringLiteral("下移"), "downButton", this);
    auto* defaults = namedButton(QStringLiteral("恢复默认"), "defaultRulesButton", this);
    auto* ok = namedButton(QStringLiteral("确定"), "okButton", this);
    auto* cancel = namedButton(QStringLiteral("取消"), "cancelButton", this);

    auto* newRule = new QHBoxLayout;
    newRule->addWidget(m_match);
    newRule->addWidget(m_text, 1);
    newRule->addWidget(new QLabel(QStringLiteral("→"), this));
    newRule->addWidget(m_item, 1);
    newRule->addWidget(m_kind);
    newRule->addWidget(add);
    newRule->addWidget(change);
    auto* side = new QVBoxLayout;
    for (QPushButton* each : {up, down, remove, defaults})
        side->addWidget(each);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_list, 1);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("规则按顺序使用，第一条符合的规则决定项目；都不符合时用账单自己的分类。"), this));
    layout->addLayout(middle, 1);
    layout->addLayout(newRule);
    layout->addLayout(bottom);
    resize(dialogSize(QSize(640, 420), this));

    // Both buttons share one handler; the flag chooses between inserting at the top and
    // overwriting the chosen row.
    connect(add, &QPushButton::clicked, this, [this] { onAddClicked(false); });
    connect(change, &QPushButton::clicked, this, [this] { onAddClicked(true); });
    // The rule chosen in the list, in the fields below to change.
    connect(m_list, &QListWidget::currentRowChanged, this, &ItemRulesDialog::onRuleChosen);
    connect(remove, &QPushButton::clicked, this, &ItemRulesDialog::onRemoveClicked);
    connect(up, &QPushButton::clicked, this, [this] { onMoveClicked(-1); });
    connect(down, &QPushButton::clicked, this, [this] { onMoveClicked(1); });
    // Replaces every rule at once without asking, and selection returns to the first row.
    connect(defaults, &QPushButton::clicked, this, [this] {
        m_rules = defaultItemRules();
        fill(0);
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Selecting row 0 fires currentRowChanged, which fills the fields with the first rule; with no
    // rules nothing is selected.
    fill(0);
}

// The selection is clamped to the last row. For example, after the last of three rules is removed,
// fill(2) selects row 1. With an empty vector, count() - 1 is -1, so nothing is selected. Clearing
// emits a row of -1, which onRuleChosen ignores.
void ItemRulesDialog::fill(int selected) {
    m_list->clear();
    for (const ItemRule& rule : m_rules)
        m_list->addItem(fromGbk(ruleText(rule)));
    m_list->setCurrentRow(std::min(selected, m_list->count() - 1));
}

// Guards the -1 that comes from a cleared or empty list.
void ItemRulesDialog::onRuleChosen(int row) {
    if (row < 0 || row >= static_cast<int>(m_rules.size()))
        return;
    const ItemRule& rule = m_rules[static_cast<std::size_t>(row)];
    m_match->setCurrentIndex(rule.match == ItemRule::Match::Category ? 1 : 0);
    m_text->setText(fromGbk(rule.text));
    m_item->setEditText(fromGbk(rule.item));
    // The inverse of the combo order: no kind gives 2, income gives 1, anything else gives 0.
    m_kind->setCurrentIndex(!rule.kind ? 2 : *rule.kind == RecordKind::Income ? 1 : 0);
}

void ItemRulesDialog::onAddClicked(bool replacing) {
    const int row = m_list->currentRow();
    // Changing needs a chosen row; adding does not.
    if (replacing && row < 0)
        return;
    const std::optional<std::string> text = toGbk(m_text->text().trimmed());
    const std::optional<std::string> item = toGbk(m_item->currentText().trimmed());
    // Blank input, text that toGbk cannot encode, and an item containing a single or double quote
    // are all refused with one message.
    if (!text || text->empty() || !item || item->empty() || item->find_first_of("\"'") != std::string::npos) {
        prompter().showMessage(this, QStringLiteral("请填写规则的文字和项目（项目不能含引号）。"));
        return;
    }
    ItemRule rule;
    rule.match = m_match->currentIndex() == 1 ? ItemRule::Match::Category : ItemRule::Match::Contains;
    rule.text = *text;
    rule.item = *item;
    // Index 2 leaves kind empty, so the rule applies to either kind.
    if (m_kind->currentIndex() < 2)
        rule.kind = m_kind->currentIndex() == 0 ? RecordKind::Expense : RecordKind::Income;
    if (replacing) { // in its place; a meal rule stays one while it gives the same item
        const ItemRule& before = m_rules[static_cast<std::size_t>(row)];
        // For example, editing only the text of a meal-time rule keeps it a meal-time rule, while
        // giving it another item makes it a plain rule.
        rule.byMealTime = before.byMealTime && rule.item == before.item;
        m_rules[static_cast<std::size_t>(row)] = rule;
        fill(row);
        return;
    }
    // A new rule comes first: it says what the user wants now.
    m_rules.insert(m_rules.begin(), rule);
    m_text->clear();
    fill(0);
}

void ItemRulesDialog::onRemoveClicked() {
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    // After erasing, fill(row) selects the rule that moved up into this place, or the new last
    // rule.
    m_rules.erase(m_rules.begin() + row);
    fill(row);
}

void ItemRulesDialog::onMoveClicked(int by) {
    const int row = m_list->currentRow();
    const int to = row + by;
    // Moving the top rule up or the bottom rule down does nothing.
    if (row < 0 || to < 0 || to >= static_cast<int>(m_rules.size()))
        return;
    std::swap(m_rules[static_cast<std::size_t>(row)], m_rules[static_cast<std::size_t>(to)]);
    // The selection follows the moved rule, so repeated clicks keep moving the same rule.
    fill(to);
}
