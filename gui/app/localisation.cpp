#include "gui/app/localisation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdlib>
#include <string_view>

namespace {

struct OwnText {
    const char* context;
    const char* source;
    const char* text;
};
// Qt's own texts that its Chinese translation leaves in English.
constexpr OwnText OWN_TEXTS[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"}, {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "File", "文件"},     {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
    {"QAbstractFileIconProvider", "Alias", "别名"},    {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},
};

class OwnQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        for (const OwnText& own : OWN_TEXTS)
            if (std::string_view(own.context) == context && std::string_view(own.source) == source)
                return QString::fromUtf8(own.text);
        return {};
    }
};

} // namespace

bool useChineseInterface() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    QCoreApplication::installTranslator(new OwnQtTexts(QCoreApplication::instance()));
    auto* qtTexts = new QTranslator(QCoreApplication::instance());
    if (!qtTexts->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtTexts;
        return false;
    }
    // Installed last, so it is asked first; what it lacks, the program's own texts give.
    return QCoreApplication::installTranslator(qtTexts);
}

void useChineseDates() {
    // The locale for dates is LC_ALL, else LC_TIME, else LANG.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            if (std::string_view(value).starts_with("zh"))
                return;
            break;
        }
    }
    // LC_ALL, set by hand to something else, is left to rule everything as its user wants.
    if (const char* all = std::getenv("LC_ALL"); !all || !*all)
        ::setenv("LC_TIME", "zh_CN.UTF-8", 1);
}
