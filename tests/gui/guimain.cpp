// Window tests run offscreen against a private profile and runtime directory.
#include "core/app/settingkeys.h"
#include "gui/app/localisation.h"
#include "gui/widgets/dropdown.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/skinstyle.h"
#include "tests/gui/guitest.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

void resetSettings() {
    QSettings profile(QString::fromUtf8(APPLICATION_NAME), QString::fromUtf8(APPLICATION_NAME));
    profile.clear();
}

bool loginAsBob(Ledger& ledger, QWidget*) {
    ledger.userName = "bob";
    ledger.password = "pw";
    return true;
}

std::unique_ptr<MainWindow> openBobsWindow(const std::string& programDir, const std::string& dataDir) {
    auto window = std::make_unique<MainWindow>(programDir, dataDir, loginAsBob);
    EXPECT_TRUE(window->initialise());
    return window;
}

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useChineseDates();
    QApplication app(argc, argv);
    initWindowResources();
    widenDropDownPopups();
    // As the program runs: Qt's texts in Chinese, and the program's own look unless
    // MINGZHANG_STYLE=plain asks for the desktop's (the whole suite runs once each way).
    useChineseInterface();
    requestSkin();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
