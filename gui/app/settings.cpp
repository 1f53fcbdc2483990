/*
 * Reads and writes the profile through a QSettings opened anew in each call, with the application
 * name as both organisation and application. Integer settings live in the SETTINGS_SECTION group;
 * the last user is stored outside it under login/lastUser.
 */
#include "gui/app/settings.h"

#include <QSettings>

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

} // namespace

int readSetting(const SettingKey& key) {
    QSettings profile(text(APPLICATION_NAME), text(APPLICATION_NAME));
    profile.beginGroup(text(SETTINGS_SECTION));
    bool ok = false;
    const int value = profile.value(text(key.name), key.defaultValue).toInt(&ok);
    // A stored value that is not a number, such as "abc", makes ok false and so gives the key's
    // default rather than 0.
    return ok ? value : key.defaultValue;
}

QByteArray lastUser() {
    QSettings profile(text(APPLICATION_NAME), text(APPLICATION_NAME));
    return profile.value(QStringLiteral("login/lastUser")).toByteArray();
}

void rememberLastUser(const QByteArray& user) {
    QSettings profile(text(APPLICATION_NAME), text(APPLICATION_NAME));
    profile.setValue(QStringLiteral("login/lastUser"), user);
}

void writeSetting(const SettingKey& key, int value) {
    QSettings profile(text(APPLICATION_NAME), text(APPLICATION_NAME));
    profile.beginGroup(text(SETTINGS_SECTION));
    profile.setValue(text(key.name), value);
}
