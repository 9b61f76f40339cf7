#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace zemra {

// The SVG picture in the file (or resource) named, drawn at its own size on a white pixmap of size.
QPixmap RenderPicture(const QString& file, QSize size);
// The same of a picture's text.
QPixmap RenderPictureText(const QByteArray& svg, QSize size);

}  // namespace zemra
