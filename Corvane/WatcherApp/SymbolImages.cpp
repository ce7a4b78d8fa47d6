/*
 * Draws a symbol in the colour its id ends with.
 */
#include "SymbolImages.h"

#include "Theme.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Where a view names no size: the size the artwork is drawn for.
constexpr QSize artworkSize(24, 24);

} // namespace

SymbolImages::SymbolImages()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage SymbolImages::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // In "bell/5b6cff" the split is 4; with no slash or no valid colour the image is null.
    const qsizetype split = id.lastIndexOf(u'/');
    const QColor color = split < 0 ? QColor() : QColor::fromString(QString(u'#' + id.mid(split + 1)));
    // A request with one side zero, as 32 by 0, also falls back to 24 by 24.
    const QSize drawn = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : artworkSize;
    QImage image = color.isValid() ? Theme::symbolImage(id.left(split), drawn, color) : QImage();
    if (size)
        *size = image.size();
    return image;
}
