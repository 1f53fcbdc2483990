#pragma once

#include "core/import/itemrules.h"
#include "core/ledger/ledger.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;

// "归类规则": the item rules of the imports, in the order they apply. A rule is added from its
// match (交易对方或商品含 / 分类是), its text, the item it gives and the kind it is for; a rule chosen in
// the list fills those fields and 修改 changes it in its place; rules are moved up and down,
// removed, or set back to the program's own.
class ItemRulesDialog final : public QDialog {
public:
    ItemRulesDialog(const Ledger& ledger, std::vector<ItemRule> rules, QWidget* parent = nullptr);
    const std::vector<ItemRule>& rules() const { return m_rules; }

private:
    void fill(int selected);
    void onAddClicked(bool replacing);
    void onRuleChosen(int row);
    void onRemoveClicked();
    void onMoveClicked(int by);

    std::vector<ItemRule> m_rules;
    QListWidget* m_list;
    QComboBox* m_match;
    QLineEdit* m_text;
    QComboBox* m_item;
    QComboBox* m_kind;
};
