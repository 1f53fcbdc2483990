#pragma once

class QPushButton;
class QString;
class QWidget;

// Pages, their lists and the statistics dialogs are black text on white whatever the desktop
// theme says; the widget and its children take it.
void blackOnWhite(QWidget* widget);

// A push button tests find by its object name; Return presses it only where it is the default.
QPushButton* namedButton(const QString& caption, const char* name, QWidget* parent);
