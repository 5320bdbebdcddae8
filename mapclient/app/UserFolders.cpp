/*
 * Both folders come from one helper that appends the client's subfolder to a QStandardPaths base;
 * the preference path then gets native separators, while the received folder keeps Qt's forward
 * slashes.
 */
#include "app/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString suiteFolder(QStandardPaths::StandardLocation base) {
    return QDir(QStandardPaths::writableLocation(base)).filePath(QStringLiteral("palm-suite/mapclient"));
}

}  // namespace

std::string UserFolders::preferenceFolder() {
    return QDir::toNativeSeparators(suiteFolder(QStandardPaths::GenericConfigLocation)).toStdString();
}

QString UserFolders::receivedFolder() {
    return QDir(suiteFolder(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("received"));
}
