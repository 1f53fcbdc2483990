/*
 * Reads the size metrics of a skin pack from a metrics.json inside Qt resources and keeps those in
 * use in one shared object that skinMetrics reads and setSkinMetrics replaces. Size 0 always means
 * the defaults of SkinMetrics; other sizes read the pack and fall back field by field.
 * packWindowSize probes a pack file that is not mapped yet, sizeThatFits picks the largest size
 * whose window fits, and placeInside and dialogSize place and scale windows for the screen.
 */
#include "gui/widgets/skinmetrics.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <QScreen>
#include <QWidget>

namespace {

SkinMetrics& current() {
    static SkinMetrics metrics;
    return metrics;
}

// The metrics a pack mapped at `root` holds.
SkinMetrics readSkinMetrics(const QString& root, int pixel) {
    SkinMetrics metrics;
    if (pixel == 0)
        return metrics;
    QFile file(root + QStringLiteral("/metrics.json"));
    if (!file.open(QIODevice::ReadOnly))
        return metrics;
    const QJsonObject pack = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray window = pack.value(QStringLiteral("window")).toArray();
    if (window.size() == 2)
        metrics.window = QSize(window[0].toInt(metrics.window.width()), window[1].toInt(metrics.window.height()));
    const auto number = [&pack](const char* key, auto fallback) {
        // Read as a double and cast to the field's type, so 22.7 for an int field becomes 22; an
        // absent key keeps the default.
        return static_cast<decltype(fallback)>(pack.value(QLatin1String(key)).toDouble(fallback));
    };
    metrics.stripHeight = number("stripHeight", metrics.stripHeight);
    metrics.tabHeight = number("tabHeight", metrics.tabHeight);
    metrics.fontPointSize = number("fontPointSize", metrics.fontPointSize);
    metrics.listScale = number("listScale", metrics.listScale);
    metrics.rowHeight = number("rowHeight", metrics.rowHeight);
    metrics.headerHeight = number("headerHeight", metrics.headerHeight);
    metrics.scrollBarExtent = number("scrollBarExtent", metrics.scrollBarExtent);
    metrics.fieldsWidth = number("fieldsWidth", metrics.fieldsWidth);
    // Size 1 takes one background and every other size the other; it is set only when present in
    // the pack.
    const QString background =
        pixel == 1 ? QStringLiteral(":/pack/bitmap189.png") : QStringLiteral(":/pack/bitmap178.png");
    if (QFile::exists(background))
        metrics.background = background;
    if (QFile::exists(QStringLiteral(":/pack/title-help.png")))
        metrics.titleImages = QStringLiteral(":/pack/title");
    return metrics;
}

} // namespace

SkinMetrics loadSkinMetrics(int pixel) { return readSkinMetrics(QStringLiteral(":/pack"), pixel); }

QSize packWindowSize(int pixel, const QString& packFile) {
    if (pixel == 0)
        return SkinMetrics().window;
    // A root of its own per size, so the probe reads this pack file and not the one mapped at
    // :/pack.
    const QString root = QStringLiteral("/probe%1").arg(pixel);
    if (!QResource::registerResource(packFile, root))
        return SkinMetrics().window;
    const QSize window = readSkinMetrics(QLatin1Char(':') + root + QStringLiteral("/pack"), pixel).window;
    QResource::unregisterResource(packFile, root);
    return window;
}

int sizeThatFits(int pixel, const QSize& available, const std::function<QSize(int)>& windowOf) {
    // Example: size 3 on 1280x720 with windows 1400x900 at 3 and 1200x700 at 2 returns 2; size 0
    // is returned without being tried.
    while (pixel > 0 && (windowOf(pixel).width() > available.width() || windowOf(pixel).height() > available.height()))
        --pixel;
    return std::max(pixel, 0);
}

QPoint placeInside(const QSize& window, const QRect& area) {
    QRect place(QPoint(), window);
    place.moveCenter(area.center());
    // Centred, then clamped so the top-left stays inside: a 2000-wide window in a 1920-wide area
    // at 0 gets left 0, so its left edge shows when it cannot fit.
    place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() + 1 - window.width())));
    place.moveTop(std::max(area.top(), std::min(place.top(), area.bottom() + 1 - window.height())));
    return place.topLeft();
}

QSize dialogSize(const QSize& normal, const QWidget* dialog) {
    // Example: a 12-point font scales 300x200 to 400x267; 9 points keeps the normal size.
    const double grown = skinMetrics().fontPointSize / 9.0;
    QSize size(qRound(normal.width() * grown), qRound(normal.height() * grown));
    if (const QScreen* screen = dialog->screen()) {
        constexpr int FRAME = 48; // a title bar and borders
        size = size.boundedTo(screen->availableGeometry().size() - QSize(FRAME, FRAME));
    }
    return size;
}

const SkinMetrics& skinMetrics() { return current(); }

void setSkinMetrics(const SkinMetrics& metrics) { current() = metrics; }
