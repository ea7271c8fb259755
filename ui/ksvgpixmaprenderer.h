#pragma once

#include "pictures/ksvgpicturecheck.h"

#include <QByteArray>
#include <QPixmap>

// Renders tip picture bytes for the screen's device pixel ratio at the host-scaled size of the
// document (or of what it draws, when the root declares no size), capped to
// KSvgPixmapLimits::kMaxSide. The bytes go through KSvgPictureCheck first, unless it found them
// drawable whole before (KSvgCheckedPictures): a null pixmap for null bytes and for a refused
// document, the picture without its dropped parts otherwise.
QPixmap renderSvgPixmap(const QByteArray& svg);
