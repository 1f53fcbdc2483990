/*
 * Handles a damaged record file by offering a history version to replace it. The offer is made
 * only when the password opens some listed version. HistoryDialog in Recover mode picks and checks
 * the version. replaceDamagedRecordFile then writes its bytes and reports where the damaged file
 * was kept, or nothing on failure. It returns true only once the file has been replaced.
 */
#include "gui/history/recovery.h"

#include "core/history/history.h"
#include "core/history/ledgersave.h"
#include "gui/history/historydialog.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/prompter.h"

#include <ctime>

namespace {

// Whether some version of the history opens with the password: the damaged file's own header
// may be what is damaged, so the versions are what the password is checked against.
bool historyKnowsPassword(const std::string& recordFile, const std::string& password) {
    // versionHeader gives nothing for a version whose header cannot be read; the first version
    // that matches is enough.
    for (const HistoryVersion& version : listVersions(recordFile).versions)
        if (const std::optional<StoredHeader> header = versionHeader(version); header && header->password == password)
            return true;
    return false;
}

} // namespace

bool offerRecovery(QWidget* parent, const std::string& recordFile, const std::string& password, const QString& damage) {
    Prompter& prompts = prompter();
    // Without a matching version there is nothing to offer, so only the damage is shown.
    if (!historyKnowsPassword(recordFile, password)) {
        prompts.showMessage(parent, damage);
        return false;
    }
    const int answer = prompts.askChoice(
        parent, damage + QStringLiteral("\n\n它的历史版本还在：可以选一个版本来替换它，损坏的文件会保留在它旁边。"),
        {QStringLiteral("从历史版本恢复…"), QStringLiteral("关闭")});
    // Only the first button, 0, goes on; any other answer ends with no change.
    if (answer != 0)
        return false;
    HistoryDialog dialog(recordFile, password, HistoryDialog::Purpose::Recover, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const std::optional<std::string> kept =
        replaceDamagedRecordFile(recordFile, dialog.chosenBytes(), std::time(nullptr));
    // Nothing returned means the file was not replaced.
    if (!kept) {
        prompts.showMessage(parent, QStringLiteral("记录文件%1无法替换，未作任何改动。").arg(fromPath(recordFile)));
        return false;
    }
    const QString saved = QString::fromStdString(savedText(dialog.chosenVersion().info.saved));
    prompts.showMessage(
        parent,
        kept->empty()
            ? QStringLiteral("已用%1保存的版本恢复了记录文件。").arg(saved)
            : QStringLiteral("已用%1保存的版本替换了损坏的记录文件，损坏的文件保留为%2。").arg(saved, fromPath(*kept)));
    return true;
}
