#include "app/SvgPicture.h"
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QSvgRenderer>

namespace zemra {
namespace {

// A picture's text names its fonts as a list, first choice first ("DejaVu Sans, Arial, sans-serif"),
// but the SVG renderer asks for the whole list as one family name. No system has a font of that
// name, and what each falls back to differs: on Windows it may be a bitmap font that cannot be scaled
// to the size the renderer draws text at, and the text comes out a few pixels high. Each list is
// replaced by its first family the system has; a list none of whose families it has is kept.
QByteArray WithInstalledFamilies(const QByteArray& svg) {
    static const QRegularExpression familyList(QStringLiteral("font-family=\"([^\"]*,[^\"]*)\""));
    const QStringList installed = QFontDatabase::families();
    const QString text = QString::fromUtf8(svg);
    QString result;
    qsizetype copied = 0;
    for (auto matches = familyList.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        for (const QString& entry : match.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString family = entry.trimmed();
            if (installed.contains(family, Qt::CaseInsensitive)) {
                result += QStringView(text).mid(copied, match.capturedStart(1) - copied);
                result += family;
                copied = match.capturedEnd(1);
                break;
            }
        }
    }
    if (copied == 0)
        return svg;
    result += QStringView(text).mid(copied);
    return result.toUtf8();
}

}  // namespace

QPixmap RenderPicture(const QString& file, QSize size) {
    QFile source(file);
    return RenderPictureText(source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray(), size);
}

QPixmap RenderPictureText(const QByteArray& svg, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QSvgRenderer renderer(WithInstalledFamilies(svg));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), renderer.defaultSize()));
    return pixmap;
}

}  // namespace zemra
