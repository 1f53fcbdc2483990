/*
 * Gives each bill row an item from an ordered list of rules, builds the starting rules from a
 * built-in table, and turns a row whose item was changed by hand into a new rule. itemFor walks
 * the rules in order and the first match wins; applyItemRules runs it over the rows whose bill
 * does not name the item. All texts are GBK: the table goes through gbkText, and ruleWords steps
 * over GBK's two-byte characters so it never splits one.
 */
#include "core/import/itemrules.h"

#include "core/ledger/gbk.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <cctype>

namespace {

struct DefaultRule {
    ItemRule::Match match;
    const char* text;
    const char* item;
    int kind; // 0 any, else RecordKind
};

constexpr auto CONTAINS = ItemRule::Match::Contains;
constexpr auto CATEGORY = ItemRule::Match::Category;
// These are RecordKind values; defaultItemRules casts them.
constexpr int EXPENSE = 1, INCOME = 2;
// The item of a rule that gives breakfast, lunch or dinner by the time of day.
constexpr const char* MEALS = "早饭、午饭、晚饭";

// Words first (they say more than a category), then the apps' categories. Items of the default
// lists only.
constexpr DefaultRule DEFAULTS[] = {
    {CONTAINS, "滴滴", "打车", EXPENSE},         {CONTAINS, "出租车", "打车", EXPENSE},
    {CONTAINS, "加油", "加油", EXPENSE},         {CONTAINS, "停车", "停车费", EXPENSE},
    {CONTAINS, "地铁", "交通", EXPENSE},         {CONTAINS, "公交", "交通", EXPENSE},
    {CONTAINS, "铁路", "交通", EXPENSE},         {CONTAINS, "电费", "电费", EXPENSE},
    {CONTAINS, "水费", "水费", EXPENSE},         {CONTAINS, "燃气", "燃气费", EXPENSE},
    {CONTAINS, "话费", "手机话费", EXPENSE},     {CONTAINS, "宽带", "宽带费", EXPENSE},
    {CONTAINS, "物业", "物业费", EXPENSE},       {CONTAINS, "房租", "房租", EXPENSE},
    {CONTAINS, "超市", "超市购物", EXPENSE},     {CONTAINS, "水果", "水果", EXPENSE},
    {CONTAINS, "菜市场", "买菜", EXPENSE},       {CONTAINS, "药房", "医药费", EXPENSE},
    {CONTAINS, "药店", "医药费", EXPENSE},       {CONTAINS, "医院", "医药费", EXPENSE},
    {CONTAINS, "电影", "看电影", EXPENSE},       {CONTAINS, "书店", "书籍报刊", EXPENSE},
    {CONTAINS, "红包", "人情礼金", EXPENSE},     {CONTAINS, "红包", "红包礼金", INCOME},
    {CONTAINS, "工资", "工资", INCOME},          {CONTAINS, "奖金", "奖金", INCOME},
    {CONTAINS, "利息", "利息", INCOME},          {CONTAINS, "收益", "理财收益", INCOME},
    {CONTAINS, "报销", "报销", INCOME},          {CATEGORY, "餐饮美食", MEALS, EXPENSE},
    {CATEGORY, "交通出行", "交通", EXPENSE},     {CATEGORY, "日用百货", "日用品", EXPENSE},
    {CATEGORY, "服饰装扮", "衣服鞋帽", EXPENSE}, {CATEGORY, "充值缴费", "手机话费", EXPENSE},
    {CATEGORY, "医疗健康", "医药费", EXPENSE},   {CATEGORY, "文化休闲", "看电影", EXPENSE},
    {CATEGORY, "教育培训", "孩子学费", EXPENSE}, {CATEGORY, "酒店旅游", "旅游", EXPENSE},
    {CATEGORY, "爱车养车", "加油", EXPENSE},     {CATEGORY, "住房物业", "物业费", EXPENSE},
    {CATEGORY, "转账红包", "人情礼金", EXPENSE}, {CATEGORY, "转账红包", "红包礼金", INCOME},
    {CATEGORY, "微信红包", "人情礼金", EXPENSE}, {CATEGORY, "微信红包", "红包礼金", INCOME},
    {CATEGORY, "退款", "退款", INCOME},
};

// 餐饮美食: the meal of the time of day.
const char* mealOf(int seconds) {
    // Before 10:30 breakfast, before 16:30 lunch, else dinner: 45000 seconds is 750 minutes,
    // 12:30, not under 630 but under 990, so 午饭. A row without a time has 0 seconds and gets 早饭.
    const int minutes = seconds / 60;
    return minutes < 10 * 60 + 30 ? "早饭" : minutes < 16 * 60 + 30 ? "午饭" : "晚饭";
}

// The kind is checked first; a category rule needs the whole category equal, a contains rule a
// non-empty text found in the counterpart or the goods.
bool matches(const ItemRule& rule, const BillRow& row) {
    if (rule.kind && *rule.kind != row.kind)
        return false;
    if (rule.match == ItemRule::Match::Category)
        return row.category == rule.text;
    return !rule.text.empty() && (containsKeyword(row.counterpart, rule.text) || containsKeyword(row.goods, rule.text));
}

} // namespace

// `rule.item == MEALS` compares pointers, so only entries written with the MEALS constant itself
// become meal rules.
std::vector<ItemRule> defaultItemRules() {
    std::vector<ItemRule> rules;
    for (const DefaultRule& rule : DEFAULTS)
        rules.push_back({rule.match, gbkText(rule.text), gbkText(rule.item),
                         rule.kind == 0 ? std::nullopt : std::optional(static_cast<RecordKind>(rule.kind)),
                         rule.item == MEALS});
    return rules;
}

std::string itemFor(const BillRow& row, const std::vector<ItemRule>& rules) {
    // A meal rule gives the meal of the row's time instead of its own item.
    for (const ItemRule& rule : rules)
        if (matches(rule, row))
            return rule.byMealTime ? gbkText(mealOf(row.seconds)) : rule.item;
    return row.category.empty() ? gbkText("其他") : row.category;
}

void applyItemRules(std::vector<BillRow>& rows, const std::vector<ItemRule>& rules) {
    // Rows whose bill names the item and skipped rows keep what they have.
    for (BillRow& row : rows)
        if (!row.itemFixed && row.fate != RowFate::Skipped)
            row.item = itemFor(row, rules);
}

ItemRule ruleFromRow(const BillRow& row, const std::string& item) {
    ItemRule rule;
    rule.item = item;
    // The rule is for the row's kind only, so a word learnt from an expense does not also classify
    // incomes.
    rule.kind = row.kind;
    if (!row.counterpart.empty()) {
        rule.match = ItemRule::Match::Contains;
        rule.text = ruleWords(row.counterpart);
    } else {
        rule.match = ItemRule::Match::Category;
        rule.text = row.category;
    }
    return rule;
}

std::string ruleText(const ItemRule& rule) {
    std::string text = rule.match == ItemRule::Match::Category
                           ? gbkText("分类是“") + rule.text + gbkText("”")
                           : gbkText("交易对方或商品含“") + rule.text + gbkText("”");
    text += gbkText(" → ") + (rule.byMealTime ? gbkText("按时间：早饭、午饭或晚饭") : rule.item);
    if (rule.kind)
        text += gbkText("（") + kindName(*rule.kind) + gbkText("）");
    return text;
}

// Example: "美团 订单20240127ab" splits at the blank into "美团" and "订单", dropping "20240127ab" with
// its eight digits; both pieces are four bytes and the first is kept, so "美团" is returned.
std::string ruleWords(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0, at = 0;
    const auto cut = [&](std::size_t end, std::size_t next) {
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = next;
    };
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x81 && c <= 0xFE && at + 1 < text.size()) { // a two-byte character
            at += 2;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            cut(at, at + 1);
            ++at;
            continue;
        }
        // A run of letters and digits with fewer than four digits stays inside the piece; a byte
        // that is neither advances by one and stays too.
        std::size_t end = at, digits = 0;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])) != 0)
            digits += std::isdigit(static_cast<unsigned char>(text[end++])) != 0;
        if (digits >= 4) // a transaction's number: never there again
            cut(at, end);
        at = std::max(end, at + 1);
    }
    cut(text.size(), text.size());
    // Of equally long pieces the first wins; a text with no piece left, such as a number alone, is
    // returned whole.
    const auto longest = std::max_element(pieces.begin(), pieces.end(),
                                          [](std::string_view a, std::string_view b) { return a.size() < b.size(); });
    return std::string(longest == pieces.end() ? text : *longest);
}
