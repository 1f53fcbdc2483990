#pragma once

#include <QString>

#include <string>

class QWidget;

// A record file that cannot be read: shows why, and where its history holds a version that opens
// with `password`, offers "从历史版本恢复…" to put one in its place (the damaged file stays beside
// it). True when a version replaced the file.
bool offerRecovery(QWidget* parent, const std::string& recordFile, const std::string& password, const QString& damage);
