#pragma once

class QComboBox;
class QWidget;

// An editable drop-down that keeps exactly what was typed: its list opens as usual, but nothing
// completes the text inline, so a short name that begins a longer entry can still be entered.
QComboBox* typingDropDown(const char* name, QWidget* parent);

// Every drop-down's list opens at least as wide as its widest entry (the list is as wide as its
// box otherwise, which cut "2026" to "2C" in the narrow year box). Installed once, for the whole
// program.
void widenDropDownPopups();
