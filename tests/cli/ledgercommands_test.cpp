/*
 * Exercises the ledger command line end to end. Most tests call runLedgerCommand in this process
 * through run(), which feeds standard input from a string and returns the exit status with
 * standard output and standard error. A few tests start the built program through a shell to see
 * what only a process shows: a full disk, a closed pipe, a file-size limit, or two builds at once.
 * Each test builds ledgers in a TempDir with the build command, then checks the other commands
 * against worked figures: dump, page, stats, report, history, restore, import, merge, plan,
 * accounts and encryption. The status convention checked throughout is 0 for success, 1 for any
 * refusal or failure, 2 for a wrong password, and 3 for a merge stopped by conflicts.
 */
#include "cli/commandsupport.h"
#include "cli/ledgercommands.h"
#include "core/encryption/envelope.h"
#include "core/history/history.h"
#include "core/ledger/recordfile.h"
#include "tests/support/child.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The result of one in-process command: its exit status and everything it wrote to each stream.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Runs one command in this process with input as its standard input. terminal tells
// runLedgerCommand whether that input counts as a terminal; the password test sets it so a
// password may be asked for there.
CommandRun run(std::vector<std::string> args, const std::string& input = "", bool terminal = false) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = runLedgerCommand(args, in, out, err, terminal);
    return {status, out.str(), err.str()};
}

// The real program through the shell, for what only a process shows: its output on a full disk,
// a closed pipe, a file-size limit. Returns the exit status; standard error goes to `errFile`.
int shell(const std::string& command) {
    // The command is wrapped in single quotes for bash, so it must contain none itself; the cases
    // below therefore quote with double quotes. bash is needed for PIPESTATUS. A death by signal
    // is returned as 128 + the signal number, as the shell reports it, so it never equals the 1
    // the cases expect.
    const int status = std::system(("bash -c '" + command + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two records given out of id order: an expense, and a lent amount of 500 with 100 written off. A
// build renumbers them 1 and 2 in input order, as the first test checks.
const char* RECORDS = R"({"records": [
  {"id": 7, "kind": 1, "year": 2026, "month": 12, "day": 9, "item": "早饭", "amount": "12.5", "note": "豆浆油条"},
  {"id": 3, "kind": 3, "year": 2026, "month": 1, "day": 2, "item": "老王", "quantity": "1", "amount": "500",
   "writtenOff": "100", "note": ""}
]})";

TEST(Mzledger, BuildThenDumpShowsRecordsAsLoaded) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "张三", "--password", "密码"}, RECORDS).status, 0);

    const CommandRun dumped = run({"dump", file, "--password", "密码"});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    const auto json = nlohmann::json::parse(dumped.out);
    // The version field names the record format; a build with no --format writes the current one.
    EXPECT_EQ(json["version"], 2009.0629);
    EXPECT_EQ(json["user"], "张三");
    ASSERT_EQ(json["records"].size(), 2u);
    EXPECT_EQ(json["records"][0]["id"], 1);
    EXPECT_EQ(json["records"][0]["item"], "早饭");
    // Amounts come back with two decimals, and a record with no quantity reads back as 1.00.
    EXPECT_EQ(json["records"][0]["amount"], "12.50");
    EXPECT_EQ(json["records"][0]["quantity"], "1.00");
    EXPECT_EQ(json["records"][1]["id"], 2);
    EXPECT_EQ(json["records"][1]["writtenOff"], "100.00");

    // The older format is written on request. It holds no written-off amount, so the 100 reads
    // back as 0.00.
    ASSERT_EQ(run({"build", file, "--user", "张三", "--password", "密码", "--format", "1.x"}, RECORDS).status, 0);
    const auto legacy = nlohmann::json::parse(run({"dump", file, "--password", "密码"}).out);
    EXPECT_EQ(legacy["version"], 2007.1028);
    EXPECT_EQ(legacy["records"][1]["writtenOff"], "0.00");
}

TEST(Mzledger, DumpReportsWrongPasswordAndDamage) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);

    const CommandRun wrong = run({"dump", file, "--password", "PW"});
    // A wrong password gets status 2, apart from every other failure, which gets 1.
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("wrong password"), std::string::npos);

    std::string bytes = dir.read("u.rec");
    // Dropping the last ten bytes must be reported as damage, not as a wrong password.
    dir.write("cut.rec", bytes.substr(0, bytes.size() - 10));
    const CommandRun damaged = run({"dump", dir.path() + "cut.rec", "--password", "pw"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("damaged"), std::string::npos);

    EXPECT_EQ(run({"dump", dir.path() + "missing.rec", "--password", "pw"}).status, 1);
}

TEST(Mzledger, BadBuildInputWritesNothing) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // Each input must be refused at build, with a message and no file written: broken JSON, a
    // record with no amount, an item GBK cannot encode, a kind out of range, and a top level with
    // no records object.
    const std::pair<const char*, std::string> cases[] = {
        {"invalid_json", "{\"records\": ["},
        {"missing_amount", R"({"records": [{"id": 1, "kind": 1, "year": 2026, "month": 1, "day": 1, "item": "x"}]})"},
        {"not_gbk", R"({"records": [{"id": 1, "kind": 1, "year": 2026, "month": 1, "day": 1, "item": "😀",
                        "amount": "1"}]})"},
        {"kind_out_of_range", R"({"records": [{"id": 1, "kind": 70000, "year": 2026, "month": 1, "day": 1,
                                  "item": "x", "amount": "1"}]})"},
        {"no_records", "[]"},
    };
    // The file check runs after every case, so a file left by an earlier case would fail all later
    // ones as well.
    for (const auto& [name, input] : cases) {
        const CommandRun result = run({"build", file, "--user", "u", "--password", "pw"}, input);
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_FALSE(result.err.empty()) << name;
        EXPECT_FALSE(dir.exists("u.rec")) << name;
    }
    // The user name is checked like items: a name GBK cannot hold, or no --user at all, refuses
    // the build.
    EXPECT_EQ(run({"build", file, "--user", "😀", "--password", "pw"}, RECORDS).status, 1);
    EXPECT_EQ(run({"build", file, "--password", "pw"}, RECORDS).status, 1);
    EXPECT_FALSE(dir.exists("u.rec"));
}

TEST(Mzledger, ListFilesRoundTrip) {
    TempDir dir;
    const std::string file = dir.path() + "u.lio";
    // The empty string in the middle must survive the round trip in its place.
    ASSERT_EQ(run({"list-build", file}, R"(["早饭", "", "交通"])").status, 0);
    const CommandRun dumped = run({"list-dump", file});
    ASSERT_EQ(dumped.status, 0);
    EXPECT_EQ(nlohmann::json::parse(dumped.out), nlohmann::json::parse(R"(["早饭", "", "交通"])"));
    // Lists also refuse text GBK cannot hold, and write nothing.
    EXPECT_EQ(run({"list-build", dir.path() + "x.lio"}, R"(["😀"])").status, 1);
    EXPECT_FALSE(dir.exists("x.lio"));
}

TEST(Mzledger, HelpAndUnknownCommands) {
    const CommandRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // The general help names every command.
    for (const char* command : {"dump", "build", "list-dump", "page", "stats", "report", "workbook", "history"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    // Each command also answers --help with its own options and status 0.
    const CommandRun reportHelp = run({"report", "--help"}); // every command has its own
    EXPECT_EQ(reportHelp.status, 0);
    EXPECT_NE(reportHelp.out.find("--format"), std::string::npos);
    const CommandRun buildHelp = run({"build", "--help"}); // with the kinds a record may have
    for (const char* kind : {"1 支出", "2 收入", "3 借出", "4 借入"})
        EXPECT_NE(buildHelp.out.find(kind), std::string::npos) << kind;
    const CommandRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version line is exact, including its newline.
    EXPECT_EQ(version.out, "mzledger 2.0\n");

    // Every failure is one line that says what went wrong, after the program's name.
    TempDir dir;
    ASSERT_EQ(run({"build", dir.path() + "u.rec", "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    const std::string file = dir.path() + "u.rec";
    // Each failure with its expected status and a fragment its message must contain.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string says;
    } failures[] = {
        {{"frob"}, 1, "unknown command frob"},
        {{}, 1, "a command is required"},
        {{"dump", file, "--password", "pw", "--colour", "red"}, 1, "--colour"},
        {{"dump", file, "--password", "PW"}, 2, "wrong password"},
        {{"dump", dir.path() + "missing.rec", "--password", "pw"}, 1, "cannot be read"},
        {{"stats", "records", file, "--password", "pw", "--row", "xx"}, 1, "--row"},
        {{"page", "expense", file, "--password", "pw"}, 1, "--date"},
        {{"restore", file, "--password", "pw", "--version", "x", "--out", file}, 1, "a restored version is never"},
    };
    for (const auto& failure : failures) {
        const CommandRun result = run(failure.args);
        EXPECT_EQ(result.status, failure.status) << failure.says;
        // Every message starts with the program's name and is exactly one line: one newline in
        // all.
        EXPECT_TRUE(result.err.starts_with("mzledger: ")) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_NE(result.err.find(failure.says), std::string::npos) << result.err;
    }
}

TEST(Mzledger, PasswordsComeFromAFileTheEnvironmentOrTheTerminalAndNeverBecomeEmpty) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // A ledger whose password is empty: a password GBK cannot hold must not open it.
    Ledger empty;
    empty.userName = "u";
    empty.recordFilePath = file;
    ASSERT_TRUE(saveLedger(empty));
    const std::vector<std::vector<std::string>> commands = {
        {"dump", file},
        {"page", "expense", file, "--date", "2026-12-09"},
        {"stats", "period", file, "--from", "2026-12-01", "--to", "2026-12-09"},
        {"report", file, "--from", "2026-12-01", "--to", "2026-12-09", "--format", "I", "--out", dir.path() + "r.txt"},
        {"history", file},
        {"build", file, "--user", "u"},
    };
    // The same unencodable password is appended to each command that needs one. Each must answer
    // 2, and the report must not be written.
    for (std::vector<std::string> command : commands) {
        command.insert(command.end(), {"--password", "😀"});
        const CommandRun result = run(command, R"({"records": []})");
        EXPECT_EQ(result.status, 2) << command[0];
        EXPECT_NE(result.err.find("wrong password"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(dir.exists("r.txt"));

    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    // Only the first line of the password file is used; the rest is ignored.
    dir.write("pw.txt", "pw\nthe rest is not read\n");
    EXPECT_EQ(run({"dump", file, "--password-file", dir.path() + "pw.txt"}).status, 0);
    EXPECT_EQ(run({"dump", file, "--password-file", dir.path() + "none.txt"}).status, 1);
    {
        // ScopedEnv sets the variable for this block only.
        ScopedEnv variable("MZLEDGER_PASSWORD", "pw");
        EXPECT_EQ(run({"dump", file}).status, 0);
        // With both present, the --password option is used instead of the variable, so a wrong
        // option fails even though the variable is right.
        EXPECT_EQ(run({"dump", file, "--password", "PW"}).status, 2); // the option comes first
    }
    // With no option, file, variable or terminal, there is nowhere to read a password from: status
    // 1, and the message points to --password-file.
    const CommandRun none = run({"dump", file});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("--password-file"), std::string::npos);
    // With terminal true, the password is read from input and the prompt goes to standard error,
    // leaving standard output for the result.
    const CommandRun typed = run({"dump", file}, "pw\n", true); // asked at the terminal
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_NE(typed.err.find("password for"), std::string::npos);
}

TEST(Mzledger, OutputThatCannotBeWrittenEndsTheCommandWithAMessage) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // 3000 records make a dump far larger than the 4 KiB the file-size case allows, so every case
    // fails while writing and not after it.
    std::string records = R"({"records": [)";
    for (int i = 0; i < 3000; ++i)
        records += std::string(i ? "," : "") +
                   R"({"id": 1, "kind": 1, "year": 2026, "month": 1, "day": 1, "item": "x", "amount": "1"})";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, records + "]}").status, 0);
    // MZLEDGER_PATH is the built program. Its standard error goes to the err file, which each case
    // writes over.
    const std::string dump = std::string(MZLEDGER_PATH) + " dump " + file + " --password pw";
    const std::string err = " 2>" + dir.path() + "err";
    const struct {
        const char* name;
        std::string command;
        const char* reason;
    } cases[] = {
        {"full_disk", dump + " >/dev/full" + err, "No space left on device"},
        {"file_size_limit", "ulimit -f 4; " + dump + " >" + dir.path() + "out.json" + err, "File too large"},
        {"closed_pipe", "trap \"\" PIPE; " + dump + err + " | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}",
         "Broken pipe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell(c.command), 1) << c.name;
        // All of standard error is one exact line: the prefix, the fixed text, and the system's
        // reason for the failed write.
        EXPECT_EQ(dir.read("err"), std::string("mzledger: cannot write the output: ") + c.reason + "\n") << c.name;
    }
}

TEST(Mzledger, PageShowsTheWindowsListsAsJson) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // Three records in December 2026: a breakfast of quantity 2 at 3.5, a salary of 8000 on the
    // 1st, and 500 lent with 200 written off.
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, R"({"records": [
  {"id": 1, "kind": 1, "year": 2026, "month": 12, "day": 9, "item": "早饭", "quantity": "2", "amount": "3.5"},
  {"id": 2, "kind": 2, "year": 2026, "month": 12, "day": 1, "item": "工资", "amount": "8000"},
  {"id": 3, "kind": 3, "year": 2026, "month": 12, "day": 2, "item": "老王", "amount": "500", "writtenOff": "200"}
]})")
                  .status,
              0);
    // Shows one view for the 9th and parses it as ordered_json, so its keys keep the order
    // printed.
    const auto page = [&](const char* view) {
        const CommandRun result = run({"page", view, file, "--password", "pw", "--date", "2026-12-09"});
        EXPECT_EQ(result.status, 0) << result.err;
        return nlohmann::ordered_json::parse(result.out);
    };
    const auto expense = page("expense");
    EXPECT_EQ(expense["columns"], nlohmann::json::parse(R"(["序号", "类别", "日期", "项目", "金额", "备注"])"));
    // The expense list shows the total, 2 × 3.5 = 7.00, and has no side fields.
    EXPECT_EQ(expense["rows"], nlohmann::json::parse(R"([["0", "支出", "2026-12-09", "早饭", "7.00", ""]])"));
    EXPECT_TRUE(expense["fields"].empty());
    // The only income is dated the 1st, not the page's date, so the income list is empty.
    EXPECT_TRUE(page("income")["rows"].empty());
    const auto combined = page("combined");
    // The combined list holds the expense and the income; the debt is left out.
    EXPECT_EQ(combined["rows"].size(), 2u);
    EXPECT_EQ(combined["rows"][0][0], "1");
    // Today's expense is 7.00 and today's income 0.00. The month's income, 8000.00, counts the
    // 1st. dump() prints the keys in the order the command printed them.
    EXPECT_EQ(combined["fields"].dump(), R"({"今日支":"7.00","今日收":"0.00","本月支":"7.00","本月收":"8000.00"})");
    // Lent this month is 500 − 200 = 300.00: written-off amounts are subtracted.
    EXPECT_EQ(page("debt")["fields"].dump(), R"({"本月借出":"300.00","本月借入":"0.00"})");

    struct Bad {
        std::vector<std::string> args;
        int status;
    };
    // Refused: an unknown view, 30 February, no date, a wrong password (2), and a missing file.
    const Bad bad[] = {
        {{"page", "weekly", file, "--password", "pw", "--date", "2026-12-09"}, 1},
        {{"page", "debt", file, "--password", "pw", "--date", "2026-02-30"}, 1},
        {{"page", "debt", file, "--password", "pw"}, 1},
        {{"page", "debt", file, "--password", "PW", "--date", "2026-12-09"}, 2},
        {{"page", "debt", dir.path() + "none.rec", "--password", "pw", "--date", "2026-12-09"}, 1},
    };
    for (const Bad& b : bad) {
        const CommandRun result = run(b.args);
        EXPECT_EQ(result.status, b.status) << b.args[1] << " " << b.args.back();
        // Standard output stays empty on every failure, so no partial page is printed.
        EXPECT_TRUE(result.out.empty());
        EXPECT_FALSE(result.err.empty());
    }
}

TEST(Mzledger, StatsShowsEveryStatisticsView) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // May 2024: an expense of 2 × 3.5 = 7 on the 1st, a loan of 100 with 40 written off on the
    // 2nd, and an income of 100 on the 3rd.
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, R"({"records": [
  {"id": 1, "kind": 1, "year": 2024, "month": 5, "day": 1, "item": "早饭", "quantity": "2", "amount": "3.5"},
  {"id": 2, "kind": 2, "year": 2024, "month": 5, "day": 3, "item": "工资", "amount": "100"},
  {"id": 3, "kind": 3, "year": 2024, "month": 5, "day": 2, "item": "老王", "amount": "100", "writtenOff": "40"}
]})")
                  .status,
              0);
    const auto stats = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {"stats", options.front(), file, "--password", "pw"};
        args.insert(args.end(), options.begin() + 1, options.end());
        const CommandRun result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        // A failed run prints nothing; parsing "{}" instead keeps the test going, so the status
        // check above reports the failure.
        return nlohmann::ordered_json::parse(result.out.empty() ? "{}" : result.out);
    };
    const std::vector<std::string> may = {"--from", "2024-05-01", "--to", "2024-05-03"};
    // Joins the shared date range onto a view's own options.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto period = stats(with({"period", "--layout", "1", "--today", "2024-05-20"}, may));
    EXPECT_EQ(period["rows"].size(), 3u);
    // On the 2nd the debt column is −(100 − 40) = −60.00, and the running balance is −7 − 60 =
    // −67.00.
    EXPECT_EQ(period["rows"][1], nlohmann::json::parse(R"(["2024-05-02", "0.00", "0.00", "-60.00", "-67.00"])"));
    EXPECT_EQ(period["fields"]["查询天数："], "3");
    // After the income of 100 on the 3rd the balance is −67 + 100 = 33.00. All three records are
    // in May, so the month's balance is the same.
    EXPECT_EQ(period["fields"]["查询结余："], "33.00");
    EXPECT_EQ(period["fields"]["本月结余："], "33.00");
    EXPECT_EQ(period["fields"]["今日："], "2024-05-20");
    // Without --layout 1, debt totals are not computed and read N/A.
    EXPECT_EQ(stats({"period", "--from", "2024-05-01", "--to", "2024-05-03"})["fields"]["借出合计："], "N/A");

    const auto settle = stats({"settle", "--year", "2024"});
    EXPECT_EQ(settle["rows"].size(), 12u);
    // Month rows are labelled with three leading spaces. 2024 is a leap year, hence 366 days.
    EXPECT_EQ(settle["rows"][4][0], "   05月");
    EXPECT_EQ(settle["fields"]["查询天数："], "366");
    // A row is chosen by its label exactly as shown. The classic layout lists the expense and the
    // income but not the debt.
    EXPECT_EQ(stats({"records", "--row", "   05月", "--year", "2024"})["rows"].size(), 2u); // no debts classic
    // Layout 1 includes debts; column 7 of the debt's row is its written-off 40.00.
    EXPECT_EQ(stats({"records", "--row", "2024-05-02", "--layout", "1"})["rows"][0][7], "40.00");

    // 100 − 7 = 93.000, with three decimals; the debt is not counted.
    EXPECT_EQ(stats(with({"daily"}, may))["fields"]["总计："], "93.000");
    EXPECT_EQ(stats(with({"daily-debts"}, may))["rows"].size(), 1u);
    // The only expense is 100.00 percent of all expenses.
    EXPECT_EQ(stats(with({"share-expense"}, may))["rows"][0][2], "100.00");
    EXPECT_EQ(stats(with({"share-income"}, may))["columns"][2], "百分比(%)");
    // The keyword matches the breakfast, an expense, which counts as negative: −7.000.
    EXPECT_EQ(stats(with({"query", "--keyword", "饭"}, may))["fields"]["总计："], "-7.000");
    // The debt query nets the loan: −(100 − 40) = −60.000.
    EXPECT_EQ(stats({"debt-query", "--keyword", "老", "--year", "2024"})["fields"]["债务总计："], "-60.000");

    // Refused with 1: an unknown view, an empty keyword, a year that is not a number, a period
    // with no end, and layout 2.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"stats", "weekly", file, "--password", "pw"},
             {"stats", "query", file, "--password", "pw", "--keyword", "", "--year", "2024"},
             {"stats", "settle", file, "--password", "pw", "--year", "twenty"},
             {"stats", "period", file, "--password", "pw", "--from", "2024-05-01"},
             {"stats", "period", file, "--password", "pw", "--layout", "2", "--from", "2024-05-01", "--to",
              "2024-05-02"}}) {
        const CommandRun result = run(bad);
        EXPECT_EQ(result.status, 1) << bad[1];
        EXPECT_FALSE(result.err.empty());
    }
}

TEST(Mzledger, ReportWritesTheTextReport) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    const std::string out = dir.path() + "r.txt";
    const CommandRun written = run({"report", file, "--password", "pw", "--from", "2026-12-01", "--to", "2026-12-31",
                                    "--format", "II", "--out", out});
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string report = dir.read("r.txt");
    EXPECT_EQ(report.find("2026-12-09"), 198u); // right after the title (80 bytes) and the hyphens, both with CR LF
    // The report ends with CR LF, like its other lines.
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
    // III is not a report format, so the command fails with 1; a wrong password below gets 2.
    EXPECT_EQ(run({"report", file, "--password", "pw", "--from", "2026-12-01", "--to", "2026-12-31", "--format", "III",
                   "--out", out})
                  .status,
              1);
    EXPECT_EQ(run({"report", file, "--password", "x", "--from", "2026-12-01", "--to", "2026-12-31", "--format", "I",
                   "--out", out})
                  .status,
              2);
}

TEST(Mzledger, ReportsNeverLandOnARecordFile) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    ASSERT_EQ(run({"build", dir.path() + "v.rec", "--user", "v", "--password", "pw"}, RECORDS).status, 0);
    // A link named like a text file that points at the ledger.
    ASSERT_EQ(::symlink(file.c_str(), (dir.path() + "link.txt").c_str()), 0);
    const std::string ledger = dir.read("u.rec"), other = dir.read("v.rec");
    for (const char* command : {"report", "workbook"}) {
        // The ledger by its own path, by a path through "./", and through the link, plus another
        // ledger. All are refused, so the refusal does not depend on how the path is spelled or on
        // which ledger is being read.
        for (const std::string& out : {file, dir.path() + "./u.rec", dir.path() + "link.txt", dir.path() + "v.rec"}) {
            const CommandRun refused = run({command, file, "--password", "pw", "--from", "2026-12-01", "--to",
                                            "2026-12-31", "--format", "I", "--out", out});
            EXPECT_EQ(refused.status, 1) << command << " " << out;
            EXPECT_NE(refused.err.find("record file"), std::string::npos) << refused.err;
        }
    }
    EXPECT_EQ(dir.read("u.rec"), ledger); // byte for byte
    EXPECT_EQ(dir.read("v.rec"), other);
}

TEST(Mzledger, ReadersRefuseWhatIsNoFileAndDamagedLists) {
    TempDir dir;
    // A FIFO in place of the ledger. Opening it for reading could wait for a writer, so the run
    // goes in a child process that can time out instead of hanging the test.
    ASSERT_EQ(::mkfifo((dir.path() + "x.rec").c_str(), 0600), 0);
    const ChildEnd end = runInChild([&] { return run({"dump", dir.path() + "x.rec", "--password", "pw"}).status; });
    EXPECT_FALSE(end.timedOut); // a FIFO is refused, not waited on
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_NE(run({"dump", dir.path() + "x.rec", "--password", "pw"}).err.find("not a regular file"),
              std::string::npos);

    // Bytes that form no list file must be reported as damaged.
    dir.write("random.lio", "\x13\x37\xde\xad\xbe\xef\x01\x02\x03\x04\x05");
    const CommandRun damaged = run({"list-dump", dir.path() + "random.lio"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("damaged"), std::string::npos);
    ASSERT_EQ(run({"list-build", dir.path() + "ok.lio"}, R"(["早饭"])").status, 0);
    EXPECT_EQ(run({"list-dump", dir.path() + "ok.lio"}).status, 0);
}

TEST(Mzledger, BuildOverALinkedLedgerKeepsTheLinkAndTheHistoryBesideTheTarget) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.path() + "Sync").c_str(), 0700), 0);
    const std::string synced = dir.path() + "Sync/synced.rec", link = dir.path() + "u.rec";
    // The real ledger lives in a subfolder; the link to it is created next.
    ASSERT_EQ(run({"build", synced, "--user", "u", "--password", "pw"}, R"({"records": []})").status, 0);
    ASSERT_EQ(::symlink(synced.c_str(), link.c_str()), 0);
    // Building through the link writes the target and leaves the link in place, as lstat shows.
    ASSERT_EQ(run({"build", link, "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(nlohmann::json::parse(run({"dump", synced, "--password", "pw"}).out)["records"].size(), 2u);
    // Both computers see one history through the sync tool: it lies beside the target.
    EXPECT_EQ(dir.namesIn("Sync/history/synced").size(), 2u);
    EXPECT_FALSE(dir.exists("history"));
    // History through the link lists the target's versions, the newest with 2 records.
    const auto versions = nlohmann::json::parse(run({"history", link, "--password", "pw"}).out)["versions"];
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0]["records"], 2);
}

TEST(Mzledger, QueriesCheckTheKeywordFirstAndShowItAsTyped) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, R"({"records": []})").status, 0);
    // The ledger is empty, so the message can only come from checking the keyword first.
    const CommandRun empty = run({"stats", "query", file, "--password", "pw", "--keyword", "", "--year", "2024"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("关键字不能为空！"), std::string::npos) << empty.err;

    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    // A keyword GBK cannot hold is still accepted, and it is shown back exactly as typed.
    const CommandRun shown = run({"stats", "query", file, "--password", "pw", "--keyword", "早饭😀", "--year", "2026"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(nlohmann::json::parse(shown.out)["rows"][11][2], "早饭😀");
}

TEST(Mzledger, AmountsThatAreNotFiniteCountAsZero) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // nan and 1e999, which overflows to infinity, are accepted. Only the 2.5 counts, so the day's
    // expense is 2.50, and column 5 of the first row reads 0.00.
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, R"({"records": [
        {"id": 1, "kind": 1, "year": 2026, "month": 12, "day": 9, "item": "a", "amount": "nan"},
        {"id": 2, "kind": 1, "year": 2026, "month": 12, "day": 9, "item": "b", "amount": "1e999"},
        {"id": 3, "kind": 1, "year": 2026, "month": 12, "day": 9, "item": "c", "amount": "2.5"}]})")
                  .status,
              0);
    const auto page =
        nlohmann::json::parse(run({"page", "combined", file, "--password", "pw", "--date", "2026-12-09"}).out);
    EXPECT_EQ(page["fields"]["今日支"], "2.50");
    EXPECT_EQ(page["rows"][0][5], "0.00");
}

TEST(Mzledger, AFileSizeLimitEndsTheCommandWithAMessageNotASignal) {
    TempDir dir;
    std::string records = R"({"records": [)";
    // 300 records give a record file larger than 4 KiB, so the build hits the limit while writing.
    for (int i = 0; i < 300; ++i)
        records += std::string(i ? "," : "") +
                   R"({"id": 1, "kind": 1, "year": 2026, "month": 1, "day": 1, "item": "x", "amount": "1"})";
    records += "]}";
    dir.write("in.json", records);
    // exec replaces the shell, so the status is the program's own: a death by SIGXFSZ would show
    // as a signal, not an exit.
    const std::string command = "ulimit -f 4; exec " MZLEDGER_PATH " build " + dir.path() +
                                "u.rec --user u --password pw < " + dir.path() + "in.json 2>" + dir.path() + "err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(dir.read("err").find("cannot be written"), std::string::npos);
    // No temporary file is left beside u.rec.
    EXPECT_FALSE(dir.hasTemporaryOf("u.rec"));
}

TEST(Mzledger, EveryBuildIsAVersionThatRestoresByteForByte) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, R"({"records": []})").status, 0);
    // The bytes of the empty build, kept to compare with what restore gives back.
    const std::string empty = dir.read("u.rec");
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);

    const CommandRun listed = run({"history", file, "--password", "pw"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto versions = nlohmann::json::parse(listed.out)["versions"];
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0]["records"], 2); // newest first
    EXPECT_EQ(versions[1]["records"], 0);
    // The saved time has the 19 characters of the form shown.
    EXPECT_EQ(versions[0]["saved"].get<std::string>().size(), 19u); // YYYY-MM-DD HH:MM:SS

    // The older version is the empty ledger.
    const std::string id = versions[1]["id"];
    ASSERT_EQ(run({"restore", file, "--password", "pw", "--version", id, "--out", dir.path() + "old.rec"}).status, 0);
    EXPECT_EQ(dir.read("old.rec"), empty);
    EXPECT_EQ(run({"restore", file, "--password", "pw", "--version", id, "--out", file}).status, 1); // never over it
    // An id that names no version fails with 1.
    EXPECT_EQ(
        run({"restore", file, "--password", "pw", "--version", "19990101-000000", "--out", dir.path() + "x"}).status,
        1);
    EXPECT_EQ(run({"history", file, "--password", "PW"}).status, 2);

    // A version cut short is listed with the reason and is never restored.
    const std::string stored = "history/u/" + id + ".zst";
    // Keeps only the first 20 bytes of the stored version, which is named by its id under
    // history/u.
    dir.write(stored, dir.read(stored).substr(0, 20));
    const auto relisted = nlohmann::json::parse(run({"history", file, "--password", "pw"}).out)["versions"];
    ASSERT_EQ(relisted.size(), 2u);
    EXPECT_EQ(relisted[0]["records"], 2);
    // The cut version is still listed, with no record count and the reason; the newer one still
    // reads.
    EXPECT_TRUE(relisted[1]["records"].is_null());
    EXPECT_EQ(relisted[1]["problem"], "damaged: 文件不完整");
    // A damaged version restores nothing, not even a partial file.
    EXPECT_EQ(run({"restore", file, "--password", "pw", "--version", id, "--out", dir.path() + "torn.rec"}).status, 1);
    EXPECT_FALSE(dir.exists("torn.rec"));
}

TEST(Mzledger, ADamagedOrMissingLedgerIsRecoveredFromItsVersionsAlone) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    const std::string whole = dir.read("u.rec");
    // Cut short, gone, its first bytes zeroed, zeroed whole: the versions answer to their own
    // password, never to the empty one a zeroed header would seem to hold.
    std::string firstZeroed = whole;
    // Zeroes the first 4096 bytes, or the whole file when it is shorter.
    std::fill_n(firstZeroed.begin(), std::min<std::size_t>(4096, whole.size()), '\0');
    // Four damages in turn: two bytes of garbage, the file removed (the empty string stands for
    // this case), the head zeroed, and the whole file zeroed.
    for (const std::string& damage :
         {std::string("\x01\x02"), std::string(), firstZeroed, std::string(whole.size(), '\0')}) {
        if (damage.empty())
            std::remove(file.c_str());
        else
            dir.write("u.rec", damage);
        const CommandRun listed = run({"history", file, "--password", "pw"});
        ASSERT_EQ(listed.status, 0) << listed.err;
        const auto versions = nlohmann::json::parse(listed.out)["versions"];
        // Each time, the one version from the build is still listed and opens only with its own
        // password; an empty password is refused like any other wrong one.
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(run({"history", file, "--password", "nope"}).status, 2);
        EXPECT_EQ(run({"history", file, "--password", ""}).status, 2);
        const std::string id = versions[0]["id"];
        EXPECT_EQ(run({"restore", file, "--password", "nope", "--version", id, "--out", dir.path() + "x.rec"}).status,
                  2);
        ASSERT_EQ(run({"restore", file, "--password", "pw", "--version", id, "--out", dir.path() + "back.out"}).status,
                  0);
        // The restored bytes equal the file as it was built.
        EXPECT_EQ(dir.read("back.out"), whole);
    }
}

// What killed writes of the plan, the import memory and a merge's OUT left goes with the next
// command on the ledger or into OUT, as a record file's leftovers do.
TEST(Mzledger, TemporaryFilesOfKilledWritesBesideALedgerAreRemoved) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    // Leftovers named as killed writes leave them: the file's name, .saving-, and a random tail.
    for (const char* leftover : {"u.plan.saving-Ab12Cd", "u.import.saving-Ef34Gh", "merged.rec.saving-Ij56Kl"})
        dir.write(leftover, "half of a file");
    // Opening the ledger for a dump removes the plan and import leftovers beside it.
    ASSERT_EQ(run({"dump", file, "--password", "pw"}).status, 0);
    EXPECT_FALSE(dir.exists("u.plan.saving-Ab12Cd"));
    EXPECT_FALSE(dir.exists("u.import.saving-Ef34Gh"));
    ASSERT_EQ(::mkdir((dir.path() + "out").c_str(), 0700), 0);
    dir.write("out/merged.rec.saving-Ij56Kl", "half of a merge");
    // Base, mine and theirs are the same file, so the merge is clean; writing OUT removes the
    // leftover beside it.
    ASSERT_EQ(run({"merge", "--base", file, "--mine", file, "--theirs", file, "--password", "pw", "--out",
                   dir.path() + "out/merged.rec"})
                  .status,
              0);
    EXPECT_FALSE(dir.exists("out/merged.rec.saving-Ij56Kl"));
}

TEST(Mzledger, AHistoryThatCannotBeWrittenIsToldAndTheBuildStillSucceeds) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // A plain file named history stands where the versions folder goes, so the version cannot be
    // saved.
    dir.write("history", "a file where the history's folder should be");
    const CommandRun built = run({"build", file, "--user", "u", "--password", "pw"}, RECORDS);
    // The record file is written anyway; the lost version is only a warning on standard error,
    // with status 0.
    EXPECT_EQ(built.status, 0);
    EXPECT_NE(built.err.find("mzledger: the version history could not be saved: "), std::string::npos) << built.err;
    EXPECT_TRUE(dir.exists("u.rec"));
    const CommandRun listed = run({"history", file, "--password", "pw"});
    EXPECT_EQ(listed.status, 1); // not an empty list
    // The history command reports the unusable folder instead of listing nothing.
    EXPECT_NE(listed.err.find("cannot be read"), std::string::npos) << listed.err;
}

// Two builds of one file at the same moment, a few rounds: each that exits 0 is in the file or
// the history, and the file holds one of those that did.
TEST(Mzledger, TwoBuildsAtOnceLoseNothing) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    std::string big = R"({"records": [)";
    // 4000 records per build, each with the note placeholder.
    for (int i = 0; i < 4000; ++i)
        big +=
            std::string(i ? "," : "") +
            R"({"id": 1, "kind": 1, "year": 2026, "month": 1, "day": 1, "item": "x", "amount": "1", "note": "NOTE"})";
    big += "]}";
    std::vector<std::string> builds;
    for (int round = 0; round < 4; ++round) {
        for (const char* name : {"a", "b"}) {
            std::string input = big;
            // Only the first NOTE is replaced, so the first record's note names the build and its
            // round, such as a2.
            input.replace(input.find("NOTE"), 4, std::string(name) + std::to_string(round));
            dir.write(std::string(name) + ".json", input);
        }
        const std::string one =
            std::string(MZLEDGER_PATH) + " build " + file + " --user u --password pw < " + dir.path();
        // Both builds run at once in background subshells. Each writes its exit status to its own
        // file, and wait returns once both have ended.
        const std::string both = "(" + one + "a.json; echo $? > " + dir.path() + "a.status) & (" + one +
                                 "b.json; echo $? > " + dir.path() + "b.status) & wait";
        ASSERT_EQ(std::system(both.c_str()), 0);
        for (const char* name : {"a", "b"})
            if (dir.read(std::string(name) + ".status") == "0\n")
                builds.push_back(std::string(name) + std::to_string(round));
    }
    ASSERT_FALSE(builds.empty());
    const auto versions = nlohmann::json::parse(run({"history", file, "--password", "pw"}).out)["versions"];
    std::set<std::string> kept;
    for (const auto& version : versions) {
        // Restores each version in turn and collects its first record's note.
        run({"restore", file, "--password", "pw", "--version", version["id"], "--out", dir.path() + "v.out"});
        kept.insert(
            nlohmann::json::parse(run({"dump", dir.path() + "v.out", "--password", "pw"}).out)["records"][0]["note"]);
    }
    for (const std::string& build : builds)
        EXPECT_TRUE(kept.contains(build)) << "build " << build << " exited 0 and is lost";
    const auto now = nlohmann::json::parse(run({"dump", file, "--password", "pw"}).out);
    // The file itself holds one of the successful builds.
    EXPECT_NE(std::find(builds.begin(), builds.end(), now["records"][0]["note"]), builds.end());
    EXPECT_FALSE(dir.hasTemporaryOf("u.rec"));
}

TEST(Mzledger, OpeningALedgerWritesTheVersionsAKilledWriterLeft) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, RECORDS).status, 0);
    HistoryProblem problem;
    // As a build killed before its version was written leaves it.
    ASSERT_TRUE(keepPendingVersion(file, file, VersionReason::OtherWriter, std::time(nullptr) + 5, problem));
    // A half-written version file, as a killed write leaves it.
    dir.write("history/u/1.zst.saving-k1ll3d", "half a version");
    // Opening the ledger writes the pending version and removes both leftovers.
    ASSERT_EQ(run({"dump", file, "--password", "pw"}).status, 0);
    EXPECT_TRUE(dir.namesIn("history/u", ".pending-").empty());
    EXPECT_FALSE(dir.exists("history/u/1.zst.saving-k1ll3d"));
    const auto versions = nlohmann::json::parse(run({"history", file, "--password", "pw"}).out)["versions"];
    ASSERT_EQ(versions.size(), 1u); // the same bytes as the build's version: no second one
    // The version kept is the build's own, with no reason set.
    EXPECT_EQ(versions[0]["reason"], "");
}

TEST(Mzledger, ImportABillOnceExportEveryRecordAndImportThemBack) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // Bills from the test fixtures folder.
    const std::string bills = std::string(FIXTURES_DIR) + "/import/";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, R"({"records": []})").status, 0);
    const std::string empty = dir.read("u.rec");

    // A dry run previews what would be imported and writes nothing.
    const CommandRun dry = run({"import", file, bills + "wechat.csv", "--password", "pw", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const auto preview = nlohmann::json::parse(dry.out);
    EXPECT_EQ(preview["format"], "微信支付账单");
    EXPECT_EQ(preview["added"], 7);
    EXPECT_EQ(preview["rows"][0], nlohmann::json::parse(R"({"line": 18, "date": "2024-12-02", "kind": "支出",
        "item": "商户消费", "amount": "8.50", "note": "早餐店 豆浆油条", "fate": "导入"})"));
    EXPECT_EQ(dir.read("u.rec"), empty); // nothing written

    const CommandRun done = run({"import", file, bills + "wechat.csv", "--password", "pw"});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(nlohmann::json::parse(done.out)["added"], 7);
    // The same bill again adds nothing; its rows are recognised as already imported.
    const auto again = nlohmann::json::parse(run({"import", file, bills + "wechat.csv", "--password", "pw"}).out);
    EXPECT_EQ(again["added"], 0);
    EXPECT_EQ(again["rows"][0]["fate"], "已导入");
    const auto versions = nlohmann::json::parse(run({"history", file, "--password", "pw"}).out)["versions"];
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(nlohmann::json::parse(run({"dump", file, "--password", "pw"}).out)["records"].size(), 7u);

    // A bank's CSV under a mapping; every record out as CSV, and into an empty ledger again.
    const CommandRun bank = run({"import", file, bills + "bank.csv", "--password", "pw", "--map",
                                 "date=交易日期,amount=交易金额,item=对方户名,note=摘要"});
    ASSERT_EQ(bank.status, 0) << bank.err;
    EXPECT_EQ(nlohmann::json::parse(bank.out)["rows"][0]["item"], "京东商城");
    ASSERT_EQ(run({"export-csv", file, "--password", "pw", "--out", dir.path() + "all.csv"}).status, 0);
    // Export, like the reports, refuses to write over a record file.
    EXPECT_EQ(run({"export-csv", file, "--password", "pw", "--out", file}).status, 1); // never over a record file
    const std::string other = dir.path() + "v.rec";
    ASSERT_EQ(run({"build", other, "--user", "v", "--password", "pw"}, R"({"records": []})").status, 0);
    // The exported CSV, imported into an empty ledger, must give the same records. Ids are dropped
    // from the comparison because each ledger numbers its own.
    ASSERT_EQ(run({"import", other, dir.path() + "all.csv", "--password", "pw"}).status, 0);
    auto records = [&](const std::string& ledger) {
        auto list = nlohmann::json::parse(run({"dump", ledger, "--password", "pw"}).out)["records"];
        for (auto& record : list)
            record.erase("id");
        return list;
    };
    EXPECT_EQ(records(other), records(file));

    // A wrong password, a file of no kind, a mapping that names no column.
    EXPECT_EQ(run({"import", file, bills + "bank.csv", "--password", "nope"}).status, 2);
    // Four bytes that match no bill format fail with 1, as does a mapping that names a missing
    // column.
    dir.write("junk.bin", std::string("\xff\xfe\x00\x01", 4));
    EXPECT_EQ(run({"import", file, dir.path() + "junk.bin", "--password", "pw"}).status, 1);
    EXPECT_EQ(run({"import", file, bills + "bank.csv", "--password", "pw", "--map", "date=无此列"}).status, 1);
}

TEST(Mzledger, MergeTakesBothSidesAndStopsAtConflictsUnlessToldWhichToPrefer) {
    TempDir dir;
    // Builds a ledger with one record per letter of items, ids from 1, all expenses of 1 on the
    // same day, so the dumped items spell the letters back.
    const auto build = [&](const std::string& name, const std::string& items, const std::string& password = "pw") {
        std::string json = R"({"records": [)";
        for (std::size_t i = 0; i < items.size(); ++i)
            json += std::string(i ? "," : "") + R"({"id": )" + std::to_string(i + 1) +
                    R"(, "kind": 1, "year": 2026, "month": 12, "day": 1, "item": ")" + items[i] +
                    R"(", "amount": "1"})";
        ASSERT_EQ(run({"build", dir.path() + name, "--user", "u", "--password", password}, json + "]}").status, 0);
    };
    const auto items = [&](const std::string& name) {
        std::string text;
        const auto dumped = nlohmann::json::parse(run({"dump", dir.path() + name, "--password", "pw"}).out);
        for (const auto& record : dumped["records"])
            text += record["item"].get<std::string>();
        return text;
    };
    // Merges base.rec with the given sides into merged/out.rec; more holds extra options such as
    // --prefer.
    const auto merge = [&](const std::string& mine, const std::string& theirs, std::vector<std::string> more) {
        std::vector<std::string> args = {"merge",
                                         "--base",
                                         dir.path() + "base.rec",
                                         "--mine",
                                         dir.path() + mine,
                                         "--theirs",
                                         dir.path() + theirs,
                                         "--password",
                                         "pw",
                                         "--out",
                                         dir.path() + "merged/out.rec"};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    };
    ASSERT_EQ(::mkdir((dir.path() + "merged").c_str(), 0700), 0);
    build("base.rec", "ABC");
    build("mine.rec", "ABCD");  // D added here
    build("theirs.rec", "ACE"); // B deleted, E added there
    // Mine adds D; theirs deletes B and adds E. No record is changed on both sides, so the merge
    // is clean.
    const CommandRun clean = merge("mine.rec", "theirs.rec", {});
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(nlohmann::json::parse(clean.out),
              nlohmann::json::parse(R"({"added": 1, "deleted": 1, "edited": 0, "conflicts": []})"));
    // B is gone and both additions are kept.
    EXPECT_EQ(items("merged/out.rec"), "ACED");

    // B deleted there, edited (now Z, same day) here: a conflict, written only with --prefer.
    ::unlink((dir.path() + "merged/out.rec").c_str());
    // Z replaces B under the same id and date.
    build("edited.rec", "AZC");
    const CommandRun stopped = merge("edited.rec", "theirs.rec", {});
    // A record edited on one side and deleted on the other is a conflict: status 3, the summary
    // printed, nothing written. theirs is null because the record was deleted there.
    EXPECT_EQ(stopped.status, 3);
    const auto summary = nlohmann::json::parse(stopped.out);
    ASSERT_EQ(summary["conflicts"].size(), 1u);
    EXPECT_EQ(summary["conflicts"][0]["mine"]["item"], "Z");
    EXPECT_TRUE(summary["conflicts"][0]["theirs"].is_null());
    EXPECT_FALSE(dir.exists("merged/out.rec"));
    // Preferring mine keeps Z; preferring theirs drops it.
    ASSERT_EQ(merge("edited.rec", "theirs.rec", {"--prefer", "mine"}).status, 0);
    EXPECT_EQ(items("merged/out.rec"), "AZCE");
    ASSERT_EQ(merge("edited.rec", "theirs.rec", {"--prefer", "theirs"}).status, 0);
    EXPECT_EQ(items("merged/out.rec"), "ACE");

    // A wrong password, a damaged side, and an OUT that is a record file: nothing written.
    build("other.rec", "A", "other");
    const std::string mine = dir.read("mine.rec");
    // A side under another password gets 2; a side cut in half gets 1.
    EXPECT_EQ(merge("mine.rec", "other.rec", {}).status, 2);
    dir.write("torn.rec", mine.substr(0, mine.size() / 2));
    EXPECT_EQ(merge("mine.rec", "torn.rec", {}).status, 1);
    // OUT names one of the input record files, so the merge is refused.
    CommandRun over = run({"merge", "--base", dir.path() + "base.rec", "--mine", dir.path() + "mine.rec", "--theirs",
                           dir.path() + "theirs.rec", "--password", "pw", "--out", dir.path() + "theirs.rec"});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("record file"), std::string::npos) << over.err;
    EXPECT_EQ(dir.read("mine.rec"), mine);
}

// The cases that once lost or doubled records, through the command; and the plans and import
// memories beside the three files merged into OUT's.
TEST(Mzledger, MergeKeepsEveryChangeOfTheMinimalCasesAndMergesPlansAndMemories) {
    TempDir dir;
    // X and Y are on the same day. y is Y with 4.00 instead of 3.00, the same record edited. N is
    // on another day.
    const std::map<char, std::string> records = {
        {'X', R"("kind": 1, "year": 2024, "month": 1, "day": 1, "item": "午饭", "amount": "10.00"})"},
        {'Y', R"("kind": 1, "year": 2024, "month": 1, "day": 1, "item": "交通", "amount": "3.00"})"},
        {'y', R"("kind": 1, "year": 2024, "month": 1, "day": 1, "item": "交通", "amount": "4.00"})"},
        {'N', R"("kind": 1, "year": 2024, "month": 1, "day": 9, "item": "水果", "amount": "5.00"})"}};
    const auto build = [&](const std::string& name, const std::string& letters) {
        std::string json = R"({"records": [)";
        for (std::size_t i = 0; i < letters.size(); ++i)
            json += (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i + 1) + ", " + records.at(letters[i]);
        ASSERT_EQ(run({"build", dir.path() + name, "--user", "u", "--password", "pw"}, json + "]}").status, 0);
    };
    const auto amounts = [&] {
        std::string text;
        const auto dumped = nlohmann::json::parse(run({"dump", dir.path() + "out.rec", "--password", "pw"}).out);
        for (const auto& record : dumped["records"])
            text += record["amount"].get<std::string>() + " ";
        return text;
    };
    const auto merge = [&](std::vector<std::string> more = {}) {
        ::unlink((dir.path() + "out.rec").c_str()); // a record file is never written over
        std::vector<std::string> args = {"merge",
                                         "--base",
                                         dir.path() + "base.rec",
                                         "--mine",
                                         dir.path() + "mine.rec",
                                         "--theirs",
                                         dir.path() + "theirs.rec",
                                         "--password",
                                         "pw",
                                         "--out",
                                         dir.path() + "out.rec"};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    };
    // Case 1: both sides delete X and mine edits Y, so only 4.00 remains. Case 2: both add the
    // same N and mine also deletes X, so N appears once, not twice. Case 3: mine edits Y while
    // theirs deletes it, a conflict that --prefer theirs settles.
    const struct {
        const char *base, *mine, *theirs;
        int status;
        const char* merged; // with --prefer theirs where there are conflicts
    } cases[] = {
        {"XY", "y", "Y", 0, "4.00 "},
        {"X", "N", "NX", 0, "5.00 "},
        {"XY", "y", "X", 3, ""},
    };
    for (const auto& c : cases) {
        build("base.rec", c.base);
        build("mine.rec", c.mine);
        build("theirs.rec", c.theirs);
        const CommandRun merged = merge();
        EXPECT_EQ(merged.status, c.status) << c.mine << merged.err;
        if (c.status == 0)
            EXPECT_EQ(amounts(), c.merged) << c.mine;
        else
            EXPECT_EQ(merge({"--prefer", "theirs"}).status, 0);
    }

    // Plans: a budget changed there, a recurring entry's amount changed here and handled further
    // there; the import memories: a transaction imported on each side.
    const auto plan = [&](const std::string& name, const char* budget, const char* amount, const char* handled) {
        // Writes name.plan beside name.rec: one overall budget and one monthly rent entry, whose
        // amounts and handled date vary by side.
        dir.write(name + ".plan", std::string(R"({"budgets": [{"item": "", "from": "2026-01", "amount": ")") + budget +
                                      R"("}], "recurring": [{"id": "rent", "kind": 1, "item": "房租", "amount": ")" +
                                      amount + R"(", "rule": "monthly", "start": "2026-01-31", "handled": ")" +
                                      handled + R"("}]})");
    };
    // Base has 3000 and 2600. Mine changes only the rent, to 2700. Theirs raises the budget to
    // 3500 and handles one more month.
    plan("base", "3000", "2600", "2026-10-31");
    plan("mine", "3000", "2700", "2026-10-31");
    plan("theirs", "3500", "2600", "2026-11-30");
    // Writes name.import beside name.rec, listing the ids of the imported transactions.
    const auto memory = [&](const std::string& name, const std::string& imported) {
        dir.write(name + ".import",
                  R"({"version": 1, "rules": [], "mappings": [], "imported": [)" + imported + R"(], "payments": {}})");
    };
    memory("base", R"("a")");
    memory("mine", R"("a", "b")");
    memory("theirs", R"("a", "c")");
    // The records are the same on all three sides, so only the plan and memory files differ.
    build("base.rec", "X");
    build("mine.rec", "X");
    build("theirs.rec", "X");
    const CommandRun planned = merge();
    ASSERT_EQ(planned.status, 0) << planned.err;
    const auto merged = nlohmann::json::parse(dir.read("out.plan"));
    // Changes are taken field by field: the budget from theirs, the rent amount from mine, the
    // handled date from theirs. The merged files are named after OUT.
    EXPECT_EQ(merged["budgets"][0]["amount"], "3500.00");
    EXPECT_EQ(merged["recurring"][0]["amount"], "2700.00");
    EXPECT_EQ(merged["recurring"][0]["handled"], "2026-11-30");
    // The imported ids of all three sides are united.
    EXPECT_EQ(nlohmann::json::parse(dir.read("out.import"))["imported"], nlohmann::json::parse(R"(["a", "b", "c"])"));
    // The same budget changed otherwise on both: a conflict, listed as the plan's.
    plan("mine", "3200", "2600", "2026-10-31");
    const CommandRun conflicting = merge();
    EXPECT_EQ(conflicting.status, 3);
    const auto summary = nlohmann::json::parse(conflicting.out);
    ASSERT_EQ(summary["conflicts"].size(), 1u);
    // The conflict is marked as the plan's and shows mine's amount.
    EXPECT_EQ(summary["conflicts"][0]["plan"], true);
    EXPECT_EQ(summary["conflicts"][0]["mine"]["amount"], "3200.00");
    ASSERT_EQ(merge({"--prefer", "mine"}).status, 0);
    EXPECT_EQ(nlohmann::json::parse(dir.read("out.plan"))["budgets"][0]["amount"], "3200.00");
}

// search and stats trend print the forms the windows show; a bad argument is a message and exit 1.
TEST(Mzledger, SearchAndTrendPrintWhatTheWindowsShow) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, R"({"records": [
        {"id": 1, "kind": 1, "year": 2025, "month": 12, "day": 20, "item": "午饭", "amount": "30", "note": "KFC"},
        {"id": 2, "kind": 1, "year": 2026, "month": 1, "day": 5, "item": "午饭", "amount": "45"},
        {"id": 3, "kind": 3, "year": 2026, "month": 1, "day": 6, "item": "老王", "amount": "500", "writtenOff": "500"},
        {"id": 4, "kind": 2, "year": 2026, "month": 2, "day": 1, "item": "工资", "amount": "9000"}]})")
                  .status,
              0);
    // The text matches the note whatever the letter case.
    const CommandRun found = run({"search", file, "--password", "pw", "--text", "kfc"});
    ASSERT_EQ(found.status, 0) << found.err;
    const auto view = nlohmann::json::parse(found.out);
    EXPECT_EQ(view["columns"],
              nlohmann::json::parse(R"(["日期", "类别", "项目", "数量", "金额", "总额", "销账额", "备注"])"));
    ASSERT_EQ(view["rows"].size(), 1u);
    EXPECT_EQ(view["rows"][0][0], "2025-12-20");
    EXPECT_EQ(view["fields"]["条数"], "1");
    // The expense total is 30.00.
    EXPECT_EQ(view["fields"]["支出合计"], "30.00");
    const auto debts = nlohmann::json::parse(
        run({"search", file, "--password", "pw", "--kind", "lent", "--kind", "borrowed", "--min", "100"}).out);
    ASSERT_EQ(debts["rows"].size(), 1u);
    EXPECT_EQ(debts["rows"][0][6], "500.00");
    EXPECT_EQ(debts["fields"]["借出合计"], "500.00");

    const CommandRun trend =
        run({"stats", "trend", file, "--password", "pw", "--from", "2025-12", "--to", "2026-02", "--item", "午饭"});
    ASSERT_EQ(trend.status, 0) << trend.err;
    // The three-month average is taken over the month and the two months before it: December (0 +
    // 0 + 30) / 3 = 10.00, January (0 + 30 + 45) / 3 = 25.00, February (30 + 45 + 0) / 3 = 25.00.
    // Nothing is recorded a year earlier, hence 0.00.
    EXPECT_EQ(nlohmann::json::parse(trend.out),
              nlohmann::json::parse(R"({"columns": ["月份", "金额", "去年同期", "三月平均"],
        "rows": [["2025-12", "30.00", "0.00", "10.00"], ["2026-01", "45.00", "0.00", "25.00"],
                 ["2026-02", "0.00", "0.00", "25.00"]], "fields": {}})"));
    // Refused: a minimum that is not a number, month 13, a month without its leading zero, and a
    // range that ends before it starts.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"search", file, "--password", "pw", "--min", "abc"},
          std::vector<std::string>{"search", file, "--password", "pw", "--from", "2026-13-01"},
          std::vector<std::string>{"stats", "trend", file, "--password", "pw", "--from", "2026-1", "--to", "2026-02"},
          std::vector<std::string>{"stats", "trend", file, "--password", "pw", "--from", "2026-03", "--to",
                                   "2026-02"}}) {
        const CommandRun refused = run(bad);
        EXPECT_EQ(refused.status, 1) << bad[0];
        EXPECT_TRUE(refused.err.starts_with("mzledger: ")) << refused.err;
    }
}

TEST(Mzledger, ThePlanIsDumpedBuiltAndShownAsTheWindowsShowIt) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, R"({"records": [
        {"id": 1, "kind": 1, "year": 2026, "month": 11, "day": 3, "item": "餐饮", "quantity": "2", "amount": "40"},
        {"id": 2, "kind": 1, "year": 2026, "month": 12, "day": 3, "item": "交通", "amount": "12.5"},
        {"id": 3, "kind": 3, "year": 2026, "month": 1, "day": 2, "item": "老王", "amount": "500", "writtenOff": "100"}
    ]})")
                  .status,
              0);
    // An overall budget of 1000 that carries over and an item budget of 300 that does not; the
    // second amount is a JSON number. Rent is monthly from 10-31 and handled through 10-31.
    const char* plan = R"({"budgets": [{"item": "", "from": "2026-11", "amount": "1000", "carryOver": true},
        {"item": "餐饮", "from": "2026-11", "amount": 300, "carryOver": false}],
        "recurring": [{"kind": 1, "item": "房租", "amount": "2600", "note": "月底", "rule": "monthly",
                       "start": "2026-10-31", "handled": "2026-10-31"}]})";
    const CommandRun built = run({"plan-build", file, "--password", "pw"}, plan);
    ASSERT_EQ(built.status, 0) << built.err;
    const auto dumped = nlohmann::json::parse(run({"plan-dump", file, "--password", "pw"}).out);
    // The numeric amount is dumped as text with two decimals.
    EXPECT_EQ(dumped["budgets"][1]["amount"], "300.00");
    // The day of the month comes from the start date.
    EXPECT_EQ(dumped["recurring"][0]["day"], 31);
    EXPECT_EQ(dumped["recurring"][0]["handled"], "2026-10-31");

    const auto budget =
        nlohmann::json::parse(run({"stats", "budget", file, "--password", "pw", "--month", "2026-12"}).out);
    // Overall: 1000 for December, 920 carried over from November (1000 − 2 × 40), 12.50 spent, and
    // 1000 + 920 − 12.50 = 1907.50 left. The item budget carries nothing over and nothing was
    // spent on it in December.
    EXPECT_EQ(budget["rows"], nlohmann::json::parse(R"([["全部支出", "1000.00", "920.00", "12.50", "1907.50", "1%"],
                                                         ["餐饮", "300.00", "0.00", "0.00", "300.00", "0%"]])"));
    const auto debts = nlohmann::json::parse(run({"stats", "debts-by-person", file, "--password", "pw"}).out);
    // Lent 500, written off 100, still owed 400.
    EXPECT_EQ(debts["rows"][0], nlohmann::json::parse(R"(["老王", "500.00", "100.00", "400.00", "0.00", "0.00",
                                                          "0.00"])"));
    const auto due = nlohmann::json::parse(run({"due", file, "--password", "pw", "--on", "2026-12-31"}).out);
    // The rent falls due after the handled date through 12-31. November has no 31st, so its
    // payment falls on the 30th.
    EXPECT_EQ(due, nlohmann::json::parse(R"({"due": [
        {"date": "2026-11-30", "kind": 1, "item": "房租", "amount": "2600.00", "note": "月底"},
        {"date": "2026-12-31", "kind": 1, "item": "房租", "amount": "2600.00", "note": "月底"}]})"));

    // Refused: an unknown key, a wrong password, a month that is none; the plan stays as it was.
    const std::string before = dir.read("u.plan");
    // An unknown key is refused and named in the message.
    const CommandRun unknown = run({"plan-build", file, "--password", "pw"}, R"({"budgets": [], "goals": []})");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("unknown key \"goals\""), std::string::npos) << unknown.err;
    // The plan commands check the ledger's password: 2.
    EXPECT_EQ(run({"plan-build", file, "--password", "nope"}, "{}").status, 2);
    EXPECT_EQ(run({"plan-dump", file, "--password", "nope"}).status, 2);
    EXPECT_EQ(run({"stats", "budget", file, "--password", "pw", "--month", "2026-13"}).status, 1);
    // No refusal changed the plan file.
    EXPECT_EQ(dir.read("u.plan"), before);
    // A broken plan file makes plan-dump fail with 1.
    dir.write("u.plan", "{\"budgets\": [");
    EXPECT_EQ(run({"plan-dump", file, "--password", "pw"}).status, 1);
}

// Accounts through the command line: dump → build → dump gives the same JSON, a transfer's fee
// record is written when the input has none, balances and an account's statement as the window
// shows them, and an unknown account refused.
TEST(Mzledger, AccountsRoundTripAndShowTheirBalances) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    // Three accounts, cash as the default. A transfer of 230.40 with a fee of 1 goes from the
    // savings card to the credit card. The same purchase of 230.40 appears on each card.
    const char* input = R"({"accounts": [
        {"name": "现金", "type": "现金", "opening": "100", "openingDate": "2026-01-01"},
        {"name": "招商银行", "type": "储蓄卡", "opening": "5000", "openingDate": "2026-01-01"},
        {"name": "信用卡", "type": "信用卡", "opening": "0", "openingDate": "2026-01-01", "closed": false}],
      "defaultAccount": "现金",
      "transfers": [{"date": "2026-01-20", "from": "招商银行", "to": "信用卡", "amount": "230.40", "fee": "1"}],
      "records": [
        {"id": 1, "kind": 1, "year": 2026, "month": 1, "day": 2, "item": "午饭", "amount": "12.50"},
        {"id": 2, "kind": 1, "year": 2026, "month": 1, "day": 12, "item": "超市", "amount": "230.40",
         "account": "信用卡", "reconciled": true},
        {"id": 3, "kind": 1, "year": 2026, "month": 1, "day": 12, "item": "超市", "amount": "230.40",
         "account": "招商银行"}]})";
    ASSERT_EQ(run({"build", file, "--user", "u", "--password", "pw"}, input).status, 0);
    const CommandRun first = run({"dump", file, "--password", "pw"});
    const auto dumped = nlohmann::json::parse(first.out);
    // The fee becomes a fourth record, taken from the transfer's source account; feeOf 0 ties it
    // to the first transfer.
    ASSERT_EQ(dumped["records"].size(), 4u); // the fee's record was written
    EXPECT_EQ(dumped["records"][3]["item"], "手续费");
    EXPECT_EQ(dumped["records"][3]["feeOf"], 0);
    EXPECT_EQ(dumped["records"][3]["account"], "招商银行");
    EXPECT_FALSE(dumped["records"][0].contains("account")); // the default account is not named
    // Building from the dump gives the same dump back: the fee record already present is kept and
    // no second one is added.
    ASSERT_EQ(run({"build", dir.path() + "v.rec", "--user", "u", "--password", "pw"}, first.out).status, 0);
    EXPECT_EQ(run({"dump", dir.path() + "v.rec", "--password", "pw"}).out, first.out);

    const auto balances =
        nlohmann::json::parse(run({"stats", "balances", file, "--password", "pw", "--on", "2026-01-31"}).out);
    // Cash 100 − 12.50 = 87.50. Savings 5000 − 230.40 (purchase) − 230.40 (transfer) − 1 (fee) =
    // 4538.20. Credit card 0 − 230.40 (purchase) + 230.40 (transfer in) = 0.00. Total 4625.70.
    EXPECT_EQ(balances, nlohmann::json::parse(R"({"columns": ["账户", "类型", "余额"],
        "rows": [["现金", "现金", "87.50"], ["招商银行", "储蓄卡", "4538.20"], ["信用卡", "信用卡", "0.00"]],
        "fields": {"总计": "4625.70"}})"));
    const auto statement = nlohmann::json::parse(
        run({"stats", "account", file, "信用卡", "--password", "pw", "--from", "2026-01-13", "--to", "2026-01-31"})
            .out);
    // The period starts after the purchase of the 12th, so it opens at −230.40 and shows only the
    // transfer in.
    EXPECT_EQ(statement["rows"],
              nlohmann::json::parse(R"([["2026-01-20", "转入", "招商银行", "230.40", "0.00", ""]])"));
    EXPECT_EQ(statement["fields"]["期初余额"], "-230.40");

    // Merged: the lunch moved to the card on one side, a transfer added on the other; both come.
    auto mine = nlohmann::json::parse(first.out), theirs = mine;
    // Mine moves the lunch to the credit card; theirs adds a second transfer.
    mine["records"][0]["account"] = "信用卡";
    theirs["transfers"].push_back({{"date", "2026-01-25"}, {"from", "招商银行"}, {"to", "现金"}, {"amount", "100"}});
    ASSERT_EQ(run({"build", dir.path() + "mine.rec", "--user", "u", "--password", "pw"}, mine.dump()).status, 0);
    ASSERT_EQ(run({"build", dir.path() + "theirs.rec", "--user", "u", "--password", "pw"}, theirs.dump()).status, 0);
    ASSERT_EQ(run({"merge", "--base", file, "--mine", dir.path() + "mine.rec", "--theirs", dir.path() + "theirs.rec",
                   "--out", dir.path() + "out.rec", "--password", "pw"})
                  .status,
              0);
    const auto merged = nlohmann::json::parse(run({"dump", dir.path() + "out.rec", "--password", "pw"}).out);
    EXPECT_EQ(merged["records"][0]["account"], "信用卡");
    EXPECT_EQ(merged["transfers"].size(), 2u);

    // The accounts file beside the ledger, to check that no refusal below changes it.
    const std::string before = dir.read("u.accounts");
    const struct {
        std::vector<std::string> args;
        // Refused: a record in an account that is not listed, an unknown account type, a statement
        // for an unknown account, and balances with no --on date.
        std::string input, message;
    } refused[] = {
        {{"build", file, "--user", "u", "--password", "pw"},
         R"({"accounts": [], "records": [{"id": 1, "kind": 1, "year": 2026, "month": 1, "day": 2, "item": "a",
             "amount": "1", "account": "钱包"}]})",
         "unknown account \"钱包\""},
        {{"build", file, "--user", "u", "--password", "pw"},
         R"({"accounts": [{"name": "a", "type": "金库", "opening": "0", "openingDate": "2026-01-01"}], "records": []})",
         "\"type\""},
        {{"stats", "account", file, "钱包", "--password", "pw", "--from", "2026-01-01", "--to", "2026-01-31"},
         "",
         "unknown account \"钱包\""},
        {{"stats", "balances", file, "--password", "pw"}, "", "--on"},
    };
    for (const auto& r : refused) {
        const CommandRun result = run(r.args, r.input);
        EXPECT_EQ(result.status, 1) << r.message;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(dir.read("u.accounts"), before);
}

} // namespace

TEST(Mzledger, EncryptLeavesNothingReadableAndDecryptGivesBackTheBytes) {
    TempDir dir;
    const std::string file = dir.path() + "u.rec";
    ASSERT_EQ(run({"build", file, "--user", "张三", "--password", "pw"}, RECORDS).status, 0);
    ASSERT_EQ(run({"list-build", dir.path() + "u.lio"}, R"(["早饭", "午饭"])").status, 0);
    const std::string before = dir.read("u.rec");
    const std::string dumped = run({"dump", file, "--password", "pw"}).out;

    const CommandRun encrypted = run({"encrypt", file, "--password", "pw"});
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    // encrypt prints the recovery key as JSON.
    const std::string recoveryKey = nlohmann::json::parse(encrypted.out).at("recoveryKey");
    // Every file kept for the ledger, its history too, is encrypted: not one window of the ledger's
    // bytes is left anywhere.
    const std::map<std::string, std::string> files = filesUnder(dir.path());
    EXPECT_GE(files.size(), 3u); // the record file, its list, a version
    for (const auto& [path, bytes] : files) {
        EXPECT_TRUE(isSealed(bytes)) << path;
        // Windows of 32 bytes of the plain record file, starting at offset 64 and every 97 bytes
        // after, are searched for in every file; none may be found.
        for (std::size_t at = 64; at + 32 < before.size(); at += 97)
            EXPECT_EQ(bytes.find(before.substr(at, 32)), std::string::npos) << path << " " << at;
    }

    EXPECT_EQ(run({"dump", file, "--password", "pw"}).out, dumped);
    EXPECT_EQ(run({"dump", file, "--password", "wrong"}).status, 2);
    const char* const lists = "[\n  \"早饭\",\n  \"午饭\"\n]\n";
    // Once the ledger is encrypted, its lists need the password too, and a new list is written
    // sealed.
    EXPECT_EQ(run({"list-dump", dir.path() + "u.lio", "--password", "pw"}).out, lists);
    ASSERT_EQ(run({"list-build", dir.path() + "u.lii", "--password", "pw"}, R"(["工资"])").status, 0);
    EXPECT_TRUE(isSealed(dir.read("u.lii")));
    // An empty list is accepted as well.
    ASSERT_EQ(run({"list-build", dir.path() + "u.lii", "--password", "pw"}, "[]").status, 0);
    dir.write("key.txt", recoveryKey + "\n");
    // The recovery key, given instead of the password, opens the ledger.
    const CommandRun byKey = run({"dump", file, "--recovery-key-file", dir.path() + "key.txt"});
    EXPECT_EQ(byKey.status, 0) << byKey.err;
    EXPECT_EQ(byKey.out, dumped);
    // Rebuilt with the recovery key, the ledger keeps its password.
    ASSERT_EQ(run({"build", file, "--user", "张三", "--recovery-key-file", dir.path() + "key.txt"}, RECORDS).status, 0);
    EXPECT_EQ(run({"dump", file, "--password", "pw"}).out, dumped);
    dir.write("key.txt", "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789\n");
    // Another key does not open this ledger: 2.
    EXPECT_EQ(run({"dump", file, "--recovery-key-file", dir.path() + "key.txt"}).status, 2);
    // --verify finds no damaged version after encryption.
    EXPECT_EQ(run({"history", file, "--password", "pw", "--verify"}).out.find("damaged"), std::string::npos);

    // A damaged envelope is reported, and nothing is written.
    const std::string sealed = dir.read("u.rec");
    std::string altered = sealed;
    // One bit flipped in the middle. dump reports the damage, and decrypt refuses and leaves the
    // altered bytes as they are.
    altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 1);
    dir.write("u.rec", altered);
    const CommandRun damaged = run({"dump", file, "--password", "pw"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("damaged or was altered"), std::string::npos) << damaged.err;
    EXPECT_EQ(run({"decrypt", file, "--password", "pw"}).status, 1);
    EXPECT_EQ(dir.read("u.rec"), altered);
    dir.write("u.rec", sealed);

    // decrypt gives back the original bytes exactly; the lists read without a password and no
    // sealed file remains.
    const CommandRun decrypted = run({"decrypt", file, "--password", "pw"});
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(dir.read("u.rec"), before);
    EXPECT_EQ(run({"list-dump", dir.path() + "u.lio"}).out, lists);
    for (const auto& [path, bytes] : filesUnder(dir.path()))
        EXPECT_FALSE(isSealed(bytes)) << path;
    EXPECT_EQ(run({"dump", file, "--password", "pw"}).out, dumped);
}

// The import prints its rows one at a time: exactly what the whole object would print, with no
// rows, one row, and rows holding nested values and texts with line breaks.
TEST(Mzledger, RowsPrintedOneAtATimeReadAsTheWholeObjectWould) {
    using nlohmann::ordered_json;
    // A head with a nested array and an empty value, and a tail with a text holding a line break.
    const ordered_json head{{"format", "支付宝"}, {"nested", {{"a", ordered_json::array({1, 2})}, {"b", {}}}}};
    const ordered_json tail{{"added", 2}, {"replaced", ordered_json::array({"x\ny", "z"})}};
    const std::vector<ordered_json> rows = {
        {{"line", 4}, {"note", "一\n二"}, {"cells", ordered_json::array({ordered_json::object(), "c"})}},
        {{"line", 5}, {"note", ""}, {"empty", ordered_json::array()}},
    };
    // Checks with 0, 1 and 2 rows.
    for (std::size_t count = 0; count <= rows.size(); ++count) {
        // Builds the whole object in the order the stream prints it: head keys, rows, tail keys.
        // ordered_json keeps that order in dump().
        ordered_json whole = head;
        whole["rows"] = ordered_json::array();
        for (std::size_t i = 0; i < count; ++i)
            whole["rows"].push_back(rows[i]);
        for (const auto& [name, value] : tail.items())
            whole[name] = value;
        std::ostringstream printed;
        // printWithRows gets the row count and a callback that returns each row; its text must
        // equal dump(2) of the whole object.
        printWithRows(
            printed, head, "rows", count, [&](std::size_t i) { return rows[i]; }, tail);
        EXPECT_EQ(printed.str(), whole.dump(2)) << count;
    }
}
