/*
 * Builds the settings tab: three check boxes, the size and layout lists, seven buttons that open
 * dialogs, and a read-only help text. Values are read from the context once, in the constructor.
 * After that, each check box and list writes to the context's settings as soon as the user changes
 * it, and the auto-save box also sets the ledger's own flag. offerSizesThatFit greys out sizes the
 * screen cannot show and notes when a smaller one is in use. The buttons hand the context to the
 * password, export, import, history, bill import, recurring entry and encryption code.
 */
#include "gui/app/settingspage.h"

#include "core/app/datapaths.h"
#include "core/encryption/ledgerkeys.h"
#include "gui/app/ledgercontext.h"
#include "gui/encryption/ledgerencryption.h"
#include "gui/export/backupexport.h"
#include "gui/history/historydialog.h"
#include "gui/import/billimportdialog.h"
#include "gui/merge/merging.h"
#include "gui/plan/recurringdialog.h"
#include "gui/users/passworddialog.h"
#include "gui/widgets/look.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// The help text shown at the bottom of the page; it is kept as UTF-8 and converted with fromUtf8
// when the box is built.
const char* const BACKUP_HELP =
    "\n导入导出说明：\n\n1.导入导出功能是为了方便用户对数据进行携带和备份，导入时所提供的条件选择可以让用户决定不同的导入方"
    "式；\n\n2.使用导出记录功能将把当前用户的所有收支记录导出到用户指定的文件中，以作数据的传输和备份使用，为保护用户的"
    "个人收支隐私，导出的数据将使用当前用户所用的密码加密；\n\n3.使用导入记录功能可以将以前用户所导出的数据导入为当前用"
    "户的数据，导入时，软件将要求用户输入密码和选择导入条件，如果用户选择了“清除当前所有记录”，那么在导入数据时就会先"
    "删除当前用户的所有收支数据才导入记录，如果不选择，软件将不进行删除覆盖等工作，直接把导入数据插入到当前记录中。"
    "\n\n4.导出的记录只有收支和债务记录，不带预算和定期记账，也不带账户、转账和各条记录所属的账户：它们保存在账本旁边"
    "自己的文件里（随账本存入历史版本），换电脑时请把这两个文件（用户名.plan和用户名.accounts）一起带走，或者在新电脑上"
    "重新设置。\n\n5.导出的备份文件不是“加密账本…”那样的加密：只要知道密码就能打开，备份里的文字只是打乱了顺序。"
    "要把备份放到网盘上，请在导出时选择“2.0版本，加密”。";

} // namespace

SettingsPage::SettingsPage(LedgerContext& context, QWidget* parent)
    : LedgerPage(context, parent), m_autoSaveCheck(new QCheckBox(QStringLiteral("实时自动保存"), this)),
      m_textColourCheck(new QCheckBox(QStringLiteral("用颜色区分各列表中收支和债务项目（列表速度会略降）"), this)),
      m_accountColumnCheck(new QCheckBox(QStringLiteral("有账户时，各列表显示“账户”列"), this)),
      m_layoutList(new QComboBox(this)), m_sizeList(new QComboBox(this)), m_sizeNote(new QLabel(this)) {
    m_sizeNote->setObjectName(QStringLiteral("sizeNote"));
    m_autoSaveCheck->setObjectName(QStringLiteral("autoSaveCheck"));
    m_textColourCheck->setObjectName(QStringLiteral("textColourCheck"));
    m_layoutList->setObjectName(QStringLiteral("layoutList"));
    m_sizeList->setObjectName(QStringLiteral("sizeList"));
    m_layoutList->addItems({QStringLiteral("1.x版本经典布局"), QStringLiteral("vanta+lume网友布局")});
    m_sizeList->addItems({QStringLiteral("正常"), QStringLiteral("稍大一点"), QStringLiteral("再大一点")});

    // The ledger's autoSave flag is set here from the profile, so it already matches the check box
    // before the user touches it; any nonzero value counts as on.
    const bool autoSave = context.setting(AUTOSAVE) != 0;
    context.ledger().autoSave = autoSave;
    m_autoSaveCheck->setChecked(autoSave);
    m_textColourCheck->setChecked(context.setting(TEXT_COLOR) != 0);
    m_accountColumnCheck->setObjectName(QStringLiteral("accountColumnCheck"));
    m_accountColumnCheck->setChecked(context.setting(ACCOUNT_COLUMN) != 0);
    // The stored integers are used directly as list indices: layout 0 or 1, size 0 to 2, in the
    // order the items were added above.
    m_layoutList->setCurrentIndex(context.setting(LAYOUT));
    m_sizeList->setCurrentIndex(context.setting(PIXEL));
    // Runs after the size index is set, so the note it writes describes the stored choice.
    offerSizesThatFit();

    auto* passwordButton = namedButton(QStringLiteral("修改密码"), "passwordButton", this);
    auto* exportButton = namedButton(QStringLiteral("导出记录"), "exportButton", this);
    auto* importButton = namedButton(QStringLiteral("导入记录"), "importButton", this);
    auto* historyButton = namedButton(QStringLiteral("历史版本…"), "historyButton", this);
    auto* billButton = namedButton(QStringLiteral("导入账单…"), "billImportButton", this);
    auto* recurringButton = namedButton(QStringLiteral("定期记账…"), "recurringButton", this);
    auto* encryptionButton = namedButton(QStringLiteral("加密账本…"), "encryptionButton", this);
    auto* help = new QPlainTextEdit(QString::fromUtf8(BACKUP_HELP), this);
    help->setObjectName(QStringLiteral("backupHelp"));
    help->setReadOnly(true);
    help->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* lists = new QFormLayout;
    auto* size = new QHBoxLayout;
    size->addWidget(m_sizeList);
    size->addWidget(m_sizeNote, 1);
    lists->addRow(QStringLiteral("软件大小："), size);
    lists->addRow(QStringLiteral("界面布局："), m_layoutList);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each :
         {passwordButton, exportButton, importButton, historyButton, billButton, recurringButton, encryptionButton})
        buttons->addWidget(each);
    buttons->addStretch();
    auto* checks = new QGroupBox(this);
    auto* checkLayout = new QVBoxLayout(checks);
    checkLayout->addWidget(m_autoSaveCheck);
    checkLayout->addWidget(m_textColourCheck);
    checkLayout->addWidget(m_accountColumnCheck);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(lists);
    layout->addWidget(checks);
    layout->addWidget(help, 1);

    // clicked and activated fire only on the user's action, not on the setChecked and
    // setCurrentIndex calls above, so building the page writes no setting.
    connect(m_autoSaveCheck, &QCheckBox::clicked, this, &SettingsPage::onAutoSaveClicked);
    connect(m_textColourCheck, &QCheckBox::clicked, this, &SettingsPage::onTextColourClicked);
    // The account column has no handler of its own: the lambda only stores 1 or 0.
    connect(m_accountColumnCheck, &QCheckBox::clicked, this,
            [this](bool checked) { m_context.setSetting(ACCOUNT_COLUMN, checked ? 1 : 0); });
    connect(m_layoutList, &QComboBox::activated, this, &SettingsPage::onLayoutChosen);
    connect(m_sizeList, &QComboBox::activated, this, &SettingsPage::onSizeChosen);
    connect(passwordButton, &QPushButton::clicked, this, &SettingsPage::onPasswordClicked);
    connect(exportButton, &QPushButton::clicked, this, &SettingsPage::onExportClicked);
    connect(importButton, &QPushButton::clicked, this, &SettingsPage::onImportClicked);
    connect(historyButton, &QPushButton::clicked, this, &SettingsPage::onHistoryClicked);
    connect(billButton, &QPushButton::clicked, this, [this] { importBill(m_context, this); });
    connect(recurringButton, &QPushButton::clicked, this, [this] { RecurringDialog(m_context, this).exec(); });
    connect(encryptionButton, &QPushButton::clicked, this, [this] { changeLedgerEncryption(m_context, this); });
}

// Item 0, the normal size, is never checked or disabled. Each larger size stays enabled only if
// its pack's window fits the screen's available area. Otherwise it gets a marked name and a
// tooltip giving both sizes, for example 1400×900 against 1366×728.
void SettingsPage::offerSizesThatFit() {
    const QScreen* screen = this->screen();
    auto* sizes = qobject_cast<QStandardItemModel*>(m_sizeList->model());
    // Without a screen, or when the list's model is not a QStandardItemModel, items cannot be
    // disabled and the list is left as built.
    if (!screen || !sizes)
        return;
    const QSize available = screen->availableGeometry().size();
    const auto windowOf = [this](int pixel) {
        return packWindowSize(pixel, QString::fromStdString(m_context.ledger().programDir + resourcePackName(pixel)));
    };
    const QStringList names = {QStringLiteral("正常"), QStringLiteral("稍大一点"), QStringLiteral("再大一点")};
    for (int pixel = 1; pixel < m_sizeList->count(); ++pixel) {
        const QSize window = windowOf(pixel);
        // The lambda answers every size with this one window, so the result equals pixel only when
        // this pixel's own window fits, whatever the other packs measure.
        const bool fits = sizeThatFits(pixel, available, [&](int) { return window; }) == pixel;
        sizes->item(pixel)->setEnabled(fits);
        // The text is rebuilt from names on each call, so a size that now fits loses a mark it was
        // given earlier.
        sizes->item(pixel)->setText(names[pixel] + (fits ? QString() : QStringLiteral("（屏幕不够大）")));
        sizes->item(pixel)->setToolTip(fits ? QString()
                                            : QStringLiteral("这个大小的窗口（%1×%2）放不下：屏幕可用的区域只有%3×%4。")
                                                  .arg(window.width())
                                                  .arg(window.height())
                                                  .arg(available.width())
                                                  .arg(available.height()));
    }
    // The size chosen may not fit this screen: the program then uses the largest that does.
    const int chosen = m_context.setting(PIXEL);
    // Here the real window sizes of every pack are used, so the result can step down from the
    // chosen size: for example, a chosen 2 that does not fit may give 1 when its window does.
    const int used = sizeThatFits(chosen, available, windowOf);
    // The note stays empty when the chosen size is the one in use, or when the result is not a
    // valid index into names.
    m_sizeNote->setText(used == chosen || used < 0 || used >= names.size()
                            ? QString()
                            : QStringLiteral("屏幕不够大，现在用的是“%1”").arg(names[used]));
}

// Both the live ledger flag and the stored setting change, so saving starts or stops at once and
// the choice survives a restart.
void SettingsPage::onAutoSaveClicked(bool checked) {
    m_context.ledger().autoSave = checked;
    m_context.setSetting(AUTOSAVE, checked ? 1 : 0);
}

void SettingsPage::onTextColourClicked(bool checked) { m_context.setSetting(TEXT_COLOR, checked ? 1 : 0); }

void SettingsPage::onLayoutChosen(int layout) { m_context.setSetting(LAYOUT, layout); }

// PIXEL is read only at program start, so storing it changes nothing now; the list and note are
// refreshed for the new choice and the user is told to restart.
void SettingsPage::onSizeChosen(int pixel) {
    m_context.setSetting(PIXEL, pixel);
    offerSizesThatFit();
    m_context.prompter().showMessage(this, QStringLiteral("该修改须在重启软件后才能生效。"));
}

void SettingsPage::onPasswordClicked() {
    m_context.finishSaving(); // written under the password it was changed under
    PasswordDialog dialog(m_context.ledger(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An encrypted ledger's key is wrapped anew for the new password; its files stay as they are.
    const std::string& file = m_context.ledger().recordFilePath;
    // A key comes back only when one is held for this record file; without one, the rewrap is
    // skipped and only the password itself changes.
    if (const std::shared_ptr<const LedgerKey> key = heldLedgerKey(file)) {
        // The wait cursor covers the rewrap and is restored once holdLedgerKey has replaced the
        // held key with the one wrapped for the new password.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        holdLedgerKey(file, rewrapLedgerKey(*key, m_context.ledger().password));
        QApplication::restoreOverrideCursor();
    }
    // With automatic saving the new password is saved at once, as every change is.
    if (m_context.ledger().autoSave)
        m_context.save(this);
}

void SettingsPage::onExportClicked() { exportBackup(m_context, this); }

void SettingsPage::onImportClicked() { importBackup(m_context, this); }

void SettingsPage::onHistoryClicked() {
    offerConflictCopies(m_context, this); // a sync tool's copies first: they are versions too
    mergeSidecarCopies(m_context, this);
    m_context.finishHistory(); // the versions of the latest saves too
    const Ledger& ledger = m_context.ledger();
    HistoryDialog dialog(ledger.recordFilePath, ledger.password, HistoryDialog::Purpose::Restore, this);
    // Nothing is shown when the dialog is cancelled or restoreVersion reports failure; the chosen
    // records are moved into restoreVersion, and the message uses the chosen version's saved time.
    if (dialog.exec() != QDialog::Accepted || !m_context.restoreVersion(this, std::move(dialog.chosenRecords())))
        return;
    m_context.prompter().showMessage(this,
                                     QStringLiteral("已恢复到%1保存的版本。")
                                         .arg(QString::fromStdString(savedText(dialog.chosenVersion().info.saved))));
}
