/*
 * The program's frameless, fixed-size main window: it runs the login, starts reading the user's
 * record file on a worker thread, builds the top strip and the six pages while that read runs,
 * then loads the records into the shared LedgerContext, which every page and dialog is given. A
 * damaged file goes to recovery, and anything waiting at login is offered only after the window is
 * shown. The context's signals drive the tab captions, the statistics commands and page refreshes.
 * An application-wide event filter sends Ctrl+Z and Ctrl+Y to the context's undo actions when the
 * focused box has nothing of its own to undo or redo. The window closes only through a confirmed
 * exit or endSession.
 */
#include "gui/app/mainwindow.h"

#include "gui/accounts/accountsdialog.h"
#include "gui/app/ledgercontext.h"

#include "core/encryption/ledgerkeys.h"
#include "core/ledger/filestore.h"
#include "core/ledger/itemlist.h"
#include "core/ledger/recordfile.h"
#include "gui/app/settings.h"
#include "gui/app/settingspage.h"
#include "gui/export/reportexport.h"
#include "gui/export/workbookexport.h"
#include "gui/history/recovery.h"
#include "gui/import/billimportdialog.h"
#include "gui/merge/merging.h"
#include "gui/pages/entrypage.h"
#include "gui/plan/budgetdialog.h"
#include "gui/plan/debtsdialog.h"
#include "gui/plan/recurringdialog.h"
#include "gui/search/searchdialog.h"
#include "gui/stats/statisticsdialogs.h"
#include "gui/stats/statisticspage.h"
#include "gui/stats/trenddialog.h"
#include "gui/users/logindialog.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/messages.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"
#include "gui/widgets/titlebutton.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

namespace {

// The window's places at the normal size (780 × 495); a larger size scales them.
constexpr QRect PAGE_AREA(10, 72, 760, 413);
constexpr QRect HELP_PANEL(300, 30, 390, 230);
constexpr QRect TITLE_LABEL(12, 3, 220, 22);
constexpr QRect USER_LABEL(400, 3, 280, 22);
// With place 0, 1 and 2 the strip buttons land at x = 690, 718 and 746 of the normal layout.
constexpr QRect FIRST_STRIP_BUTTON(690, 3, 26, 20); // "?", then "_" and "X" 28 pixels apart
// Tab i sits at x = 12 + 102·i, giving 12, 114, 216 and 318; the last one ends at 416, so
// SEARCH_BUTTON starts at 420.
constexpr QRect FIRST_TAB(12, 34, 98, 30);          // the others 102 pixels apart
constexpr QRect LINE(10, 67, 760, 3);
constexpr QRect SEARCH_BUTTON(420, 34, 60, 30);   // after the tabs
constexpr QRect ACCOUNTS_BUTTON(484, 34, 60, 30); // after 查找

// A place of the normal layout at the size in use.
QRect scaled(const QRect& normal) {
    // Each factor is the skin's window size over the normal 780 × 495. A 1560 × 990 window gives
    // 2.0 and 2.0, so PAGE_AREA becomes (20, 144, 1520, 826).
    const SkinMetrics& metrics = skinMetrics();
    const double x = metrics.window.width() / 780.0, y = metrics.window.height() / 495.0;
    // The position and the size are rounded separately, so at fractional factors the right edge
    // can be a pixel off from scaling the edge itself.
    return QRect(qRound(normal.x() * x), qRound(normal.y() * y), qRound(normal.width() * x),
                 qRound(normal.height() * y));
}

// Tab captions by layout; other layout values leave the captions as they are.
const char* const TAB_CAPTIONS[2][4] = {
    {"支出记账", "收入记账", "收支统计", "系统设置"},
    {"收支记账", "债务记账", "财务统计", "系统设置"},
};

// Both layouts show the same statistics and settings help, so rows 2 and 3 of HELP_TEXTS repeat
// one pointer each.
const char* const STATISTICS_HELP =
    "        可在此统计指定时间段内的收支情况，如果采用2.0版本后出现的新布局（设置里可选择），则还能统计借支债务等。\n\n"
    "        在“查询”按钮旁边的小按钮，点击可弹出统计菜单，能自定义统计并输出简单的收支记录。\n\n"
    "        “结算”按钮可按年度统计每个月的收支和债务情况，统计后选择每个月的统计项时，在下列表可观察这个月的所有记"
    "录。用“修改”按钮可进行修改。";
const char* const SETTINGS_HELP =
    "        在这里可以设置软件的规格大小，以适应上网本或不同分辨率的电脑，新版默认使用新的布局，但如果习惯旧版本的布"
    "局，也可在此设置，这里还提供了颜色区分各种账务的功能，但要注意的是有了颜色区分后，显示会慢些。";

// Help texts by selected tab and layout.
const char* const HELP_TEXTS[4][2] = {
    {"第1步：选择或输入日期，格式如2007-10-22；\n\n第2步：选择或输入项目，例如：早饭、交通等；\n\n第3步：填写支出金额，"
     "例如：12345.678；\n\n第4步：填写备注，例如：吃了10碗饭；\n\n第5步：确认无误后，请点击“添加”按钮保存。\n\n提示："
     "双击列表框中所选条目可进行编辑操作，右键点击可弹出操作菜单。",
     "第1步：选择是支出还是收入；\n\n第2步：选择或输入日期，格式如2007-10-22；\n\n第3步：选择或输入项目，例如：早饭、"
     "交通等；\n\n第4步：填写收支的数量和金额，例如：1箱可乐45.0；\n\n第5步：填写备注，例如：消暑饮品；\n\n第6步：确认无"
     "误后，请点击“添加”按钮保存。\n\n提示：双击列表框中所选条目可进行编辑操作，右键点击可弹出操作菜单。"},
    {"第1步：选择或输入日期，格式如2007-10-22；\n\n第2步：选择或输入项目，例如：工资、奖金等；\n\n第3步：填写收入金额，"
     "例如：12345.678；\n\n第4步：填写备注，例如：公司发的奖金；\n\n第5步：确认无误后，请点击“添加”按钮保存。\n\n提示："
     "双击列表框中所选条目可进行编辑操作，右键点击可弹出操作菜单。",
     "第1步：选择是借出还是借入；\n\n第2步：选择或输入日期，格式如2007-10-22；\n\n第3步：选择或输入对象，例如：老婆、"
     "老妈等；\n\n第4步：填写借出或借入金额，例如；\n\n第5步：填写备注，例如：答应下月归还等；\n\n第6步：确认无误后，"
     "请点击“添加”按钮保存。\n\n提示：双击列表框中所选条目可进行编辑操作，右键点击可弹出操作菜单。"},
    {STATISTICS_HELP, STATISTICS_HELP},
    {SETTINGS_HELP, SETTINGS_HELP},
};

// The tab is 0 to 3 and the layout 0 or 1. A layout setting outside that range, such as 2, gets
// the fallback text rather than reading past the table.
QString helpText(int tab, int layout) {
    if (tab < 0 || tab > 3 || layout < 0 || layout > 1)
        return QStringLiteral("暂无说明。");
    return QString::fromUtf8(HELP_TEXTS[tab][layout]);
}

// `place` counts 28-pixel steps to the right of the "?" button. `image` is a suffix appended to
// the skin's title-image prefix.
TitleButton* stripButton(const QString& caption, const char* name, const char* image, int place, QWidget* parent) {
    auto* button = new TitleButton(caption, skinMetrics().titleImages + QLatin1String(image), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(scaled(FIRST_STRIP_BUTTON.translated(28 * place, 0)));
    return button;
}

} // namespace

// A record file read and its records parsed, checked against the user's name and password, on a
// thread of its own while the window builds its pages.
struct RecordFileRead {
    // Failed is overwritten as soon as the file is opened, so it only stands for a read that never
    // got that far.
    FileRead::Status status = FileRead::Status::Failed;
    ReadResult result;
    std::vector<LedgerRecord> records;
    // Filled only when the parse succeeded. A damaged or wrongly keyed read leaves it empty, and
    // loadLedger never hands it on.
    PackedRecords packed;  // the same records, as the ledger keeps them for a merge
    FileIdentity identity; // the file they were read from
};

namespace {

// The identity is taken before the file is opened, so readRecordFile can tell whether a different
// file stood at the path by the time the read ended.
RecordFileRead readRecordFileOnce(const std::string& path, const std::string& userName, const std::string& password) {
    RecordFileRead read;
    read.identity = fileIdentity(path);
    KeptSource file(path, path);
    read.status = file.status();
    if (read.status != FileRead::Status::Ok)
        return read;
    Ledger ledger;
    ledger.userName = userName;
    ledger.password = password;
    read.result = serializeLedger(ledger, file.bytes());
    // A seal problem turns an otherwise good parse into Damaged, so loadLedger sends it to
    // recovery instead of loading it.
    if (file.problem() != SealProblem::None)
        read.result.status = ReadResult::Status::Damaged;
    read.records = std::move(ledger.records);
    if (read.result.ok())
        read.packed.assign(read.records);
    return read;
}

// The records with the identity of the very file they came from: a file another program put in
// place while it was read is read again, so a later save never takes it for this run's own.
RecordFileRead readRecordFile(const std::string& path, const std::string& userName, const std::string& password) {
    // At most 11 reads, attempts 0 to 10. If the file is still being replaced after the last one,
    // that read is returned with whatever identity it had.
    for (int attempt = 0;; ++attempt) {
        RecordFileRead read = readRecordFileOnce(path, userName, password);
        if (read.identity == fileIdentity(path) || attempt == 10)
            return read;
    }
}

bool runLoginDialog(Ledger& ledger, QWidget* parent) {
    LoginDialog dialog(ledger, QCoreApplication::applicationFilePath(), parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// An empty LoginStep falls back to the login dialog; tests can pass their own step.
MainWindow::MainWindow(const std::string& programDir, const std::string& dataDir, LoginStep login)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_context(new LedgerContext(this)),
      m_login(login ? std::move(login) : runLoginDialog) {
    ledger().programDir = programDir;
    ledger().dataDir = dataDir;
    // The merger lives in the context, which this window owns as its child, so the captured `this`
    // belongs to an object that outlives the context.
    m_context->setOtherFileMerger([this](QWidget* parent, const FileIdentity& onDisk, bool quietly) {
        return mergeWithFileOnDisk(*m_context, parent, onDisk, quietly);
    });
    // Only the LAYOUT setting affects the window itself; other settings are left to the pages that
    // listen for them.
    connect(m_context, &LedgerContext::settingChanged, this, [this](const char* name, int value) {
        if (std::string_view(name) == LAYOUT.name)
            setTabCaptions(value);
    });
    connect(m_context, &LedgerContext::statisticsCommandRequested, this, &MainWindow::runStatisticsCommand);
    connect(m_context, &LedgerContext::recordsChanged, this, &MainWindow::showRecordsChange);
    // Added to the window, these shortcuts fire from every page. The event filter below decides
    // when a text box keeps the key instead.
    addAction(m_context->undoAction()); // Ctrl+Z anywhere in the window
    addAction(m_context->redoAction());
    // The filter is installed on the whole application, so it sees every widget's key events;
    // eventFilter ignores those whose window is not this one.
    QApplication::instance()->installEventFilter(this);
    setObjectName(QStringLiteral("mainWindow"));
    setFixedSize(skinMetrics().window);
    setMouseTracking(true);
}

Ledger& MainWindow::ledger() { return m_context->ledger(); }

// The constructor only wires things up; this must run afterwards. False means the run ends: either
// the login was cancelled (m_loginCancelled) or the ledger could not be loaded.
bool MainWindow::initialise() {
    setWindowIcon(programIcon(ProgramIcon::Program));
    if (!m_login(ledger(), this)) {
        m_loginCancelled = true;
        return false;
    }
    seedItemLists(ledger());
    // The record file is read while the background, strip and pages are built. The leftovers of a
    // killed save are removed before this read starts.
    std::future<RecordFileRead> reading = startLoading();
    setWindowTitle(QStringLiteral("明 账 小 匣"));

    // A resource pack carries the larger backgrounds; without one the built-in image is used.
    if (!m_background.load(skinMetrics().background))
        m_background.load(QStringLiteral(":/images/background.png"));

    buildTopStrip();
    createPages();
    m_userLabel->setText(QStringLiteral("当前用户：%1").arg(fromGbk(ledger().userName)));
    m_tabButtons[0]->setChecked(true);

    // The pages already exist by now, so a failed load returns with widgets built but m_loaded
    // still false, and endSession then writes nothing.
    if (!loadLedger(std::move(reading)))
        return false;
    m_loaded = true;
    // Captions follow the saved layout only once loading succeeded; until then the tabs show
    // layout 0's captions from buildTopStrip.
    setTabCaptions(readSetting(LAYOUT));
    selectTab(0);
    // The window is up before anything waiting at login is asked about.
    move(placeInside(size(), screen()->availableGeometry()));
    show();
    // These may open dialogs that change the ledger, so they come after the window is shown and
    // the records are loaded.
    offerConflictCopies(*m_context, this); // what a sync tool left beside the ledger
    mergeSidecarCopies(*m_context, this);
    offerDueEntriesOnce();
    // Once a day while the program is open, what fell due since.
    auto* daily = new QTimer(this);
    connect(daily, &QTimer::timeout, this, &MainWindow::offerDueEntriesOnce);
    // The timer ticks every minute, but offerDueEntriesOnce acts only on a new date, so due
    // entries are offered about once a day.
    daily->start(60 * 1000);
    return true;
}

void MainWindow::offerDueEntriesOnce() {
    const QDate today = QDate::currentDate();
    // While a modal dialog is open, m_dueOfferedOn is not updated, so the next tick tries the same
    // day again.
    if (today == m_dueOfferedOn || QApplication::activeModalWidget()) // a dialog open: the next minute
        return;
    m_dueOfferedOn = today;
    offerDueEntries(*m_context, {today.year(), today.month(), today.day()}, this);
}

void MainWindow::buildTopStrip() {
    auto* title = new QLabel(QStringLiteral("明 账 小 匣  2.0"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    // The families are tried in order. The size is 4/3 of the skin's point size in integer
    // arithmetic, so 9 gives 12 and 10 gives 13.
    QFont titleFont({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei")},
                    skinMetrics().fontPointSize * 4 / 3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setGeometry(scaled(TITLE_LABEL));
    title->setStyleSheet(QStringLiteral("color: white;"));

    m_userLabel = new QLabel(QStringLiteral("当前用户："), this);
    m_userLabel->setObjectName(QStringLiteral("userLabel"));
    m_userLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_userLabel->setGeometry(scaled(USER_LABEL));
    m_userLabel->setStyleSheet(QStringLiteral("color: white;"));
    // The labels only show text: pressing or moving over them is pressing or moving over the window.
    for (QLabel* label : {title, m_userLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(stripButton(QStringLiteral("?"), "helpButton", "-help", 0, this), &TitleButton::clicked, this,
            &MainWindow::onHelpClicked);
    connect(stripButton(QStringLiteral("_"), "minimiseButton", "-minimise", 1, this), &TitleButton::clicked, this,
            &QWidget::showMinimized);
    connect(stripButton(QStringLiteral("X"), "exitButton", "-close", 2, this), &TitleButton::clicked, this,
            &MainWindow::onExitClicked);

    m_tabs = new QButtonGroup(this);
    // The button ids 0 to 3 are the indexes selectTab and helpText expect.
    for (int i = 0; i < 4; ++i) {
        auto* tab = new QPushButton(QString::fromUtf8(TAB_CAPTIONS[0][i]), this);
        tab->setObjectName(QStringLiteral("tab%1").arg(i + 1));
        tab->setCheckable(true);
        const QRect place = scaled(FIRST_TAB.translated(102 * i, 0));
        // Only the tab's position and width are scaled; its height comes straight from the skin.
        tab->setGeometry(place.x(), place.y(), place.width(), skinMetrics().tabHeight);
        m_tabs->addButton(tab, i);
        m_tabButtons[static_cast<std::size_t>(i)] = tab;
    }
    connect(m_tabs, &QButtonGroup::idClicked, this, &MainWindow::selectTab);

    // 查找, beside the tabs and with Ctrl+F from every page.
    auto* search = new QPushButton(QStringLiteral("查找"), this);
    search->setObjectName(QStringLiteral("searchButton"));
    const QRect searchPlace = scaled(SEARCH_BUTTON);
    search->setGeometry(searchPlace.x(), searchPlace.y(), searchPlace.width(), skinMetrics().tabHeight);
    // Window-wide, so Ctrl+F reaches the search from whichever page has focus. The button and the
    // action both open the same kept dialog.
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(search, &QPushButton::clicked, this, [this] { openSearch(); });
    // 账户, beside 查找.
    auto* accounts = new QPushButton(QStringLiteral("账户"), this);
    accounts->setObjectName(QStringLiteral("accountsButton"));
    const QRect accountsPlace = scaled(ACCOUNTS_BUTTON);
    accounts->setGeometry(accountsPlace.x(), accountsPlace.y(), accountsPlace.width(), skinMetrics().tabHeight);
    // The accounts button goes through the same path as the statistics menu, so the
    // damaged-accounts check in runStatisticsCommand applies here too.
    connect(accounts, &QPushButton::clicked, this, [this] { runStatisticsCommand(StatisticsCommand::Accounts); });
    connect(find, &QAction::triggered, this, [this] { openSearch(); });

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    const QRect place = scaled(LINE);
    line->setGeometry(place.x(), place.y(), place.width(), 3);
}

// All six pages share the page area and start hidden; selectTab shows the one that fits the tab
// and the layout.
void MainWindow::createPages() {
    m_expensePage = new ExpensePage(*m_context, this);
    m_incomePage = new IncomePage(*m_context, this);
    m_debtPage = new DebtPage(*m_context, this);
    m_statisticsPage = new StatisticsPage(*m_context, this);
    m_settingsPage = new SettingsPage(*m_context, this); // reads the settings, autoSave among them
    m_combinedPage = new CombinedPage(*m_context, this);
    // This order matches `names` below, index by index.
    m_pages = {m_expensePage, m_incomePage, m_debtPage, m_statisticsPage, m_settingsPage, m_combinedPage};
    const char* const names[] = {"expensePage",    "incomePage",   "debtPage",
                                 "statisticsPage", "settingsPage", "combinedPage"};
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->setObjectName(QString::fromLatin1(names[i]));
        m_pages[i]->setGeometry(scaled(PAGE_AREA));
        m_pages[i]->hide();
    }
}

std::future<RecordFileRead> MainWindow::startLoading() {
    ensureDirectory(ledger().dataDir);
    ledger().recordFilePath = recordFilePathFor(ledger().dataDir, ledger().userName);
    // What a killed save of this user's files left behind goes now; the versions a killed run left
    // waiting are written by the history's worker once the ledger is loaded.
    removeLeftoversOfLedger(ledger().recordFilePath);
    for (const ItemListKind kind : {ItemListKind::ExpenseItems, ItemListKind::IncomeItems, ItemListKind::Counterparts})
        removeLeftoverTemporaries(itemListPath(ledger(), kind));
    // With both launch flags the library may run the read on another thread or defer it until
    // get(). The path, name and password are copied into the task.
    return std::async(std::launch::async | std::launch::deferred, readRecordFile, ledger().recordFilePath,
                      ledger().userName, ledger().password);
}

// The first pass takes the background read. After a recovery the future has been consumed and is
// no longer valid, so each later pass reads the file again on this thread.
bool MainWindow::loadLedger(std::future<RecordFileRead> reading) {
    for (;;) {
        const std::string& path = ledger().recordFilePath;
        RecordFileRead file =
            reading.valid() ? reading.get() : readRecordFile(path, ledger().userName, ledger().password);
        // If that save fails, the status stays Missing and the "cannot open" message below ends
        // the run.
        if (file.status == FileRead::Status::Missing) {
            // The file went away after the login: start this user again with an empty ledger.
            if (m_context->save(this))
                file = readRecordFile(path, ledger().userName, ledger().password);
        }
        if (file.status != FileRead::Status::Ok) {
            prompter().showMessage(this, recordFileCannotOpenMessage(ledger().recordFilePath));
            return false;
        }
        const ReadResult result = file.result;
        if (result.status == ReadResult::Status::WrongCredentials) {
            prompter().showMessage(this, QStringLiteral("记录文件%1在登录后被更改，用户名或密码已不相符，无法读取。")
                                             .arg(fromPath(ledger().recordFilePath)));
            return false;
        }
        // The identity and packed records from this same read become the base for later saves and
        // merges, so another writer's file is noticed.
        if (result.ok()) {
            ledger().records = std::move(file.records);
            m_context->rememberRecordFile(file.identity, std::move(file.packed));
            break;
        }
        // A damaged ledger is never carried on with: it is recovered from its history, or the run ends.
        if (!offerRecovery(this, ledger().recordFilePath, ledger().password,
                           damagedRecordFileMessage(ledger().recordFilePath, result)))
            return false;
    }
    // The accounts are read after the records because reading them gives each record its account.
    // A damaged accounts file is reported but does not stop the run.
    m_context->readAccounts(this);
    return true;
}

// Layouts other than 0 and 1 keep the captions already shown.
void MainWindow::setTabCaptions(int layout) {
    if (layout != 0 && layout != 1)
        return;
    for (std::size_t i = 0; i < m_tabButtons.size(); ++i)
        m_tabButtons[i]->setText(QString::fromUtf8(TAB_CAPTIONS[layout][i]));
}

// With a layout other than 0 or 1, tabs 0 and 1 show no page at all.
void MainWindow::selectTab(int index) {
    m_selectedTab = index;
    m_tabButtons[static_cast<std::size_t>(index)]->setChecked(true);
    const int layout = readSetting(LAYOUT);
    for (QWidget* page : m_pages)
        page->hide();
    LedgerPage* shown = nullptr;
    switch (index) {
    case 0:
        // The cast gives the nested conditional a common type, LedgerPage*, across its different
        // page types.
        shown = layout == 0 ? static_cast<LedgerPage*>(m_expensePage) : layout == 1 ? m_combinedPage : nullptr;
        break;
    case 1:
        shown = layout == 0 ? static_cast<LedgerPage*>(m_incomePage) : layout == 1 ? m_debtPage : nullptr;
        break;
    case 2:
        shown = m_statisticsPage;
        break;
    case 3:
        // The settings page is only shown, not refreshed, unlike the ledger pages.
        m_settingsPage->show();
        return;
    }
    if (shown) {
        shown->show();
        shown->refresh();
    }
}

void MainWindow::runStatisticsCommand(StatisticsCommand command) {
    const LedgerContext& context = *m_context;
    // The period is read for every command, even those that take no dates.
    const auto [from, to] = m_statisticsPage->selectedPeriod();
    switch (command) {
    case StatisticsCommand::RecordQuery:
        RecordQueryDialog(context, this).exec();
        break;
    case StatisticsCommand::DebtQuery:
        DebtQueryDialog(context, this).exec();
        break;
    case StatisticsCommand::DailyRecords:
        DailyRecordsDialog(context, from, to, this).exec();
        break;
    case StatisticsCommand::ExpenseShare:
        ExpenseShareDialog(context, from, to, this).exec();
        break;
    case StatisticsCommand::IncomeShare:
        IncomeShareDialog(context, from, to, this).exec();
        break;
    case StatisticsCommand::DailyDebts:
        DailyDebtsDialog(context, from, to, this).exec();
        break;
    case StatisticsCommand::TextReportI:
        exportTextReport(context, from, to, ReportFormat::I, this);
        break;
    case StatisticsCommand::TextReportII:
        exportTextReport(context, from, to, ReportFormat::II, this);
        break;
    case StatisticsCommand::WorkbookReportI:
        exportWorkbookReport(context, from, to, ReportFormat::I, this);
        break;
    case StatisticsCommand::WorkbookReportII:
        exportWorkbookReport(context, from, to, ReportFormat::II, this);
        break;
    case StatisticsCommand::CsvExport:
        exportRecordsCsv(context, this);
        break;
    case StatisticsCommand::BillImport:
        importBill(*m_context, this);
        break;
    case StatisticsCommand::Budget:
        // The budget dialog opens only when the plan file could be read; a damaged plan has
        // already been reported.
        if (m_context->readPlan(this))
            BudgetDialog(*m_context, this).exec();
        break;
    case StatisticsCommand::DebtsByPerson:
        DebtsByPersonDialog(*m_context, this).exec();
        break;
    case StatisticsCommand::Trend:
        TrendDialog(*m_context, this).exec();
        break;
    case StatisticsCommand::Accounts:
        if (m_context->accountsUsable(this))
            AccountsDialog(*m_context, this).exec();
        break;
    }
}

// The dialog is made once, as this window's child, and shown and raised again on later calls, so
// its contents persist between openings.
SearchDialog& MainWindow::openSearch() {
    if (!m_searchDialog)
        m_searchDialog = new SearchDialog(*m_context, this);
    m_searchDialog->show();
    m_searchDialog->raise();
    m_searchDialog->activateWindow();
    return *m_searchDialog;
}

void MainWindow::onHelpClicked() {
    // The panel is made on first use. Its text is picked afresh at each click from the current tab
    // and layout, and any mouse move over the window hides it.
    if (!m_helpPanel) {
        m_helpPanel = new QLabel(this);
        m_helpPanel->setObjectName(QStringLiteral("helpPanel"));
        m_helpPanel->setGeometry(scaled(HELP_PANEL));
        m_helpPanel->setWordWrap(true);
        m_helpPanel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_helpPanel->setMargin(6);
        m_helpPanel->setStyleSheet(QStringLiteral("QLabel { color: red; background: white; border: 1px solid gray; }"));
    }
    m_helpPanel->setText(helpText(m_selectedTab, readSetting(LAYOUT)));
    m_helpPanel->show();
    m_helpPanel->raise();
}

void MainWindow::onExitClicked() {
    if (!prompter().askYesNo(this, QStringLiteral("您确认要退出？")))
        return;
    // The window stays open when the ledger is neither written nor kept as a version, so nothing
    // typed is lost.
    if (m_context->save(this, LedgerContext::AnotherWriter::AskAtExit) == LedgerContext::SaveOutcome::NotSaved)
        return;
    m_exitConfirmed = true;
    close();
}

// Unlike onExitClicked, nothing is asked. The history is finished here because close() then ends
// the program.
void MainWindow::endSession() {
    // As a confirmed "X", without a question: another writer's file is merged where nothing
    // conflicts, and otherwise left as it is, this run's ledger kept as a version.
    if (m_loaded)
        m_context->save(this, LedgerContext::AnotherWriter::MergeQuietly);
    m_context->finishHistory();
    m_exitConfirmed = true;
    close();
}

void MainWindow::showRecordsChange() {
    // The statistics page takes the change its own way rather than through a plain refresh.
    if (m_statisticsPage->isVisible()) {
        m_statisticsPage->showLedgerChange();
        return;
    }
    // Only visible pages that are LedgerPages are refreshed, so the settings page is skipped.
    for (QWidget* page : m_pages)
        if (page->isVisible())
            if (auto* shown = dynamic_cast<LedgerPage*>(page))
                shown->refresh();
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_background.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawTiledPixmap(rect(), m_background);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // Only left presses inside the top strip, above stripHeight, move the window.
    if (event->button() != Qt::LeftButton || event->position().y() >= skinMetrics().stripHeight)
        return;
    // The desktop moves the window where it can; elsewhere it follows the mouse.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // The offset from the frame's corner keeps the window at the same place under the cursor while
    // mouseMoveEvent drags it.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // A drag needs an offset from a press and the left button still held. A move after a system
    // move finds no offset and falls through.
    if (m_dragOffset && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *m_dragOffset);
        return;
    }
    if (m_helpPanel)
        m_helpPanel->hide();
}

// Ending the drag here means a later move without a press leaves the window where it is.
void MainWindow::mouseReleaseEvent(QMouseEvent*) { m_dragOffset.reset(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    // Ctrl+Y and Ctrl+Shift+Z are checked explicitly as well, since the platform's Redo binding
    // may cover only one of them.
    const bool redo = key->matches(QKeySequence::Redo) || key->keyCombination() == (Qt::CTRL | Qt::Key_Y) ||
                      key->keyCombination() == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    if (!undo && !redo)
        return false;
    // What the box could take back or do again itself; nothing keeps the key from the window.
    bool boxHasIt = false;
    // An editable combo box has its text in its line edit, so the undo state is read from there.
    if (const auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        widget = combo->lineEdit();
    if (const auto* line = qobject_cast<QLineEdit*>(widget))
        boxHasIt = undo ? line->isUndoAvailable() : line->isRedoAvailable();
    else if (const auto* text = qobject_cast<QPlainTextEdit*>(widget))
        boxHasIt = undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
    else
        return false;
    return !boxHasIt; // eaten before the box sees it: the window's shortcut runs
}

// onExitClicked and endSession set m_exitConfirmed before calling close(), so their close goes
// through and any other close request does not.
void MainWindow::closeEvent(QCloseEvent* event) {
    // Only "X" ends the program; the window manager's close request is ignored.
    if (m_exitConfirmed)
        event->accept();
    else
        event->ignore();
}
