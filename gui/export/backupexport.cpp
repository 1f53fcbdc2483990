/*
 * Exports and imports .cct backups. Export asks which records (all, a date range or a year), then
 * the file and its format. The format decides the backup version and whether the bytes are sealed,
 * and writeBackup writes them through an AtomicFile in 1 MiB chunks. Import asks for the file and
 * then the password in a loop that re-reads the file on each try. Records from a good backup
 * either replace the ledger or are appended, and the change goes to the context as one recorded
 * change.
 */
#include "gui/export/backupexport.h"

#include "core/encryption/ledgerkeys.h"
#include "core/ledger/filestore.h"
#include "core/stats/figures.h"
#include "gui/app/ledgercontext.h"
#include "gui/export/exportfile.h"
#include "gui/widgets/datepicker.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// These filter strings are compared with the filter askExportFile reports as chosen, so they must
// stay distinct from one another.
const QString FORMAT_CURRENT = QStringLiteral("2.0版本(*.cct)");
const QString FORMAT_LEGACY = QStringLiteral("1.x版本(*.cct)");
const QString FORMAT_SEALED = QStringLiteral("2.0版本，加密(*.cct)");
const QString BACKUP_SUFFIX = QStringLiteral("cct");
// 1 MiB. A 2.5 MiB backup gives a progress maximum of 2 + 1 = 3, and its chunks are numbered 0, 1
// and 2.
constexpr std::size_t CHUNK = 1 << 20;
// The export shows progress only above this many chosen records; 5001 records shows it, 5000 does
// not.
constexpr std::size_t RECORDS_WORTH_A_PROGRESS = 5000;
// 5,120,000 bytes, which is the import's threshold for showing progress.
constexpr std::size_t BYTES_WORTH_A_PROGRESS = 5000 * 1024; // some five thousand records

// Writes the backup whole or not at all; a long one shows its progress and can be cancelled,
// which leaves any file of that name as it was. False when the file could not be written.
bool writeBackup(const std::string& path, std::string_view bytes, bool showProgress, QWidget* parent, bool& cancelled) {
    // Nothing appears under the target name until commit(), and every early return skips it.
    AtomicFile file(path);
    if (!file.open())
        return false;
    std::unique_ptr<QProgressDialog> progress;
    if (showProgress) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在导出记录…"), QStringLiteral("取消"), 0,
                                                     static_cast<int>(bytes.size() / CHUNK + 1), parent);
        progress->setWindowModality(Qt::WindowModal);
    }
    // substr clamps the last chunk to what is left. Empty bytes write nothing and commit an empty
    // file.
    for (std::size_t at = 0, chunk = 0; at < bytes.size(); at += CHUNK, ++chunk) {
        if (!file.write(bytes.substr(at, CHUNK)))
            return false;
        if (progress) {
            progress->setValue(static_cast<int>(chunk));
            // Cancellation is checked after each chunk is written. It returns true with cancelled
            // set, so the caller shows neither failure nor success.
            if (progress->wasCanceled()) {
                cancelled = true;
                return true;
            }
        }
    }
    return file.commit();
}

} // namespace

// Both date pickers start at today. The year button is not kept as a member because choice() picks
// it by elimination.
ExportSettingsDialog::ExportSettingsDialog(const std::vector<LedgerRecord>& records, QWidget* parent)
    : QDialog(parent), m_all(new QRadioButton(QStringLiteral("导出当前用户所有记录"), this)),
      m_range(new QRadioButton(QStringLiteral("导出"), this)),
      m_fromEdit(datePicker(QDate::currentDate(), "fromEdit", this)),
      m_toEdit(datePicker(QDate::currentDate(), "toEdit", this)), m_yearList(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("导出设定"));
    m_all->setObjectName(QStringLiteral("allChoice"));
    m_range->setObjectName(QStringLiteral("rangeChoice"));
    auto* year = new QRadioButton(QStringLiteral("导出"), this);
    year->setObjectName(QStringLiteral("yearChoice"));
    m_all->setChecked(true);
    m_yearList->setObjectName(QStringLiteral("yearList"));
    for (const std::string& entry : yearList(records))
        m_yearList->addItem(fromGbk(entry));
    // With no records the list is empty and has no current item.
    m_yearList->setCurrentIndex(m_yearList->count() > 0 ? 0 : -1);
    auto* next = new QPushButton(QStringLiteral("下一步"), this);
    next->setObjectName(QStringLiteral("nextButton"));

    auto* frame = new QGroupBox(this);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(m_all, 0, 0, 1, 5);
    grid->addWidget(m_range, 1, 0);
    grid->addWidget(m_fromEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("至"), this), 1, 2);
    grid->addWidget(m_toEdit, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("的记录"), this), 1, 4);
    grid->addWidget(year, 2, 0);
    grid->addWidget(m_yearList, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("的记录"), this), 2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(next, 0, Qt::AlignRight);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
}

// The default-constructed choice is what stands for "all records".
BackupChoice ExportSettingsDialog::choice() const {
    BackupChoice choice;
    if (m_all->isChecked())
        return choice;
    if (m_range->isChecked()) {
        const QDate from = m_fromEdit->date(), to = m_toEdit->date();
        choice.kind = BackupChoice::Kind::Range;
        // The two dates are copied as chosen; they are not reordered here.
        choice.from = {from.year(), from.month(), from.day()};
        choice.to = {to.year(), to.month(), to.day()};
        return choice;
    }
    // Reached only when neither of the other two buttons is checked.
    choice.kind = BackupChoice::Kind::Year;
    choice.year = m_yearList->currentText().toInt();
    return choice;
}

// The password field hides what is typed. The caller reuses one instance, so the text and the
// clear checkbox survive a retry.
ImportDialog::ImportDialog(QWidget* parent)
    : QDialog(parent), m_passwordEdit(new QLineEdit(this)),
      m_clearCheck(new QCheckBox(QStringLiteral("清除当前所有记录"), this)) {
    setWindowTitle(QStringLiteral("导入"));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_clearCheck->setObjectName(QStringLiteral("clearCheck"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("密码："), m_passwordEdit);
    layout->addRow(m_clearCheck);
    layout->addRow(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QString ImportDialog::password() const { return m_passwordEdit->text(); }

bool ImportDialog::clearFirst() const { return m_clearCheck->isChecked(); }

void exportBackup(LedgerContext& context, QWidget* parent) {
    const Ledger& ledger = context.ledger();
    ExportSettingsDialog settings(ledger.records, parent);
    if (settings.exec() != QDialog::Accepted)
        return;
    // Filled by askExportFile with the text of the filter chosen, then compared with the three
    // format strings.
    QString format;
    const QString chosen = askExportFile(
        context, parent,
        {QString(), fromGbk(ledger.userName),
         QStringList{FORMAT_CURRENT, FORMAT_LEGACY, FORMAT_SEALED}.join(QStringLiteral(";;")), BACKUP_SUFFIX},
        &format);
    if (chosen.isEmpty())
        return;
    const std::vector<LedgerRecord> records = chosenRecords(ledger.records, settings.choice());
    // Only the legacy filter gives version 1.0. The sealed format is built as 2.0 and then sealed.
    std::string bytes = backupBytes(ledger, records, format == FORMAT_LEGACY ? 1.0 : 2.0);
    // An encrypted backup opens with the ledger's password (or recovery key) in this program only.
    if (format == FORMAT_SEALED) {
        // Uses the key already held for an encrypted ledger. Otherwise a key is made from the
        // ledger's password for this backup alone.
        std::shared_ptr<const LedgerKey> key = heldLedgerKey(ledger.recordFilePath);
        if (!key) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const std::optional<NewLedgerKey> made = makeLedgerKey(ledger.password);
            QApplication::restoreOverrideCursor();
            key = made ? made->key : nullptr;
        }
        if (!key) {
            prompter().showMessage(parent, QStringLiteral("创建导出文件失败。"));
            return;
        }
        bytes = sealBytes(bytes, *key);
    }
    bool cancelled = false;
    // The threshold is checked against the chosen records, not against the whole ledger.
    if (!writeBackup(chosen.toStdString(), bytes, records.size() > RECORDS_WORTH_A_PROGRESS, parent, cancelled)) {
        prompter().showMessage(parent, QStringLiteral("创建导出文件失败。"));
        return;
    }
    // A cancelled export closes silently.
    if (!cancelled)
        prompter().showMessage(parent, QStringLiteral("导出成功。"));
}

void importBackup(LedgerContext& context, QWidget* parent) {
    Ledger& ledger = context.ledger();
    const QString path = prompter().askOpenFile(
        parent, {QString(), fromGbk(ledger.userName), QStringLiteral("文件(*.cct)"), BACKUP_SUFFIX});
    if (path.isEmpty())
        return;
    const QString failed = QStringLiteral("导入文件失败。");
    ImportDialog dialog(parent); // keeps what was typed across wrong passwords
    for (;;) {
        // Read again on every pass, so a file that has gone away or become unreadable since the
        // last wrong password ends the import.
        const FileRead file = readFile(path.toStdString());
        if (file.status != FileRead::Status::Ok) {
            prompter().showMessage(parent, failed);
            return;
        }
        if (dialog.exec() != QDialog::Accepted)
            return;
        // A password GBK cannot hold is no stored password: asked again, like any wrong one.
        const std::optional<std::string> password = toGbk(dialog.password());
        std::unique_ptr<QProgressDialog> progress;
        if (file.bytes.size() > BYTES_WORTH_A_PROGRESS) {
            progress = std::make_unique<QProgressDialog>(QStringLiteral("正在导入记录…"), QStringLiteral("取消"), 0,
                                                         100, parent);
            progress->setWindowModality(Qt::WindowModal);
        }
        // Reports progress as a percentage. It returns false once cancel has been pressed, and
        // always true when no dialog is shown.
        const ReadProgress shown = [&progress](std::size_t done, std::size_t total) {
            if (!progress)
                return true;
            // For example, done 3 of total 4 gives 75. A total of 0 divides by 1 instead.
            progress->setValue(static_cast<int>(100 * done / std::max<std::size_t>(total, 1)));
            return !progress->wasCanceled();
        };
        BackupRead read =
            password ? readBackup(file.bytes, *password, shown) : BackupRead{BackupRead::Status::WrongPassword, {}};
        // The dialog is closed before any message is shown or the loop goes round again.
        progress.reset();
        switch (read.status) {
        // Goes back to re-read the file and show the same dialog, still holding what was typed.
        case BackupRead::Status::WrongPassword:
            continue;
        case BackupRead::Status::Cancelled: // nothing was changed
            return;
        case BackupRead::Status::Damaged:
            prompter().showMessage(parent, QStringLiteral("导入文件已损坏，未导入任何记录。"));
            return;
        case BackupRead::Status::Ok: {
            // The old records are copied only when they are replaced, because replacedAll needs
            // them. kept is where the appended records start: 120 existing records plus 30
            // imported gives 120.
            std::vector<LedgerRecord> before = dialog.clearFirst() ? ledger.records : std::vector<LedgerRecord>();
            const std::size_t kept = dialog.clearFirst() ? 0 : ledger.records.size();
            appendImported(ledger, std::move(read.records), dialog.clearFirst(), context.newRecordId());
            // Replacing and appending are recorded as different kinds of change, so each is handed
            // over in its own form.
            context.recordChange(parent, dialog.clearFirst()
                                             ? replacedAll(ChangeKind::BackupImport, std::move(before), ledger.records)
                                             : appendedRecords(ChangeKind::BackupImport, ledger.records, kept));
            prompter().showMessage(parent, QStringLiteral("导入成功。"));
            return;
        }
        }
    }
}
