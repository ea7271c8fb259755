/*
 * Answers a repeated elision from a kept result, keyed by text, font, resolution, mode and width;
 * the font metrics run on a miss.
 */
#include "ktipstextmetrics.h"

#include "kfontanswers.h"

#include <QFontMetrics>

QString KTipsTextMetrics::elidedText(const QString& text, const QFont& font, Qt::TextElideMode mode,
                                     int width)
{
    static KFontAnswers<KFontTextKey, QString, kKept> elided;
    return elided.answer({text, font, fontResolution(font, nullptr), int(mode), width},
                         [&] { return QFontMetrics(font).elidedText(text, mode, width); });
}
