/*
 * Turns a table read from a payment export into a Bill: one BillRow per data line, each with a
 * date, an amount, texts in GBK, an identity key and a fate that says whether and how it may be
 * imported. recognise finds the header row and the format by the header cells each known export
 * must carry; readBill then hands the table to the reader for Alipay, Alipay web, WeChat Pay or
 * the program's own export, or for any other CSV builds a column mapping with guessMapping and
 * reads it with readCsv. All readers share readBillDate and readBillAmount for parsing,
 * checkAmount for the amount and its fate, keyOf or fingerprint for identities, and a TextStore
 * that converts texts and gathers the characters GBK cannot hold into bill.replaced. The fate
 * table supplies each fate's label and whether it is importable at all or only by choice.
 */
#include "core/import/billrows.h"

#include "core/ledger/decimal.h"
#include "core/ledger/gbk.h"
#include "core/stats/figures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

namespace {

// Bounds the search for a header row in both recognise and guessHeaderRow, so a header further
// down a long file is never found.
constexpr std::size_t ROWS_TO_LOOK_FOR_A_HEADER = 200;

// One known export: the header cells that must all appear in a single row for the table to be
// taken as this format, and the format's display name.
struct FormatSpec {
    BillFormat format;
    const char* name;
    std::vector<std::string_view> required; // header cells that tell the format
};

// Built once, on the first call. The order counts: recognise tries the entries top to bottom
// within each row, so the program's own export is tested before the others. The CSV entry has no
// required cells and is passed over there.
const std::vector<FormatSpec>& formats() {
    static const std::vector<FormatSpec> FORMATS = {
        {BillFormat::Own, "明账小匣导出的记录", {"日期", "类别", "项目", "数量", "金额", "已销账", "备注"}},
        {BillFormat::Alipay, "支付宝交易明细", {"交易时间", "交易分类", "收/支", "金额", "交易状态"}},
        {BillFormat::AlipayWeb,
         "支付宝交易记录（网页版）",
         {"交易号", "交易创建时间", "金额（元）", "收/支", "交易状态"}},
        {BillFormat::WeChat, "微信支付账单", {"交易时间", "交易类型", "收/支", "金额(元)", "当前状态"}},
        {BillFormat::Csv, "CSV文件", {}},
    };
    return FORMATS;
}

// Per fate: its label, whether its rows are imported unless the user says otherwise (byDefault),
// and whether the user may import them at all (importable). PossibleDuplicate, for instance, may
// be imported but is not by default; AlreadyImported may not be imported at all.
struct FateText {
    RowFate fate;
    const char* text;
    bool byDefault;
    bool importable;
};
constexpr FateText FATES[] = {
    {RowFate::Import, "导入", true, true},
    {RowFate::Refund, "退款", true, true},
    {RowFate::PossibleDuplicate, "可能重复", false, true},
    {RowFate::AlreadyImported, "已导入", false, false},
    {RowFate::RepeatedInBill, "文件内重复", false, true},
    {RowFate::Neutral, "不计收支", false, false},
    {RowFate::Closed, "交易关闭", false, false},
    {RowFate::RefundOfClosed, "退款（原交易未导入）", false, false},
    {RowFate::Zero, "金额为零", false, false},
    {RowFate::Skipped, "跳过", false, false},
    {RowFate::Transfer, "转账", true, true},
};

// A linear search over the table; a fate missing from it falls back to the first entry, Import,
// for its label and both flags.
const FateText& fateEntry(RowFate fate) {
    for (const FateText& entry : FATES)
        if (entry.fate == fate)
            return entry;
    return FATES[0];
}

// The cells of a row, found by the header's names.
class Columns {
public:
    // Names are trimmed here, and every cell is trimmed before comparison, so blanks around a
    // header cell do not hide a column.
    explicit Columns(const std::vector<std::string>& header) {
        for (const std::string& name : header)
            m_names.push_back(trimmed(name));
    }
    // The index of the column of that name, found once before the rows are read.
    std::size_t at(std::string_view name) const {
        // A name absent from the header gives the number of names, one past the last column, so
        // cell() finds nothing there in any row no wider than the header.
        return static_cast<std::size_t>(std::find(m_names.begin(), m_names.end(), name) - m_names.begin());
    }

private:
    std::vector<std::string> m_names;
};

// The cell as it stands, blanks and all; "" where the row has none.
std::string rawCell(const std::vector<std::string>& row, std::size_t at) {
    // Used for the program's own texts, whose surrounding blanks are kept as written.
    return at < row.size() ? row[at] : std::string();
}
// An index past the end of the row, including the one Columns::at returns for an absent column,
// gives an empty cell instead of an error.
std::string cell(const std::vector<std::string>& row, std::size_t at) {
    return at < row.size() ? trimmed(row[at]) : std::string();
}

// Texts from a bill as the ledger keeps them: GBK, quotes made full-width (the pages refuse the
// plain ones), what GBK cannot hold replaced visibly and listed. The same texts come back row after
// row (categories, counterparts), so each is converted once.
class TextStore {
public:
    // `verbatim`: texts the program itself wrote (its own export) keep their quotes.
    explicit TextStore(std::vector<std::string>& replaced, bool verbatim = false)
        : m_replaced(replaced), m_verbatim(verbatim) {}

    // A text that comes back row after row (a category, a counterpart): converted once.
    const std::string& operator()(const std::string& utf8) {
        // The cache is keyed on the UTF-8 text; the returned reference stays valid while the store
        // lives, because an unordered_map keeps its elements in place when it rehashes.
        const auto [found, fresh] = m_done.try_emplace(utf8);
        if (fresh)
            found->second = convert(utf8);
        return found->second;
    }
    // A text of one row (the goods, a note).
    std::string once(std::string_view utf8) { return convert(utf8); }

private:
    // Quotes alternate within one text: the first " opens and the next one closes, so a"b"c
    // becomes a“b”c. The counters start afresh for each text.
    std::string convert(std::string_view utf8) {
        std::string text;
        bool doubleOpen = true, singleOpen = true;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const char c = utf8[i];
            // The half-width yen sign is two bytes in UTF-8; the extra ++i together with the
            // loop's own step skips both.
            if (utf8.substr(i).starts_with("¥")) { // the half-width yen sign GBK lacks: its full-width form
                text += "￥";
                ++i;
            } else if (c == '"' && !m_verbatim) {
                text += doubleOpen ? "“" : "”";
                doubleOpen = !doubleOpen;
            } else if (c == '\'' && !m_verbatim) {
                text += singleOpen ? "‘" : "’";
                singleOpen = !singleOpen;
            } else {
                text += c;
            }
        }
        std::vector<std::string> found;
        // gbkReplacing lists in found each character it had to replace; the result is then cut by
        // gbkPrefix to LONGEST_STORED_TEXT.
        std::string gbk(gbkPrefix(gbkReplacing(text, found), LONGEST_STORED_TEXT));
        // Each replaced character enters the shared list only once, however many texts or rows
        // contain it.
        for (std::string& character : found)
            if (std::find(m_replaced.begin(), m_replaced.end(), character) == m_replaced.end())
                m_replaced.push_back(std::move(character));
        return gbk;
    }

    // A reference to the bill's own list, so the store must not outlive the bill it was built for.
    std::vector<std::string>& m_replaced;
    bool m_verbatim;
    // Converted forms of texts passed through operator(); texts passed through once() are not
    // kept.
    std::unordered_map<std::string, std::string> m_done;
};

// Empty parts are skipped and the rest joined by single blanks: {"", "shop", "tea"} gives "shop
// tea", with no leading blank.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts)
        if (!part.empty())
            text += (text.empty() ? "" : " ") + std::string(part);
    return text;
}

// True only when the whole text is one number; trailing characters or an empty text fail, and
// value is then not to be relied on.
template <typename Int> bool digitsOf(std::string_view text, Int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// How a bill's amount becomes the record's: its size (the kind tells expense from income), its size
// made negative (a refund), or as it stands (the program's own export).
enum class Sign { Size, Negated, AsIs };

// The row's amount, and its fate when there is none to import: zero, missing or out of range.
void checkAmount(BillRow& row, std::optional<double> amount, Sign sign) {
    // Every return leaves row.amount as it was; only the last line sets it.
    if (!amount) {
        row.fate = RowFate::Skipped;
        row.reason = gbkText("金额无法识别");
        return;
    }
    const double size = std::fabs(*amount);
    // Compared by size, so a negative amount beyond the range is skipped just like a positive one.
    if (size > MAX_DECIMAL) {
        row.fate = RowFate::Skipped;
        row.reason = gbkText("金额超出范围");
        return;
    }
    // A bill's zero is no transaction; a record of the program's own export is one as it stands.
    if (size == 0 && sign != Sign::AsIs && (row.fate == RowFate::Import || row.fate == RowFate::Refund))
        row.fate = RowFate::Zero;
    // For -12.5 the stored amount is 12.5 with Size, -12.5 with Negated, and -12.5 with AsIs; with
    // +12.5 Negated still gives -12.5.
    row.amount = formatDecimal(sign == Sign::AsIs ? *amount : sign == Sign::Negated ? -size : size);
}

// A transaction's identity: the app, its order number, the moment and the amount (an order
// number alone is not unique in every export). The moment as read, so a workbook's day number and
// a CSV's text give the same identity.
std::string keyOf(std::string_view family, std::string_view order, const BillRow& row) {
    // The amount is the formatted one, so a row whose amount check failed still gets a key, built
    // around an empty amount.
    return std::string(family) + "|" + std::string(order) + "|" +
           formatDate(row.date.year, row.date.month, row.date.day) + "+" + std::to_string(row.seconds) + "|" +
           row.amount;
}

// The rows without an order number are told apart by their cells, and the same cells a second
// time in one file by their count: two equal coffees on one day are two transactions.
void fingerprint(std::vector<BillRow>& rows, std::string_view family,
                 const std::vector<std::vector<std::string>>& cells) {
    // Counts per text, so the first of two rows with equal cells ends in "#1" and the second in
    // "#2", each getting a distinct key.
    std::map<std::string, int> seen;
    // cells[i] must hold the cells of rows[i]; readOwn and readCsv push exactly one row and one
    // set of cells per line so that the two stay aligned.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows already keyed by order number keep their key.
        if (!rows[i].key.empty())
            continue;
        std::string text(family);
        for (const std::string& cell : cells[i])
            text += "|" + trimmed(cell);
        rows[i].key = text + "#" + std::to_string(++seen[text]);
    }
}

// Dates a row from its time cell. A row without a date is no transaction (a footer, a line of
// totals): it goes into the bill as skipped, and the answer is false.
bool takeDate(Bill& bill, BillRow& row, const std::string& time) {
    // seconds receives the time of day when the text has one, which keyOf later takes into the
    // identity.
    if (const std::optional<CalendarDate> date = readBillDate(time, &row.seconds)) {
        row.date = *date;
        return true;
    }
    row.fate = RowFate::Skipped;
    row.reason = gbkText("不是交易（日期无法识别）");
    // The row is moved into the bill here; on false the caller must skip to the next line and
    // leave row alone.
    bill.rows.push_back(std::move(row));
    return false;
}

// A bill with room for a row a line of the table: grown only for lines of two rows.
Bill billWithRoomFor(const TextTable& table) {
    Bill bill;
    // Reserves one row per line of the table, header and lines above it included, so only lines
    // that produce a second row (a refund, a fee) can make the vector grow.
    bill.rows.reserve(table.rows.size());
    return bill;
}

// Reads the Alipay app export: one row per line, a refund being a line of its own.
Bill readAlipay(const TextTable& table, std::size_t headerRow) {
    Bill bill = billWithRoomFor(table);
    TextStore stored(bill.replaced);
    const Columns column(table.rows[headerRow]);
    const std::size_t TIME = column.at("交易时间");
    const std::size_t DIRECTION = column.at("收/支");
    const std::size_t STATUS = column.at("交易状态");
    const std::size_t CATEGORY = column.at("交易分类");
    const std::size_t COUNTERPART = column.at("交易对方");
    const std::size_t GOODS = column.at("商品说明");
    const std::size_t ORDER = column.at("交易订单号");
    const std::size_t AMOUNT = column.at("金额");
    const std::size_t METHOD = column.at("收/付款方式");
    // Every line after the header is read; lines without a readable time become skipped rows,
    // which takes care of footers.
    for (std::size_t r = headerRow + 1; r < table.rows.size(); ++r) {
        const auto& cells = table.rows[r];
        BillRow row;
        row.line = table.lines[r];
        if (!takeDate(bill, row, cell(cells, TIME)))
            continue;
        const std::string direction = cell(cells, DIRECTION), status = cell(cells, STATUS);
        row.category = stored(cell(cells, CATEGORY));
        row.counterpart = stored(cell(cells, COUNTERPART));
        row.goods = stored.once(cell(cells, GOODS));
        row.order = cell(cells, ORDER);
        row.method = stored(cell(cells, METHOD));
        // Compares the raw category cell rather than the stored GBK form, which would not match
        // the UTF-8 literal.
        const bool refund = cell(cells, CATEGORY) == "退款" || status == "退款成功";
        // A closed or failed transaction stays Closed even when it is also a refund; a line that
        // is neither 支出 nor 收入 is Neutral.
        if (status.find("关闭") != std::string::npos || status.find("失败") != std::string::npos)
            row.fate = RowFate::Closed;
        else if (refund)
            row.fate = RowFate::Refund;
        else if (direction == "支出" || direction == "收入")
            row.fate = RowFate::Import;
        else
            row.fate = RowFate::Neutral;
        // A refund is an expense whatever its direction, carried with a negative amount, so it
        // offsets the payment it returns.
        row.kind = direction == "收入" && !refund ? RecordKind::Income : RecordKind::Expense;
        checkAmount(row, readBillAmount(cell(cells, AMOUNT)), refund ? Sign::Negated : Sign::Size);
        row.note = joined({row.counterpart, row.goods});
        if (refund) {
            // The "o|" prefix matches what paymentNames gives a payment, so the two can be paired;
            // originalIsPrefix tells the matcher to compare only the beginning.
            row.original = "o|" + row.order; // the payment's order number begins the refund's
            row.originalIsPrefix = true;
        }
        row.key = keyOf("alipay", row.order, row);
        bill.rows.push_back(std::move(row));
    }
    return bill;
}

// Reads the Alipay web export, where a refund is not a line of its own but a column on the
// payment's line.
Bill readAlipayWeb(const TextTable& table, std::size_t headerRow) {
    Bill bill = billWithRoomFor(table);
    TextStore stored(bill.replaced);
    const Columns column(table.rows[headerRow]);
    const std::size_t PAID = column.at("付款时间");
    const std::size_t CREATED = column.at("交易创建时间");
    const std::size_t DIRECTION = column.at("收/支");
    const std::size_t STATUS = column.at("交易状态");
    const std::size_t TYPE = column.at("类型");
    const std::size_t COUNTERPART = column.at("交易对方");
    const std::size_t GOODS = column.at("商品名称");
    const std::size_t ORDER = column.at("交易号");
    const std::size_t AMOUNT = column.at("金额（元）");
    const std::size_t REFUNDED = column.at("成功退款（元）");
    const std::size_t CHANGED = column.at("最近修改时间");
    for (std::size_t r = headerRow + 1; r < table.rows.size(); ++r) {
        const auto& cells = table.rows[r];
        BillRow row;
        row.line = table.lines[r];
        const std::string paid = cell(cells, PAID);
        // The payment time is preferred; a transaction never paid falls back to its creation time.
        if (!takeDate(bill, row, paid.empty() ? cell(cells, CREATED) : paid))
            continue;
        const std::string direction = cell(cells, DIRECTION), status = cell(cells, STATUS);
        row.category = stored(cell(cells, TYPE));
        row.counterpart = stored(cell(cells, COUNTERPART));
        row.goods = stored.once(cell(cells, GOODS));
        row.order = cell(cells, ORDER);
        if (status.find("关闭") != std::string::npos || status.find("失败") != std::string::npos)
            row.fate = RowFate::Closed;
        else if (direction == "支出" || direction == "收入")
            row.fate = RowFate::Import;
        else
            row.fate = RowFate::Neutral;
        // Unlike the app export, no refund lines exist here, so 收入 alone decides the kind.
        row.kind = direction == "收入" ? RecordKind::Income : RecordKind::Expense;
        checkAmount(row, readBillAmount(cell(cells, AMOUNT)), Sign::Size);
        row.note = joined({row.counterpart, row.goods});
        row.key = keyOf("alipay", row.order, row);
        // A payment this export shows refunded carries the refund on its own row: it becomes a
        // record of its own, on the day the transaction last changed.
        const std::optional<double> refunded = readBillAmount(cell(cells, REFUNDED));
        // Only an importable expense gets a refund row; a closed, neutral or skipped payment, or
        // an income, does not, whatever the refund column says.
        const bool withRefund =
            row.fate == RowFate::Import && row.kind == RecordKind::Expense && refunded && *refunded > 0;
        // Pushed as a copy because the refund row below starts from it.
        bill.rows.push_back(row);
        if (withRefund) {
            BillRow refund = row;
            refund.fate = RowFate::Refund;
            const std::string changed = cell(cells, CHANGED);
            // When the change time cannot be read, the refund keeps the payment's date and
            // seconds.
            if (const std::optional<CalendarDate> on = readBillDate(changed, &refund.seconds))
                refund.date = *on;
            // refunded is above zero here, so checkAmount cannot turn the refund into Zero; its
            // amount is the refunded sum made negative.
            checkAmount(refund, refunded, Sign::Negated);
            refund.original = "o|" + row.order;
            // Clearing the order number keeps the refund from offering the payment's own name
            // through paymentNames; it refers to the payment through original instead.
            refund.order.clear();
            // Derived from the payment's key, so a second reading of the same file gives the
            // refund the same identity.
            refund.key = row.key + "|refund";
            bill.rows.push_back(std::move(refund));
        }
    }
    return bill;
}

// "服务费¥0.10" in the remark of a WeChat withdrawal.
std::optional<double> withdrawalFee(std::string_view remark) {
    // The text after the marker must be nothing but an amount: "服务费¥0.10" gives 0.10, while any
    // further text that readBillAmount does not drop makes it refuse the whole rest.
    const std::size_t at = remark.find("服务费");
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> fee = readBillAmount(remark.substr(at + std::string_view("服务费").size()));
    // A zero or unreadable fee gives no fee row.
    return fee && *fee > 0 ? fee : std::nullopt;
}

// Reads the WeChat Pay export, which may turn one line into two rows when its remark names a
// withdrawal fee.
Bill readWeChat(const TextTable& table, std::size_t headerRow) {
    Bill bill = billWithRoomFor(table);
    TextStore stored(bill.replaced);
    const Columns column(table.rows[headerRow]);
    const std::size_t TIME = column.at("交易时间"), TYPE = column.at("交易类型"), COUNTERPART = column.at("交易对方"),
                      GOODS = column.at("商品"), DIRECTION = column.at("收/支"), AMOUNT = column.at("金额(元)"),
                      STATUS = column.at("当前状态"), ORDER = column.at("交易单号"), MERCHANT = column.at("商户单号"),
                      REMARK = column.at("备注"), METHOD = column.at("支付方式");
    // WeChat writes "/" where a cell has nothing to say.
    const auto weChatCell = [](const std::vector<std::string>& row, std::size_t at) {
        std::string text = cell(row, at);
        return text == "/" ? std::string() : text;
    };
    for (std::size_t r = headerRow + 1; r < table.rows.size(); ++r) {
        const auto& cells = table.rows[r];
        BillRow row;
        row.line = table.lines[r];
        if (!takeDate(bill, row, weChatCell(cells, TIME)))
            continue;
        const std::string direction = weChatCell(cells, DIRECTION), status = weChatCell(cells, STATUS);
        const std::string type = weChatCell(cells, TYPE);
        row.category = stored(type);
        row.counterpart = stored(weChatCell(cells, COUNTERPART));
        row.goods = stored.once(weChatCell(cells, GOODS));
        row.order = weChatCell(cells, ORDER);
        row.merchantOrder = weChatCell(cells, MERCHANT);
        row.method = stored(weChatCell(cells, METHOD));
        // Only when the method column is empty; a stated method wins.
        if (row.method.empty() && status.find("零钱") != std::string::npos) // "已存入零钱": a transfer received
            row.method = gbkText("零钱");
        // A refund is a row of its own ("…-退款"); a payment that was refunded keeps its "支出" and
        // is imported, its refund coming on that row of its own.
        const bool refund =
            type.ends_with("-退款") ||
            ((status == "已退款" || status == "已全额退款" || status.starts_with("已退款")) && direction != "支出");
        // Neither 支出 nor 收入 ("/", now empty) is a neutral transaction.
        if (status.find("失败") != std::string::npos || status.find("关闭") != std::string::npos ||
            status.find("已撤销") != std::string::npos)
            row.fate = RowFate::Closed;
        else if (refund)
            row.fate = RowFate::Refund;
        else if (direction == "支出" || direction == "收入")
            row.fate = RowFate::Import;
        else
            row.fate = RowFate::Neutral;
        row.kind = direction == "收入" && !refund ? RecordKind::Income : RecordKind::Expense;
        checkAmount(row, readBillAmount(weChatCell(cells, AMOUNT)), refund ? Sign::Negated : Sign::Size);
        row.note = joined({row.counterpart, row.goods});
        // Without a merchant order number a refund has nothing to point to and original stays
        // empty.
        if (refund && !row.merchantOrder.empty())
            row.original = "m|" + row.merchantOrder; // the payment's merchant order number
        row.key = keyOf("wechat", row.order, row);
        const std::string remark = weChatCell(cells, REMARK);
        // Pushed as a copy because the fee row below starts from it.
        bill.rows.push_back(row);
        // The fee row is added whatever the main row's fate, closed and skipped rows included.
        if (const std::optional<double> fee = withdrawalFee(remark)) {
            BillRow charged = row;
            charged.fate = RowFate::Import;
            charged.kind = RecordKind::Expense;
            charged.category = gbkText("服务费");
            // Set directly from the fee rather than through checkAmount, so it gets no range check
            // and no Zero fate; withdrawalFee already excludes zero.
            charged.amount = formatDecimal(*fee);
            charged.note = joined({row.note, stored.once(remark)});
            // Clearing the order numbers and original keeps the fee from being paired with
            // payments or refunds.
            charged.order.clear();
            charged.merchantOrder.clear();
            charged.original.clear();
            charged.key = row.key + "|fee";
            bill.rows.push_back(std::move(charged));
        }
    }
    return bill;
}

// Reads the program's own export, which carries no order numbers, so rows are told apart by
// fingerprint at the end.
Bill readOwn(const TextTable& table, std::size_t headerRow) {
    Bill bill = billWithRoomFor(table);
    // Verbatim: quotes the program wrote are not turned into full-width ones.
    TextStore stored(bill.replaced, true);
    const Columns column(table.rows[headerRow]);
    const std::size_t DATE = column.at("日期");
    const std::size_t KIND = column.at("类别");
    const std::size_t ITEM = column.at("项目");
    const std::size_t QUANTITY = column.at("数量");
    const std::size_t WRITTEN_OFF = column.at("已销账");
    const std::size_t NOTE = column.at("备注");
    const std::size_t AMOUNT = column.at("金额");
    const std::size_t ACCOUNT = column.at("账户"); // where the user keeps accounts
    const std::size_t FEE = column.at("手续费");
    const std::string TRANSFER = "转账";
    // One entry per line, in step with bill.rows, for fingerprint.
    std::vector<std::vector<std::string>> cells;
    for (std::size_t r = headerRow + 1; r < table.rows.size(); ++r) {
        BillRow row;
        row.line = table.lines[r];
        // Set before any check, so skipped and transfer rows carry it too.
        row.itemFixed = true;
        cells.push_back(table.rows[r]);
        // Read without a seconds pointer, so row.seconds keeps its initial value for these rows.
        const std::optional<CalendarDate> date = readBillDate(cell(table.rows[r], DATE));
        const std::string kind = cell(table.rows[r], KIND);
        // kindName gives the GBK name, converted back to UTF-8 to compare with the cell; only
        // these four kinds are recognised.
        const auto kindOf = [&]() -> std::optional<RecordKind> {
            for (const RecordKind k : {RecordKind::Expense, RecordKind::Income, RecordKind::Lent, RecordKind::Borrowed})
                if (gbkToUtf8(kindName(k)) == kind)
                    return k;
            return std::nullopt;
        }();
        row.method = stored(rawCell(table.rows[r], ACCOUNT));
        // Checked before the kind, because 转账 is none of the four kinds and would otherwise be
        // skipped as unrecognised.
        if (date && kind == TRANSFER) { // 项目 names the account the money went to
            row.date = *date;
            row.fate = RowFate::Transfer;
            row.toMethod = stored(rawCell(table.rows[r], ITEM));
            // The fee cell is passed through normalizeDecimal without a range check of its own.
            row.fee = normalizeDecimal(cell(table.rows[r], FEE));
            row.note = stored.once(rawCell(table.rows[r], NOTE));
            checkAmount(row, readBillAmount(cell(table.rows[r], AMOUNT)), Sign::AsIs);
            bill.rows.push_back(std::move(row));
            continue;
        }
        // A row with no readable date is reported as not a record even when its kind is also
        // unknown; the date is checked first.
        if (!date || !kindOf) {
            row.fate = RowFate::Skipped;
            row.reason = gbkText(date ? "类别无法识别" : "不是记录（日期无法识别）");
            bill.rows.push_back(std::move(row));
            continue;
        }
        row.date = *date;
        row.kind = *kindOf;
        // Texts as exported, blanks and all: the program wrote them.
        row.item = stored(rawCell(table.rows[r], ITEM));
        row.quantity = normalizeDecimal(cell(table.rows[r], QUANTITY));
        row.writtenOff = normalizeDecimal(cell(table.rows[r], WRITTEN_OFF));
        row.note = stored.once(rawCell(table.rows[r], NOTE));
        row.fate = RowFate::Import;
        checkAmount(row, readBillAmount(cell(table.rows[r], AMOUNT)), Sign::AsIs);
        bill.rows.push_back(std::move(row));
    }
    // Keys come from the trimmed cells of each whole line; two identical lines are kept apart by
    // their count.
    fingerprint(bill.rows, "own", cells);
    return bill;
}

// True only for a non-empty run of ASCII digits; used where digitsOf's acceptance of a sign must
// not apply.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Returns an empty string for a format not in the table.
std::string formatName(BillFormat format) {
    for (const FormatSpec& spec : formats())
        if (spec.format == format)
            return gbkText(spec.name);
    return {};
}

std::string fateText(RowFate fate, const std::string& reason) {
    const std::string text = gbkText(fateEntry(fate).text);
    // Only a skipped row shows its reason, after a full-width colon; the reason is already GBK and
    // is not converted again.
    return fate == RowFate::Skipped && !reason.empty() ? text + gbkText("：") + reason : text;
}

bool importedByDefault(RowFate fate) { return fateEntry(fate).byDefault; }

// The names a payment can be found by; a refund's original is built with the same "o|" and "m|"
// prefixes so the two sides compare directly.
std::vector<std::string> paymentNames(const BillRow& row) {
    std::vector<std::string> names;
    if (!row.order.empty())
        names.push_back("o|" + row.order);
    if (!row.merchantOrder.empty())
        names.push_back("m|" + row.merchantOrder);
    return names;
}

bool importable(RowFate fate) { return fateEntry(fate).importable; }

// Rows are tried top to bottom and, within a row, the formats in table order; the first row
// holding every required cell of some format decides, and headerRow is set to it.
BillFormat recognise(const TextTable& table, std::size_t& headerRow) {
    for (std::size_t r = 0; r < table.rows.size() && r < ROWS_TO_LOOK_FOR_A_HEADER; ++r) {
        std::vector<std::string> cells;
        for (const std::string& cell : table.rows[r])
            cells.push_back(trimmed(cell));
        for (const FormatSpec& spec : formats()) {
            // Skipped because an empty list would match every row.
            if (spec.required.empty())
                continue;
            const bool all = std::all_of(spec.required.begin(), spec.required.end(), [&](std::string_view name) {
                return std::find(cells.begin(), cells.end(), name) != cells.end();
            });
            if (all) {
                headerRow = r;
                return spec.format;
            }
        }
    }
    // Reached when no known header appears within the first rows; the fullest row is taken as the
    // header.
    headerRow = guessHeaderRow(table);
    return BillFormat::Csv;
}

Bill readBill(const TextTable& table, BillFormat format, std::size_t headerRow) {
    Bill bill;
    switch (format) {
    case BillFormat::Alipay:
        bill = readAlipay(table, headerRow);
        break;
    case BillFormat::AlipayWeb:
        bill = readAlipayWeb(table, headerRow);
        break;
    case BillFormat::WeChat:
        bill = readWeChat(table, headerRow);
        break;
    case BillFormat::Own:
        bill = readOwn(table, headerRow);
        break;
    case BillFormat::Csv:
        // readCsv sets format, headerRow and header itself, so this case returns rather than
        // falling through to the lines below.
        return readCsv(table, guessMapping(table, headerRow));
    }
    bill.format = format;
    bill.headerRow = headerRow;
    // Relies on headerRow naming a row of the table, as recognise gives it.
    bill.header = table.rows[headerRow];
    return bill;
}

// Reads any CSV by a mapping; also callable with a mapping the user has corrected, which is kept
// in the bill.
Bill readCsv(const TextTable& table, const CsvMapping& mapping) {
    Bill bill = billWithRoomFor(table);
    TextStore stored(bill.replaced);
    bill.format = BillFormat::Csv;
    bill.headerRow = mapping.headerRow;
    bill.mapping = mapping;
    // A header row beyond the table leaves bill.header empty, and the loop below then reads no
    // lines.
    if (mapping.headerRow < table.rows.size())
        bill.header = table.rows[mapping.headerRow];
    // An unset column, or one past the row's end, reads as an empty cell.
    const auto cell = [](const std::vector<std::string>& row, const std::optional<std::size_t>& at) {
        return at && *at < row.size() ? trimmed(row[*at]) : std::string();
    };
    std::vector<std::vector<std::string>> cells;
    for (std::size_t r = mapping.headerRow + 1; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        BillRow made;
        made.line = table.lines[r];
        cells.push_back(row);
        const std::optional<CalendarDate> date = readBillDate(cell(row, mapping.date), &made.seconds);
        if (!date) {
            made.fate = RowFate::Skipped;
            // Without a date column every line is skipped with its own reason, so a mapping
            // lacking a date reads nothing.
            made.reason = gbkText(mapping.date ? "不是交易（日期无法识别）" : "没有指定日期列");
            bill.rows.push_back(std::move(made));
            continue;
        }
        made.date = *date;
        std::optional<double> amount;
        // A single amount column keeps its own sign. Otherwise a non-zero expense wins and is made
        // negative: income "" and expense "12.00" give -12; income "30" and expense "0" give 30;
        // both empty give no amount, so the row is skipped.
        if (mapping.amount) {
            amount = readBillAmount(cell(row, mapping.amount));
        } else {
            const std::optional<double> income = readBillAmount(cell(row, mapping.income));
            const std::optional<double> expense = readBillAmount(cell(row, mapping.expense));
            if (expense && *expense != 0)
                amount = -std::fabs(*expense);
            else if (income)
                amount = std::fabs(*income);
            else
                amount = expense;
        }
        // The sign decides the kind, and Sign::Size then stores only the size: "-8.5" becomes an
        // expense of 8.5, "8.5" an income of 8.5. A missing amount leaves Expense, and checkAmount
        // skips the row.
        made.kind = amount && *amount > 0 ? RecordKind::Income : RecordKind::Expense;
        made.fate = RowFate::Import;
        checkAmount(made, amount, Sign::Size);
        made.category = stored(cell(row, mapping.item));
        std::string note;
        // Note columns are joined in mapping order, empty cells left out.
        for (const std::size_t column : mapping.note)
            note = joined({note, cell(row, column)});
        made.note = stored.once(note);
        // The joined note doubles as the counterpart.
        made.counterpart = made.note;
        bill.rows.push_back(std::move(made));
    }
    // CSV lines carry no order numbers, so each row's key comes from its trimmed cells and its
    // count.
    fingerprint(bill.rows, "csv", cells);
    return bill;
}

std::size_t guessHeaderRow(const TextTable& table) {
    // Ties keep the earlier row because only a strictly larger count replaces it; an empty table
    // gives row 0.
    std::size_t best = 0, most = 0;
    for (std::size_t r = 0; r < table.rows.size() && r < ROWS_TO_LOOK_FOR_A_HEADER; ++r) {
        const auto filled = static_cast<std::size_t>(std::count_if(
            table.rows[r].begin(), table.rows[r].end(), [](const std::string& c) { return !trimmed(c).empty(); }));
        if (filled > most) {
            best = r;
            most = filled;
        }
    }
    return best;
}

CsvMapping guessMapping(const TextTable& table, std::size_t headerRow) {
    CsvMapping mapping;
    mapping.headerRow = headerRow;
    // With no such row the mapping stays empty apart from the header row.
    if (headerRow >= table.rows.size())
        return mapping;
    const auto& header = table.rows[headerRow];
    const auto has = [](const std::string& name, std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](std::string_view w) { return name.find(w) != std::string::npos; });
    };
    // A column is taken for money only where its cells hold amounts: a statement's 交易金额(收入)
    // may hold nothing but "-", the amount standing in another column.
    const auto holdsAmounts = [&](std::size_t column) {
        // Looks at up to 200 lines under the header. Cells of nothing but "-" and "/" count as
        // empty; the column qualifies when at least one cell is an amount and amounts make up at
        // least half the filled cells: 5 amounts among 10 filled pass, 4 do not.
        std::size_t filled = 0, amounts = 0;
        for (std::size_t r = headerRow + 1; r < table.rows.size() && r <= headerRow + 200; ++r) {
            const std::string text = column < table.rows[r].size() ? trimmed(table.rows[r][column]) : "";
            if (text.empty() || text.find_first_not_of("-/") == std::string::npos)
                continue;
            ++filled;
            amounts += readBillAmount(text).has_value();
        }
        return amounts > 0 && 2 * amounts >= filled;
    };
    // The chain of else-ifs gives each column at most one role, tried in this order: a header such
    // as 收入金额 becomes the income column before 金额 is considered. Date, income, expense, amount and
    // item each keep their first match; every matching note column is kept.
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = trimmed(header[i]);
        if (!mapping.date && has(name, {"日期", "时间", "Date", "date"}))
            mapping.date = i;
        else if (has(name, {"收入", "存入", "贷方"}) && holdsAmounts(i))
            mapping.income = mapping.income.value_or(i);
        else if (has(name, {"支出", "取出", "借方"}) && holdsAmounts(i))
            mapping.expense = mapping.expense.value_or(i);
        else if (!mapping.amount && has(name, {"金额", "Amount", "amount"}) && !has(name, {"余额"}) && holdsAmounts(i))
            mapping.amount = i;
        else if (!mapping.item && has(name, {"类别", "分类", "类型"}))
            mapping.item = i;
        else if (has(name, {"摘要", "备注", "用途", "对方", "说明", "附言"}))
            mapping.note.push_back(i);
    }
    // When both income and expense columns exist the single amount column is dropped; otherwise a
    // single amount column overrides a lone income or expense column.
    if (mapping.income && mapping.expense)
        mapping.amount.reset(); // two columns say more than one
    else if (mapping.amount)    // one column of amounts says it all
        mapping.income.reset(), mapping.expense.reset();
    return mapping;
}

std::optional<CalendarDate> readBillDate(std::string_view text, int* seconds) {
    const std::string cell = trimmed(text);
    // Re-points the view at the trimmed copy, which lives until the function returns.
    text = cell;
    // A workbook's day number: days since 1899-12-30, the time as a fraction.
    if (!text.empty() &&
        std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
        text.find('.') != 0) {
        double serial = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), serial);
        // (A YYYYMMDD date lies far beyond the range of day numbers.)
        if (error == std::errc{} && end == text.data() + text.size() && serial >= 20000 && serial < 80000) {
            const auto days = static_cast<long long>(std::floor(serial));
            if (seconds)
                *seconds = static_cast<int>(std::lround((serial - static_cast<double>(days)) * 86400)) % 86400;
            const CalendarDate date = dateOfDayNumber(dayNumber({1899, 12, 30}) + days);
            return date;
        }
    }
    int year = 0, month = 0, day = 0;
    std::size_t used = 0;
    // Eight digits count as YYYYMMDD only when a ninth digit does not follow; with nine or more,
    // the separated form is tried and fails for want of a separator.
    if (text.size() >= 8 && isDigits(text.substr(0, 8)) && (text.size() == 8 || !isDigits(text.substr(8, 1)))) {
        digitsOf(text.substr(0, 4), year);
        digitsOf(text.substr(4, 2), month);
        digitsOf(text.substr(6, 2), day);
        used = 8;
    } else {
        // year, a separator, month, a separator, day ("-", "/", ".", or 年 月 日)
        std::array<int*, 3> parts{&year, &month, &day};
        std::size_t at = 0;
        // Each part takes up to four digits; year and month must each be followed by one of the
        // listed separators, while the day needs none, and a trailing 日 is consumed.
        for (std::size_t p = 0; p < 3; ++p) {
            const std::size_t start = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            if (!digitsOf(text.substr(start, at - start), *parts[p]) || at - start > 4)
                return std::nullopt;
            if (p == 2)
                break;
            std::size_t separator = 0;
            for (const std::string_view mark : {"-", "/", ".", "年", "月"})
                if (text.substr(at).starts_with(mark))
                    separator = mark.size();
            if (separator == 0)
                return std::nullopt;
            at += separator;
        }
        if (text.substr(at).starts_with("日"))
            at += std::string_view("日").size();
        used = at;
    }
    // Every form ends here, so an impossible day such as the 30th of February is refused whatever
    // the notation.
    if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    // A time may follow: "12:34", "12:34:56", after a blank or a "T".
    std::string_view rest = text.substr(used);
    if (!rest.empty() && (rest.front() == ' ' || rest.front() == 'T'))
        rest.remove_prefix(1);
    // A rest of only blanks counts as no time at all, leaving seconds at 0.
    rest = std::string_view(trimmed(rest)).empty() ? std::string_view() : rest;
    int hour = 0, minute = 0, second = 0;
    if (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos || !digitsOf(rest.substr(0, colon), hour))
            return std::nullopt;
        rest.remove_prefix(colon + 1);
        const std::size_t next = rest.find(':');
        // The minutes run to the next colon or the end, so any text after them other than a colon
        // makes the whole cell unreadable.
        if (!digitsOf(rest.substr(0, std::min(next, rest.size())), minute))
            return std::nullopt;
        if (next != std::string_view::npos) {
            // Only the two characters after the second colon are read as seconds; anything after
            // them, such as fractions, is ignored.
            const std::string_view secondText = rest.substr(next + 1, 2);
            if (!digitsOf(secondText, second))
                return std::nullopt;
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    if (seconds)
        *seconds = hour * 3600 + minute * 60 + second;
    return CalendarDate{year, month, day};
}

std::optional<double> readBillAmount(std::string_view text) {
    std::string cleaned;
    const std::string cell = trimmed(text);
    std::string_view rest = cell;
    bool negative = false;
    // Parentheses mean a negative amount, as accountants write it.
    if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')') {
        negative = true;
        rest = rest.substr(1, rest.size() - 2);
    }
    while (!rest.empty()) {
        if ((rest.front() >= '0' && rest.front() <= '9') || rest.front() == '.') {
            cleaned += rest.front();
            rest.remove_prefix(1);
            continue;
        }
        bool dropped = false;
        // Currency marks, thousands separators, blanks and plus signs are dropped wherever they
        // appear: "¥ 1,234.50" reads as 1234.50.
        for (const std::string_view sign : {"¥", "￥", "$", "元", "RMB", "CNY", ",", "，", " ", "\t", "+"})
            if (rest.starts_with(sign)) {
                rest.remove_prefix(sign.size());
                dropped = true;
                break;
            }
        if (dropped)
            continue;
        // A minus counts only before the first digit and flips the sign, so "(1,234.50)" and
        // "-1234.50" both give -1234.5, while "(-5)" gives 5. A minus after a digit, as in "1-2",
        // refuses the cell.
        if (rest.front() == '-' && cleaned.empty()) {
            negative = !negative;
        } else if ((rest.front() >= '0' && rest.front() <= '9') || rest.front() == '.') {
            cleaned += rest.front();
        } else {
            return std::nullopt;
        }
        rest.remove_prefix(1);
    }
    // A cell with no digits, such as "-" or "¥", gives no amount rather than zero.
    if (cleaned.empty() || cleaned == ".")
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), value);
    // A text that cannot be one number, such as "1.2.3", gives no amount.
    if (error != std::errc{} || end != cleaned.data() + cleaned.size())
        return std::nullopt;
    return negative ? -value : value;
}
