#pragma once

#include "core/app/settingkeys.h"

#include <QByteArray>

// The profile: integers in section "para", read with their default each time and written at once.
// It lives in $XDG_CONFIG_HOME/明账小匣/明账小匣.conf.
int readSetting(const SettingKey& key);
void writeSetting(const SettingKey& key, int value);

// The user who logged in last (the name's GBK bytes), for the login to start on; empty when none.
QByteArray lastUser();
void rememberLastUser(const QByteArray& user);
