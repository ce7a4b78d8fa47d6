#pragma once

#include <QQuickImageProvider>

// The window's icons, served as "image://symbol/<symbol>/<colour>", the
// colour in hexadecimal without its "#" (as "5b6cff" or, with alpha,
// "805b6cff"). Each is drawn from its artwork in its colour, at the size the
// view asks for; the image cache keeps it for every view that shows it.
class SymbolImages : public QQuickImageProvider
{
public:
    static constexpr auto providerName = "symbol";

    SymbolImages();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
