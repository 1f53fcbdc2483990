#include "gui/widgets/look.h"

#include "gui/widgets/skinmetrics.h"

#include <QPalette>
#include <QPushButton>
#include <QWidget>

void blackOnWhite(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, Qt::white);
    // What is disabled stays grey: a greyed button, and the days of other months in a calendar.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
        palette.setColor(QPalette::Active, role, Qt::black);
        palette.setColor(QPalette::Inactive, role, Qt::black);
        palette.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    }
    widget->setPalette(palette);
}

QPushButton* namedButton(const QString& caption, const char* name, QWidget* parent) {
    auto* made = new QPushButton(caption, parent);
    made->setObjectName(QString::fromLatin1(name));
    made->setAutoDefault(false);
    // As tall as the size in use makes the tabs' text: a larger size grows the buttons too.
    made->setMinimumHeight(skinMetrics().tabHeight * 4 / 5);
    return made;
}
