/*
 * Gives the version text compiled into the program and shortens such a text to its first two
 * parts.
 */
#include "app/Version.h"

#include <QStringList>

namespace zemra {

QString FileVersionText() {
    return QStringLiteral(ZEMRA_FILE_VERSION);
}

QString CaptionVersion(const QString& fileVersion) {
    const QStringList parts = fileVersion.split(QLatin1Char('.'));
    if (fileVersion.isEmpty())
        return {};
    // A text without a dot comes back whole.
    return parts.size() < 2 ? parts.front() : parts[0] + QLatin1Char('.') + parts[1];
}

} // namespace zemra
