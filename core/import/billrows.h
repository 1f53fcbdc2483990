#pragma once

#include "core/import/texttable.h"
#include "core/ledger/calendar.h"
#include "core/ledger/ledger.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rows of a bill as they may become records. A bill is recognised by its content, never by
// its file name: the header row of each known format is looked for wherever it stands.

enum class BillFormat {
    Alipay,    // 支付宝交易明细 (CSV, GBK)
    AlipayWeb, // 支付宝交易记录 of the older web export
    WeChat,    // 微信支付账单 (CSV or .xlsx)
    Own,       // the program's own CSV export
    Csv,       // any other CSV: a bank statement, another app
};
// As the preview names it (GBK).
std::string formatName(BillFormat format);

// What becomes of a row.
enum class RowFate {
    Import,            // 导入
    Refund,            // 退款: imported as an expense of the negative amount
    PossibleDuplicate, // 可能重复: a record of that kind, day and amount is in the ledger already
    AlreadyImported,   // 已导入: this transaction was imported before
    RepeatedInBill,    // 文件内重复: the same transaction stands earlier in this bill
    Neutral,           // 不计收支: transfers, top-ups, withdrawals, investments, card repayments
    Closed,            // 交易关闭: closed or failed
    RefundOfClosed,    // the refund of a payment that was itself not imported
    Zero,              // 金额为零
    Skipped,           // 跳过: not a transaction (a totals line); the reason says why
    Transfer,          // 转账: money moved between two of the user's own accounts
};
// As the preview shows it (GBK).
std::string fateText(RowFate fate, const std::string& reason);
// Whether a row of this fate is imported unless the user unchecks it.
bool importedByDefault(RowFate fate);
// Whether the user may check a row of this fate at all.
bool importable(RowFate fate);

struct BillRow {
    std::size_t line = 0;
    CalendarDate date;
    int seconds = 0; // time of day, 0 when the bill gives none
    RecordKind kind = RecordKind::Expense;
    std::string item; // GBK
    std::string quantity = "1.00";
    std::string amount; // "%.02f"; negative for a refund
    std::string writtenOff = "0.00";
    std::string note; // GBK
    RowFate fate = RowFate::Import;
    std::string reason; // GBK, why a row is skipped
    bool checked = false;
    bool itemFixed = false; // the bill names the item itself (the program's own export)

    // The account as the bill names it: a payment method ("余额", "招商银行储蓄卡(1234)", "零钱"), or
    // the account of the program's own export. Of a transfer, `toMethod` names where the money
    // went and `fee` what it cost. `account` and `toAccount` are the user's accounts they stand
    // for (0: the default account).
    std::string method, toMethod;
    std::string fee = "0.00";
    std::uint32_t account = 0, toAccount = 0;

    // What item rules read (GBK): the app's category, the counterpart and the goods.
    std::string category, counterpart, goods;
    std::string key;           // the transaction's identity, so no transaction is imported twice
    std::string order;         // the app's order number
    std::string merchantOrder; // the merchant's, where the app gives it
    // Of a refund: the name its payment is found by ("o|" + order number, "m|" + merchant order
    // number), and whether the refund's own order number only begins with the payment's.
    std::string original;
    bool originalIsPrefix = false;
};

// The names a payment is found by from its refunds: "o|" + its order number, "m|" + its
// merchant's.
std::vector<std::string> paymentNames(const BillRow& row);

// The columns of any other CSV, by their index in its header row.
struct CsvMapping {
    std::size_t headerRow = 0; // index into the table's rows
    std::optional<std::size_t> date, amount, income, expense, item;
    std::vector<std::size_t> note;
};

struct Bill {
    BillFormat format = BillFormat::Csv;
    std::size_t headerRow = 0;
    std::vector<std::string> header; // the header's cells (UTF-8)
    std::vector<BillRow> rows;
    std::vector<std::string> replaced; // characters GBK cannot hold, replaced by "□" (UTF-8)
    std::optional<CsvMapping> mapping; // of any other CSV: the mapping its rows were read under
};

// Which known format the table is, and where its header row stands; Csv when none.
BillFormat recognise(const TextTable& table, std::size_t& headerRow);

// The rows of a bill of a known format (Alipay, AlipayWeb, WeChat, Own).
Bill readBill(const TextTable& table, BillFormat format, std::size_t headerRow);
// The rows of any other CSV under a mapping.
Bill readCsv(const TextTable& table, const CsvMapping& mapping);

// The header row a CSV most likely has: the first row with the most non-empty cells.
std::size_t guessHeaderRow(const TextTable& table);
// A first mapping from the header's names (日期/时间, 金额, 收入, 支出, 摘要, 备注 ...).
CsvMapping guessMapping(const TextTable& table, std::size_t headerRow);

// A date as bills write it: "2024-01-27", "2024/1/27", "20240127", "2024.01.27", "2024年1月27日",
// with or without a time after it ("12:34:56", "T12:34"), or a workbook's day number.
std::optional<CalendarDate> readBillDate(std::string_view text, int* seconds = nullptr);
// An amount as bills write it: blanks, tabs, a currency sign ("¥", "￥", "$", "元", "RMB") and
// thousands separators are ignored; a minus or parentheses make it negative. nullopt for no
// amount at all ("", "-").
std::optional<double> readBillAmount(std::string_view text);
