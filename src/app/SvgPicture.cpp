#include "SvgPicture.h"
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QSvgRenderer>

namespace zemra {
namespace {

// A picture's text names its fonts as a list, first choice first ("DejaVu Sans, Arial, sans-serif"),
// but the SVG renderer asks for the whole list as one family name. No system has a font of that
// name, and what each falls back to differs: on Windows it may be a bitmap font that cannot be scaled
// to the size the renderer draws text at, and the text comes out a few pixels high. The listed
// families are made the substitutes of that name, so the first of them the system has is drawn.
void SubstituteFamilyLists(const QByteArray& svg) {
    static const QRegularExpression familyList(QStringLiteral("font-family=\"([^\"]*,[^\"]*)\""));
    for (auto match = familyList.globalMatch(QString::fromUtf8(svg)); match.hasNext();) {
        const QString list = match.next().captured(1);
        QStringList families;
        for (const QString& family : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            families << family.trimmed();
        QFont::insertSubstitutions(list.trimmed(), families);
    }
}

}  // namespace

QPixmap RenderPicture(const QString& file, QSize size) {
    QFile source(file);
    const QByteArray svg = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    SubstituteFamilyLists(svg);
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), renderer.defaultSize()));
    return pixmap;
}

}  // namespace zemra
