/*
 * Writes the two text exports. Each asks for a file, writes it atomically and then shows the
 * absolute path. The text report covers a period in the chosen format and ends without a message
 * when the write fails. The CSV holds all records with the accounts, suggests the user's name as
 * the file name and reports a write failure.
 */
#include "gui/export/reportexport.h"

#include "core/export/csvexport.h"
#include "core/ledger/filestore.h"
#include "gui/app/ledgercontext.h"
#include "gui/export/exportfile.h"
#include "gui/widgets/gbktext.h"

#include <QFileInfo>

void exportTextReport(const LedgerContext& context, CalendarDate from, CalendarDate to, ReportFormat format,
                      QWidget* parent) {
    const QString path = askExportFile(
        context, parent, {QString(), QString(), QStringLiteral("Txt File (*.txt)"), QStringLiteral("txt")});
    if (path.isEmpty())
        return;
    // A file that cannot be written ends the command without a word, as a cancelled prompt does.
    if (!writeFileAtomically(path.toStdString(), textReport(context.ledger().records, from, to, format)))
        return;
    context.prompter().showMessage(
        parent, QStringLiteral("导出成功！\n文件保存位置：%1").arg(QFileInfo(path).absoluteFilePath()));
}

void exportRecordsCsv(const LedgerContext& context, QWidget* parent) {
    const QString path = askExportFile(context, parent,
                                       {QString(), fromGbk(context.ledger().userName) + QStringLiteral(".csv"),
                                        QStringLiteral("CSV文件 (*.csv)"), QStringLiteral("csv")});
    if (path.isEmpty())
        return;
    // Both bounds are left empty; the context's accounts are passed in too.
    if (!writeFileAtomically(path.toStdString(), recordsCsv(context.ledger().records, {}, {}, context.accounts()))) {
        context.prompter().showMessage(parent,
                                       QStringLiteral("文件%1无法写入。").arg(QFileInfo(path).absoluteFilePath()));
        return;
    }
    context.prompter().showMessage(
        parent, QStringLiteral("导出成功！\n文件保存位置：%1").arg(QFileInfo(path).absoluteFilePath()));
}
