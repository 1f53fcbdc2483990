/*
 * Supplies the program's standard message boxes, questions and file prompts behind the Prompter
 * interface, and a replaceable current prompter that prompter() falls back from. Every box is
 * titled with the program name unless given a title, gets Chinese button captions and is widened
 * to fit its title. File prompts open in the folder stored in the settings and store the folder of
 * each chosen file back, so each prompt starts where the last one ended. The widget file dialog's
 * list is adjusted by finding its tree view by object name.
 */
#include "gui/widgets/prompter.h"

#include "core/app/settingkeys.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace {

const QString PROGRAM_NAME = QStringLiteral("明账小匣");
const QString FOLDER_KEY = QStringLiteral("dialogs/folder");

// A new settings object per call, with the application name as both organisation and application,
// so every read and write meets the same store.
QSettings profile() { return QSettings(QString::fromUtf8(APPLICATION_NAME), QString::fromUtf8(APPLICATION_NAME)); }

// The folder of the last file chosen in a prompt, if it still exists; else the home folder.
QString startFolder() {
    const QString folder = profile().value(FOLDER_KEY).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

QString runFileDialog(QWidget* parent, const FileRequest& request, bool saving, QString* chosenFilter) {
    const std::unique_ptr<QFileDialog> dialog = fileDialog(parent, request, saving);
    // Cancelling, or accepting with no file, returns an empty string and leaves both the stored
    // folder and chosenFilter unchanged.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    if (chosenFilter)
        *chosenFilter = dialog->selectedNameFilter();
    const QString chosen = dialog->selectedFiles().front();
    profile().setValue(FOLDER_KEY, QFileInfo(chosen).absolutePath());
    return chosen;
}

// Sizes as a Chinese desktop writes them: Qt's Chinese says "字节" for bytes but keeps "KiB",
// "MiB" and "GiB" for the rest.
class SizeDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        // Qt formats the size; only the binary unit suffixes are swapped, e.g. "1.5 KiB" becomes
        // "1.5 KB", and byte counts pass unchanged.
        QString text = QStyledItemDelegate::displayText(value, locale);
        for (const auto& [iec, plain] :
             {std::pair{"KiB", "KB"}, std::pair{"MiB", "MB"}, std::pair{"GiB", "GB"}, std::pair{"TiB", "TB"}})
            text.replace(QLatin1String(iec), QLatin1String(plain));
        return text;
    }
};

// The widget dialog's list: sizes in one language, and dates never cut.
void tidyFileList(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    // Column 1 of the dialog's list is the size and column 3 the date; ResizeToContents keeps the
    // date column as wide as its longest entry.
    constexpr int SIZE = 1, DATE = 3;
    list->setItemDelegateForColumn(SIZE, new SizeDelegate(list));
    list->header()->setSectionResizeMode(DATE, QHeaderView::ResizeToContents);
}

// A message box wide enough for its title: a short text would leave the window's title cut.
void widenForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // Example: a title 80 pixels wide asks for 280; the spacer spans every column of a new bottom
    // row, so the box cannot be narrower.
    const int wide = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 200; // and the title bar's buttons
    grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class StandardPrompter final : public Prompter {
public:
    void showMessage(QWidget* parent, const QString& text, const QString& title, Icon icon) override {
        // Any icon other than Warning shows as Information.
        QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                        title.isEmpty() ? PROGRAM_NAME : title, text, QMessageBox::Ok, parent);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        widenForTitle(box);
        box.exec();
    }

    bool askYesNo(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Question, PROGRAM_NAME, text, QMessageBox::Yes | QMessageBox::No, parent);
        // The &Y and &N give the buttons Alt shortcuts.
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
        box.setDefaultButton(QMessageBox::Yes);
        widenForTitle(box);
        // Closing the box counts as No, since only the Yes button returns true.
        return box.exec() == QMessageBox::Yes;
    }

    int askChoice(QWidget* parent, const QString& text, const QStringList& answers) override {
        QMessageBox box(QMessageBox::Question, PROGRAM_NAME, text, QMessageBox::NoButton, parent);
        std::vector<QPushButton*> buttons;
        for (const QString& answer : answers)
            buttons.push_back(box.addButton(answer, QMessageBox::AcceptRole));
        if (!buttons.empty())
            box.setDefaultButton(buttons.front());
        widenForTitle(box);
        box.exec();
        const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        // Example: answers A, B, C with B clicked give 1; a clicked button not among them, or
        // none, gives -1.
        return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
    }

    std::optional<QString> askPassword(QWidget* parent, const QString& text) override {
        bool ok = false;
        const QString typed = QInputDialog::getText(parent, PROGRAM_NAME, text, QLineEdit::Password, QString(), &ok);
        // ok is false on cancel, so an accepted empty text still differs from a cancel.
        return ok ? std::optional(typed) : std::nullopt;
    }

    std::optional<QString> askText(QWidget* parent, const QString& text, const QString& proposed) override {
        bool ok = false;
        const QString typed = QInputDialog::getText(parent, PROGRAM_NAME, text, QLineEdit::Normal, proposed, &ok);
        return ok ? std::optional(typed) : std::nullopt;
    }

    QString askOpenFile(QWidget* parent, const FileRequest& request) override {
        return runFileDialog(parent, request, false, nullptr);
    }

    QString askSaveFile(QWidget* parent, const FileRequest& request, QString* chosenFilter) override {
        return runFileDialog(parent, request, true, chosenFilter);
    }
};

// Null while the standard prompter is in use; setPrompter stores the pointer as given, so it must
// outlive its use here.
Prompter* current = nullptr;

} // namespace

std::unique_ptr<QFileDialog> fileDialog(QWidget* parent, const FileRequest& request, bool saving) {
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, startFolder(), request.filter);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not yet exist; opening accepts only existing files.
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog completes the name itself, so its question before replacing a file is asked
    // about the file that will really be written.
    dialog->setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty())
        dialog->selectFile(request.proposedName);
    // Tidied before returning, so callers outside the standard prompter get the same list.
    tidyFileList(*dialog);
    return dialog;
}

Prompter& prompter() {
    static StandardPrompter standard;
    // The standard prompter is built on first use and returned whenever none has been set.
    return current ? *current : standard;
}

void setPrompter(Prompter* replacement) { current = replacement; }
