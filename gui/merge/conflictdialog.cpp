/*
 * Shows one merge conflict as three boxes: this side's record, the other side's record and the
 * original both started from. The dialog closes with the user's choice. recordBox bolds each field
 * that differs from the original, and the buttons offered depend on which sides still have the
 * record. Each answer stores m_choice before accept(), so choice() is meaningful only after exec()
 * returns Accepted. settleConflicts runs one such dialog per conflict, in order.
 */
#include "gui/merge/conflictdialog.h"

#include "core/stats/figures.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/skinmetrics.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

// A record's fields as the conflict shows them: caption and text.
std::vector<std::pair<QString, QString>> fieldsOf(const LedgerRecord& record) {
    // The fields come in a fixed order for every record, because recordBox compares two of these
    // lists index by index.
    return {{QStringLiteral("日期："), QString::fromStdString(formatDate(record.year, record.month, record.day))},
            {QStringLiteral("类别："), fromGbk(kindName(record.kind))},
            {QStringLiteral("项目："), fromGbk(record.item)},
            {QStringLiteral("数量："), fromGbk(record.quantity)},
            {QStringLiteral("金额："), fromGbk(record.amount)},
            {QStringLiteral("销账额："), fromGbk(record.writtenOff)},
            {QStringLiteral("备注："), fromGbk(record.note)}};
}

// A record as the conflict shows it, field by field, what changed from `before` in bold; a deleted
// one says so.
QGroupBox* recordBox(const QString& title, const std::optional<LedgerRecord>& record,
                     const std::optional<LedgerRecord>& before, const char* name, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* form = new QFormLayout(box);
    // A missing record means a deletion; only a note is shown and no fields are compared.
    if (!record) {
        form->addRow(new QLabel(QStringLiteral("（已删除）"), box));
        return box;
    }
    const auto fields = fieldsOf(*record);
    // Without an earlier record, the record is compared with itself, so nothing is bold; the box
    // for the original relies on this.
    const auto earlier = before ? fieldsOf(*before) : fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto* shown = new QLabel(fields[i].second, box);
        shown->setWordWrap(true);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // For example, when only the amount differs from the original, only the amount label is
        // bold.
        if (fields[i].second != earlier[i].second) {
            QFont font = shown->font();
            font.setBold(true);
            shown->setFont(font);
        }
        form->addRow(fields[i].first, shown);
    }
    return box;
}

} // namespace

ConflictDialog::ConflictDialog(const MergeConflict& conflict, std::size_t number, std::size_t count, QWidget* parent)
    : QDialog(parent) {
    // For example, the second of five conflicts is titled with 2/5.
    setWindowTitle(QStringLiteral("合并：冲突 %1/%2").arg(number).arg(count));
    // There are two cases: both sides still have the record but changed it differently, or one
    // side deleted it.
    auto* explanation = new QLabel(
        conflict.mine && conflict.theirs
            ? QStringLiteral("这条记录在本机和另一处被改成了不同的样子。请选择要保留的一条，或者两条都保留。")
            : QStringLiteral("这条记录在一边被修改、在另一边被删除。请选择保留修改后的记录，还是删除它。"),
        this);
    explanation->setWordWrap(true);
    explanation->setToolTip(QStringLiteral("粗体是与原来的记录不同的地方。"));
    auto* sides = new QHBoxLayout;
    sides->addWidget(recordBox(QStringLiteral("本机"), conflict.mine, conflict.base, "mineBox", this));
    sides->addWidget(recordBox(QStringLiteral("另一处"), conflict.theirs, conflict.base, "theirsBox", this));
    auto* base = recordBox(QStringLiteral("原来的记录"), conflict.base, std::nullopt, "baseBox", this);

    // Each answer button records its choice and then accepts. autoDefault is off, so no button
    // becomes the Enter default.
    const auto answer = [this](const QString& caption, const char* name, ConflictChoice choice) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, choice] {
            m_choice = choice;
            accept();
        });
        return button;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // When this side deleted the record, this button means accepting that deletion; the other
    // side's button works the same way.
    buttons->addWidget(answer(conflict.mine ? QStringLiteral("用本机的") : QStringLiteral("按本机删除"), "mineButton",
                              ConflictChoice::Mine));
    buttons->addWidget(answer(conflict.theirs ? QStringLiteral("用另一处的") : QStringLiteral("按另一处删除"),
                              "theirsButton", ConflictChoice::Theirs));
    // Keeping both is offered only when both sides still have a record.
    if (conflict.mine && conflict.theirs)
        buttons->addWidget(answer(QStringLiteral("两条都保留"), "bothButton", ConflictChoice::Both));
    auto* stop = new QPushButton(QStringLiteral("取消合并"), this);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setAutoDefault(false);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(stop);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(sides);
    layout->addWidget(base);
    layout->addLayout(buttons);
    resize(dialogSize(QSize(560, 420), this));
}

// Conflicts are asked about in order. The first cancelled dialog returns nullopt and drops the
// choices already made; otherwise there is one choice per conflict, in the conflicts' order. An
// empty input gives an empty vector.
std::optional<std::vector<ConflictChoice>> settleConflicts(const std::vector<MergeConflict>& conflicts,
                                                           QWidget* parent) {
    std::vector<ConflictChoice> choices;
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        ConflictDialog dialog(conflicts[i], i + 1, conflicts.size(), parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        choices.push_back(dialog.choice());
    }
    return choices;
}
