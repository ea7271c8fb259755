#pragma once

#include <QFont>
#include <QString>

// Measurements of the strip's text kept across strips: every strip elides the same few titles
// at the same width, and eliding shapes the whole line. The cache keeps the most recently used
// answers (kKept) and is emptied when the application's fonts or font database change.
// GUI thread only, like the fonts it measures.
namespace KTipsTextMetrics {

constexpr int kKept = 32;

// QFontMetrics(font).elidedText(text, mode, width).
QString elidedText(const QString& text, const QFont& font, Qt::TextElideMode mode, int width);

} // namespace KTipsTextMetrics
