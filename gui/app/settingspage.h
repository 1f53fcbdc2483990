#pragma once

#include "gui/pages/ledgerpage.h"

class QCheckBox;
class QComboBox;
class QLabel;

// "系统设置": the four settings, each written to the profile at once, the password change and
// the backup export and import.
class SettingsPage final : public LedgerPage {
public:
    SettingsPage(LedgerContext& context, QWidget* parent);

private:
    void onAutoSaveClicked(bool checked);
    void onTextColourClicked(bool checked);
    void onLayoutChosen(int layout);
    void onSizeChosen(int pixel);
    void onPasswordClicked();
    void onExportClicked();
    void onImportClicked();
    void onHistoryClicked();
    // Sizes whose window this screen cannot show whole are greyed, with the reason.
    void offerSizesThatFit();

    QCheckBox* m_autoSaveCheck;
    QCheckBox* m_textColourCheck;
    QCheckBox* m_accountColumnCheck;
    QComboBox* m_layoutList;
    QComboBox* m_sizeList;
    QLabel* m_sizeNote; // why the size in use is not the one chosen
};
