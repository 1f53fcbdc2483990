// The program's own look: a few pixels of its controls, the sizes of its packs, and Qt's own texts
// in Chinese.
#include "core/users/useraccounts.h"
#include "core/app/datapaths.h"
#include "core/ledger/gbk.h"
#include "core/stats/statistics.h"
#include "gui/users/logindialog.h"
#include "gui/users/newuserdialog.h"
#include "gui/users/passworddialog.h"
#include "gui/app/ledgercontext.h"
#include "gui/app/mainwindow.h"
#include "gui/app/settings.h"
#include "gui/export/backupexport.h"
#include "gui/history/historydialog.h"
#include "gui/ledger/quickinputeditor.h"
#include "gui/pages/editrecorddialog.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/pages/writeoffdialog.h"
#include "gui/stats/settlementchart.h"
#include "gui/stats/statisticsdialogs.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/look.h"
#include "gui/widgets/skinmetrics.h"
#include "gui/widgets/skinstyle.h"
#include "gui/widgets/titlebutton.h"
#include "tests/gui/guitest.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDateTime>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResource>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

// Compares only the red, green and blue channels, ignoring alpha, each within the tolerance. With
// the default of 12, (255,255,255) matches (245,250,255); with a tolerance of 6 it does not,
// because red differs by 10.
bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Formats a colour for failure messages, for example "(226,223,214)", so a failed check shows the
// colour actually drawn.
std::string rgb(const QColor& c) {
    return "(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ")";
}

// Scans the rectangle row by row, with its right and bottom edges included, at the tighter
// tolerance of 6. It returns at the first match. An empty rectangle finds nothing and gives false.
bool hasColour(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixelColor(x, y), colour, 6))
                return true;
    return false;
}

// True only when the application style is SkinStyle. The colour checks below hold only for that
// style, so without it they are skipped.
bool skinned() { return dynamic_cast<SkinStyle*>(QApplication::style()) != nullptr; }

// A push button's body at its top and bottom, beside the caption.
std::pair<QColor, QColor> bodyEdges(QPushButton& button) {
    // grab() renders the widget into an image without needing it on screen. The samples sit at the
    // horizontal centre, two pixels in from the top and bottom edges: rows 2 and 21 of a 24-pixel
    // button, inside the frame.
    const QImage image = button.grab().toImage();
    return {image.pixelColor(image.width() / 2, 2), image.pixelColor(image.width() / 2, image.height() - 3)};
}

// Compares the top and bottom body colours of a normal and a hovered button, the flat colour of a
// disabled one, the tick of a checked box, and the row colours of a record list.
TEST(Look, PushButtonsCheckBoxesAndListsAreDrawnInTheProgramsColours) {
    if (!skinned())
        GTEST_SKIP() << "the desktop's own look is in use";
    QWidget window;
    auto* normal = new QPushButton(QString(), &window);
    auto* hot = new QPushButton(QString(), &window);
    auto* disabled = new QPushButton(QString(), &window);
    auto* box = new QCheckBox(QStringLiteral("实时自动保存"), &window);
    // All three buttons get the same size, so they are sampled at the same pixel positions.
    for (QWidget* widget : std::initializer_list<QWidget*>{normal, hot, disabled})
        widget->resize(80, 24);
    box->resize(120, 20);
    box->setChecked(true);
    disabled->setEnabled(false);
    // Setting the attribute directly makes the style draw the hover state without moving a real
    // mouse.
    hot->setAttribute(Qt::WA_UnderMouse); // the mouse is over it
    window.show();

    const auto [normalTop, normalBottom] = bodyEdges(*normal);
    EXPECT_TRUE(near(normalTop, QColor(255, 255, 255))) << rgb(normalTop);
    EXPECT_TRUE(near(normalBottom, QColor(226, 223, 214))) << rgb(normalBottom);
    const auto [hotTop, hotBottom] = bodyEdges(*hot);
    EXPECT_TRUE(near(hotTop, QColor(255, 240, 207))) << rgb(hotTop);
    // The hovered bottom edge is held to a looser 24 per channel, while the other edges use the
    // default 12.
    EXPECT_TRUE(near(hotBottom, QColor(229, 151, 0), 24)) << rgb(hotBottom);
    const QImage off = disabled->grab().toImage();
    // An exact match: the centre of a disabled button is checked without any tolerance.
    EXPECT_EQ(off.pixelColor(off.width() / 2, off.height() / 2), QColor(245, 244, 234));
    // Only the left 14 columns are searched, where the box is drawn, so the green must come from
    // the tick and not the caption.
    EXPECT_TRUE(hasColour(box->grab().toImage(), QRect(0, 0, 14, 20), QColor(33, 162, 33))); // the tick

    QTableView list(&window);
    RecordListModel model;
    setUpRecordList(&list, &model, {{"日期", 100, Align::Center}, {"金额", 100, Align::Right}}, false);
    ListTable rows;
    // The new list reuses the columns set up above, so setList keeps the two columns of 100
    // pixels.
    rows.columns = model.list().columns;
    rows.rows = {{"2026-12-01", "8888888"}, {"2026-12-02", "8888888"}};
    model.setList(rows);
    // Row 1 is the second row. Only its text should turn red.
    model.setRowTextColor(1, QColor(255, 0, 0));
    model.setRowTextColor(7, QColor(0, 0, 255)); // no such row: nothing happens
    list.resize(260, 120);
    list.show();
    // The header height is fixed at 19 pixels whatever the font.
    EXPECT_EQ(list.horizontalHeader()->height(), 19);
    const QImage shown = list.viewport()->grab().toImage();
    const int rowHeight = list.rowHeight(0);
    // Each row band is one row high and measured from row 0, so the two checks assume rows of
    // equal height. Red must appear in the second band and not in the first.
    EXPECT_FALSE(hasColour(shown, QRect(0, 0, shown.width(), rowHeight), QColor(255, 0, 0)));
    EXPECT_TRUE(hasColour(shown, QRect(0, rowHeight, shown.width(), rowHeight), QColor(255, 0, 0)));
    // Setting the list again drops every per-row colour. Row 1 then has no foreground at all, not
    // merely black.
    model.setList(rows); // a new list has no colours of the old one
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ForegroundRole).isValid());
}

// A title button's highlight follows enter and leave events alone. After leaving, its image must
// be pixel-for-pixel the same as before entering.
TEST(Look, TitleButtonsAreHighlightedOnlyWhileTheMouseIsOverThem) {
    TitleButton button(QStringLiteral("X"), QStringLiteral(":/images/title-close"), nullptr);
    button.resize(26, 20);
    button.show();
    const QImage before = button.grab().toImage();
    // Local, scene and global positions are all (5,5), inside the 26×20 button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.highlighted());
    EXPECT_NE(button.grab().toImage(), before);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.highlighted());
    EXPECT_EQ(button.grab().toImage(), before);
}

// Each test starts from default settings with a user bob (password pw) in home/DataRec/. TearDown
// puts back the default SkinMetrics, so a larger size set by one test does not reach the next.
class PackTest : public testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        ASSERT_EQ(createUser(home.path() + "DataRec/", "bob", "pw"), CreateUserResult::Created);
    }
    void TearDown() override { setSkinMetrics(SkinMetrics()); }

    std::unique_ptr<MainWindow> open() { return openBobsWindow(home.path(), home.path() + "DataRec/"); }

    // Builds the path of a resource pack lying beside the program binary named by MINGZHANG_PATH.
    static QString pack(const char* name) {
        return QFileInfo(QStringLiteral(MINGZHANG_PATH)).absolutePath() + QLatin1Char('/') + QLatin1String(name);
    }

    TempDir home;
    FakePrompter prompts;
};

TEST_F(PackTest, ThePackOfTheSizeMakesTheWindowLargerAndAMissingOneMeansNormalSize) {
    // With no pack registered, loading size 1 falls back to the normal 780×495.
    EXPECT_EQ(loadSkinMetrics(1).window, QSize(780, 495)); // no pack registered: normal size
    // The metrics are loaded while the pack is registered. They keep their values after it is
    // unregistered, and unregistering returns true only for a pack that was registered.
    ASSERT_TRUE(QResource::registerResource(pack("Skin800.rcc")));
    const SkinMetrics larger = loadSkinMetrics(1);
    EXPECT_TRUE(QResource::unregisterResource(pack("Skin800.rcc")));
    EXPECT_GT(larger.window.width(), 780);
    // The background is named under the :/pack/ prefix, so it comes from the pack and not from the
    // built-in images.
    EXPECT_EQ(larger.background, QStringLiteral(":/pack/bitmap189.png"));
    EXPECT_EQ(resourcePackName(1), "Skin800.rcc");

    // The window takes its size from the metrics current when it is opened, so they must be set
    // before open().
    setSkinMetrics(larger);
    auto window = open();
    EXPECT_EQ(window->size(), larger.window);
}

// Whether the list fits its width and every column but the last (a note, cut where it must be)
// shows each of its texts whole.
std::string listFault(const QTableView& list) {
    if (list.horizontalScrollBar()->maximum() != 0)
        return "scrolls sideways by " + std::to_string(list.horizontalScrollBar()->maximum());
    const QAbstractItemModel* model = list.model();
    // The last column is found by visual index, so a column moved to the end is the one spared. If
    // every column is hidden, all are skipped anyway.
    int last = -1;
    for (int column = 0; column < model->columnCount(); ++column)
        if (!list.isColumnHidden(column))
            last = std::max(last, list.horizontalHeader()->visualIndex(column));
    for (int column = 0; column < model->columnCount(); ++column) {
        if (list.isColumnHidden(column) || list.horizontalHeader()->visualIndex(column) == last)
            continue;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = model->index(row, column).data().toString();
            if (list.fontMetrics().horizontalAdvance(text) > list.columnWidth(column))
                return "cuts \"" + text.toStdString() + "\" in column " + std::to_string(column);
        }
    }
    return "";
}

// At each of the three sizes every list of every page and every statistics dialog shows all its
// columns without scrolling sideways, with room for the longest amounts and dates.
TEST_F(PackTest, NoListScrollsSidewaysOrCutsANumberAtAnySize) {
    // The records carry today's date, and the statistics dialogs below get today as both ends of
    // their period, so the records fall inside it.
    const QDate today = QDate::currentDate();
    const CalendarDate day{today.year(), today.month(), today.day()};
    std::vector<LedgerRecord> records;
    // One record of each kind, with ids 1 to 4 taken from the size before each push. The long
    // amounts and written-off values give the widest numbers; the long note tests only the last
    // column, which may be cut.
    for (const RecordKind kind : {RecordKind::Expense, RecordKind::Income, RecordKind::Lent, RecordKind::Borrowed})
        records.push_back(LedgerRecord{.id = static_cast<int>(records.size()) + 1,
                                       .kind = kind,
                                       .year = day.year,
                                       .month = day.month,
                                       .day = day.day,
                                       .item = gbkText("早饭和午饭"),
                                       .quantity = "12.00",
                                       .amount = "1234567.89",
                                       .writtenOff = "1234567.89",
                                       .note = gbkText("吃了10碗饭，只付了1碗钱")});
    // Each size sets its own point size on the application font. The saved font is put back at the
    // end.
    const QFont saved = QApplication::font();
    // Index 0 is the normal size and has no pack; 1 loads Skin800.rcc and 2 loads Skin1024.rcc.
    // For 0 the short-circuit means nothing is registered, so `packed` is false. The assert checks
    // that registration worked for 1 and 2.
    for (const int pixel : {0, 1, 2}) {
        const bool packed =
            pixel != 0 && QResource::registerResource(pack(pixel == 1 ? "Skin800.rcc" : "Skin1024.rcc"));
        ASSERT_EQ(packed, pixel != 0);
        setSkinMetrics(loadSkinMetrics(pixel));
        QFont font = saved;
        font.setPointSize(skinMetrics().fontPointSize);
        QApplication::setFont(font);
        // The layout setting is read when the window opens, so each layout gets a fresh window.
        for (const int layout : {0, 1}) {
            writeSetting(LAYOUT, layout);
            auto window = open();
            LedgerContext& context = window->context();
            context.ledger().records = records;
            std::vector<std::pair<std::string, QTableView*>> lists;
            for (int tab = 0; tab < 3; ++tab) {
                window->selectTab(tab);
                // On the statistics tab the query is run and the first period is picked. selectRow
                // does not emit clicked, so the signal is emitted by hand to fill the detail list.
                if (tab == 2) {
                    child<QPushButton>(*window, "queryButton")->click();
                    auto* periods = child<QTableView>(*window, "periodList");
                    periods->selectRow(0);
                    periods->clicked(periods->model()->index(0, 0));
                }
                // Lets pending layout and column sizing finish before the widths are measured.
                QApplication::processEvents();
                for (QTableView* list : window->findChildren<QTableView*>()) {
                    if (list->isVisible()) {
                        EXPECT_EQ(listFault(*list), "") << "size " << pixel << " layout " << layout << " tab " << tab
                                                        << " " << list->objectName().toStdString();
                    }
                }
            }
            // The dialogs are built only in the layout 1 pass, so each size checks them once.
            if (layout == 0)
                continue;
            std::vector<std::unique_ptr<QDialog>> dialogs;
            dialogs.push_back(std::make_unique<DailyRecordsDialog>(context, day, day));
            dialogs.push_back(std::make_unique<DailyDebtsDialog>(context, day, day));
            dialogs.push_back(std::make_unique<ExpenseShareDialog>(context, day, day));
            dialogs.push_back(std::make_unique<IncomeShareDialog>(context, day, day));
            dialogs.push_back(std::make_unique<RecordQueryDialog>(context));
            dialogs.push_back(std::make_unique<DebtQueryDialog>(context));
            // The ledger is saved, and finishHistory waits until its history is written, before
            // HistoryDialog lists the record file's versions. This gives its list rows for the
            // non-empty check below.
            ASSERT_TRUE(context.save(window.get()));
            context.finishHistory();
            dialogs.push_back(std::make_unique<HistoryDialog>(context.ledger().recordFilePath, "pw",
                                                              HistoryDialog::Purpose::Restore));
            for (const std::unique_ptr<QDialog>& dialog : dialogs) {
                // Dialogs with a keyword box search for 早饭, which matches every record's item, so
                // their result lists have rows.
                if (QComboBox* keyword = dialog->findChild<QComboBox*>(QStringLiteral("keywordCombo"))) {
                    keyword->setEditText(QStringLiteral("早饭"));
                    child<QPushButton>(*dialog, "queryButton")->click();
                }
                dialog->show();
                QApplication::processEvents();
                for (QTableView* list : dialog->findChildren<QTableView*>()) {
                    if (!list->isVisible()) // a date box's calendar, closed
                        continue;
                    // A list with no rows would pass listFault trivially, so each visible list
                    // must show at least one row.
                    EXPECT_GT(list->model()->rowCount(), 0) << dialog->windowTitle().toStdString();
                    EXPECT_EQ(listFault(*list), "") << "size " << pixel << " " << dialog->windowTitle().toStdString();
                }
            }
        }
        if (packed) {
            // The same pack name is chosen again, so the pack registered for this size is the one
            // removed.
            EXPECT_TRUE(QResource::unregisterResource(pack(pixel == 1 ? "Skin800.rcc" : "Skin1024.rcc")));
        }
    }
    QApplication::setFont(saved);
}

// Checks that Qt's built-in texts come out in Chinese: the standard context menu of a line edit,
// the default locale's month name, a file-dialog label and the system locale's date format.
TEST(Look, QtsOwnTextsAreChinese) {
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("复制")))
        << texts.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QLocale().monthName(1), QStringLiteral("一月"));
    // Where Qt's translation leaves a text of the file dialog in English, the program's own gives
    // it, and the dates Qt writes the system's way are Chinese whatever LANG says.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("文件夹"));
    // A fixed date in short system format must show the year and must not contain the English
    // month abbreviation.
    const QString modified =
        QLocale::system().toString(QDateTime(QDate(2026, 12, 12), QTime(9, 30)), QLocale::ShortFormat);
    EXPECT_TRUE(modified.contains(QStringLiteral("2026")) && !modified.contains(QStringLiteral("Dec")))
        << modified.toStdString();
}

// The calendar of a date box: the days of other months grey, no week numbers.
TEST(Look, ADateBoxCalendarGreysTheDaysOfOtherMonths) {
    QWidget page;
    blackOnWhite(&page);
    QDateEdit* picker = datePicker(QDate(2026, 12, 12), "dateEdit", &page);
    QCalendarWidget* calendar = picker->calendarWidget();
    EXPECT_EQ(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
    EXPECT_EQ(calendar->palette().color(QPalette::Disabled, QPalette::Text), QColor(128, 128, 128));
    EXPECT_EQ(calendar->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
}

// At the normal size every dialog fits a screen of 1024 × 768, its frame and a panel included.
TEST_F(PackTest, EveryDialogFitsASmallScreen) {
    // The context is built without a main window. Its single record is a Lent debt dated inside
    // from..to, so the debt dialogs have something to show and index 0 in the edit and write-off
    // dialogs points at it.
    LedgerContext context;
    Ledger& ledger = context.ledger();
    ledger.dataDir = home.path() + "DataRec/";
    ledger.userName = "bob";
    ledger.password = "pw";
    LedgerRecord debt;
    debt.kind = RecordKind::Lent;
    debt.year = 2026;
    debt.month = 11;
    debt.day = 5;
    debt.item = "x";
    ledger.records = {debt};
    const CalendarDate from{2026, 11, 1}, to{2026, 11, 30};
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<LoginDialog>(ledger, QStringLiteral("/bin/true")));
    dialogs.push_back(std::make_unique<NewUserDialog>(ledger));
    dialogs.push_back(std::make_unique<PasswordDialog>(ledger));
    dialogs.push_back(std::make_unique<QuickInputEditor>(ledger, ItemListKind::ExpenseItems));
    dialogs.push_back(std::make_unique<EditRecordDialog>(context, EditMode::WithQuantity, 0));
    dialogs.push_back(std::make_unique<WriteOffDialog>(context, 0));
    dialogs.push_back(std::make_unique<ExportSettingsDialog>(ledger.records));
    dialogs.push_back(std::make_unique<ImportDialog>());
    dialogs.push_back(std::make_unique<DailyRecordsDialog>(context, from, to));
    dialogs.push_back(std::make_unique<DailyDebtsDialog>(context, from, to));
    dialogs.push_back(std::make_unique<ExpenseShareDialog>(context, from, to));
    dialogs.push_back(std::make_unique<IncomeShareDialog>(context, from, to));
    dialogs.push_back(std::make_unique<RecordQueryDialog>(context));
    dialogs.push_back(std::make_unique<DebtQueryDialog>(context));
    dialogs.push_back(std::make_unique<SettlementChart>(2026, settleYear(ledger.records, 2026, true)));
    for (const std::unique_ptr<QWidget>& dialog : dialogs) {
        dialog->show();
        QApplication::processEvents();
        // Each dimension takes the larger of the shown size and the minimum size hint. A dialog
        // shown smaller than it needs is still judged by what it needs.
        const QSize size = dialog->size().expandedTo(dialog->minimumSizeHint());
        // 16 pixels of the 1024 width are left for the frame, and 80 of the 768 height for the
        // title bar and a panel.
        EXPECT_LE(size.width(), 1024 - 16) << dialog->windowTitle().toStdString();
        EXPECT_LE(size.height(), 768 - 80) << dialog->windowTitle().toStdString();
    }
}

} // namespace
namespace {

// Every drop-down of every page opens at least as wide as its widest entry.
TEST_F(PackTest, EveryDropDownOpensWideEnoughForItsEntries) {
    // Both layouts are checked, each with a fresh window over two records.
    for (const int layout : {0, 1}) {
        writeSetting(LAYOUT, layout);
        auto window = open();
        window->context().ledger().records = {LedgerRecord{.id = 1, .year = 2026, .month = 1, .day = 1, .item = "x"},
                                              LedgerRecord{.id = 2, .year = 2025, .month = 1, .day = 1, .item = "y"}};
        // All four tabs are visited, the settings page included, and every visible combo box on
        // them is checked.
        for (int tab = 0; tab < 4; ++tab) {
            window->selectTab(tab);
            QApplication::processEvents();
            for (QComboBox* combo : window->findChildren<QComboBox*>()) {
                // Hidden boxes are skipped, and so are empty ones, whose popups have nothing to
                // measure.
                if (!combo->isVisible() || combo->count() == 0)
                    continue;
                combo->showPopup();
                QApplication::processEvents();
                // sizeHintForColumn(0) is the width the widest entry needs. The open popup's view
                // must be at least that wide.
                EXPECT_GE(combo->view()->width(), combo->view()->sizeHintForColumn(0))
                    << "layout " << layout << " tab " << tab << " " << combo->objectName().toStdString();
                combo->hidePopup();
            }
        }
    }
}

} // namespace

namespace {

TEST(Look, TheWindowIsPlacedWhollyOnItsScreenAndASizeThatCannotBeIsNotTaken) {
    struct Case {
        const char* name;
        QSize window;
        QRect area;
        QPoint place;
    };
    // Each expected place is the window centred in the area, rounded down, with a negative result
    // pinned to the area's edge. Centred: (1280−780)/2 = 250 and (1024−495)/2 = 264. Too wide: x
    // is 0 and y is (1024−891)/2 = 66. Beside a panel: y is 40 + (728−634)/2 = 87. Second screen:
    // x is 1920 + (1366−780)/2 = 2213.
    const Case cases[] = {
        {"centred", QSize(780, 495), QRect(0, 0, 1280, 1024), QPoint(250, 264)},
        {"larger_than_the_screen_starts_at_its_corner", QSize(1404, 891), QRect(0, 0, 1280, 1024), QPoint(0, 66)},
        {"beside_a_panel", QSize(1000, 634), QRect(0, 40, 1024, 728), QPoint(12, 87)},
        {"second_screen", QSize(780, 495), QRect(1920, 0, 1366, 768), QPoint(2213, 136)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeInside(c.window, c.area), c.place) << c.name;

    // Maps a size index to its window: 0 is 780×495, 1 is 1000×634 and 2 is 1404×891.
    const auto windowOf = [](int pixel) {
        return std::array{QSize(780, 495), QSize(1000, 634), QSize(1404, 891)}[pixel];
    };
    // The largest index up to the one asked for whose window fits is chosen. 1366×740 cannot hold
    // 1404×891 but holds 1000×634, giving 1. 800×560 holds only the normal size, giving 0.
    EXPECT_EQ(sizeThatFits(2, QSize(1920, 1040), windowOf), 2);
    EXPECT_EQ(sizeThatFits(2, QSize(1366, 740), windowOf), 1); // a laptop: 再大一点 gives way
    EXPECT_EQ(sizeThatFits(2, QSize(800, 560), windowOf), 0);
    EXPECT_EQ(sizeThatFits(1, QSize(640, 480), windowOf), 0); // the normal size is the least there is
}

TEST_F(PackTest, TheSettingsPageGreysSizesTheScreenCannotShowAndDialogsGrowWithTheSize) {
    // The program's own folder, where the size packs lie.
    const std::string programDir = QFileInfo(QStringLiteral(MINGZHANG_PATH)).absolutePath().toStdString() + "/";
    // The window is built with the real program folder, so the settings page finds the size packs
    // that lie there.
    auto window = std::make_unique<MainWindow>(programDir, home.path() + "DataRec/", loginAsBob);
    ASSERT_TRUE(window->initialise());
    window->show();
    window->selectTab(3);
    auto* sizes = child<QComboBox>(*window, "sizeList");
    // Entries can be greyed only through a QStandardItemModel, so the size list must use one.
    const auto* items = qobject_cast<QStandardItemModel*>(sizes->model());
    ASSERT_NE(items, nullptr);
    const QSize screen = window->screen()->availableGeometry().size();
    const QSize largest(1404, 891);
    EXPECT_TRUE(items->item(0)->isEnabled());
    // The largest size is enabled exactly when 1404×891 fits the screen's available area, with no
    // margin.
    EXPECT_EQ(items->item(2)->isEnabled(), largest.width() <= screen.width() && largest.height() <= screen.height());
    if (!items->item(2)->isEnabled()) {
        EXPECT_TRUE(items->item(2)->toolTip().contains(QStringLiteral("1404×891")))
            << items->item(2)->toolTip().toStdString();
    }

    LedgerContext context;
    const CalendarDate day{2026, 11, 1};
    // The same dialog is measured at the normal size and again under Skin800's metrics. The larger
    // one must be wider unless it has grown to within 48 pixels of the screen width.
    const QSize normal = ExpenseShareDialog(context, day, day).size();
    ASSERT_TRUE(QResource::registerResource(pack("Skin800.rcc")));
    setSkinMetrics(loadSkinMetrics(1));
    const QSize larger = ExpenseShareDialog(context, day, day).size();
    EXPECT_TRUE(QResource::unregisterResource(pack("Skin800.rcc")));
    EXPECT_TRUE(larger.width() > normal.width() || larger.width() >= screen.width() - 48);
}

} // namespace
