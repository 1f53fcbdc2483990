// mzscreenshots OUTDIR USER PASSWORD: pictures of the program on a demo ledger, for the README.
// It runs the program's own windows offscreen: the login, every page of both layouts, the
// statistics dialogs with their charts, and the main window at each of the three sizes. The
// ledger is the user's record file in the data directory, as the program itself finds it.
#include "core/accounts/balances.h"
#include "core/accounts/transfers.h"
#include "core/app/datapaths.h"
#include "core/ledger/decimal.h"
#include "core/ledger/filestore.h"
#include "core/ledger/gbk.h"
#include "core/stats/statistics.h"
#include "gui/accounts/accountsdialog.h"
#include "gui/accounts/reconciledialog.h"
#include "gui/accounts/statementdialog.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/localisation.h"
#include "gui/app/mainwindow.h"
#include "gui/app/settings.h"
#include "gui/history/historydialog.h"
#include "gui/import/billimportdialog.h"
#include "gui/merge/conflictdialog.h"
#include "gui/pages/entrypage.h"
#include "gui/plan/budgetdialog.h"
#include "gui/plan/debtsdialog.h"
#include "gui/plan/recurringdialog.h"
#include "gui/search/searchdialog.h"
#include "gui/stats/settlementchart.h"
#include "gui/stats/statisticsdialogs.h"
#include "gui/stats/statisticspage.h"
#include "gui/stats/trenddialog.h"
#include "gui/users/logindialog.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/skinmetrics.h"
#include "gui/widgets/skinstyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QTableView>
#include <QTableWidget>

#include <cstdio>

namespace {

const QDate SHOWN_DAY(2026, 11, 18);

// The folder that every picture goes into. main sets it once, before the first save, and save()
// joins it with the picture's name and ".png".
QString outDir;
std::string billsDir; // sample bills for the import's preview

// Pending events are processed before the grab, so layout and paint changes from the preceding
// clicks, selections and show() reach the picture; a write that fails is only reported on stderr,
// and the run goes on with the remaining pictures.
void save(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget.grab().save(path))
        std::fprintf(stderr, "mzscreenshots: %s cannot be written\n", qPrintable(path));
}

// The dialog is shown, not executed, so control comes back at once and the picture can be taken;
// the dialog goes away when its object leaves scope in main.
void saveDialog(QWidget& dialog, const QString& name) {
    dialog.show();
    save(dialog, name);
}

// This looks up a descendant by its object name and type, and returns null when there is no match.
// Most callers use the result without a check, so these names must match the ones the widgets give
// themselves.
template <typename T> T* child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Selects the first row of the page in view, so the picture shows the highlight.
void selectFirstRow(QWidget& window) {
    // Only a visible table counts, because the window holds tables for every tab and the hidden
    // ones would be found too. The loop stops at the first visible table that has rows, so just
    // one table gets a highlight, and a window whose tables are all empty is left as it is.
    for (QTableView* view : window.findChildren<QTableView*>())
        if (view->isVisible() && view->model()->rowCount() > 0) {
            view->selectRow(0);
            return;
        }
}

// The main window of the demo user, at the size whose metrics are in use.
std::unique_ptr<MainWindow> openMainWindow(const std::string& programDir, const std::string& user,
                                           const std::string& password) {
    // The application font takes the point size from the metrics in use before the window is
    // built, so the widgets size themselves to it; the three-size loop in main changes the metrics
    // and depends on this order.
    QFont font = QApplication::font();
    font.setPointSize(skinMetrics().fontPointSize);
    QApplication::setFont(font);
    // The login callback writes the user and password straight into the ledger and returns true,
    // so the window opens on that user's ledger without asking anyone.
    auto window = std::make_unique<MainWindow>(programDir, dataDirectory(programDir), [&](Ledger& ledger, QWidget*) {
        ledger.userName = user;
        ledger.password = password;
        return true;
    });
    // If initialise fails, the result is null, and main then ends with code 1.
    if (!window->initialise())
        return nullptr;
    // Each entry page that exists in the current layout is set to SHOWN_DAY; a page that cannot be
    // found is skipped.
    for (const char* name : {"expensePage", "incomePage", "combinedPage", "debtPage"})
        if (auto* page = child<EntryPage>(*window, name))
            page->setPickedDate(SHOWN_DAY);
    // The statistics page is set to the whole of November 2026 here, and showStatistics later runs
    // the query over that period.
    auto* statistics = child<StatisticsPage>(*window, "statisticsPage");
    statistics->setPeriod(QDate(2026, 11, 1), QDate(2026, 11, 30));
    window->show();
    return window;
}

// Tab 2 is the one that holds the statistics page. The query button fills periodList, and row 17
// is then selected. clicked is emitted by hand because selectRow alone does not emit it, and
// whatever the page does on a click happens only through that signal.
void showStatistics(MainWindow& window) {
    window.selectTab(2);
    auto* statistics = child<StatisticsPage>(window, "statisticsPage");
    child<QPushButton>(*statistics, "queryButton")->click();
    auto* days = child<QTableView>(*statistics, "periodList");
    days->selectRow(17);
    Q_EMIT days->clicked(days->model()->index(17, 0));
}

} // namespace

// The run goes in this order: the login picture, then every tab of layouts 0 and 1 (with all the
// dialogs under layout 1), then the main window at sizes 0 to 2. It exits with 2 on wrong
// arguments, with 1 if a window cannot open, and with 0 otherwise.
int main(int argc, char** argv) {
    useChineseDates();
    QApplication app(argc, argv);
    // Exactly four arguments must follow the program name: OUTDIR, USER, PASSWORD and BILLS_DIR.
    // Any other count stops the run before anything is written.
    if (argc != 5) {
        std::fprintf(stderr, "usage: mzscreenshots OUTDIR USER PASSWORD BILLS_DIR\n");
        return 2;
    }
    billsDir = argv[4];
    outDir = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates any missing parent folders. Its result is not checked, so a folder that
    // cannot be made shows up only as the per-picture messages from save.
    QDir().mkpath(outDir);
    // The user and password are turned into GBK here, the same encoding that gbkText gives the
    // ledger's own text, because openMainWindow copies them as they are into the ledger.
    const std::string user = *toGbk(QString::fromLocal8Bit(argv[2]));
    const std::string password = *toGbk(QString::fromLocal8Bit(argv[3]));
    QApplication::setApplicationName(QStringLiteral("明账小匣"));
    useChineseInterface();
    initWindowResources();
    widenDropDownPopups();
    requestSkin();
    const std::string programDir = programDirectory();

    // The login dialog gets a ledger that holds nothing but the data directory. It is only shown
    // and grabbed, never run, so no one logs in through it.
    Ledger noOne;
    noOne.dataDir = dataDirectory(programDir);
    LoginDialog login(noOne, QCoreApplication::applicationFilePath());
    saveDialog(login, QStringLiteral("login"));

    // Every page of both layouts at the normal size, and the statistics dialogs.
    for (const int layout : {0, 1}) {
        // The same value goes into both LAYOUT and TEXT_COLOR, and this happens before
        // openMainWindow builds the window, so each layout's pictures are taken with the settings
        // written for it.
        writeSetting(LAYOUT, layout);
        writeSetting(TEXT_COLOR, layout);
        auto window = openMainWindow(programDir, user, password);
        if (!window)
            return 1;
        // The pictures are named layout0-tab1 through layout1-tab4, because the tab index is
        // shifted by one. Only tab 2 goes through showStatistics, so its chart shows a queried
        // period, and only tabs 0 and 1 get a highlighted first row.
        for (int tab = 0; tab < 4; ++tab) {
            if (tab == 2)
                showStatistics(*window);
            else
                window->selectTab(tab);
            if (tab < 2)
                selectFirstRow(*window);
            save(*window, QStringLiteral("layout%1-tab%2").arg(layout).arg(tab + 1));
        }
        // The dialogs and the ledger changes below happen once, under layout 1, and each dialog
        // has that window as its parent.
        if (layout == 1) {
            LedgerContext& context = window->context();
            // This is the same November period that openMainWindow gave the statistics page.
            const CalendarDate from{2026, 11, 1}, to{2026, 11, 30};
            DailyRecordsDialog daily(context, from, to, window.get());
            saveDialog(daily, QStringLiteral("daily-records"));
            DailyDebtsDialog debts(context, from, to, window.get());
            saveDialog(debts, QStringLiteral("daily-debts"));
            ExpenseShareDialog expenses(context, from, to, window.get());
            saveDialog(expenses, QStringLiteral("expense-shares"));
            IncomeShareDialog income(context, from, to, window.get());
            saveDialog(income, QStringLiteral("income-shares"));
            RecordQueryDialog query(context, window.get());
            // The keyword, the year mode and the query click all come before the dialog is shown,
            // so the picture holds the results and not an empty form.
            child<QComboBox>(query, "keywordCombo")->setEditText(QStringLiteral("饭"));
            child<QRadioButton>(query, "yearMode")->click();
            child<QPushButton>(query, "queryButton")->click();
            saveDialog(query, QStringLiteral("record-query"));
            DebtQueryDialog debtQuery(context, window.get());
            child<QComboBox>(debtQuery, "keywordCombo")->setEditText(QStringLiteral("小李"));
            child<QRadioButton>(debtQuery, "yearMode")->click();
            child<QPushButton>(debtQuery, "queryButton")->click();
            saveDialog(debtQuery, QStringLiteral("debt-query"));
            SettlementChart chart(2026, settleYear(context.ledger().records, 2026, true), window.get());
            saveDialog(chart, QStringLiteral("settlement-chart"));
            // A few saves, so the history has several versions to show, one of them before a restore.
            LedgerContext& saving = window->context();
            std::vector<LedgerRecord>& records = saving.ledger().records;
            const LedgerRecord last = records.back();
            records.pop_back();
            saving.save(window.get());
            records.push_back(last);
            saving.save(window.get(), VersionReason::BeforeRestore);
            // The id comes from newRecordId, so the added record does not share an id with the
            // ones already there.
            records.push_back(LedgerRecord{.id = saving.newRecordId(),
                                           .kind = RecordKind::Expense,
                                           .year = 2026,
                                           .month = 10,
                                           .day = 1,
                                           .item = gbkText("书"),
                                           .amount = "35.00"});
            saving.save(window.get());
            saving.finishHistory();
            HistoryDialog history(context.ledger().recordFilePath, context.ledger().password,
                                  HistoryDialog::Purpose::Restore, window.get());
            saveDialog(history, QStringLiteral("history"));
            // A record changed on two computers at once, as the merge shows it.
            MergeConflict conflict{.base = records.front(), .mine = records.front(), .theirs = records.front()};
            conflict.mine->amount = "2800.00";
            conflict.theirs->note = gbkText("和小红一起");
            ConflictDialog merging(conflict, 1, 2, window.get());
            saveDialog(merging, QStringLiteral("merge-conflict"));
            // A household's plan: budgets of November, the entries that recur, and what fell due.
            Plan plan;
            const YearMonth october{2026, 10};
            plan.budgets = {Budget{{}, october, 6000, true}, Budget{gbkText("午饭"), october, 600, true},
                            Budget{gbkText("晚饭"), october, 700, false}, Budget{gbkText("交通"), october, 300, true},
                            Budget{gbkText("水果"), october, 100, false}};
            // There are four entries. Rent is monthly on day 31 from 31 October, salary is an
            // income on day 10, the utility bill is limited by count to 24, and transport repeats
            // every 2 weeks until its end date. Each entry has a handledThrough date already set.
            plan.recurring = {
                Recurring{.item = gbkText("房租"),
                          .amount = "2600.00",
                          .note = gbkText("月底付"),
                          .day = 31,
                          .start = {2026, 10, 31},
                          .handledThrough = CalendarDate{2026, 11, 30}},
                Recurring{.kind = RecordKind::Income,
                          .item = gbkText("工资"),
                          .amount = "8000.00",
                          .day = 10,
                          .start = {2026, 10, 10},
                          .handledThrough = CalendarDate{2026, 11, 10}},
                Recurring{.item = gbkText("水电费"),
                          .amount = "0.00",
                          .note = gbkText("每次金额不同"),
                          .day = 5,
                          .start = {2026, 11, 5},
                          .count = 24,
                          .handledThrough = CalendarDate{2026, 11, 5}},
                Recurring{.item = gbkText("交通"),
                          .amount = "100.00",
                          .note = gbkText("公交卡充值"),
                          .rule = Repeat::Weekly,
                          .every = 2,
                          .start = {2026, 11, 2},
                          .end = CalendarDate{2027, 6, 30},
                          .handledThrough = CalendarDate{2026, 11, 30}},
            };
            // The plan goes into the context before the dialogs below are built, because they read
            // it from saving.
            saving.changePlan(window.get(), plan);
            BudgetDialog budgets(saving, window.get());
            budgets.showMonth({2026, 11});
            saveDialog(budgets, QStringLiteral("budget"));
            RecurringDialog recurring(saving, window.get());
            saveDialog(recurring, QStringLiteral("recurring"));
            // The due list is worked out from the installed plan as of 12 December 2026 and handed
            // to the dialog.
            DueDialog due(saving.plan(), dueOccurrences(saving.plan(), {2026, 12, 12}), window.get());
            saveDialog(due, QStringLiteral("recurring-due"));
            DebtsByPersonDialog people(saving, window.get());
            saveDialog(people, QStringLiteral("debts-by-person"));
            // Without the plan again: what it has due would be offered when the window opens next.
            saving.changePlan(window.get(), Plan{});
            // 查找 with a word of a note typed, and the trend of 午饭 over two years with last year
            // beside it (a year and more of lunches added for the picture, taken away after).
            {
                SearchDialog search(saving, window.get());
                child<QLineEdit>(search, "searchText")->setText(QStringLiteral("车位"));
                search.search();
                selectFirstRow(search);
                saveDialog(search, QStringLiteral("search"));
                std::vector<LedgerRecord>& records = saving.ledger().records;
                // kept remembers the record count before the lunches are added, so resize(kept)
                // afterwards drops just those lunches. As a trace, back 1 gives 1 October 2026,
                // which is not before the cutoff and adds nothing; backs 2 to 23 cover September
                // 2026 back to December 2024, seven days each (3, 7 and so on up to 27), for 154
                // records in all. For back 2 and day 3, the amount is 14 + 17 % 9 = 22.
                const std::size_t kept = records.size();
                for (int back = 1; back <= 23; ++back) {
                    const QDate month = QDate(2026, 11, 1).addMonths(-back);
                    if (month < QDate(2026, 10, 1))
                        for (int day = 3; day <= 27; day += 4)
                            records.push_back(LedgerRecord{.id = static_cast<int>(records.size()) + 1,
                                                           .year = month.year(),
                                                           .month = month.month(),
                                                           .day = day,
                                                           .item = gbkText("午饭"),
                                                           .amount = formatDecimal(14 + (back * 7 + day) % 9)});
                }
                // The trend runs from December 2025 to November 2026, with the lunch item picked
                // and last year shown beside it; showMonth(11) is called after all the controls
                // are set.
                TrendDialog trends(saving, window.get());
                child<QDateEdit>(trends, "fromEdit")->setDate(QDate(2025, 12, 1));
                child<QDateEdit>(trends, "toEdit")->setDate(QDate(2026, 11, 1));
                auto* items = child<QComboBox>(trends, "itemList");
                items->setCurrentIndex(items->findText(QStringLiteral("午饭")));
                child<QCheckBox>(trends, "lastYearCheck")->setChecked(true);
                trends.showMonth(11);
                saveDialog(trends, QStringLiteral("trend"));
                // The added lunches are dropped before the accounts are built, so they get no
                // account tag and change no balances.
                records.resize(kept);
            }
            // The preview of bills brought in: the sample bills the tests read.
            for (const char* bill : {"alipay.csv", "wechat.csv", "wechat.xlsx", "bank.csv"}) {
                FileRead file = readFile(billsDir + "/" + bill);
                TableProblem problem;
                std::optional<OpenedBill> opened = openBill(file.bytes, problem);
                if (!opened)
                    continue;
                ImportMemory memory;
                BillImportDialog preview(context, std::move(file.bytes), std::move(*opened), memory, window.get());
                saveDialog(preview, QStringLiteral("import-") +
                                        QString::fromLatin1(bill).replace(QLatin1Char('.'), QLatin1Char('-')));
            }
            // A household's accounts: cash, a bank card, Alipay, WeChat and a credit card; the card
            // paid from the bank with a fee; the bank's statement being ticked off; an Alipay bill
            // brought in onto its accounts.
            {
                AccountBook book;
                // Every account is built with the same opening date, 1 October 2026, and only its
                // id, name, type and opening amount differ.
                const auto account = [](std::uint32_t id, const char* name, AccountType type, const char* opening) {
                    return Account{.id = id,
                                   .name = gbkText(name),
                                   .type = type,
                                   .opening = opening,
                                   .openingDate = {2026, 10, 1}};
                };
                book.accounts = {account(101, "现金", AccountType::Cash, "800.00"),
                                 account(102, "招商银行", AccountType::DebitCard, "12000.00"),
                                 account(103, "支付宝", AccountType::Alipay, "1500.00"),
                                 account(104, "微信零钱", AccountType::WeChat, "1500.00"),
                                 account(105, "信用卡", AccountType::CreditCard, "0.00"),
                                 account(106, "余额宝", AccountType::Other, "5000.00")};
                book.defaultAccount = 101;
                book.methods = {{gbkText("花呗"), 105}}; // as an earlier import learned it
                std::vector<LedgerRecord>& records = saving.ledger().records;
                RecordChange change;
                change.kind = ChangeKind::Accounts;
                // Records of rent or salary go to 102, dinner to 105, lunch to 104 and transport
                // to 103; any other item is skipped. For each tagged record, the change keeps its
                // old copy as removed and its new copy as added at the same index, so the step can
                // be undone as one.
                for (std::size_t i = 0; i < records.size(); ++i) {
                    LedgerRecord& r = records[i];
                    const std::uint32_t to = r.item == gbkText("房租") || r.item == gbkText("工资") ? 102
                                             : r.item == gbkText("晚饭")                            ? 105
                                             : r.item == gbkText("午饭")                            ? 104
                                             : r.item == gbkText("交通")                            ? 103
                                                                                                    : 0;
                    if (to == 0)
                        continue;
                    change.removed.emplace_back(i, r);
                    r.tags.account = to;
                    change.added.emplace_back(i, r);
                }
                // The book and the tag change are applied together as a single accounts change.
                saving.changeAccounts(window.get(), book, change);
                // A copy of the stored accounts is made for putTransfer to work on, and it is
                // committed with the change putTransfer returns. It is read again before the
                // second transfer, so that transfer builds on the accounts as they now stand.
                AccountBook paid = saving.accounts();
                RecordChange fee = putTransfer(records, paid,
                                               Transfer{.date = {2026, 11, 25},
                                                        .from = 102,
                                                        .to = 105,
                                                        .amount = "860.00",
                                                        .fee = "0.00",
                                                        .note = gbkText("还信用卡")},
                                               saving.newRecordId());
                saving.changeAccounts(window.get(), paid, fee);
                paid = saving.accounts();
                // The second transfer has a fee of 0.30, while the first has 0.00, so the pictures
                // show a transfer both with and without a fee.
                fee = putTransfer(records, paid,
                                  Transfer{.date = {2026, 11, 12},
                                           .from = 104,
                                           .to = 102,
                                           .amount = "300.00",
                                           .fee = "0.30",
                                           .note = gbkText("零钱提现")},
                                  saving.newRecordId());
                saving.changeAccounts(window.get(), paid, fee);
                AccountsDialog accounts(saving, window.get());
                child<QDateEdit>(accounts, "balanceDateEdit")->setDate(QDate(2026, 11, 30));
                saveDialog(accounts, QStringLiteral("accounts"));
                StatementDialog statement(saving, 102, window.get());
                child<QDateEdit>(statement, "fromEdit")->setDate(QDate(2026, 10, 1));
                child<QDateEdit>(statement, "toEdit")->setDate(QDate(2026, 11, 30));
                saveDialog(statement, QStringLiteral("account-statement"));
                ReconcileDialog reconcile(saving, 102, window.get());
                child<QDateEdit>(reconcile, "statementDateEdit")->setDate(QDate(2026, 11, 30));
                // The bank's statement closes at the account's balance: every line ticked, 差额 0.00.
                auto* lines = child<QTableWidget>(reconcile, "reconcileList");
                // Every line has its first column ticked, so each line of the statement counts as
                // matched.
                for (int row = 0; row < lines->rowCount(); ++row)
                    lines->item(row, 0)->setCheckState(Qt::Checked);
                // Entry 1 of the balances on 30 November is taken, turned from cents into text and
                // then from GBK, and typed in as the statement's closing balance.
                const std::int64_t closing = balancesOn(records, saving.accounts(), {2026, 11, 30})[1];
                child<QLineEdit>(reconcile, "statementBalanceEdit")->setText(fromGbk(centsText(closing)));
                saveDialog(reconcile, QStringLiteral("reconcile"));
                // The same Alipay bill is opened again, now while the accounts exist, so the
                // preview is built with the context that holds them.
                FileRead file = readFile(billsDir + "/alipay.csv");
                TableProblem problem;
                if (std::optional<OpenedBill> opened = openBill(file.bytes, problem)) {
                    ImportMemory memory;
                    BillImportDialog preview(saving, std::move(file.bytes), std::move(*opened), memory, window.get());
                    saveDialog(preview, QStringLiteral("import-accounts"));
                }
            }
        }
    }

    // The main window at each of the three sizes, its pack loaded as at start-up.
    for (const int pixel : {0, 1, 2}) {
        // Size 0 never registers a pack, because the && stops at the first test. If registering
        // fails, the metrics of size 0 are loaded instead. The window is reset before the pack is
        // unregistered, so no widget still uses its resources, and the pictures are named size0 to
        // size2.
        const QString pack = QString::fromStdString(programDir + resourcePackName(pixel));
        const bool loaded = pixel != 0 && QResource::registerResource(pack);
        setSkinMetrics(loadSkinMetrics(loaded ? pixel : 0));
        auto window = openMainWindow(programDir, user, password);
        if (!window)
            return 1;
        showStatistics(*window);
        save(*window, QStringLiteral("size%1").arg(pixel));
        window.reset();
        if (loaded)
            QResource::unregisterResource(pack);
    }
    return 0;
}
