// Importing a bill of 50,000 rows, its preview built (recognition, rows, item rules, refunds,
// duplicates against a ledger of 100,000 records), against reading and parsing the same file with
// no ledger work: the file read, decoded from GBK and split into rows.
#include "bench/benchsupport.h"
#include "core/import/billimport.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"

#include <cstdio>
#include <unistd.h>

namespace {

// The row count is also written into the bill's preamble as fixed text, so changing it here leaves
// that line still stating 50000.
constexpr int ROWS = 50'000;

struct Fixture {
    Fixture() : ledger(realisticLedger(100'000, 2020, 6)) {
        // An Alipay bill: its preamble, then rows of every kind the app writes.
        std::string text =
            "导出信息：\r\n共50000笔记录\r\n"
            "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\r\n";
        // Both tables are indexed by i % 5, so a category always comes with the same direction:
        // rows 0 to 2 of every five are expenses, row 3 (转账红包) is income and row 4 (投资理财) is
        // neither.
        const char* const categories[] = {"餐饮美食", "交通出行", "日用百货", "转账红包", "投资理财"};
        const char* const directions[] = {"支出", "支出", "支出", "收入", "不计收支"};
        for (int i = 0; i < ROWS; ++i) {
            char line[512];
            // For row 1234: 2024-11-03 10:34:34, counterpart 商户237, amount 235.34, and order
            // number 20240101220014 followed by 00001234, so every row's order number is distinct.
            std::snprintf(line, sizeof line,
                          "2024-%02d-%02d %02d:%02d:%02d,%s,商户%d,acc***@x.cn,商品说明%d,%s,%d.%02d,余额,交易成功,"
                          "20240101220014%08d\t,M%d\t,,\r\n",
                          1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, categories[i % 5], i % 997, i,
                          directions[i % 5], 1 + i % 500, i % 100, i, i);
            text += line;
        }
        // The file holds GBK bytes, so both benchmarks pay for decoding it from GBK.
        bytes = *utf8ToGbk(text);
        char pattern[] = "/tmp/mzimport-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = dir + "/bill.csv";
        writeFileAtomically(path, bytes);
    }
    ~Fixture() {
        std::remove(path.c_str());
        ::rmdir(dir.c_str());
    }
    Ledger ledger;
    std::string bytes, dir, path;
};

// Built on the first call, which main makes before any benchmark runs, so building the ledger and
// writing the file stay out of the timings.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_ImportPreview(benchmark::State& state) {
    Fixture& f = fixture();
    // Created once, outside the loop and const, so every iteration starts from the same memory and
    // no preview changes the next.
    const ImportMemory memory;
    for (auto _ : state) {
        TableProblem problem;
        const std::optional<OpenedBill> opened = openBill(readFile(f.path).bytes, problem);
        Bill bill = billRows(*opened, memory);
        preparePreview(bill, memory, f.ledger.records);
        benchmark::DoNotOptimize(importedRecords(bill, 1));
    }
}

// The baseline does the same file read and decoding, and splits the text on commas into rows, with
// no recognition and no ledger.
void BM_ReadAndParseBill(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const FileRead file = readFile(f.path);
        const std::optional<DecodedText> text = decodeText(file.bytes);
        TableProblem problem;
        benchmark::DoNotOptimize(parseCsv(text->text, ',', problem));
    }
}

BENCHMARK(BM_ImportPreview)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadAndParseBill)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("a bill of %d rows, %zu bytes; a ledger of 100000 records\n", ROWS, fixture().bytes.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("import with its preview / reading and parsing the bill", "BM_ImportPreview",
                        "BM_ReadAndParseBill");
    benchmark::Shutdown();
    return 0;
}
