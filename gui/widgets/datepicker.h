#pragma once

#include "core/ledger/calendar.h"

#include <QDate>

class QDateEdit;
class QWidget;

// A date picker as every page and dialog has it: "yyyy-MM-dd" with a calendar pop-up.
QDateEdit* datePicker(const QDate& date, const char* name, QWidget* parent);

// A day as the core has it.
inline CalendarDate calendarDate(const QDate& date) { return {date.year(), date.month(), date.day()}; }
