// Bills brought in: each format read from a small file of its own with the traps real exports set,
// the rows' items and fates, no transaction imported twice, and every record out as CSV and back.
#include "core/export/csvexport.h"
#include "core/export/workbook.h"
#include "core/import/billimport.h"
#include "core/import/xlsxreader.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

std::string fixture(const std::string& name) { return readFile(std::string(FIXTURES_DIR) + "/import/" + name).bytes; }

std::string g(const char* utf8) { return gbkText(utf8); }

// A row as the tests compare it: day, kind, item, amount, fate (UTF-8).
std::string shown(const BillRow& row) {
    return (row.date.year ? formatDate(row.date.year, row.date.month, row.date.day) : std::string("-")) + " " +
           std::to_string(static_cast<int>(row.kind)) + " " + gbkToUtf8(row.item) + " " + row.amount + " " +
           gbkToUtf8(fateText(row.fate, "")) + (row.checked ? " ✓" : "");
}

struct Prepared {
    BillFormat format;
    Bill bill;
};

Prepared prepare(const std::string& bytes, const ImportMemory& memory = {},
                 const std::vector<LedgerRecord>& ledger = {}) {
    TableProblem problem;
    const std::optional<OpenedBill> opened = openBill(bytes, problem);
    EXPECT_TRUE(opened) << problem.message;
    if (!opened)
        return {BillFormat::Csv, {}};
    Bill bill = billRows(*opened, memory);
    EXPECT_TRUE(preparePreview(bill, memory, ledger));
    return {opened->format, std::move(bill)};
}

std::vector<std::string> shownRows(const Bill& bill) {
    std::vector<std::string> rows;
    for (const BillRow& row : bill.rows)
        if (row.fate != RowFate::Skipped)
            rows.push_back(shown(row));
    return rows;
}

TEST(Import, AnAlipayBillIsFoundByItsContentWhateverItsPreambleAndColumnOrder) {
    const Prepared alipay = prepare(fixture("alipay.csv"));
    EXPECT_EQ(alipay.format, BillFormat::Alipay);
    EXPECT_EQ(shownRows(alipay.bill), (std::vector<std::string>{
                                          "2024-01-03 1 早饭 12.50 导入 ✓", // 餐饮美食 at breakfast time
                                          "2024-01-05 1 打车 23.00 导入 ✓", // 滴滴 before the category
                                          "2024-01-08 2 红包礼金 200.00 导入 ✓",
                                          "2024-01-09 1 投资理财 1000.00 不计收支",
                                          "2024-01-10 1 日用品 8.00 交易关闭",
                                          "2024-01-12 1 衣服鞋帽 300.00 导入 ✓",
                                          "2024-01-15 1 衣服鞋帽 -100.00 退款 ✓", // the item of its payment
                                          "2024-01-16 1 退款 -8.00 退款（原交易未导入）",
                                          "2024-01-20 1 晚饭 0.00 金额为零",
                                      }));
    const BillRow& closed = alipay.bill.rows[4];
    EXPECT_EQ(closed.line, 29u);
    // Cells trimmed, quotes made full-width, the GB18030 character GBK lacks replaced and listed.
    EXPECT_EQ(gbkToUtf8(closed.note), "便利店□ 纸巾“柔”");
    EXPECT_EQ(alipay.bill.replaced, std::vector<std::string>{"𠀀"});
    EXPECT_EQ(alipay.bill.rows[0].order, "2024010322001400001111"); // the tab after it dropped
}

// A refund whose payment came in an earlier bill takes the item the payment has in the ledger;
// a transaction standing twice in one bill is offered unchecked as what it is.
TEST(Import, ARefundFindsItsPaymentInTheLedgerAndARepeatInTheBillIsSaidSo) {
    std::string bill = fixture("alipay.csv");
    const std::size_t payment = bill.find("2024-01-12 20:15:00");
    ASSERT_NE(payment, std::string::npos);
    const std::string paymentLine = bill.substr(payment, bill.find('\n', payment) + 1 - payment);
    bill.erase(payment, paymentLine.size());
    const std::vector<LedgerRecord> ledger = {LedgerRecord{
        .year = 2024, .month = 1, .day = 12, .item = g("外套"), .amount = "300.00", .note = g("某服装店 外套")}};
    const Prepared refund = prepare(bill, {}, ledger);
    EXPECT_EQ(shown(refund.bill.rows[5]), "2024-01-15 1 外套 -100.00 退款 ✓");

    const std::string first = bill.substr(bill.find("2024-01-03 08:12:30"));
    const Prepared twice = prepare(bill + first.substr(0, first.find('\n') + 1));
    EXPECT_EQ(shown(twice.bill.rows.back()), "2024-01-03 1 早饭 12.50 文件内重复");
    EXPECT_TRUE(importable(twice.bill.rows.back().fate));
}

TEST(Import, TheOlderAlipayExportItsRefundsAndItsFooter) {
    const Prepared web = prepare(fixture("alipay-web.csv"));
    EXPECT_EQ(web.format, BillFormat::AlipayWeb);
    EXPECT_EQ(shownRows(web.bill), (std::vector<std::string>{
                                       "2019-05-03 1 书籍报刊 45.00 导入 ✓",
                                       "2019-05-05 1 支付宝担保交易 199.00 导入 ✓",
                                       "2019-05-20 1 支付宝担保交易 -50.00 退款 ✓", // 成功退款, on its day
                                       "2019-05-07 1 支付宝担保交易 120.00 交易关闭",
                                       "2019-05-10 2 即时到账交易 500.00 导入 ✓",
                                   }));
    EXPECT_EQ(std::count_if(web.bill.rows.begin(), web.bill.rows.end(),
                            [](const BillRow& row) { return row.fate == RowFate::Skipped; }),
              7); // the totals, each shown with its reason, none fatal
}

// The same WeChat bill as a workbook, as the app exports it since 2025: header on row 17, amounts
// as numbers or as texts with thousands separators.
std::string weChatWorkbook(const std::string& csv, int headerRow) {
    TableProblem problem;
    const std::optional<OpenedBill> opened = openBill(csv, problem);
    Workbook book;
    book.sheets.push_back({"Sheet1", {}, false, "General"});
    int at = headerRow;
    for (std::size_t r = opened->headerRow; r < opened->table.rows.size(); ++r, ++at)
        for (std::size_t c = 0; c < opened->table.rows[r].size(); ++c) {
            WorkbookCell cell{shownGbk(opened->table.rows[r][c]), std::nullopt};
            if (c == 5 && r > opened->headerRow && r % 2 == 0)
                cell.number = readBillAmount(opened->table.rows[r][c]);
            book.sheets[0].cells[{at, static_cast<int>(c) + 1}] = cell;
        }
    book.sheets[0].cells[{1, 1}] = {g("微信支付账单明细"), std::nullopt};
    TempDir dir;
    std::string error;
    EXPECT_TRUE(writeWorkbook(book, dir.path() + "bill.xlsx", error)) << error;
    return dir.read("bill.xlsx");
}

// A workbook of 200 rows with one cell each in the last column a sheet has: laid out as one
// column, not sixteen thousand of mostly nothing.
TEST(Import, AWorkbookKeepsOnlyTheColumnsThatHoldCells) {
    Workbook book;
    book.sheets.push_back({"Sheet1", {}, false, "General"});
    for (int row = 1; row <= 200; ++row)
        book.sheets[0].cells[{row, 16384}] = {g("单元格"), std::nullopt};
    book.sheets[0].cells[{1, 2}] = {g("日期"), std::nullopt};
    TempDir dir;
    std::string error;
    ASSERT_TRUE(writeWorkbook(book, dir.path() + "far.xlsx", error)) << error;
    TableProblem problem;
    const std::optional<TextTable> table = readWorkbookTable(dir.read("far.xlsx"), problem);
    ASSERT_TRUE(table) << problem.message;
    ASSERT_EQ(table->rows.size(), 200u);
    EXPECT_EQ(table->rows[0], (std::vector<std::string>{"日期", "单元格"}));
    EXPECT_EQ(table->rows[1], (std::vector<std::string>{"", "单元格"}));
    EXPECT_EQ(table->lines[199], 200u);
}

TEST(Import, AWeChatBillAsCsvOrWorkbookIsOneBillAndNothingIsImportedTwice) {
    const std::string csv = fixture("wechat.csv");
    const Prepared first = prepare(csv);
    EXPECT_EQ(first.format, BillFormat::WeChat);
    const std::vector<std::string> expected = {
        "2024-12-02 1 商户消费 8.50 导入 ✓",   "2024-12-05 1 商户消费 28.16 导入 ✓",
        "2024-12-08 1 水果 35.16 导入 ✓", // the payment later refunded stays a payment
        "2024-12-08 1 水果 -35.16 退款 ✓",     "2024-12-10 1 零钱提现 100.00 不计收支",
        "2024-12-10 1 服务费 0.10 导入 ✓", // the withdrawal's fee
        "2024-12-15 2 工资 5000.00 导入 ✓",    "2024-12-20 1 商户消费 1312.00 导入 ✓",
        "2024-12-21 1 商户消费 0.00 金额为零",
    };
    EXPECT_EQ(shownRows(first.bill), expected);
    EXPECT_EQ(gbkToUtf8(first.bill.rows[1].note), "美团, 外卖 午餐\n盖浇饭"); // a quoted comma and line break
    EXPECT_EQ(first.bill.rows[2].line, 21u); // lines count from the file's, the quoted break included

    for (const int headerRow : {17, 18}) {
        const Prepared book = prepare(weChatWorkbook(csv, headerRow));
        EXPECT_EQ(book.format, BillFormat::WeChat);
        EXPECT_EQ(shownRows(book.bill), expected) << "header on row " << headerRow;
    }

    // Imported as CSV, the workbook adds nothing; and the CSV again adds nothing.
    ImportMemory memory;
    rememberImport(memory, markOf(first.bill));
    const std::vector<LedgerRecord> ledger = importedRecords(first.bill, 1);
    EXPECT_EQ(ledger.size(), 7u);
    for (const std::string& again : {weChatWorkbook(csv, 17), csv}) {
        const Prepared second = prepare(again, memory, ledger);
        EXPECT_TRUE(importedRecords(second.bill, 100).empty());
        EXPECT_EQ(second.bill.rows[0].fate, RowFate::AlreadyImported);
    }
}

// An import is written into the memory before its records are saved and once they are: killed in
// between, the next import counts it as imported only if the ledger holds its records.
TEST(Import, AnImportKilledBeforeOrAfterTheLedgerWasSavedIsImportedOnce) {
    const Prepared bill = prepare(fixture("wechat.csv"));
    const ImportMark mark = markOf(bill.bill);
    const std::vector<LedgerRecord> added = importedRecords(bill.bill, 1);
    for (const bool ledgerSaved : {false, true}) {
        ImportMemory memory;
        beginImport(memory, mark, added);
        // What the file holds after the kill, read back.
        std::optional<ImportMemory> read = parseImportMemory(serializeImportMemory(memory));
        ASSERT_TRUE(read);
        const std::vector<LedgerRecord> ledger = ledgerSaved ? added : std::vector<LedgerRecord>{};
        EXPECT_TRUE(settlePendingImports(*read, ledger));
        EXPECT_TRUE(read->pending.empty());
        const Prepared again = prepare(fixture("wechat.csv"), *read, ledger);
        EXPECT_EQ(importedRecords(again.bill, 100).size(), ledgerSaved ? 0u : added.size()) << ledgerSaved;
    }
    // Saved later: a pending import left waiting is settled once the ledger holds its records.
    ImportMemory memory;
    beginImport(memory, mark, added);
    EXPECT_FALSE(settlePendingImports(memory, {}, true));
    EXPECT_EQ(memory.pending.size(), 1u);
    EXPECT_TRUE(settlePendingImports(memory, added, true));
    EXPECT_TRUE(memory.wasImported(bill.bill.rows[0].key));
}

// Two computers' memories together: what either imported stays imported, what either forgot (an
// import undone) stays forgotten; the file written over another program's keeps both.
TEST(Import, TwoComputersMemoriesMergeFromTheOneBothRead) {
    ImportMemory base, mine, theirs;
    base.imported = {"a", "b"};
    mine.imported = {"a", "b", "c"}; // c imported here
    theirs.imported = {"b", "d"};    // a undone there, d imported there
    theirs.rules.push_back({ItemRule::Match::Contains, g("星巴克"), g("咖啡"), std::nullopt, false});
    const ImportMemory merged = mergeImportMemories(base, mine, theirs);
    EXPECT_EQ(merged.imported, (std::set<std::string>{"b", "c", "d"}));
    EXPECT_EQ(merged.rules.back().item, g("咖啡"));

    TempDir dir;
    const std::string ledger = dir.path() + "u.rec";
    dir.write("u.import", serializeImportMemory(theirs)); // written there since this run read `base`
    HistoryProblem problem;
    ASSERT_TRUE(storeImportMemory(ledger, base, mine, 1'765'000'000, problem));
    ImportMemory stored;
    ASSERT_EQ(loadImportMemory(ledger, stored), MemoryRead::Ok);
    EXPECT_EQ(stored.imported, merged.imported);
    EXPECT_EQ(sidecarVersions(ledger, Sidecar::ImportMemory).size(), 2u); // theirs, then the merged one
}

TEST(Import, OverlappingBillsAddEachTransactionOnceAndHandTypedRecordsAreFlagged) {
    // Two exports of one account: December 1-10 and December 8-31.
    const std::string csv = fixture("wechat.csv");
    const std::size_t header = csv.find("交易时间,交易类型");
    const std::size_t firstRow = csv.find('\n', header) + 1;
    const std::size_t eighth = csv.find("2024-12-08 18:30");
    const std::size_t fifteenth = csv.find("2024-12-15");
    const std::string early = csv.substr(0, fifteenth);
    const std::string late = csv.substr(0, firstRow) + csv.substr(eighth);
    ImportMemory memory;
    std::vector<LedgerRecord> ledger;
    for (const std::string& part : {early, late}) {
        const Prepared bill = prepare(part, memory, ledger);
        for (const LedgerRecord& record : importedRecords(bill.bill, static_cast<int>(ledger.size()) + 1))
            ledger.push_back(record);
        rememberImport(memory, markOf(bill.bill));
    }
    EXPECT_EQ(ledger.size(), 7u); // as the whole bill at once

    // A breakfast typed by hand: the bill's own is flagged and left unchecked.
    LedgerRecord typed{
        .id = 1, .kind = RecordKind::Expense, .year = 2024, .month = 12, .day = 2, .item = g("早饭"), .amount = "8.50"};
    const Prepared flagged = prepare(csv, {}, {typed});
    EXPECT_EQ(shown(flagged.bill.rows[0]), "2024-12-02 1 商户消费 8.50 可能重复");
    EXPECT_EQ(importedRecords(flagged.bill, 2).size(), 6u);
}

TEST(Import, AnyOtherCsvUnderAMappingAndTheTrapsOfABankStatement) {
    const Prepared bank = prepare(fixture("bank.csv"));
    EXPECT_EQ(bank.format, BillFormat::Csv);
    EXPECT_EQ(bank.bill.headerRow, 2u); // the row with the most cells filled
    EXPECT_EQ(shownRows(bank.bill), (std::vector<std::string>{
                                        "2024-01-27 1 其他 1234.56 导入 ✓", // no item column: 其他
                                        "2024-01-28 2 工资 8000.00 导入 ✓",
                                        "2024-01-29 1 房租 2500.00 导入 ✓", // parentheses: an expense
                                        "2024-01-29 1 房租 2500.00 导入 ✓", // the same cells twice: two rents
                                    }));
    // A statement whose 交易金额(收入)/(支出) hold only "-": the amounts stand in 记账金额.
    EXPECT_EQ(shownRows(prepare(fixture("icbc.csv")).bill),
              (std::vector<std::string>{"2024-03-01 1 超市购物 58.00 导入 ✓", "2024-03-02 2 工资 8000.00 导入 ✓",
                                        "2024-03-05 1 其他 300.00 导入 ✓"}));
    const BillRow& totals = bank.bill.rows.back();
    EXPECT_EQ(totals.fate, RowFate::Skipped);
    EXPECT_EQ(totals.line, 8u);
    EXPECT_EQ(gbkToUtf8(fateText(totals.fate, totals.reason)), "跳过：不是交易（日期无法识别）");

    // Separate income and expense columns, an empty cell or "-" being no amount; the mapping is
    // remembered by the header's names and offered for the next file with that header.
    const std::string twoColumns = "日期,收入,支出,说明\n20240105,,\"1,000.00\",买菜\n20240106,-,,零\n"
                                   "2024.01.07 09:30,300,-,退款\n";
    TableProblem problem;
    const std::optional<OpenedBill> opened = openBill(twoColumns, problem);
    ASSERT_TRUE(opened);
    CsvMapping mapping = guessMapping(opened->table, 0);
    EXPECT_EQ(mapping.date, 0u);
    EXPECT_EQ(mapping.income, 1u);
    EXPECT_EQ(mapping.expense, 2u);
    EXPECT_FALSE(mapping.amount);
    const Bill read = readCsv(opened->table, mapping);
    EXPECT_EQ(shownRows(read), (std::vector<std::string>{"2024-01-05 1  1000.00 导入", "2024-01-07 2  300.00 导入"}));
    EXPECT_EQ(read.rows[1].fate, RowFate::Skipped); // no amount at all
    ImportMemory memory;
    mapping.item = 3;
    memory.rememberMapping(opened->table.rows[0], mapping);
    const std::optional<ImportMemory> reread = parseImportMemory(serializeImportMemory(memory));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->mappingFor(opened->table.rows[0])->item, 3u);
    EXPECT_EQ(billRows(*opened, *reread).rows[0].category, g("买菜"));
}

TEST(Import, DatesAndAmountsAsBillsWriteThem) {
    struct DateCase {
        const char* text;
        std::optional<CalendarDate> date;
        int seconds;
    };
    for (const DateCase& c :
         {DateCase{"2024-01-27", CalendarDate{2024, 1, 27}, 0},
          DateCase{" 2024/1/27 12:34:56 ", CalendarDate{2024, 1, 27}, 45296},
          DateCase{"20240127", CalendarDate{2024, 1, 27}, 0}, DateCase{"2024年1月27日", CalendarDate{2024, 1, 27}, 0},
          DateCase{"2024-01-27T08:05", CalendarDate{2024, 1, 27}, 29100},
          DateCase{"45318.5", CalendarDate{2024, 1, 27}, 43200},  // a workbook's day
          DateCase{"45301.75", CalendarDate{2024, 1, 10}, 64800}, // eight characters, still a day number
          DateCase{"2024-02-30", std::nullopt, 0}, DateCase{"人民币合计", std::nullopt, 0},
          DateCase{"2024-01-27 25:00", std::nullopt, 0}}) {
        int seconds = 0;
        EXPECT_EQ(readBillDate(c.text, &seconds), c.date) << c.text;
        EXPECT_EQ(c.date ? seconds : 0, c.seconds) << c.text;
    }
    struct AmountCase {
        const char* text;
        std::optional<double> amount;
    };
    for (const AmountCase& c :
         {AmountCase{"¥28.16", 28.16}, AmountCase{"￥1,234.56", 1234.56}, AmountCase{" -1,234.56\t", -1234.56},
          AmountCase{"(2,500.00)", -2500.0}, AmountCase{"+12元", 12.0}, AmountCase{"-", std::nullopt},
          AmountCase{"", std::nullopt}, AmountCase{"12abc", std::nullopt}})
        EXPECT_EQ(readBillAmount(c.text), c.amount) << c.text;
}

TEST(Import, RulesApplyInOrderAndARowsItemChangedByHandBecomesOne) {
    BillRow row;
    row.kind = RecordKind::Expense;
    row.category = g("餐饮美食");
    row.counterpart = g("肯德基");
    row.seconds = 19 * 3600;
    const std::vector<ItemRule> defaults = defaultItemRules();
    EXPECT_EQ(itemFor(row, defaults), g("晚饭"));
    const ItemRule mine = ruleFromRow(row, g("零食饮料"));
    std::vector<ItemRule> rules = defaults;
    rules.insert(rules.begin(), mine); // the user's rule first
    EXPECT_EQ(itemFor(row, rules), g("零食饮料"));
    rules.push_back(ItemRule{ItemRule::Match::Contains, g("肯德基"), g("午饭"), std::nullopt, false});
    EXPECT_EQ(itemFor(row, rules), g("零食饮料")); // the first that matches
    row.kind = RecordKind::Income;
    EXPECT_EQ(itemFor(row, rules), g("午饭")); // the user's rule was for expenses
    row.category.clear();
    row.counterpart.clear();
    EXPECT_EQ(itemFor(row, defaults), g("其他"));
    // Only items of the default lists.
    for (const ItemRule& rule : defaults)
        EXPECT_FALSE(rule.item.empty());

    // A rule finds the words again, never a transaction's one-off number.
    for (const auto& [text, words] : {std::pair{"财付通 UA01234123412341234微信支付-北京一卡通", "微信支付-北京一卡通"},
                                      std::pair{"滴滴出行", "滴滴出行"}, std::pair{"POS 1234", "POS"},
                                      std::pair{"20240105123456", "20240105123456"}})
        EXPECT_EQ(gbkToUtf8(ruleWords(g(text))), words) << text;
}

TEST(Import, EveryRecordOutAsCsvAndBackIntoAnEmptyLedger) {
    const std::vector<LedgerRecord> records = {
        {1, RecordKind::Expense, 2026, 11, 3, g("早饭"), "2.00", "3.50", "0.00", g("豆浆, \"油条\"\n两根")},
        {2, RecordKind::Income, 2026, 11, 4, g("工资"), "1.00", "9000.00", "0.00", ""},
        {3, RecordKind::Lent, 2026, 11, 5, g("老王"), "1.00", "500.00", "200.00", g("月底还")},
        {4, RecordKind::Expense, 2026, 12, 1, g("退货"), "1.00", "-45.00", "0.00", " 先留空格"},
        {5, RecordKind::Expense, 2026, 12, 2, g("赠品"), "1.00", "0.00", "0.00", g("店里送的 'O'")},
    };
    const std::string csv = recordsCsv(records);
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF日期,类别,项目,数量,金额,已销账,备注\r\n"));
    EXPECT_NE(csv.find("\"豆浆, \"\"油条\"\"\n两根\""), std::string::npos);
    const Prepared back = prepare(csv);
    EXPECT_EQ(back.format, BillFormat::Own);
    std::vector<LedgerRecord> imported = importedRecords(back.bill, 1);
    for (std::size_t i = 0; i < imported.size(); ++i)
        imported[i].id = static_cast<int>(i) + 1;
    EXPECT_EQ(imported, records); // byte for byte, quotes and a zero amount too
    EXPECT_EQ(recordsCsv(records, CalendarDate{2026, 11, 4}, CalendarDate{2026, 11, 30}).find("早饭"),
              std::string::npos);
}

TEST(Import, ADamagedOrUnknownFileSaysWhatIsWrong) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {"quote_left_open", "日期,金额\n2024-01-01,5\n2024-01-02,\"6\n", "第3行的引号没有结束"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12),
         "文件既不是UTF-8也不是GB18030编码的文本，无法识别"},
        {"empty", "", "文件中没有任何内容"},
        {"zip_but_no_workbook", std::string("PK\x03\x04", 4) + std::string(40, 'x'), "不是工作簿（.xlsx）文件"},
    };
    for (const Case& c : cases) {
        TableProblem problem;
        EXPECT_FALSE(openBill(c.bytes, problem)) << c.name;
        EXPECT_EQ(problem.message, c.problem) << c.name;
    }
    // The memory of imports: damaged is reported, never taken for empty.
    TempDir dir;
    dir.write("u.import", "{\"version\": 1, \"rules\": [ {\"text\": 5} ]}");
    ImportMemory memory;
    EXPECT_EQ(loadImportMemory(dir.path() + "u.rec", memory), MemoryRead::Damaged);
    EXPECT_EQ(loadImportMemory(dir.path() + "none.rec", memory), MemoryRead::Missing);
    EXPECT_EQ(memory.rules, defaultItemRules());
}

} // namespace
