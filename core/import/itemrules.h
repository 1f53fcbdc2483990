#pragma once

#include "core/import/billrows.h"

#include <optional>
#include <string>
#include <vector>

// Which item a row of a bill gets. The user's own items stay the vocabulary: a rule says "the
// counterpart or the goods contain X" (or "the app's category is X") gives item Z, for expenses,
// incomes or both. Rules apply in order, the first that matches gives the item; a row no rule
// matches gets the app's category, and a row without one "其他".

struct ItemRule {
    enum class Match { Contains, Category };
    Match match = Match::Contains;
    std::string text;               // GBK
    std::string item;               // GBK
    std::optional<RecordKind> kind; // the kind the rule is for; nullopt: any
    // For meals: breakfast, lunch or dinner by the time of day (the item says which list item).
    bool byMealTime = false;

    bool operator==(const ItemRule&) const = default;
};

// The rules a user starts with, for the common categories of the payment apps, naming only items
// of the default lists.
std::vector<ItemRule> defaultItemRules();

// The item of a row under the rules.
std::string itemFor(const BillRow& row, const std::vector<ItemRule>& rules);

// Sets the item of every row the bill does not name one for.
void applyItemRules(std::vector<BillRow>& rows, const std::vector<ItemRule>& rules);

// The rule "以后都这样归类" proposes for a row whose item was changed by hand: the words of its
// counterpart (or, without one, its category) give that item from now on. The user may change the
// text before it is kept.
ItemRule ruleFromRow(const BillRow& row, const std::string& item);

// The words of a text a rule can find again in the next bill (GBK): a transaction's number (a run
// of letters and digits with four digits or more) and blanks split it, and the longest piece is
// taken; the text itself when nothing is left.
std::string ruleWords(std::string_view text);

// A rule as the rules' list shows it (GBK): "交易对方或商品说明含“滴滴” → 打车（支出）".
std::string ruleText(const ItemRule& rule);
