// Accounts: balances against hand-worked figures and a plain reference over random ledgers, the
// file kept beside the ledger, transfers with their fee, and reconciliation.
#include "core/accounts/accountsfile.h"
#include "core/accounts/balances.h"
#include "core/accounts/billaccounts.h"
#include "core/accounts/transfers.h"
#include "core/export/csvexport.h"
#include "core/import/billimport.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/merge/accountsmerge.h"
#include "core/merge/merge.h"
#include "core/stats/statistics.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Builds a test record from readable strings. The date must parse, because the optional is
// dereferenced without a check. An account of 0 leaves the record untagged, so accountOf falls
// back to the book's default account, as the first cash expense in the balances test shows.
LedgerRecord record(RecordKind kind, const char* date, const char* item, const char* amount, std::uint32_t account = 0,
                    const char* writtenOff = "0.00") {
    const CalendarDate day = *parseDate(date);
    return LedgerRecord{.kind = kind,
                        .year = day.year,
                        .month = day.month,
                        .day = day.day,
                        .item = gbkText(item),
                        .amount = amount,
                        .writtenOff = writtenOff,
                        .tags = {.account = account}};
}

// Builds an account whose opening balance counts from openingDate on. The date string must parse,
// because it is dereferenced without a check.
Account account(std::uint32_t id, const char* name, AccountType type, const char* opening, const char* date) {
    return Account{.id = id, .name = gbkText(name), .type = type, .opening = opening, .openingDate = *parseDate(date)};
}

// 1 现金 (the default), 2 储蓄卡, 3 信用卡.
AccountBook household() {
    AccountBook book;
    book.accounts = {account(1, "现金", AccountType::Cash, "100.00", "2026-01-01"),
                     account(2, "工资卡", AccountType::DebitCard, "5000.00", "2026-01-10"),
                     account(3, "信用卡", AccountType::CreditCard, "0.00", "2026-01-01")};
    // Any record tagged with account 0 counts against this account.
    book.defaultAccount = 1;
    return book;
}

// Balances come back in the order of book.accounts, not by id. Each is turned into text with
// centsText so the expectations read like amounts.
std::vector<std::string> balanceTexts(const std::vector<LedgerRecord>& records, const AccountBook& book,
                                      const char* day) {
    std::vector<std::string> texts;
    for (const std::int64_t cents : balancesOn(records, book, *parseDate(day)))
        texts.push_back(centsText(cents));
    return texts;
}

TEST(Balances, FollowTheOpeningRecordsDebtsAndTransfers) {
    using K = RecordKind;
    // The bank card opens at 5000.00. The loan of 500.00 with 200.00 written off takes 300.00 from
    // it, leaving 4700.00, and the rent of 1500.00 in the last case leaves 3200.00. The salary
    // lies before the card's opening date, so it never counts here.
    const std::vector<LedgerRecord> records = {
        record(K::Expense, "2026-01-02", "午饭", "12.50"),              // cash
        record(K::Income, "2026-01-05", "工资", "8000.00", 2),          // before the card's opening: not counted
        record(K::Expense, "2026-01-12", "超市", "230.40", 3),          // the credit card owes
        record(K::Lent, "2026-01-15", "小王", "500.00", 2, "200.00"),   // 300.00 still lent
        record(K::Borrowed, "2026-01-16", "老李", "50.00", 0, "50.00"), // paid back: nothing open
        record(K::Expense, "2026-02-01", "房租", "1500.00", 2),         // after the day asked
    };
    AccountBook book = household();
    // The day asked is inclusive: in the second case the lunch dated on that day already counts,
    // giving 100.00 − 12.50 = 87.50.
    const struct {
        const char* day;
        std::vector<std::string> balances;
    } cases[] = {
        {"2025-12-31", {"100.00", "5000.00", "0.00"}},
        {"2026-01-02", {"87.50", "5000.00", "0.00"}},
        {"2026-01-31", {"87.50", "4700.00", "-230.40"}},
        {"2026-02-01", {"87.50", "3200.00", "-230.40"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(balanceTexts(records, book, c.day), c.balances) << c.day;

    // The card paid from the bank, with a fee that is an expense of the bank card.
    std::vector<LedgerRecord> withTransfer = records;
    // The transfer has a fee of 1.00, and 99 is the id handed in for the fee's record. The bank
    // gives 4700.00 − 230.40 − 1.00 = 4468.60, and the credit card gives −230.40 + 230.40 = 0.00.
    putTransfer(withTransfer, book,
                Transfer{.date = *parseDate("2026-01-20"), .from = 2, .to = 3, .amount = "230.40", .fee = "1.00"}, 99);
    EXPECT_EQ(balanceTexts(withTransfer, book, "2026-01-31"), (std::vector<std::string>{"87.50", "4468.60", "0.00"}));

    // An opening balance changed later: the balance follows.
    book.accounts[0].opening = "40.00";
    // Balances are worked out from the book on each call, so edited openings show at once. Cash
    // gives 40.00 − 12.50 = 27.50. With the bank open from the start of the month the 8000.00
    // salary counts: 4468.60 + 8000.00 = 12468.60.
    book.accounts[1].openingDate = *parseDate("2026-01-01"); // now the salary counts
    EXPECT_EQ(balanceTexts(withTransfer, book, "2026-01-31"), (std::vector<std::string>{"27.50", "12468.60", "0.00"}));
}

// Balances against a walk that sums every account's lines one by one, over random small ledgers.
TEST(Balances, AgreeWithAPlainSumOverRandomLedgers) {
    // A fixed seed makes every round repeatable, so the round number in a failure message is
    // enough to replay it.
    std::mt19937 random(20261213);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 3000; ++round) {
        AccountBook book;
        // One to four accounts with ids 7, 14, 21 and 28, so an id never equals its position and a
        // mix-up between index and id would show.
        const int accounts = 1 + pick(4);
        for (int a = 1; a <= accounts; ++a)
            book.accounts.push_back(Account{.id = static_cast<std::uint32_t>(a * 7),
                                            .name = "a" + std::to_string(a),
                                            .opening = std::to_string(pick(2000) - 1000) + ".25",
                                            .openingDate = {2026, 1 + pick(3), 1 + pick(28)}});
        // The default account is drawn from ids that exist in the book.
        book.defaultAccount = book.accounts[static_cast<std::size_t>(pick(accounts))].id;
        std::vector<LedgerRecord> records;
        for (int r = pick(12); r > 0; --r) {
            LedgerRecord rec;
            rec.kind = static_cast<RecordKind>(1 + pick(4));
            rec.year = 2026;
            rec.month = 1 + pick(4);
            rec.day = 1 + pick(28);
            // Amounts take the form of a whole number of yuan plus ".0" and one digit. The
            // reference below also uses recordCents for each record, so the weight of quantity and
            // writtenOff is taken as given. Only the choice of records by account and date is
            // checked.
            rec.amount = std::to_string(pick(500)) + ".0" + std::to_string(pick(10));
            rec.quantity = pick(3) == 0 ? "2.00" : "1.00";
            rec.writtenOff = pick(2) == 0 ? "0.00" : "3.00";
            // About a third of the records carry no account and must land on the default account
            // through accountOf.
            rec.tags.account = pick(3) == 0 ? 0 : book.accounts[static_cast<std::size_t>(pick(accounts))].id;
            records.push_back(rec);
        }
        // Transfers need two distinct accounts. The target sits 1 to accounts−1 places after the
        // source, modulo the count, so it never equals the source. For example, with three
        // accounts, from 2 and a draw of 0 gives to = (2 + 1 + 0) % 3 = 0.
        for (int t = accounts > 1 ? pick(5) : 0; t > 0; --t) {
            const int from = pick(accounts), to = (from + 1 + pick(accounts - 1)) % accounts;
            // A fee of 2.00 becomes its own expense record inside records. That is why the
            // reference below adds only the transfer amount and leaves the fee to the loop over
            // records.
            putTransfer(records, book,
                        Transfer{.date = {2026, 1 + pick(4), 1 + pick(28)},
                                 .from = book.accounts[static_cast<std::size_t>(from)].id,
                                 .to = book.accounts[static_cast<std::size_t>(to)].id,
                                 .amount = std::to_string(1 + pick(300)) + ".50",
                                 .fee = pick(2) == 0 ? "0.00" : "2.00"},
                        1000 + t);
        }
        const CalendarDate day{2026, 1 + pick(4), 1 + pick(28)};
        // Both ends are inclusive, and dates are compared as year·10000 + month·100 + day. For
        // example, year 2026, month 3, day 15 gives 20260315.
        const auto upTo = [&](CalendarDate d, CalendarDate from) {
            const auto key = [](CalendarDate x) { return x.year * 10000 + x.month * 100 + x.day; };
            return key(d) >= key(from) && key(d) <= key(day);
        };
        const std::vector<std::int64_t> balances = balancesOn(records, book, day);
        for (std::size_t a = 0; a < book.accounts.size(); ++a) {
            const Account& acc = book.accounts[a];
            // The reference is the opening balance, plus every record the book assigns to this
            // account, plus or minus each transfer in or out. All of these must fall between the
            // account's opening date and the day asked.
            std::int64_t expected = centsOf(acc.opening);
            for (const LedgerRecord& r : records)
                if (accountOf(book, r) == acc.id && upTo({r.year, r.month, r.day}, acc.openingDate))
                    expected += recordCents(r);
            for (const Transfer& t : book.transfers)
                if (upTo(t.date, acc.openingDate))
                    expected += t.to == acc.id ? centsOf(t.amount) : t.from == acc.id ? -centsOf(t.amount) : 0;
            ASSERT_EQ(balances[a], expected) << "round " << round << ", account " << a;
            // The statement ends where the balance stands.
            const Statement statement = accountStatement(records, book, acc.id, {2026, 1, 1}, day);
            // A statement over the same span must end on the same figure. That figure is its last
            // line's running balance, or the amount carried in before the span when there are no
            // lines.
            ASSERT_EQ(statement.lines.empty() ? statement.before : statement.lines.back().balance, expected);
        }
    }
}

TEST(Transfers, AreNeitherIncomeNorExpenseTheirFeeIs) {
    AccountBook book = household();
    std::vector<LedgerRecord> records = {record(RecordKind::Expense, "2026-03-01", "午饭", "20.00")};
    const std::vector<LedgerRecord> before = records;
    // A transfer without a fee touches no record: the change comes back empty and records stay as
    // they were. The transfer itself is still added to book.transfers.
    const RecordChange none =
        putTransfer(records, book, Transfer{.date = {2026, 3, 2}, .from = 2, .to = 1, .amount = "500.00"}, 7);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(records, before); // no statistic can see a transfer without a fee

    std::uint32_t id = book.transfers[0].id;
    Transfer changed = book.transfers[0];
    changed.fee = "2.50";
    changed.note = gbkText("取现");
    // Putting a transfer that has an existing id edits it. The new fee becomes a record with id 8,
    // tagged with the paying account 2 and tied back to the transfer through feeOf.
    const RecordChange added = putTransfer(records, book, changed, 8);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].item, feeItem());
    EXPECT_EQ(records[1].amount, "2.50");
    EXPECT_EQ(records[1].tags.account, 2u);
    EXPECT_EQ(records[1].tags.feeOf, id);
    EXPECT_EQ(added.added.size(), 1u);

    changed.fee = "3.00";
    // A changed fee rewrites the existing fee record, so it keeps id 8 rather than taking 9.
    const RecordChange edited = putTransfer(records, book, changed, 9);
    EXPECT_EQ(records[1].amount, "3.00");
    EXPECT_EQ(records[1].id, 8); // the same record, changed in place
    // undoChange and redoChange replay the returned RecordChange backwards and forwards. After the
    // redo, 3.00 stands again for the removal that follows.
    undoChange(records, edited);
    EXPECT_EQ(records[1].amount, "2.50");
    redoChange(records, edited);

    // Removing the transfer also drops its fee record, which leaves only the lone lunch.
    const RecordChange removed = removeTransfer(records, book, id);
    EXPECT_EQ(records, before);
    EXPECT_TRUE(book.transfers.empty());
    undoChange(records, removed);
    EXPECT_EQ(records[1].tags.feeOf, id); // undone, the fee comes back with its tie

    // The first four checks are refused: a transfer to itself, one to an account the book lacks, a
    // zero amount and a negative fee. A fee of 0.10 passes. All five leave the date at its
    // default.
    const struct {
        Transfer transfer;
        bool refused;
    } checks[] = {
        {{.from = 1, .to = 1, .amount = "1.00"}, true},
        {{.from = 1, .to = 9, .amount = "1.00"}, true},
        {{.from = 1, .to = 2, .amount = "0"}, true},
        {{.from = 1, .to = 2, .amount = "1.00", .fee = "-1"}, true},
        {{.from = 1, .to = 2, .amount = "1.00", .fee = "0.10"}, false},
    };
    for (const auto& c : checks)
        EXPECT_EQ(!transferProblem(book, c.transfer).empty(), c.refused) << c.transfer.amount << " " << c.transfer.to;
}

TEST(Reconciliation, TicksOffLinesUntilTheStatementMatches) {
    AccountBook book = household();
    std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, "2026-01-11", "超市", "100.00", 2),
        record(RecordKind::Income, "2026-01-20", "工资", "3000.00", 2),
        record(RecordKind::Expense, "2026-02-03", "电费", "80.00", 2), // after the statement
    };
    putTransfer(records, book, Transfer{.date = {2026, 1, 25}, .from = 2, .to = 1, .amount = "200.00"}, 5);
    // The open lines for account 2 up to the statement day are the 100.00 expense, the 3000.00
    // income and the 200.00 transfer out. The later 80.00 expense is not among them.
    Reconciliation r = startReconciliation(records, book, 2, {2026, 1, 31});
    ASSERT_EQ(r.open.size(), 3u);
    const std::int64_t statement = centsOf("7700.00");
    std::int64_t ticked = 0;
    // With nothing ticked, the difference is the statement minus what is cleared minus what is
    // ticked: 7700.00 − 5000.00 (the opening balance) − 0 = 2700.00.
    EXPECT_EQ(centsText(reconcileDifference(statement, r, ticked)), "2700.00");
    for (const StatementLine& line : r.open)
        ticked += line.cents;
    EXPECT_EQ(reconcileDifference(statement, r, ticked), 0);
    // The two records are marked in their tags and the transfer on the book itself. The record
    // dated after the statement stays unmarked.
    finishReconciliation(records, book, r.open);
    EXPECT_TRUE(records[0].tags.reconciled && records[1].tags.reconciled && book.transfers[0].reconciled);
    EXPECT_FALSE(records[2].tags.reconciled);
    // The next statement starts from what is reconciled.
    r = startReconciliation(records, book, 2, {2026, 2, 28});
    EXPECT_EQ(centsText(r.cleared), "7700.00");
    EXPECT_EQ(r.open.size(), 1u);
}

// Two identical records keep their own accounts, and every record its tags through a save and a
// load, however the records around it change.
TEST(AccountsFile, KeepsEachRecordsTagsByContent) {
    const AccountBook book = household();
    std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, "2026-01-02", "午饭", "12.00"),
        record(RecordKind::Expense, "2026-01-02", "午饭", "12.00", 2),
        record(RecordKind::Expense, "2026-01-02", "午饭", "12.00", 3),
        record(RecordKind::Income, "2026-01-03", "工资", "10.00", 2),
    };
    // A reconciled flag is set on one record to check that it travels with the other tags.
    records[3].tags.reconciled = true;
    std::string error;
    // The book must come back equal after being serialized and parsed again.
    const std::optional<AccountsData> read = parseAccounts(serializeAccounts(book, records), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->book, book);
    std::vector<LedgerRecord> loaded = records;
    // Clearing every tag leaves applyTags nothing to go on but the records' content.
    for (LedgerRecord& r : loaded)
        r.tags = {};
    // Another program added a record in front: the keys are the records' own, not their places.
    loaded.insert(loaded.begin(), record(RecordKind::Expense, "2026-01-01", "早饭", "5.00"));
    // The three identical lunches still get accounts 0, 2 and 3 in turn. The inserted breakfast
    // matches no key and keeps empty tags.
    applyTags(loaded, read->tags);
    EXPECT_EQ(loaded[0].tags, RecordTags{});
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(loaded[i + 1].tags, records[i].tags) << i;
}

TEST(AccountsFile, RefusesWhatDoesNotHoldTogether) {
    const char* good = R"({"accounts": [{"id": 1, "name": "现金", "type": "现金", "opening": "1.00",
                           "openingDate": "2026-01-01", "closed": false}], "defaultAccount": 1})";
    std::string error;
    EXPECT_TRUE(parseAccounts(good, error)) << error;
    // Each text breaks one rule: it is not JSON, or it has an unknown key, or an unknown account
    // type, or two accounts with one name, or a default that names no account, or a transfer to a
    // missing account, or a record whose feeOf names no transfer, or a name longer than allowed.
    const char* bad[] = {
        "not json",
        R"({"accounts": [], "color": 1})",
        R"({"accounts": [{"id": 1, "name": "现金", "type": "金库", "opening": "1", "openingDate": "2026-01-01"}],
            "defaultAccount": 1})",
        R"({"accounts": [{"id": 1, "name": "a", "type": "现金", "opening": "1", "openingDate": "2026-01-01"},
                         {"id": 2, "name": "a", "type": "现金", "opening": "1", "openingDate": "2026-01-01"}],
            "defaultAccount": 1})",
        R"({"accounts": [{"id": 1, "name": "a", "type": "现金", "opening": "1", "openingDate": "2026-01-01"}],
            "defaultAccount": 2})",
        R"({"accounts": [{"id": 1, "name": "a", "type": "现金", "opening": "1", "openingDate": "2026-01-01"}],
            "defaultAccount": 1, "transfers": [{"id": 1, "date": "2026-01-02", "from": 1, "to": 4, "amount": "1"}]})",
        R"({"accounts": [{"id": 1, "name": "a", "type": "现金", "opening": "1", "openingDate": "2026-01-01"}],
            "defaultAccount": 1, "records": [{"key": "0123456789abcdef", "feeOf": 3}]})",
        R"({"accounts": [{"id": 1, "name": "这个名字实在是太长了超过二十", "type": "现金", "opening": "1",
            "openingDate": "2026-01-01"}], "defaultAccount": 1})",
    };
    for (const char* text : bad)
        EXPECT_FALSE(parseAccounts(text, error)) << text;
}

TEST(AccountsFile, NothingIsWrittenWithoutAccountsAndADamagedFileIsReported) {
    TempDir dir;
    const std::string recordFile = dir.path() + "bob.rec";
    std::vector<LedgerRecord> records = {record(RecordKind::Expense, "2026-01-02", "午饭", "12.00", 2)};
    HistoryProblem problem;
    // Nothing is written for a user who has no accounts.
    EXPECT_EQ(saveAccounts(recordFile, AccountBook{}, {}, 1, problem), AccountsSave::Unchanged);
    // Because nothing was written, the load reports Missing rather than Damaged.
    EXPECT_EQ(loadAccounts(recordFile).status, AccountsLoad::Status::Missing);
    // The single record carries account 2, and loading gives back one tag entry.
    ASSERT_EQ(saveAccounts(recordFile, household(), records, 1, problem), AccountsSave::Saved);
    AccountsLoad load = loadAccounts(recordFile);
    ASSERT_EQ(load.status, AccountsLoad::Status::Ok);
    EXPECT_EQ(load.data.tags.size(), 1u);
    // A truncated JSON text written to the file beside the record file makes the load report
    // Damaged with an error text.
    ASSERT_TRUE(writeFileAtomically(accountsPath(recordFile), "{\"accounts\": ["));
    load = loadAccounts(recordFile);
    EXPECT_EQ(load.status, AccountsLoad::Status::Damaged);
    EXPECT_FALSE(load.error.empty());
}

// The household's accounts as the bills name them.
AccountBook billBook() {
    AccountBook book;
    book.accounts = {account(1, "现金", AccountType::Cash, "0", "2024-01-01"),
                     account(2, "支付宝余额", AccountType::Alipay, "0", "2024-01-01"),
                     account(3, "余额宝", AccountType::Other, "0", "2024-01-01"),
                     account(4, "微信零钱", AccountType::WeChat, "0", "2024-01-01"),
                     account(5, "招商银行", AccountType::DebitCard, "0", "2024-01-01"),
                     account(6, "花呗", AccountType::CreditCard, "0", "2024-01-01")};
    book.defaultAccount = 1;
    return book;
}

// If the bill fails to open, the expectation fails and an empty Bill comes back, so the caller's
// own checks fail without stopping the run. The steps run in a fixed order: rows, transfer offers,
// preview, then accounts with the fallback id.
Bill preparedBill(const std::string& bytes, const AccountBook& book, std::uint32_t fallback) {
    TableProblem problem;
    const std::optional<OpenedBill> opened = openBill(bytes, problem);
    EXPECT_TRUE(opened) << problem.message;
    if (!opened)
        return {};
    Bill bill = billRows(*opened, ImportMemory{});
    offerTransfers(bill);
    preparePreview(bill, ImportMemory{}, {});
    assignAccounts(bill, book, fallback);
    return bill;
}

// Each payment method stands for its account, and the money moved between the user's own
// accounts comes as transfers (a withdrawal's fee with it) instead of 不计收支.
TEST(BillAccounts, PaymentMethodsAndOwnTransfersOfAlipayAndWeChat) {
    AccountBook book = billBook();
    // The methods map ties the text of a payment method to an account id.
    book.methods = {{gbkText("信用卡"), 6}}; // remembered from an earlier import
    const std::string dir = std::string(FIXTURES_DIR) + "/import/";
    Bill alipay = preparedBill(readFile(dir + "alipay.csv").bytes, book, 1);
    // Every method in the Alipay fixture resolves to an account, so none is reported.
    EXPECT_EQ(unknownMethods(alipay, book), std::vector<std::string>{});
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    // Transfer rows are left out. Each remaining checked row pairs its method, converted back from
    // GBK, with the account it was given.
    for (const BillRow& row : alipay.rows)
        if (row.checked && row.fate != RowFate::Transfer)
            seen.emplace_back(gbkToUtf8(row.method), row.account);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{
                        {"花呗", 6}, {"余额", 2}, {"余额", 2}, {"信用卡", 6}, {"信用卡", 6}}));
    // The movement between the user's own accounts becomes one transfer of 1000.00 from account 2
    // to account 3, and the totals count it once.
    std::vector<Transfer> transfers = importedTransfers(alipay);
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].from, 2u);
    EXPECT_EQ(transfers[0].to, 3u);
    EXPECT_EQ(transfers[0].amount, "1000.00");
    EXPECT_EQ(importTotals(alipay).transfers, 1u);

    // The WeChat withdrawal comes back as one transfer from account 4 to account 5, carrying its
    // 0.10 fee.
    Bill weChat = preparedBill(readFile(dir + "wechat.csv").bytes, book, 1);
    transfers = importedTransfers(weChat);
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].from, 4u);
    EXPECT_EQ(transfers[0].to, 5u);
    EXPECT_EQ(transfers[0].amount, "100.00");
    EXPECT_EQ(transfers[0].fee, "0.10");
    // The fee's own row is not imported beside the transfer.
    for (const BillRow& row : weChat.rows)
        EXPECT_FALSE(row.checked && row.category == gbkText("服务费")) << row.line;
    // A method no account stands for is asked about, once: 花呗's account is gone, and with it the
    // account remembered for 信用卡.
    book.accounts.pop_back();
    // With account 6 removed, both the method that matched it and the method remembered for it are
    // reported, each once and in this order.
    EXPECT_EQ(unknownMethods(preparedBill(readFile(dir + "alipay.csv").bytes, book, 1), book),
              (std::vector<std::string>{gbkText("花呗"), gbkText("信用卡")}));
}

// The bank's statement holds the line of a transfer already imported from the other side.
TEST(BillAccounts, AStatementsLineOfAKnownTransferIsNotImportedTwice) {
    AccountBook book = billBook();
    std::vector<LedgerRecord> records;
    // The ledger already holds a 500.00 transfer from bank account 5 to account 2, dated the same
    // day as the statement's two lines of 500.00.
    putTransfer(records, book, Transfer{.date = {2024, 3, 5}, .from = 5, .to = 2, .amount = "500.00"}, 1);
    const std::string statement = "\xEF\xBB\xBF日期,摘要,支出,收入\r\n"
                                  "2024-03-05,快捷支付 支付宝,500.00,\r\n"
                                  "2024-03-05,超市,500.00,\r\n"
                                  "2024-03-06,工资,,8000.00\r\n";
    TableProblem problem;
    const std::optional<OpenedBill> opened = openBill(statement, problem);
    ASSERT_TRUE(opened);
    Bill bill = billRows(*opened, ImportMemory{});
    // The existing records go to preparePreview so the known transfer can be matched afterwards.
    preparePreview(bill, ImportMemory{}, records);
    // Account 5 is the statement's own account. Only one of the two equal lines of that day is
    // taken as the known transfer; the other stays a plain expense.
    markKnownTransfers(bill, book, 5);
    assignAccounts(bill, book, 5);
    const std::vector<LedgerRecord> added = importedRecords(bill, 10);
    // The supermarket line and the salary remain; the line matched to the transfer is left out.
    ASSERT_EQ(added.size(), 2u); // one of the two lines of 500.00 is the transfer
    EXPECT_EQ(added[0].amount, "500.00");
    EXPECT_EQ(added[0].tags.account, 5u);
    EXPECT_EQ(added[1].item, gbkText("工资"));
}

// The program's own CSV, written with accounts, reads back the same records on the same accounts
// and the same transfers with their fees.
TEST(BillAccounts, TheOwnCsvCarriesAccountsAndTransfersBackExactly) {
    AccountBook book = billBook();
    std::vector<LedgerRecord> records = {
        record(RecordKind::Expense, "2024-02-01", "午饭", "12.00"),
        record(RecordKind::Expense, "2024-02-01", "午饭", "12.00", 4),
        record(RecordKind::Income, "2024-02-03", "工资", "8000.00", 5),
        record(RecordKind::Lent, "2024-02-04", "小王", "300.00", 2, "100.00"),
    };
    // The note holds a comma, which the CSV must carry intact. The fee of 1.00 adds a fee record
    // to records.
    putTransfer(records, book,
                Transfer{.date = {2024, 2, 5},
                         .from = 5,
                         .to = 6,
                         .amount = "230.40",
                         .fee = "1.00",
                         .note = gbkText("还花呗, 二月")},
                50);
    putTransfer(records, book, Transfer{.date = {2024, 2, 2}, .from = 4, .to = 5, .amount = "100.00"}, 51);
    // The program's own CSV, written with the book, is read through the same import path as any
    // bill.
    Bill bill = preparedBill(recordsCsv(records, {}, {}, book), book, book.defaultAccount);
    std::vector<LedgerRecord> back = importedRecords(bill, 1);
    AccountBook rebuilt = book;
    rebuilt.transfers.clear();
    for (const Transfer& transfer : importedTransfers(bill))
        putTransfer(back, rebuilt, transfer, static_cast<std::int32_t>(back.size() + 1));
    // There are four records plus the one fee record.
    ASSERT_EQ(back.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_TRUE(sameContent(back[i], records[i])) << i;
        // Accounts are compared through accountOf, so the untagged lunch must resolve to the
        // default account on both sides.
        EXPECT_EQ(accountOf(rebuilt, back[i]), accountOf(book, records[i])) << i;
    }
    ASSERT_EQ(rebuilt.transfers.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Imported transfers come back in date order, so the second transfer, which is dated
        // earlier, comes first. Only the ids differ.
        Transfer expected = book.transfers[1 - i]; // in the order of their dates
        expected.id = rebuilt.transfers[i].id;
        EXPECT_EQ(rebuilt.transfers[i], expected);
    }
}

// A record's account changed on one computer is that computer's edit of the record.
TEST(AccountsMerge, ARecordsAccountChangedOnOneSideIsAnEdit) {
    const LedgerRecord lunch = record(RecordKind::Expense, "2026-01-02", "午饭", "12.00");
    const auto on = [](LedgerRecord r, std::uint32_t account) {
        r.tags.account = account;
        return r;
    };
    // Each case gives the record's account in base, mine and theirs, the account expected after
    // the merge, and the expected count of edits.
    const struct {
        std::uint32_t base, mine, theirs, merged;
        std::size_t edited;
    } cases[] = {
        {0, 0, 2, 2, 1}, // theirs moved it
        {0, 3, 0, 3, 0}, // mine moved it
        {0, 3, 2, 3, 0}, // both: mine stands
        {2, 2, 2, 2, 0},
    };
    for (const auto& c : cases) {
        const std::vector<LedgerRecord> base = {on(lunch, c.base)}, mine = {on(lunch, c.mine)},
                                        theirs = {on(lunch, c.theirs)};
        // Only a change coming from theirs counts as an edit; mine's change is already in mine.
        // When both sides moved the record, mine wins without a conflict.
        const MergeResult result = mergeRecords(&base, mine, theirs);
        const std::vector<LedgerRecord> merged = resolveMerge(result, {}, 100);
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(merged[0].tags.account, c.merged) << c.base << c.mine << c.theirs;
        EXPECT_EQ(result.edited, c.edited);
        EXPECT_TRUE(result.conflicts.empty());
    }
    // Theirs changed the amount, mine the account: both changes stand.
    LedgerRecord dearer = lunch;
    dearer.amount = "15.00";
    const std::vector<LedgerRecord> base = {lunch}, mine = {on(lunch, 3)}, theirs = {dearer};
    // Changes merge field by field: theirs' amount and mine's account on the same record both
    // survive.
    const std::vector<LedgerRecord> merged = resolveMerge(mergeRecords(&base, mine, theirs), {}, 100);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].amount, "15.00");
    EXPECT_EQ(merged[0].tags.account, 3u);
}

// The books of two computers against a plain reference: each side adds, changes and deletes
// accounts at random; every add comes in, a change on one side wins over nothing, mine over
// theirs, and a deletion goes only where the other side left the account alone.
TEST(AccountsMerge, BooksAgreeWithAReferenceOverRandomChanges) {
    std::mt19937 random(1213);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 2000; ++round) {
        AccountBook base;
        // The bound pick(5) is drawn again on each pass, so the loop stops at the first id above
        // its draw. Ids run from 1 without gaps.
        for (std::uint32_t id = 1; id <= static_cast<std::uint32_t>(pick(5)); ++id)
            base.accounts.push_back(Account{.id = id, .name = "a" + std::to_string(id), .opening = "0.00"});
        base.defaultAccount = base.accounts.empty() ? 0 : 1;
        enum class Did { Nothing, Changed, Deleted };
        struct Side {
            AccountBook book;
            std::vector<Did> did;
        };
        const auto change = [&](std::uint32_t firstNew) {
            // did[i] keeps what this side did to base account i, for the reference below.
            Side side{base, std::vector<Did>(base.accounts.size(), Did::Nothing)};
            // Walking from the last index down lets erase remove account i without shifting the
            // accounts still to be visited.
            for (std::size_t i = base.accounts.size(); i-- > 0;) {
                // Each account is kept, changed or deleted, one chance in three each. Account 1,
                // the default, is never deleted.
                const int what = pick(3);
                if (what == 1) {
                    // The new opening carries the side's number: index 2 gives 102.00 on mine and
                    // 202.00 on theirs. This lets the check tell which side's change won.
                    side.book.accounts[i].opening = std::to_string(firstNew + i) + ".00";
                    side.did[i] = Did::Changed;
                } else if (what == 2 && base.accounts[i].id != 1) {
                    side.book.accounts.erase(side.book.accounts.begin() + static_cast<std::ptrdiff_t>(i));
                    side.did[i] = Did::Deleted;
                }
            }
            // Up to two new accounts are added, with ids firstNew + 1 and firstNew + 2, named n1
            // and n2 on both sides. The two sides therefore share names.
            for (int n = pick(3); n > 0; --n)
                side.book.accounts.push_back(
                    Account{.id = firstNew + static_cast<std::uint32_t>(n), .name = "n" + std::to_string(n)});
            return side;
        };
        const Side mine = change(100), theirs = change(200);
        const AccountBook merged = mergeBooks(base, mine.book, theirs.book);
        std::vector<std::pair<std::uint32_t, std::string>> expected;
        for (std::size_t i = 0; i < base.accounts.size(); ++i) {
            const Did m = mine.did[i], t = theirs.did[i];
            // An account drops out if it was deleted on both sides, or deleted on one side while
            // the other left it alone. A deletion against a change on the other side does not
            // happen.
            if ((m == Did::Deleted && t != Did::Changed) || (t == Did::Deleted && m != Did::Changed))
                continue;
            // Mine's version is taken when mine changed the account or theirs did not. Otherwise
            // theirs changed it while mine did nothing or deleted it. findAccount always finds the
            // account in the side chosen.
            const AccountBook& from = m == Did::Changed || t != Did::Changed ? mine.book : theirs.book;
            expected.emplace_back(base.accounts[i].id, findAccount(from, base.accounts[i].id)->opening);
        }
        // Base ids are at most 4 and new ids start at 101, so counting ids above 100 counts the
        // adds. Every add from both sides must come in.
        std::size_t adds = 0;
        for (const Account& a : merged.accounts)
            adds += a.id > 100;
        std::size_t expectedAdds = 0;
        for (const Side* side : {&mine, &theirs})
            for (const Account& a : side->book.accounts)
                expectedAdds += a.id > 100;
        ASSERT_EQ(adds, expectedAdds) << "round " << round;
        std::vector<std::pair<std::uint32_t, std::string>> kept;
        for (const Account& a : merged.accounts)
            if (a.id <= 100)
                kept.emplace_back(a.id, a.opening);
        // The merged order is not checked: kept is sorted, and expected is already in ascending
        // order of base id.
        std::sort(kept.begin(), kept.end());
        ASSERT_EQ(kept, expected) << "round " << round;
        // Both sides' n1 and n2 meet in the merge, so this check holds only if the merged accounts
        // end up with distinct names.
        for (std::size_t i = 0; i < merged.accounts.size(); ++i) // names stay unique
            for (std::size_t j = 0; j < i; ++j)
                ASSERT_NE(merged.accounts[i].name, merged.accounts[j].name) << "round " << round;
    }
}

} // namespace
