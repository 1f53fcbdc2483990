/*
 * Validates typed input for a new record, an edit or a write-off against a fixed table of checks
 * per page or mode, and builds the stored record from input that passed. Each table is walked in
 * order, and the first failing check gives the field and its message, so a table's order decides
 * which complaint is shown. The builders do no checking of their own and normalize each decimal
 * text they take.
 */
#include "core/pages/recordinput.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"

#include <span>

namespace {

// Empty means a present but blank text; Illegal means a forbidden character or no text at all;
// TooLarge means a decimal that decimalTooLarge refuses.
enum class Test { Empty, Illegal, TooLarge };

struct Check {
    InputField field;
    Test test;
    const char* message; // UTF-8 here, shown in GBK
};

// A text holding a double quote or an apostrophe, or one GBK cannot hold, is refused: either
// would break the texts the exports build from it.
bool illegal(const std::optional<std::string>& text) {
    // No text at all fails here, while it passes the Empty test in fails, so it is reported with
    // the illegal-character message.
    return !text || text->find_first_of("\"'") != std::string::npos;
}

bool fails(const Check& check, const RecordInput& input) {
    switch (check.field) {
    case InputField::Item:
        // For item and note, Empty fails only on a text that is present and blank, and any other
        // test means Illegal. No table has an Empty check for the note, so a blank note is
        // accepted.
        return check.test == Test::Empty ? input.item && input.item->empty() : illegal(input.item);
    case InputField::Note:
        return check.test == Test::Empty ? input.note && input.note->empty() : illegal(input.note);
    case InputField::Quantity:
        // Numeric fields are plain strings; any test but Empty is the range check.
        return check.test == Test::Empty ? input.quantity.empty() : decimalTooLarge(input.quantity);
    case InputField::Amount:
        return check.test == Test::Empty ? input.amount.empty() : decimalTooLarge(input.amount);
    case InputField::WrittenOff:
        return check.test == Test::Empty ? input.writtenOff.empty() : decimalTooLarge(input.writtenOff);
    }
    return false;
}

std::optional<InputProblem> firstProblem(std::span<const Check> checks, const RecordInput& input) {
    // Stops at the first failure, and only then converts that message to GBK.
    for (const Check& check : checks)
        if (fails(check, input))
            return InputProblem{check.field, gbkText(check.message)};
    return std::nullopt;
}

constexpr const char* ITEM_ILLEGAL = "项目名称含有非法字符。";
constexpr const char* NOTE_ILLEGAL = "备注含有非法字符。";
constexpr const char* QUANTITY_EMPTY = "数量不能为空，请重新填写。";
constexpr const char* AMOUNT_EMPTY = "金额不能为空，请重新填写。";
// No total can overflow when no number is larger.
constexpr Check QUANTITY_TOO_LARGE = {InputField::Quantity, Test::TooLarge, "数量超出范围（最多十万亿），请重新填写。"};
constexpr Check AMOUNT_TOO_LARGE = {InputField::Amount, Test::TooLarge, "金额超出范围（最多十万亿），请重新填写。"};
constexpr const char* BOTH_ITEM_EMPTY = "您没有填写收支项目名称。";
constexpr const char* DEBT_ITEM_EMPTY = "您没有填写债务对象名称。";

// In each table a field's Empty check comes before its range check, so a blank amount is reported
// as blank. The item is checked before the note and the numbers.
constexpr Check EXPENSE_CHECKS[] = {
    {InputField::Item, Test::Empty, "您没有填写支出项目名称。"},
    {InputField::Item, Test::Illegal, ITEM_ILLEGAL},
    {InputField::Note, Test::Illegal, NOTE_ILLEGAL},
    {InputField::Amount, Test::Empty, AMOUNT_EMPTY},
    AMOUNT_TOO_LARGE,
};
constexpr Check INCOME_CHECKS[] = {
    {InputField::Item, Test::Empty, "您没有填写收入项目名称。"},
    {InputField::Item, Test::Illegal, ITEM_ILLEGAL},
    {InputField::Note, Test::Illegal, NOTE_ILLEGAL},
    {InputField::Amount, Test::Empty, AMOUNT_EMPTY},
    AMOUNT_TOO_LARGE,
};
// Only this table and the edit-with-quantity table check a quantity; newRecord stores 1 where
// there is none.
constexpr Check COMBINED_CHECKS[] = {
    {InputField::Item, Test::Empty, BOTH_ITEM_EMPTY},
    {InputField::Item, Test::Illegal, ITEM_ILLEGAL},
    {InputField::Note, Test::Illegal, NOTE_ILLEGAL},
    {InputField::Quantity, Test::Empty, QUANTITY_EMPTY},
    QUANTITY_TOO_LARGE,
    {InputField::Amount, Test::Empty, AMOUNT_EMPTY},
    AMOUNT_TOO_LARGE,
};
constexpr Check DEBT_CHECKS[] = {
    {InputField::Item, Test::Empty, DEBT_ITEM_EMPTY},
    {InputField::Item, Test::Illegal, "对象名称含有非法字符。"},
    {InputField::Note, Test::Illegal, NOTE_ILLEGAL},
    {InputField::Amount, Test::Empty, AMOUNT_EMPTY},
    AMOUNT_TOO_LARGE,
};

constexpr const char* NAME_ILLEGAL = "名称含有非法字符。";
constexpr const char* TEXT_ILLEGAL = "含有非法字符。";

constexpr Check EDIT_CHECKS[] = {
    {InputField::Item, Test::Empty, BOTH_ITEM_EMPTY},
    {InputField::Item, Test::Illegal, NAME_ILLEGAL},
    {InputField::Note, Test::Illegal, TEXT_ILLEGAL},
    {InputField::Amount, Test::Empty, AMOUNT_EMPTY},
    AMOUNT_TOO_LARGE,
};
constexpr Check EDIT_WITH_QUANTITY_CHECKS[] = {
    {InputField::Item, Test::Empty, BOTH_ITEM_EMPTY},
    {InputField::Item, Test::Illegal, NAME_ILLEGAL},
    {InputField::Note, Test::Illegal, TEXT_ILLEGAL},
    {InputField::Quantity, Test::Empty, QUANTITY_EMPTY},
    QUANTITY_TOO_LARGE,
    {InputField::Amount, Test::Empty, AMOUNT_EMPTY},
    AMOUNT_TOO_LARGE,
};
constexpr Check EDIT_DEBT_CHECKS[] = {
    {InputField::Item, Test::Empty, DEBT_ITEM_EMPTY},
    {InputField::Item, Test::Illegal, NAME_ILLEGAL},
    {InputField::Note, Test::Illegal, TEXT_ILLEGAL},
    {InputField::Amount, Test::Empty, AMOUNT_EMPTY},
    AMOUNT_TOO_LARGE,
};

// A write-off checks only its note and written-off amount, the two fields writtenOffRecord
// replaces.
constexpr Check WRITE_OFF_CHECKS[] = {
    {InputField::Note, Test::Illegal, TEXT_ILLEGAL},
    {InputField::WrittenOff, Test::Empty, "销账金额不能为空，请重新填写。"},
    {InputField::WrittenOff, Test::TooLarge, "销账金额超出范围（最多十万亿），请重新填写。"},
};

} // namespace

// The expense and income tables differ only in the empty-item message.
std::optional<InputProblem> checkNewRecord(PageView view, const RecordInput& input) {
    switch (view) {
    case PageView::Expense:
        return firstProblem(EXPENSE_CHECKS, input);
    case PageView::Income:
        return firstProblem(INCOME_CHECKS, input);
    case PageView::Combined:
        return firstProblem(COMBINED_CHECKS, input);
    case PageView::Debt:
        return firstProblem(DEBT_CHECKS, input);
    }
    return std::nullopt;
}

std::optional<InputProblem> checkEdit(EditMode mode, const RecordInput& input) {
    switch (mode) {
    case EditMode::Plain:
        return firstProblem(EDIT_CHECKS, input);
    case EditMode::WithQuantity:
        return firstProblem(EDIT_WITH_QUANTITY_CHECKS, input);
    case EditMode::Debt:
        return firstProblem(EDIT_DEBT_CHECKS, input);
    }
    return std::nullopt;
}

std::optional<InputProblem> checkWriteOff(const RecordInput& input) { return firstProblem(WRITE_OFF_CHECKS, input); }

LedgerRecord newRecord(std::int32_t id, RecordKind kind, CalendarDate date, const RecordInput& input,
                       bool withQuantity) {
    LedgerRecord record;
    record.id = id;
    record.kind = kind;
    record.year = date.year;
    record.month = date.month;
    record.day = date.day;
    // A missing item or note becomes empty text; refusing such input is left to the checks.
    record.item = input.item.value_or("");
    // Without a quantity field the quantity is 1, formatted like any other decimal. Nothing is
    // written off yet.
    record.quantity = withQuantity ? normalizeDecimal(input.quantity) : formatDecimal(1.0);
    record.amount = normalizeDecimal(input.amount);
    record.writtenOff = formatDecimal(0.0);
    record.note = input.note.value_or("");
    return record;
}

LedgerRecord editedRecord(const LedgerRecord& original, EditMode mode, const RecordInput& input) {
    // Copying the original keeps its id, kind, date and written-off amount; only the typed fields
    // are replaced.
    LedgerRecord record = original;
    record.item = input.item.value_or("");
    // Without a quantity box the hidden quantity is the stored one, written again.
    record.quantity = normalizeDecimal(mode == EditMode::WithQuantity ? input.quantity : original.quantity);
    record.amount = normalizeDecimal(input.amount);
    record.note = input.note.value_or("");
    return record;
}

LedgerRecord writtenOffRecord(const LedgerRecord& original, const RecordInput& input) {
    // Only the written-off amount and the note change; the item and amount stay the original's.
    LedgerRecord record = original;
    record.writtenOff = normalizeDecimal(input.writtenOff);
    record.note = input.note.value_or("");
    return record;
}
