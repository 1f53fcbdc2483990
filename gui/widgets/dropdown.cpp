/*
 * Two helpers for combo boxes: an application-wide event filter that widens drop-down lists as
 * they show, and a factory for editable boxes without completion. The filter sees every Show event
 * in the program and acts only on top-level windows that hold a combo box's list view.
 */
#include "gui/widgets/dropdown.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

namespace {

// Widens a drop-down's list when it shows: its window is a child of the box.
class PopupWidener final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* popup = qobject_cast<QWidget*>(watched);
        // Every path returns false, so the show always goes on; only the geometry changes.
        if (event->type() != QEvent::Show || !popup || !popup->isWindow())
            return false;
        auto* combo = qobject_cast<QComboBox*>(popup->parent());
        if (!combo || combo->view()->window() != popup)
            return false;
        QAbstractItemView* view = combo->view();
        const int frame = popup->width() - view->width();
        const int scrollBar = view->verticalScrollBar()->isVisible() ? view->verticalScrollBar()->width() : 0;
        // Example: widest entry 40, frame 4, no scroll bar gives 46, so a 30-pixel list grows to
        // 46.
        const int needed = view->sizeHintForColumn(0) + frame + scrollBar + 2;
        if (popup->width() >= needed)
            return false;
        QRect place = popup->geometry();
        place.setWidth(needed);
        // Wholly on the screen: moved to the left where it would run off the right edge.
        if (const QScreen* screen = popup->screen(); screen && place.right() > screen->availableGeometry().right())
            place.moveRight(screen->availableGeometry().right());
        popup->setGeometry(place);
        return false;
    }
};

} // namespace

void widenDropDownPopups() {
    // The static pointer installs one filter however often this is called; parented to the
    // application, it lives as long as the application does.
    static PopupWidener* widener = nullptr;
    if (!widener) {
        widener = new PopupWidener(QApplication::instance());
        QApplication::instance()->installEventFilter(widener);
    }
}

QComboBox* typingDropDown(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    // NoInsert keeps Return from adding the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    return combo;
}
