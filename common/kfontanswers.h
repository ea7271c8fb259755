#pragma once

#include "krecentanswers.h"

#include <QFont>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPointer>
#include <QString>

// A question about a text in a font: the text, the font, the resolution its metrics follow and
// two numbers of the asker's (flags, a mode, a width).
struct KFontTextKey
{
    QString text;
    QFont font;
    int resolution;
    int a;
    int b;

    bool operator==(const KFontTextKey& other) const
    {
        return resolution == other.resolution && a == other.a && b == other.b && text == other.text
               && font == other.font;
    }
};

// The resolution the font's metrics follow: the device's, or 0 for a font sized in pixels
// (which no resolution changes); -1 where it cannot be told, and the answer is not kept.
inline int fontResolution(const QFont& font, const QPaintDevice* device)
{
    if (device)
        return device->logicalDpiY();
    return font.pixelSize() > 0 ? 0 : -1;
}

// Answers kept across widgets, given up when the fonts they were measured in may resolve anew.
// Key needs operator== and a resolution member. GUI thread only, like the fonts it measures.
template<typename Key, typename Value, int Kept>
class KFontAnswers
{
public:
    template<typename Compute>
    Value answer(Key key, Compute compute)
    {
        if (key.resolution < 0)
            return compute();
        watchFonts();
        return m_answers.answer(std::move(key), compute);
    }

private:
    // The same font can shape differently once fonts are added, removed or the application's
    // default changes (families resolve anew), so what was kept goes.
    void watchFonts()
    {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app || app == m_watched)
            return;
        m_answers.clear();
        m_watched = app;
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app,
                         [this] { m_answers.clear(); });
        QObject::connect(app, &QGuiApplication::fontChanged, app, [this] { m_answers.clear(); });
        // Fonts are not let go after the application's font cache is gone.
        QObject::connect(app, &QObject::destroyed, app, [this] { m_answers.clear(); });
    }

    KRecentAnswers<Key, Value, Kept> m_answers;
    QPointer<QGuiApplication> m_watched;
};
