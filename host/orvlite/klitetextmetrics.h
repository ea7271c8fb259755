#pragma once

#include "orvliteglobal.h"

#include <QFont>
#include <QSize>
#include <QString>

class QPaintDevice;
class QPushButton;
class QStyleOptionButton;

// Measurements of plain text kept across labels: shaping a line is the dearest step of laying
// out a label, and the same few texts come back in every label that shows them. Each cache
// keeps the most recently used answers (kKept of each) and is emptied when the application's
// fonts or font database change, since the same font may then resolve to other glyphs.
// GUI thread only, like the fonts it measures.
namespace KLiteTextMetrics {

constexpr int kKept = 32;

// QFontMetrics(font, device).boundingRect(QRect(0, 0, 2000, 2000), flags, text).size(). For
// text laid out without wrapping, with neither Qt::AlignHCenter nor Qt::AlignVCenter in flags,
// that size does not depend on the rectangle: the one answer serves every width asked.
ORVLITE_EXPORT QSize boundingSize(const QString& text, const QFont& font,
                                  const QPaintDevice* device, int flags);

// button->QPushButton::sizeHint(), for a polished button and the option its initStyleOption
// fills. A new button measures its text (or "XXXX" when it has none) in its font and asks its
// style: the answer is kept by style, font and resolution, text, icon size, features and state.
// Buttons under a style sheet or in a button box are always measured.
ORVLITE_EXPORT QSize buttonSizeHint(const QPushButton* button, const QStyleOptionButton& option);

} // namespace KLiteTextMetrics
