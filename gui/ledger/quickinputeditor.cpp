/*
 * Lets the user edit the item list of one kind as plain text, one entry per line. The constructor
 * loads only the user's stored list for that kind. onSaveClicked encodes the text, drops blank
 * lines, writes the list and accepts the dialog.
 */
#include "gui/ledger/quickinputeditor.h"

#include "core/encryption/ledgerkeys.h"
#include "core/ledger/filestore.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/prompter.h"
#include "gui/widgets/skinmetrics.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

QuickInputEditor::QuickInputEditor(const Ledger& ledger, ItemListKind kind, QWidget* parent)
    : QDialog(parent), m_ledger(ledger), m_kind(kind), m_listEdit(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("快捷输入编辑"));
    m_listEdit->setObjectName(QStringLiteral("listEdit"));
    m_listEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_listEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* saveButton = new QPushButton(QStringLiteral("保存"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setDefault(true); // Enter in the list itself still starts a new line

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_listEdit);
    layout->addWidget(saveButton, 0, Qt::AlignRight);
    resize(dialogSize(QSize(300, 360), this));

    // Only the user's own file is shown here, never the defaults.
    const FileRead file = readKeptFile(itemListPath(ledger, kind), recordFilePathFor(ledger.dataDir, ledger.userName));
    // When the file is missing or cannot be read, the box starts empty, so a save then writes only
    // what was typed.
    if (file.status == FileRead::Status::Ok) {
        QString text;
        for (const std::string& entry : parseItemList(file.bytes).entries)
            text += fromGbk(entry) + QLatin1Char('\n');
        m_listEdit->setPlainText(text);
    }
    connect(saveButton, &QPushButton::clicked, this, &QuickInputEditor::onSaveClicked);
}

void QuickInputEditor::onSaveClicked() {
    const std::optional<std::string> text = toGbk(m_listEdit->toPlainText());
    // One character that cannot be encoded blocks the whole save, and nothing is written.
    if (!text) {
        prompter().showMessage(this, QStringLiteral("列表中含有无法保存的字符，请删除后再保存。"));
        return;
    }
    ItemList lines = splitLines(*text);
    // Only exactly empty lines are removed, including the trailing one; a line holding only spaces
    // is kept as an entry.
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    saveItemList(m_ledger, m_kind, lines);
    accept();
}
