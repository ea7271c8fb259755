/*
 * Scales lengths by a factor read from the screen on every call, so nothing is cached when the DPI
 * changes.
 */
#include "klitestyle.h"

#include <QGuiApplication>
#include <QScreen>

qreal KLiteStyle::scaleFactor()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Lengths stay unscaled without a screen. At 120 DPI the factor is 1.25, and dpiScaledSize
    // turns 15 into 18.
    return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

qreal KLiteStyle::dpiScaled(qreal designPixels)
{
    return designPixels * scaleFactor();
}

QSize KLiteStyle::dpiScaledSize(int width, int height)
{
    const qreal factor = scaleFactor();
    // Truncated toward zero, like every other scaled length of the host style.
    return QSize(static_cast<int>(width * factor), static_cast<int>(height * factor));
}

QSize KLiteStyle::dpiScaledSize(const QSize& size)
{
    return dpiScaledSize(size.width(), size.height());
}
