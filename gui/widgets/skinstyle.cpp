/*
 * Draws the program's own look on top of Qt's Fusion style: a proxy style that paints some
 * primitives, controls and complex controls itself and hands every other element to Fusion.
 * Colours come from one gradient table keyed by face and state. Each drawing routine first turns
 * the option's state flags into one Look, then fetches that face's gradient and paints frames,
 * fills and small shapes with a few shared helpers. Sizes that must agree with the drawing (the
 * 13-pixel check box, the scroll bar width, the header height, the menu gutter) are returned from
 * pixelMetric and sizeFromContents, and several of them read skinMetrics(), so the metrics must be
 * set before widgets are laid out. polish turns on hover tracking so hot states can appear, and
 * requestSkin installs the style once per run.
 */
#include "gui/widgets/skinstyle.h"

#include "gui/widgets/skinmetrics.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include <array>

namespace {

// What is drawn, and in which state: the first matching state wins, in this order.
enum class Face { PushBody, PushInner, CheckBody, DropButton, ScrollButton, ScrollThumb, Header, MenuHighlight };
// The states a face can be drawn in. buttonLook and scrollPartLook each pick one from the option's
// flags, checking the flags in their own fixed order.
enum class Look { Disabled, Pressed, Hot, Ticked, Focused, Normal };

// One row of the table: the colours of one face in one state.
struct Gradient {
    Face face;
    Look look;
    QColor top;
    QColor bottom;
    QColor topRight; // where the top colour changes across the width; invalid: it does not
};

// Every gradient of the look in one table. A face without a row for a state takes its Normal row.
const Gradient GRADIENTS[] = {
    {Face::PushBody, Look::Pressed, {209, 204, 193}, {242, 241, 238}, {}},
    {Face::PushBody, Look::Hot, {255, 240, 207}, {229, 151, 0}, {}},
    {Face::PushBody, Look::Ticked, {214, 203, 189}, {247, 243, 239}, {214, 207, 198}},
    {Face::PushBody, Look::Focused, {206, 231, 255}, {105, 130, 238}, {}},
    {Face::PushBody, Look::Normal, {255, 255, 255}, {226, 223, 214}, {}},
    {Face::PushInner, Look::Pressed, {231, 227, 222}, {231, 231, 231}, {}},
    {Face::PushInner, Look::Ticked, {231, 227, 222}, {231, 231, 231}, {}},
    {Face::PushInner, Look::Normal, {252, 252, 251}, {236, 235, 230}, {}},
    // Check boxes and radio buttons share their body.
    {Face::CheckBody, Look::Pressed, {176, 176, 167}, {241, 239, 226}, {}},
    {Face::CheckBody, Look::Hot, {255, 240, 207}, {248, 179, 48}, {}},
    {Face::CheckBody, Look::Normal, {220, 220, 215}, {255, 255, 255}, {}},
    {Face::CheckBody, Look::Disabled, {255, 255, 255}, {255, 255, 255}, {}},
    // The arrow button of drop-downs and date pickers.
    {Face::DropButton, Look::Pressed, {110, 142, 241}, {210, 222, 235}, {}},
    {Face::DropButton, Look::Hot, {253, 255, 255}, {185, 218, 251}, {}},
    {Face::DropButton, Look::Normal, {220, 232, 255}, {174, 199, 246}, {}},
    {Face::DropButton, Look::Disabled, {245, 244, 234}, {245, 244, 234}, {}},
    {Face::ScrollButton, Look::Pressed, {110, 142, 241}, {210, 222, 235}, {}},
    {Face::ScrollButton, Look::Hot, {253, 255, 255}, {185, 218, 251}, {}},
    {Face::ScrollButton, Look::Normal, {225, 234, 254}, {190, 210, 250}, {}},
    {Face::ScrollButton, Look::Disabled, {245, 244, 234}, {245, 244, 234}, {}},
    {Face::ScrollThumb, Look::Pressed, {170, 195, 245}, {200, 215, 250}, {}},
    {Face::ScrollThumb, Look::Hot, {235, 242, 255}, {200, 218, 252}, {}},
    {Face::ScrollThumb, Look::Normal, {212, 225, 252}, {188, 206, 248}, {}},
    {Face::Header, Look::Pressed, {222, 223, 216}, {222, 223, 216}, {}},
    {Face::Header, Look::Normal, {255, 255, 255}, {235, 234, 219}, {}},
    {Face::MenuHighlight, Look::Normal, {252, 241, 216}, {246, 210, 140}, {}},
};

// Finds the row for face and look in one pass over the table, remembering the face's Normal row on
// the way. A look the face has no row for, such as PushInner Hot or CheckBody Focused, falls back
// to that Normal row. Every face in the table has a Normal row, so a new face needs one too for
// the fallback to exist.
const Gradient& gradientOf(Face face, Look look) {
    const Gradient* normal = nullptr;
    for (const Gradient& gradient : GRADIENTS) {
        if (gradient.face != face)
            continue;
        if (gradient.look == look)
            return gradient;
        if (gradient.look == Look::Normal)
            normal = &gradient;
    }
    return *normal;
}

// Fixed colours of outlines, marks, tracks and menus. The DISABLED_ ones are used where the
// palette's disabled colours are not.
const QColor FRAME(0, 60, 115);
const QColor CORNER_DARK(82, 125, 165);
const QColor CORNER_LIGHT(123, 150, 173);
const QColor DISABLED_BODY(245, 244, 234);
const QColor DISABLED_CAPTION(165, 162, 148);
const QColor CHECK_FRAME(24, 81, 132);
const QColor TICK(33, 162, 33);
const QColor DISABLED_TICK(206, 203, 189);
const QColor EDIT_FRAME(123, 158, 189);
const QColor ARROW(77, 97, 133);
const QColor SCROLL_TRACK(243, 241, 236);
const QColor HEADER_LINE(214, 210, 194);
const QColor HEADER_SEPARATOR(199, 197, 178);
const QColor MENU_GUTTER(241, 239, 229);
const QColor MENU_FRAME(138, 134, 122);
const QColor MENU_SEPARATOR(197, 194, 184);
const QColor MENU_HIGHLIGHT_FRAME(229, 151, 0);

// Most routines below test this first, so a disabled part never takes a hot or pressed colour.
bool enabled(const QStyleOption* option) { return option->state & QStyle::State_Enabled; }

// The button face of the palette darkened by 32 on each channel, for disabled frames.
QColor disabledFrame(const QStyleOption* option) {
    // Example: a button face of (212, 208, 200) gives (180, 176, 168). A channel below 32 stops at
    // 0 instead of wrapping.
    const QColor face = option->palette.color(QPalette::Button);
    return QColor(std::max(face.red() - 32, 0), std::max(face.green() - 32, 0), std::max(face.blue() - 32, 0));
}

// Returns the first state that holds, checked as disabled, pressed, hovered, ticked (on or partly
// on), then focused. A pressed button under the mouse is therefore Pressed, not Hot. A default
// push button counts as focused, so it keeps the blue body without keyboard focus.
Look buttonLook(const QStyleOption* option, bool isDefault = false) {
    const QStyle::State state = option->state;
    if (!(state & QStyle::State_Enabled))
        return Look::Disabled;
    if (state & QStyle::State_Sunken)
        return Look::Pressed;
    if (state & QStyle::State_MouseOver)
        return Look::Hot;
    if (state & (QStyle::State_On | QStyle::State_NoChange))
        return Look::Ticked;
    if ((state & QStyle::State_HasFocus) || isDefault)
        return Look::Focused;
    return Look::Normal;
}

// A vertical gradient over `rect`; with a top that changes across, the top row runs across.
void fill(QPainter* painter, const QRect& rect, const Gradient& gradient) {
    // An empty rect draws nothing; this happens when the insets used below eat a small rect.
    if (rect.isEmpty())
        return;
    // The gradient runs from the rect's top edge to its bottom, so the colour depends only on the
    // row.
    QLinearGradient down(rect.topLeft(), rect.bottomLeft());
    down.setColorAt(0, gradient.top);
    down.setColorAt(1, gradient.bottom);
    painter->fillRect(rect, down);
    // The top row is painted again with a left-to-right gradient. Only the Ticked push-button row
    // sets topRight, so only that look shades across its width.
    if (gradient.topRight.isValid()) {
        QLinearGradient across(rect.topLeft(), rect.topRight());
        across.setColorAt(0, gradient.top);
        across.setColorAt(1, gradient.topRight);
        painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), across);
    }
}

// Draws a one-pixel outline inside rect's bounds: a rectangle drawn with a one-pixel pen covers
// width + 1 pixels, so the size is cut by one. The brush is cleared, so the inside keeps what was
// painted before.
void frame(QPainter* painter, const QRect& rect, const QColor& colour) {
    painter->setPen(colour);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
}

// Fills a triangle centred in rect. Its half-width s is a quarter of the shorter side, and at
// least 2. Example: in a 12 by 12 rect, s = 3, so a down arrow has its base 3 pixels to either
// side of the centre, one row above it, and its tip two rows below it (s / 2 + 1). Any direction
// other than up, down or left points right.
void arrow(QPainter* painter, const QRect& rect, Qt::ArrowType direction, const QColor& colour) {
    const QPoint c = rect.center();
    // The floor of 2 keeps a visible triangle in rects smaller than 8 pixels.
    const int s = std::max(2, std::min(rect.width(), rect.height()) / 4);
    QPolygon triangle;
    switch (direction) {
    case Qt::UpArrow:
        triangle << QPoint(c.x() - s, c.y() + s / 2) << QPoint(c.x() + s, c.y() + s / 2)
                 << QPoint(c.x(), c.y() - s / 2 - 1);
        break;
    case Qt::DownArrow:
        triangle << QPoint(c.x() - s, c.y() - s / 2) << QPoint(c.x() + s, c.y() - s / 2)
                 << QPoint(c.x(), c.y() + s / 2 + 1);
        break;
    case Qt::LeftArrow:
        triangle << QPoint(c.x() + s / 2, c.y() - s) << QPoint(c.x() + s / 2, c.y() + s)
                 << QPoint(c.x() - s / 2 - 1, c.y());
        break;
    default:
        triangle << QPoint(c.x() - s / 2, c.y() - s) << QPoint(c.x() - s / 2, c.y() + s)
                 << QPoint(c.x() + s / 2 + 1, c.y());
        break;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPolygon(triangle);
}

// Paints in layers from the outside in: a ring in the palette's button colour, the dark edge one
// pixel in, the body gradient two pixels in, and the inner gradient four pixels in. The part of
// the body left uncovered shows as a two-pixel rim. Disabled buttons get a flat body and greyer
// edges instead of gradients.
void drawPushButton(QPainter* painter, const QStyleOption* option) {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
    const Look look = buttonLook(option, isDefault);
    const QRect outer = option->rect;
    frame(painter, outer, option->palette.color(QPalette::Button));
    const QRect edge = outer.adjusted(1, 1, -1, -1);
    // Disabled buttons take their edge from the palette, so they follow the window's colours.
    const QColor edgeColour = look == Look::Disabled ? disabledFrame(option) : FRAME;
    frame(painter, edge, edgeColour);
    const QRect body = outer.adjusted(2, 2, -2, -2);
    if (look == Look::Disabled) {
        painter->fillRect(body, DISABLED_BODY);
    } else {
        fill(painter, body, gradientOf(Face::PushBody, look));
        fill(painter, body.adjusted(2, 2, -2, -2), gradientOf(Face::PushInner, look));
    }
    // Rounded corners, a pixel at a time.
    const QColor dark = look == Look::Disabled ? disabledFrame(option) : CORNER_DARK;
    const QColor light = look == Look::Disabled ? option->palette.color(QPalette::Button) : CORNER_LIGHT;
    const QRect e = edge.adjusted(0, 0, -1, -1);
    // Each corner of e gets a light pixel, plus a dark pixel one step diagonally inward, which
    // softens the square edge. in points toward the inside from whichever corner is being drawn.
    for (const QPoint corner : {e.topLeft(), e.topRight(), e.bottomLeft(), e.bottomRight()}) {
        painter->setPen(light);
        painter->drawPoint(corner);
        const QPoint in(corner.x() == e.left() ? 1 : -1, corner.y() == e.top() ? 1 : -1);
        painter->setPen(dark);
        painter->drawPoint(corner + in);
    }
}

// The box is 13 by 13 at the left of the option's rect, its top six pixels above the centre so the
// centre row is the box's middle. round selects a radio button. Ticked and focused bodies use the
// Normal gradient, so only disabled, pressed and hot states change the body.
void drawCheckBox(QPainter* painter, const QStyleOption* option, bool round) {
    const QRect box(option->rect.left(), option->rect.center().y() - 6, 13, 13);
    const Look look = buttonLook(option);
    const Look bodyLook = look == Look::Ticked || look == Look::Focused ? Look::Normal : look;
    const QColor edge = look == Look::Disabled ? disabledFrame(option) : CHECK_FRAME;
    const Gradient& body = gradientOf(Face::CheckBody, bodyLook);
    const QColor mark = look == Look::Disabled ? DISABLED_TICK : TICK;
    // The painter is saved because round boxes switch antialiasing on. restore keeps later square
    // drawing crisp.
    painter->save();
    if (round) {
        painter->setRenderHint(QPainter::Antialiasing);
        QLinearGradient down(box.topLeft(), box.bottomLeft());
        down.setColorAt(0, body.top);
        down.setColorAt(1, body.bottom);
        painter->setPen(edge);
        painter->setBrush(down);
        // Inset by half a pixel so the antialiased one-pixel outline stays within the 13-pixel
        // box.
        painter->drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        if (option->state & QStyle::State_On) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            // A 5 by 5 dot starting two pixels left of and above the centre. For a box at x = 0
            // the centre is 6, so the dot covers columns 4 to 8.
            painter->drawEllipse(QRectF(box.center().x() - 2.0, box.center().y() - 2.0, 5, 5));
        }
    } else {
        frame(painter, box, edge);
        fill(painter, box.adjusted(1, 1, -1, -1), body);
        // A partly checked box shows a 7 by 7 square with three pixels of margin on each side (3 +
        // 7 + 3 = 13). NoChange is tested before On, so a tri-state box never shows both marks.
        if (option->state & QStyle::State_NoChange) {
            painter->fillRect(QRect(box.left() + 3, box.top() + 3, 7, 7), mark);
        } else if (option->state & QStyle::State_On) {
            // A seven-pixel-wide tick, three pixels high at every column.
            painter->setPen(mark);
            // Columns start three pixels in and the base row is five pixels down. drop lowers the
            // stroke over the first three columns and raises it over the last four: column 0 spans
            // rows 5 to 7, column 2 rows 7 to 9, and column 6 rows 3 to 5 of the box.
            const int x = box.left() + 3, y = box.top() + 5;
            const int drop[7] = {0, 1, 2, 1, 0, -1, -2};
            for (int i = 0; i < 7; ++i)
                painter->drawLine(x + i, y + drop[i], x + i, y + drop[i] + 2);
        }
    }
    painter->restore();
}

// The edit frame: one pixel in the edit colour and, inside it, the face colour where nothing can
// be typed, else the window colour.
void drawEditFrame(QPainter* painter, const QStyleOption* option, bool readOnly) {
    // Disabled and read-only both count as off for the inner ring. Only a disabled field changes
    // the outer ring, so a read-only field keeps its blue outline.
    const bool off = !enabled(option) || readOnly;
    frame(painter, option->rect, enabled(option) ? EDIT_FRAME : disabledFrame(option));
    frame(painter, option->rect.adjusted(1, 1, -1, -1),
          off ? option->palette.color(QPalette::Button) : option->palette.color(QPalette::Base));
}

// drawPrimitive uses this when choosing the edit frame for PE_Frame.
bool isTextBox(const QWidget* widget) {
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

// The font of list headers: 新宋体 where it is installed, else a CJK serif, else the program's.
QFont headerFont(const QFont& fallback) {
    // Computed once per process, when the first header is polished; the font list is not searched
    // again. Exact names win over partial matches, and among partial matches the first family
    // listed wins. An empty result leaves the fallback font unchanged.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& wanted : {QStringLiteral("新宋体"), QStringLiteral("NSimSun")})
            if (families.contains(wanted))
                return wanted;
        for (const QString& name : families)
            if (name.contains(QLatin1String("Serif CJK")) || name.contains(QLatin1String("Ming")) ||
                name.contains(QLatin1String("Song")))
                return name;
        return QString();
    }();
    // Only the family changes; the size and weight stay those of the header's own font.
    QFont font = fallback;
    if (!family.isEmpty())
        font.setFamilies({family});
    return font;
}

// Only the sub-control that is pressed or under the mouse lights up: a bar pressed on its thumb
// still draws its arrow buttons Normal.
Look scrollPartLook(const QStyleOptionSlider* bar, QStyle::SubControl part) {
    if (!(bar->state & QStyle::State_Enabled))
        return Look::Disabled;
    if ((bar->activeSubControls & part) && (bar->state & QStyle::State_Sunken))
        return Look::Pressed;
    if ((bar->activeSubControls & part) && (bar->state & QStyle::State_MouseOver))
        return Look::Hot;
    return Look::Normal;
}

// The column of a menu's icons and check marks: none in a menu that has neither.
int menuGutter(const QStyleOptionMenuItem* item) {
    // Example: 16-pixel icons give a 24-pixel column, as wide as the column of a menu that has
    // only check marks. A menu with neither keeps a 4-pixel strip. sizeFromContents adds the same
    // width and drawControl starts the text past it, so the text never lands on the column.
    if (item->maxIconWidth > 0)
        return item->maxIconWidth + 8;
    return item->menuHasCheckableItems ? 24 : 4;
}

} // namespace

// QProxyStyle takes ownership of the Fusion style it is given. Every element not handled below is
// drawn by Fusion.
SkinStyle::SkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    // Each case that draws returns; the others break out to Fusion at the end.
    switch (element) {
    case PE_PanelButtonCommand:
        drawPushButton(painter, option);
        return;
    case PE_IndicatorCheckBox:
        drawCheckBox(painter, option, false);
        return;
    case PE_IndicatorRadioButton:
        drawCheckBox(painter, option, true);
        return;
    // A dotted outline in the text colour. It is also drawn around the text of a focused,
    // non-editable drop-down.
    case PE_FrameFocusRect: {
        QPen dotted(option->palette.color(QPalette::WindowText), 1, Qt::DotLine);
        painter->save();
        painter->setPen(dotted);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    case PE_PanelLineEdit: {
        const auto* edit = qstyleoption_cast<const QStyleOptionFrame*>(option);
        // Only framed line edits are drawn here; a frameless one (lineWidth 0) goes to Fusion. The
        // base is filled two pixels in because the two rings of drawEditFrame cover the outer two
        // pixels.
        if (edit && edit->lineWidth > 0) {
            painter->fillRect(option->rect.adjusted(2, 2, -2, -2), option->palette.color(QPalette::Base));
            drawEditFrame(painter, option, option->state & State_ReadOnly);
            return;
        }
        break;
    }
    case PE_FrameLineEdit:
        drawEditFrame(painter, option, option->state & State_ReadOnly);
        return;
    case PE_Frame:
        // Text boxes and any scroll area, lists and tables among them, take the edit frame instead
        // of Fusion's.
        if (isTextBox(widget) || qobject_cast<const QAbstractScrollArea*>(widget)) {
            const auto* box = qobject_cast<const QPlainTextEdit*>(widget);
            drawEditFrame(painter, option, box && box->isReadOnly());
            return;
        }
        break;
    // A white panel with a one-pixel frame; PM_MenuPanelWidth returns 1 to match.
    case PE_PanelMenu:
        painter->fillRect(option->rect, Qt::white);
        frame(painter, option->rect, MENU_FRAME);
        return;
    case PE_FrameMenu:
        frame(painter, option->rect, MENU_FRAME);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    switch (element) {
    case CE_PushButtonLabel:
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // A copy, so the colour and the shift apply to this label only.
            QStyleOptionButton label = *button;
            // Partly checked buttons are greyed like disabled ones. All other captions are black,
            // whatever the palette says.
            const bool grey = !enabled(option) || (option->state & State_NoChange);
            label.palette.setColor(QPalette::ButtonText, grey ? DISABLED_CAPTION : QColor(Qt::black));
            // The pressed caption moves one pixel here. PM_ButtonShift* return 0 so the base style
            // adds no shift of its own.
            if (option->state & State_Sunken)
                label.rect.translate(1, 1);
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    // Headers have only a pressed and a normal look, with no hover state. They are drawn with a
    // white line on the left, a short separator on the right inset three pixels from top and
    // bottom, and a line along the bottom.
    case CE_HeaderSection: {
        const QRect r = option->rect;
        fill(painter, r, gradientOf(Face::Header, (option->state & State_Sunken) ? Look::Pressed : Look::Normal));
        painter->setPen(Qt::white); // left cap
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->setPen(HEADER_SEPARATOR); // right cap
        painter->drawLine(r.right(), r.top() + 3, r.right(), r.bottom() - 3);
        painter->setPen(HEADER_LINE);
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        return;
    }
    case CE_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            const QRect r = option->rect;
            const int gutter = menuGutter(item);
            painter->fillRect(r, Qt::white);
            // The gutter is filled on every item, separators included, so the column runs unbroken
            // down the menu.
            painter->fillRect(QRect(r.left(), r.top(), gutter, r.height()), MENU_GUTTER);
            if (item->menuItemType == QStyleOptionMenuItem::Separator) {
                painter->setPen(MENU_SEPARATOR);
                // The separator starts four pixels past the gutter and stops four pixels short of
                // the right edge.
                painter->drawLine(r.left() + gutter + 4, r.center().y(), r.right() - 4, r.center().y());
                return;
            }
            // Disabled items are never highlighted, even when State_Selected is set.
            const bool on = enabled(option) && (option->state & State_Selected);
            if (on) {
                // The highlight leaves one pixel free on the left and two on the right. Because
                // frame() draws inside its rect, growing the rect by one makes the outline reach
                // one pixel past the fill's right and bottom edges.
                const QRect highlight = r.adjusted(1, 0, -2, -1);
                fill(painter, highlight, gradientOf(Face::MenuHighlight, Look::Normal));
                frame(painter, highlight.adjusted(0, 0, 1, 1), MENU_HIGHLIGHT_FRAME);
            }
            const QRect iconColumn(r.left(), r.top(), gutter, r.height());
            if (!item->icon.isNull()) {
                // The icon is drawn at the small icon size, centred in the gutter. An item with no
                // icon that is checked instead gets the check box, drawn in a 13-pixel rect
                // centred the same way with State_On forced; items of an exclusive group get the
                // round one.
                const int size = pixelMetric(PM_SmallIconSize, option, widget);
                item->icon.paint(
                    painter, QRect(iconColumn.center().x() - size / 2, iconColumn.center().y() - size / 2, size, size),
                    Qt::AlignCenter, enabled(option) ? QIcon::Normal : QIcon::Disabled);
            } else if (item->checked) {
                QStyleOption tick = *option;
                tick.rect = QRect(iconColumn.center().x() - 6, iconColumn.center().y() - 6, 13, 13);
                tick.state |= State_On;
                drawCheckBox(painter, &tick, item->checkType == QStyleOptionMenuItem::Exclusive);
            }
            QString text = item->text;
            QString shortcut;
            // Text after the first tab is the shortcut. It is drawn right-aligned in the same rect
            // as the label.
            if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
                shortcut = text.mid(tab + 1);
                text = text.left(tab);
            }
            painter->setPen(enabled(option) ? QColor(Qt::black) : DISABLED_CAPTION);
            painter->setFont(item->font);
            // The label starts six pixels past the gutter. The 20 pixels left free on the right
            // hold the submenu arrow, drawn in a 12-pixel strip that ends 4 pixels from the edge.
            const QRect textRect = r.adjusted(gutter + 6, 0, -20, 0);
            const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
            painter->drawText(textRect, flags | Qt::AlignLeft, text);
            if (!shortcut.isEmpty())
                painter->drawText(textRect, flags | Qt::AlignRight, shortcut);
            if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
                arrow(painter, QRect(r.right() - 16, r.top(), 12, r.height()), Qt::RightArrow,
                      enabled(option) ? QColor(Qt::black) : DISABLED_CAPTION);
            return;
        }
        break;
    // White, to match the menu panel.
    case CE_MenuEmptyArea:
        painter->fillRect(option->rect, Qt::white);
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const {
    if (control == CC_ComboBox) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
            painter->save();
            const QRect r = option->rect;
            // The field is filled one pixel in, inside the single-pixel frame drawn next.
            painter->fillRect(r.adjusted(1, 1, -1, -1), enabled(option) ? option->palette.color(QPalette::Base)
                                                                        : option->palette.color(QPalette::Button));
            frame(painter, r, enabled(option) ? EDIT_FRAME : disabledFrame(option));
            QRect button = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget).adjusted(0, 1, -1, -1);
            // Keeps the arrow button no wider than the field's height less two. For a field 120
            // wide and 22 high, r.right() is 119, so the button starts at column 99 at the
            // earliest.
            button.setLeft(std::max(button.left(), r.right() - r.height() + 2));
            Look look = Look::Normal;
            if (!enabled(option))
                look = Look::Disabled;
            else if ((option->state & State_Sunken) || (option->state & State_On))
                look = Look::Pressed;
            else if (option->state & State_MouseOver)
                look = Look::Hot;
            fill(painter, button, gradientOf(Face::DropButton, look));
            arrow(painter, button, Qt::DownArrow, enabled(option) ? ARROW : DISABLED_CAPTION);
            // Only non-editable drop-downs get the dotted focus outline, drawn one pixel inside
            // the text field.
            if (!combo->editable && (option->state & State_HasFocus)) {
                QStyleOptionFocusRect focus;
                // Copies only the QStyleOption part of the combo's option (state, palette and the
                // like) into the focus option; the rect is set on the next line.
                focus.QStyleOption::operator=(*option);
                focus.rect = subControlRect(CC_ComboBox, option, SC_ComboBoxEditField, widget).adjusted(1, 1, -1, -1);
                drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
            }
            painter->restore();
            return;
        }
    }
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            painter->save();
            const bool vertical = bar->orientation == Qt::Vertical;
            painter->fillRect(option->rect, SCROLL_TRACK);
            // Draws one sub-control in its own look. A part Fusion gives no room, as on a bar too
            // short for its buttons, has an empty rect and is skipped.
            const auto part = [&](SubControl sub, Face face, Qt::ArrowType direction) {
                const QRect r = subControlRect(CC_ScrollBar, option, sub, widget);
                if (r.isEmpty())
                    return;
                const Look look = scrollPartLook(bar, sub);
                fill(painter, r.adjusted(1, 1, -1, -1), gradientOf(face, look));
                frame(painter, r, look == Look::Disabled ? disabledFrame(option) : EDIT_FRAME);
                if (face == Face::ScrollButton) {
                    arrow(painter, r, direction, look == Look::Disabled ? DISABLED_CAPTION : ARROW);
                } else if ((vertical ? r.height() : r.width()) > 12) { // the thumb's grip
                    painter->setPen(EDIT_FRAME);
                    const QPoint c = r.center();
                    for (int i = -2; i <= 2; i += 2)
                        vertical ? painter->drawLine(c.x() - 2, c.y() + i, c.x() + 2, c.y() + i)
                                 : painter->drawLine(c.x() + i, c.y() - 2, c.x() + i, c.y() + 2);
                }
            };
            part(SC_ScrollBarSubLine, Face::ScrollButton, vertical ? Qt::UpArrow : Qt::LeftArrow);
            part(SC_ScrollBarAddLine, Face::ScrollButton, vertical ? Qt::DownArrow : Qt::RightArrow);
            // With nothing to scroll (maximum not above minimum), no thumb is drawn, only the
            // track and the two buttons.
            if (bar->maximum > bar->minimum)
                part(SC_ScrollBarSlider, Face::ScrollThumb, Qt::NoArrow);
            painter->restore();
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        // 13 matches the box drawCheckBox paints, so layouts reserve exactly its size.
        return 13;
    case PM_CheckBoxLabelSpacing: // the caption starts 18 pixels from the left
    case PM_RadioButtonLabelSpacing:
        return 5;
    case PM_ScrollBarExtent:
        // Taken from the metrics of the size in use, so larger sizes get wider bars.
        return skinMetrics().scrollBarExtent;
    case PM_ScrollBarSliderMin:
        // The thumb is never shorter than twice the bar's width: 24 pixels at the normal 12.
        return 2 * skinMetrics().scrollBarExtent;
    case PM_MenuPanelWidth:
        return 1;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0; // the label moves itself while pressed
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize SkinStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const {
    // Starts from Fusion's size and changes only what this style draws differently.
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    switch (type) {
    case CT_HeaderSection:
        // Headers take the height of the size in use, whatever their font.
        result.setHeight(skinMetrics().headerHeight);
        break;
    case CT_PushButton:
        // Room around the caption that grows with the font, as the larger sizes need it.
        if (widget) {
            // Example: with an 'M' 9 pixels wide and a 40 by 13 caption, the button is at least 58
            // wide (40 + 18) and 23 high (13 + 4 + 6). Without a widget, Fusion's size stands.
            const int em = widget->fontMetrics().horizontalAdvance(QLatin1Char('M'));
            result.setWidth(std::max(result.width(), size.width() + 2 * em));
            result.setHeight(std::max(result.height(), size.height() + em / 2 + 6));
        }
        break;
    case CT_MenuItem:
        if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
            if (item->menuItemType != QStyleOptionMenuItem::Separator) {
                // Separators keep Fusion's size. Other items grow by the gutter that drawControl
                // leaves for icons and are at least 22 pixels high.
                result.rwidth() += menuGutter(item);
                result.setHeight(std::max(result.height(), 22));
            }
        break;
    default:
        break;
    }
    return result;
}

void SkinStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    // The hot state follows the mouse.
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QScrollBar*>(widget) || qobject_cast<QHeaderView*>(widget))
        widget->setAttribute(Qt::WA_Hover, true);
    // Every header polished by this style gets the header font, built from the font it already
    // has.
    if (auto* header = qobject_cast<QHeaderView*>(widget))
        header->setFont(headerFont(header->font()));
}

void requestSkin() {
    // The flag is set before the environment is read, so with the plain setting later calls also
    // change nothing. QApplication::setStyle takes ownership of the new style.
    static bool requested = false;
    if (requested)
        return;
    requested = true;
    if (qEnvironmentVariable("MINGZHANG_STYLE") == QLatin1String("plain"))
        return;
    QApplication::setStyle(new SkinStyle);
}
