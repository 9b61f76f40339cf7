#pragma once

#include <QString>

namespace zemra {

// The program's FileVersion, four dotted numbers ("2.1.0.0"), compiled in from the project version.
QString FileVersionText();

// The version shown in the caption: the first two numbers of a FileVersion ("2.1" for 2.1.0.0 and
// for 2.1.10.0, "10.2" for 10.2.0.0); empty when there is no version.
QString CaptionVersion(const QString& fileVersion);

} // namespace zemra
