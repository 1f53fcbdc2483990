#include "gui/widgets/datepicker.h"

#include "gui/widgets/skinmetrics.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLayout>
#include <QPainter>

namespace {

constexpr QColor FRAME(122, 138, 160);

// The calendar that drops down from a date box, with a frame all round. The days of the months
// before and after the one shown are drawn in the palette's disabled text colour: grey.
class DropDownCalendar final : public QCalendarWidget {
public:
    explicit DropDownCalendar(QWidget* parent) : QCalendarWidget(parent) {
        setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        setGridVisible(false);
        if (layout())
            layout()->setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QCalendarWidget::paintEvent(event);
        QPainter painter(this);
        painter.setPen(FRAME);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

QDateEdit* datePicker(const QDate& date, const char* name, QWidget* parent) {
    auto* picker = new QDateEdit(date, parent);
    picker->setObjectName(QString::fromLatin1(name));
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(true);
    picker->setCalendarWidget(new DropDownCalendar(picker));
    picker->setMinimumHeight(skinMetrics().tabHeight * 4 / 5); // grown with the size in use, as buttons
    return picker;
}
