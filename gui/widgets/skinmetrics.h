#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

// The measurements of one size of the program's look. The normal size is built in; the resource
// packs Skin800.rcc and Skin1024.rcc (the "pixel" setting 1 and 2) carry larger ones in
// ":/pack/metrics.json", beside their backgrounds and title-bar bitmaps.
struct SkinMetrics {
    QSize window{780, 495}; // the main window, fixed
    int stripHeight = 26;   // the top strip that drags the window
    int tabHeight = 30;     // the four tab buttons
    int fontPointSize = 9;  // of every window
    double listScale = 0;   // column widths × this; 0: by the font's digit width (made for 6 pixels)
    int rowHeight = 0;      // of list rows; 0: by the font
    int headerHeight = 19;  // of list headers
    int scrollBarExtent = 12;
    int fieldsWidth = 280; // the fields beside the list of the month pages
    QString background = QStringLiteral(":/images/background.png");
    QString titleImages = QStringLiteral(":/images/title"); // + "-help.png", "-minimise-hot.png" ...
};

// The metrics of the pack registered for `pixel`, or the built-in ones when `pixel` is 0 or the
// pack holds none.
SkinMetrics loadSkinMetrics(int pixel);

// The size of the main window at `pixel` with the pack file it takes (read from the pack without
// putting it in use); the normal size for 0 or a pack that is missing.
QSize packWindowSize(int pixel, const QString& packFile);

// The largest of the sizes up to `pixel` whose window fits the screen's available area: a size
// chosen on a larger screen never puts the window's edges off this one.
int sizeThatFits(int pixel, const QSize& available, const std::function<QSize(int)>& windowOf);

// Where a window of this size goes in the screen's available area: centred, and moved in so that
// it lies wholly within the area (its top left corner in the area where it is larger).
QPoint placeInside(const QSize& window, const QRect& area);

// A dialog's size at the size in use: its size at the normal size, grown with the font, and no
// larger than the available area of its screen (less room for the frame).
QSize dialogSize(const QSize& normal, const QWidget* dialog);

// The metrics of this run, set once at start.
const SkinMetrics& skinMetrics();
void setSkinMetrics(const SkinMetrics& metrics);
