/*
 * Turns encryption of the ledger on or off, choosing by whether a key is already held for the
 * record file. Turning on needs a yes, derives a new key from the ledger's password, and will not
 * go on until the recovery key has been typed back correctly. Turning off needs the current
 * password. Both end in convert, which saves unsaved changes, finishes the history, rewrites the
 * files under a wait cursor and reports any file that could not be converted.
 */
#include "gui/encryption/ledgerencryption.h"

#include "core/encryption/conversion.h"
#include "core/encryption/ledgerkeys.h"
#include "gui/app/ledgercontext.h"
#include "gui/widgets/gbktext.h"
#include "gui/widgets/prompter.h"

#include <QApplication>

#include <cstring>

namespace {

// A seal problem's own text wins over errno. An error of 0 is reported with EIO's text, so a
// failed result always gives a reason.
QString failureText(const ConversionResult& result) {
    const QString why = result.problem != SealProblem::None
                            ? fromGbk(sealProblemText(result.problem))
                            : QString::fromLocal8Bit(std::strerror(result.error != 0 ? result.error : EIO));
    return QStringLiteral("文件%1无法转换（%2）。").arg(fromPath(result.path), why);
}

// Runs the conversion with the wait cursor; true when every file was converted.
bool convert(LedgerContext& context, QWidget* parent, const std::shared_ptr<const LedgerKey>& from,
             const std::shared_ptr<const LedgerKey>& to) {
    // Whatever this run changed is saved first, so the files converted are the ledger as it is.
    if (context.changedSinceSaved() && !context.save(parent))
        return false;
    // Called only after the save has succeeded, so nothing is left pending when the files are
    // rewritten.
    context.finishHistory();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ConversionResult result = convertLedger(context.ledger().recordFilePath, from, to, std::time(nullptr));
    QApplication::restoreOverrideCursor();
    // Called whether or not the conversion succeeded, because either way it has run over the
    // record file.
    context.recordFileRewritten();
    if (!result.ok)
        context.prompter().showMessage(parent, failureText(result), {}, Prompter::Icon::Warning);
    return result.ok;
}

void turnOn(LedgerContext& context, QWidget* parent) {
    Prompter& prompts = context.prompter();
    if (!prompts.askYesNo(parent, QStringLiteral("加密后，账本、历史版本和账本旁边的文件只有用密码才能打开，"
                                                 "放在网盘或同步文件夹里也没有人能读。忘记密码时只能用恢复密钥登录，"
                                                 "密码和恢复密钥都丢了，账本就再也打不开了。\n\n要加密账本吗？")))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The key is derived from the password the ledger is open with, so that same password still
    // opens it afterwards. Nothing is returned when no key can be made.
    const std::optional<NewLedgerKey> made = makeLedgerKey(context.ledger().password);
    QApplication::restoreOverrideCursor();
    if (!made) {
        prompts.showMessage(parent, QStringLiteral("无法生成密钥，账本没有加密。"), {}, Prompter::Icon::Warning);
        return;
    }
    const QString recoveryKey = QString::fromStdString(made->recoveryKey);
    // Each pass shows the key again and asks for it to be typed. A wrong entry goes round again;
    // only a cancelled prompt leaves the loop without encrypting.
    for (;;) {
        prompts.showMessage(parent,
                            QStringLiteral("请把恢复密钥抄下来，放在安全的地方：\n\n%1\n\n忘记密码时，"
                                           "在登录窗口点“用恢复密钥登录”，输入它就能设置新密码。它只显示这一次。")
                                .arg(recoveryKey));
        const std::optional<QString> typed =
            prompts.askText(parent, QStringLiteral("为了确认已经抄好，请输入恢复密钥："), {});
        if (!typed)
            return; // nothing was changed
        // The typed text is normalised before it is compared with the key exactly as it was made.
        if (normalRecoveryKey(typed->toStdString()) == made->recoveryKey)
            break;
        prompts.showMessage(parent, QStringLiteral("输入的恢复密钥不对，请再看一遍。"));
    }
    // A null source key with a new target key converts the plain files to encrypted ones.
    if (convert(context, parent, nullptr, made->key))
        prompts.showMessage(parent, QStringLiteral("账本已加密。"));
}

void turnOff(LedgerContext& context, QWidget* parent, const std::shared_ptr<const LedgerKey>& key) {
    Prompter& prompts = context.prompter();
    const std::optional<QString> typed =
        prompts.askPassword(parent, QStringLiteral("取消加密后，账本和账本旁边的文件不再加密。请输入密码："));
    if (!typed)
        return;
    // toGbk gives an optional; text that GBK cannot hold compares unequal and counts as a wrong
    // password.
    if (toGbk(*typed) != context.ledger().password) {
        prompts.showMessage(parent, QStringLiteral("密码错误。"));
        return;
    }
    if (convert(context, parent, key, nullptr))
        prompts.showMessage(parent, QStringLiteral("账本已取消加密。"));
}

} // namespace

void changeLedgerEncryption(LedgerContext& context, QWidget* parent) {
    context.finishSaving();
    // A held key means the files are encrypted now, so the same command turns encryption off with
    // that key.
    if (const std::shared_ptr<const LedgerKey> key = heldLedgerKey(context.ledger().recordFilePath))
        turnOff(context, parent, key);
    else
        turnOn(context, parent);
}
