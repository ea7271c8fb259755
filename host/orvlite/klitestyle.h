#pragma once

#include "orvliteglobal.h"

#include <QSize>

// Design pixels to screen pixels: the primary screen's logical DPI over 96.
class ORVLITE_EXPORT KLiteStyle
{
public:
    static qreal dpiScaled(qreal designPixels);
    static QSize dpiScaledSize(int width, int height);
    static QSize dpiScaledSize(const QSize& size);
    static qreal scaleFactor();
};
