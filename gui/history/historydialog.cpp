/*
 * Lists a record file's saved versions and restores one. fill builds the list from listVersions,
 * greys any version with a known problem, selects the first row and warns when the history
 * directory cannot be read. onRestoreClicked reads the chosen version in full, parses it and
 * checks its password. It asks for confirmation, then keeps the bytes, records and password for
 * the caller and accepts the dialog. The purpose changes only the wording; the checks are the same
 * for both.
 */
#include "gui/history/historydialog.h"

#include "core/history/historylist.h"
#include "core/ledger/gbk.h"
#include "core/ledger/recordfile.h"
#include "gui/pages/recordlistmodel.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

HistoryDialog::HistoryDialog(const std::string& recordFile, const std::string& password, Purpose purpose,
                             QWidget* parent)
    : QDialog(parent), m_recordFile(recordFile), m_password(password), m_purpose(purpose), m_view(new QTableView(this)),
      m_model(new RecordListModel(this)), m_passwordEdit(new QLineEdit(this)),
      m_restoreButton(new QPushButton(QStringLiteral("恢复"), this)) {
    setWindowTitle(QStringLiteral("历史版本"));
    m_view->setObjectName(QStringLiteral("versionList"));
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setPlaceholderText(QStringLiteral("与当前密码相同时不必填写"));
    m_restoreButton->setObjectName(QStringLiteral("restoreButton"));
    // Neither button is an auto-default, so Enter in the password field presses neither of them.
    m_restoreButton->setAutoDefault(false);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setAutoDefault(false);

    auto* note =
        new QLabel(purpose == Purpose::Restore
                       ? QStringLiteral("每次保存后，程序都在这里留下一个版本：最近的20个，最近30天每天的最后一个，"
                                        "最近12个月每月的最后一个。恢复前，当前的记录也会先存为一个版本。")
                       : QStringLiteral("记录文件已损坏。选一个版本来替换它；损坏的文件会保留在原处旁边，不会删除。"),
                   this);
    note->setWordWrap(true);
    auto* passwordRow = new QFormLayout;
    passwordRow->addRow(QStringLiteral("该版本的密码："), m_passwordEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_view, 1);
    layout->addLayout(passwordRow);
    layout->addLayout(buttons);
    resize(dialogSize(QSize(760, 420), this));

    connect(m_restoreButton, &QPushButton::clicked, this, &HistoryDialog::onRestoreClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    fill();
}

void HistoryDialog::fill() {
    const HistoryListing listing = listVersions(m_recordFile);
    // Rows follow m_versions in order. Both the greying below and the row index used in
    // onRestoreClicked depend on this.
    m_versions = listing.versions;
    const ListTable list = historyList(m_versions);
    setUpRecordList(m_view, m_model, list.columns, false);
    m_view->setMinimumWidth(fullListWidth(m_view));
    m_model->setList(list);
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (!m_versions[static_cast<std::size_t>(row)].problem.empty())
            m_model->setRowTextColor(row, QColor(128, 128, 128));
    // The first row is selected so that Restore has a version to act on without a click.
    if (m_model->rowCount() > 0)
        m_view->selectRow(0);
    // The versions that could be listed are shown even when the directory could not be read in
    // full; the reason is reported after them.
    if (!listing.readable)
        prompter().showMessage(
            this, QStringLiteral("历史版本目录%1无法读取（%2）。")
                      .arg(fromPath(historyDirectory(m_recordFile)), fromGbk(historyProblemText({"", listing.error}))));
}

void HistoryDialog::onRestoreClicked() {
    const std::vector<std::size_t> rows = selectedRows(m_view);
    Prompter& prompts = prompter();
    if (rows.empty()) {
        prompts.showMessage(this, QStringLiteral("请选择一个版本。"));
        return;
    }
    // Only the first selected row is used.
    const std::size_t chosen = rows.front();
    HistoryVersion& version = m_versions[chosen];
    // The list reads only what a version says of itself: the whole of it is checked now.
    const VersionContents contents = version.problem.empty() ? readVersion(version) : VersionContents{};
    StoredHeader header;
    std::vector<LedgerRecord> records;
    // Three ways a version fails: a problem already known, a failed read, or bytes that do not
    // parse as a stored ledger.
    if (!version.problem.empty() || !contents.ok() || !readStoredLedger(contents.bytes, header, records).ok()) {
        if (version.problem.empty()) {
            // The problem is stored in m_versions, so a later click reports it without reading the
            // version again. The list is rebuilt so the row shows the problem, and the row is
            // greyed.
            version.problem = contents.ok() ? gbkText("不是记录文件") : contents.problem;
            const ListTable list = historyList(m_versions);
            m_model->setList(list);
            m_model->setRowTextColor(static_cast<int>(chosen), QColor(128, 128, 128));
        }
        prompts.showMessage(this, QStringLiteral("这个版本已损坏（%1），不能恢复。").arg(fromGbk(version.problem)));
        return;
    }
    // The version opens with the password it was saved with: the one given, or the one typed.
    const std::optional<std::string> typed = toGbk(m_passwordEdit->text());
    // The version is accepted when its password matches the one given or the typed text in GBK.
    // Text that GBK cannot hold matches only through the given password.
    if (header.password != m_password && (!typed || header.password != *typed)) {
        prompts.showMessage(this,
                            QStringLiteral("这个版本保存时用的是另一个密码，请在“该版本的密码”中填写那时的密码。"));
        m_passwordEdit->setFocus();
        return;
    }
    const QString saved = QString::fromStdString(savedText(version.info.saved));
    const QString question =
        m_purpose == Purpose::Restore
            ? QStringLiteral("用%1保存的版本（%2条记录）替换当前的全部记录吗？\n当前的记录会先存为一个历史版本。")
            : QStringLiteral("用%1保存的版本（%2条记录）替换损坏的记录文件吗？\n损坏的文件会保留在它旁边。");
    // %1 takes the saved time and %2 the record count.
    if (!prompts.askYesNo(this, question.arg(saved).arg(records.size())))
        return;
    // The results are stored only after the user says yes; m_chosen is the index that
    // chosenVersion reads.
    m_chosen = chosen;
    m_bytes = contents.bytes;
    m_records = std::move(records);
    m_chosenPassword = header.password;
    accept();
}
