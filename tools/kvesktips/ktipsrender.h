#pragma once

#include "data/carouselinfo.h"

#include <QJsonArray>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QtGui/qrgb.h>

class KVeskLoadingTipsHelper;

// Draws tips as a user sees them: the module's own strip widget, off screen at its real size,
// shows each entry with its lamp, picture, text as the line cuts or elides it, and the F1 row
// as the settings choose, and each drawing is saved as a PNG, plus a contact sheet of all of
// them. The pictures come through the coordinator's picture loader, which downloads the
// document's URLs into the temporary picture cache, or from a local folder copied into that
// cache. Made by the preview with its loaded coordinator.
class KTipsRender
{
public:
    // A picture download ends within knetwork's time-out; this bounds the wait for all of them.
    static constexpr int kPictureWaitMs = 35000;
    static constexpr int kSheetGap = 8;
    // Each drawing shows the strip as it stands on kvesk-host's loading page: on the page's
    // colour, with this much of the page around it (logical pixels).
    static constexpr int kTileMargin = 12;
    static constexpr QRgb kPageColor = 0xfff7f8fa;

    // picturesDir empty: the document's URLs.
    KTipsRender(KVeskLoadingTipsHelper* helper, const QString& app, const QString& dir,
                const QString& picturesDir);

    // The module's icons and its translation for lang (empty: the system's language), from the
    // module's folder beside this tool. Before the first strip exists. False with a message,
    // also when lang names a language the module has no translation for.
    static bool loadModuleResources(const QString& lang, QString* error);

    // One PNG per distinct entry in rotation order ("tip-001.png", ...) and "contact-sheet.png"
    // in the folder; in files the step it first shows at, its path, size, picture state and
    // the title as the line shows it. False with a message.
    bool run(const QList<CarouselInfo>& infos, QJsonArray* files, QString* error);

private:
    // The strip's drawing on the page: its margin around it, at the drawing's pixel density
    // (the image itself has a ratio of 1, as the sheet that holds it).
    static QImage tile(const QPixmap& strip);
    // Puts the pictures where the loader looks for them, or waits until the loader has each or
    // has given up on it, within kPictureWaitMs for all of them.
    void preparePictures(const QList<CarouselInfo>& infos);
    void copyLocalPicture(const CarouselInfo& info);

    QPointer<KVeskLoadingTipsHelper> m_pHelper;
    QString m_app;
    QString m_dir;
    QString m_picturesDir;
};
