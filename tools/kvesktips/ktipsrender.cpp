#include "ktipsrender.h"

#include "ktipspictures.h"

#include "data/kloadingtipssettings.h"
#include "data/kloadingtipsutils.h"
#include "data/kveskloadingtipshelper.h"
#include "pictures/kpicturesuffix.h"
#include "ui/ksvgpixmaprenderer.h"
#include "ui/kveskloadingtipswidget.h"
#include "ui/kveskscrolllabel.h"

#include "orvlite/kapptranslators.h"
#include "orvlite/kcoreapplication.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QSettings>

using namespace KLoadingTipsSettings;

namespace {

constexpr int kLayoutPasses = 3;

// The staged and installed layouts keep the module two levels beside the tool's folder.
QString moduleFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/../plugins/kveskloadingtips");
}

// The picture loader's key of a picture: the MD5 of its URL.
QString pictureKey(const CarouselInfo& info)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(info.picUrl.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Where the picture loader keeps a picture, with the suffix it keeps.
QString pictureCachePath(const CarouselInfo& info)
{
    return QStringLiteral("%1/onlinePicture/%2.%3")
        .arg(pluginDataDirectory(), pictureKey(info), safePictureSuffix(info.picSuffix));
}

// Runs every scroll to its end and lets the layouts take the new texts and pictures, so the
// drawing shows the entry at rest, as a user sees it between two scrolls.
void settle(QWidget* strip)
{
    for (QAbstractAnimation* animation : strip->findChildren<QAbstractAnimation*>())
        animation->setCurrentTime(animation->totalDuration());
    // Nested layouts answer one layout request per pass.
    for (int pass = 0; pass < kLayoutPasses; ++pass)
        QCoreApplication::processEvents();
}

} // namespace

KTipsRender::KTipsRender(KVeskLoadingTipsHelper* helper, const QString& app, const QString& dir,
                         const QString& picturesDir)
    : m_pHelper(helper)
    , m_app(app)
    , m_dir(dir)
    , m_picturesDir(picturesDir)
{
}

bool KTipsRender::loadModuleResources(const QString& lang, QString* error)
{
    const QString mui = moduleFolder() + QLatin1String("/mui/");
    if (!QResource::registerResource(mui + QLatin1String("default/icons_svg.data"))) {
        *error = QStringLiteral("cannot read the module's icons in %1").arg(QDir::cleanPath(mui));
        return false;
    }
    if (!lang.isEmpty())
        QLocale::setDefault(QLocale(lang));
    KCoreApplication* app = KCoreApplication::instance();
    krt::KAppTranslators* translator = app ? app->translator() : nullptr;
    if (!translator)
        return true;
    const QString file = QStringLiteral("kveskloadingtips.qm");
    translator->installTranslation(mui, QStringList{file});
    // The translator falls back to the English file beside the language folders: for another
    // language that means there is no translation.
    const QStringList installed = translator->installedFiles();
    const bool fellBack
        = installed.isEmpty()
          || QFileInfo(installed.first()).absolutePath() == QDir(mui).absolutePath();
    if (!lang.isEmpty() && fellBack && QLocale().language() != QLocale::English) {
        QStringList languages{QStringLiteral("en")};
        for (const QString& folder : QDir(mui).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo::exists(mui + folder + QLatin1Char('/') + file))
                languages.append(folder);
        }
        languages.sort();
        *error = QStringLiteral("--lang %1: the module has no translation for it; it has %2")
                     .arg(lang, languages.join(QLatin1String(", ")));
        return false;
    }
    return true;
}

bool KTipsRender::run(const QList<CarouselInfo>& infos, QJsonArray* files, QString* error)
{
    if (!m_pHelper) {
        *error = QStringLiteral("the tips coordinator is gone");
        return false;
    }
    if (!QDir().mkpath(m_dir)) {
        *error = QStringLiteral("cannot create the folder %1").arg(m_dir);
        return false;
    }
    preparePictures(infos);

    KVeskLoadingTipsWidget strip(m_pHelper, m_app, nullptr);
    auto* label = strip.findChild<KVeskScrollLabel*>();
    if (!label) {
        *error = QStringLiteral("the strip has no carousel line");
        return false;
    }
    // Children take the page's colour from the page, as they do on the loading page.
    QPalette page = strip.palette();
    page.setColor(QPalette::Window, QColor::fromRgba(kPageColor));
    strip.setPalette(page);
    strip.resize(strip.sizeHint());
    strip.show();

    QJsonArray written;
    QList<QImage> images;
    QList<CarouselInfo> drawn;
    for (int step = 0; step < infos.size(); ++step) {
        const CarouselInfo& info = infos.at(step);
        // A tip looks the same at rest whichever came before it: each is drawn once.
        if (drawn.contains(info))
            continue;
        const int index = drawn.size();
        drawn.append(info);
        label->setCurrentCarouseInfo(info);
        settle(&strip);
        const QImage image = tile(strip.grab());
        const QString path = QDir(m_dir).filePath(
            QStringLiteral("tip-%1.png").arg(index + 1, 3, 10, QLatin1Char('0')));
        if (!image.save(path, "PNG")) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        images.append(image);

        const KVeskUsageEvent::Fields fields = label->entryFields();
        const bool pictureShown
            = fields.value(QStringLiteral("pic_show")) == QLatin1String("succeed");
        QString reason;
        const QPixmap picture
            = pictureShown
                  ? renderSvgPixmap(m_pHelper->getPicture(info.picUrl, info.picSuffix, &reason))
                  : QPixmap();
        const int pictureWidth = KTipsPictures::lineWidth(picture);
        QJsonObject file{{QStringLiteral("step"), step + 1},
                         {QStringLiteral("png"), path},
                         {QStringLiteral("width"), image.width()},
                         {QStringLiteral("height"), image.height()},
                         {QStringLiteral("title_shown"),
                          KVeskScrollLabel::displayedTitle(info.title, pictureWidth)}};
        if (!info.picUrl.isEmpty() && pictureShown) {
            file.insert(QStringLiteral("picture"), QStringLiteral("shown"));
        } else if (!info.picUrl.isEmpty()) {
            QString loaderReason = fields.value(QStringLiteral("pic_fail_reason"));
            if (loaderReason.isEmpty())
                loaderReason = QStringLiteral("refused");
            file.insert(QStringLiteral("picture"), loaderReason);
            file.insert(QStringLiteral("picture_reason"),
                        m_picturesDir.isEmpty()
                            ? KTipsPictures::explainDownload(info.picUrl, loaderReason)
                            : KTipsPictures::explainLocal(m_picturesDir, info.picUrl));
        }
        written.append(file);
    }

    // The sheet: every drawing under the one before, pixel for pixel.
    int width = 0;
    int height = 0;
    const int gap = qRound(kSheetGap * qApp->devicePixelRatio());
    for (const QImage& image : qAsConst(images)) {
        width = qMax(width, image.width());
        height += image.height() + gap;
    }
    QImage sheet(qMax(width, 1), qMax(height, 1), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int top = 0;
    for (const QImage& image : qAsConst(images)) {
        painter.drawImage(0, top, image);
        top += image.height() + gap;
    }
    painter.end();
    const QString sheetPath = QDir(m_dir).filePath(QStringLiteral("contact-sheet.png"));
    if (!sheet.save(sheetPath, "PNG")) {
        *error = QStringLiteral("cannot write %1").arg(sheetPath);
        return false;
    }
    *files = written;
    return true;
}

QImage KTipsRender::tile(const QPixmap& strip)
{
    // In device pixels, so that the strip's pixels are copied one to one.
    const int margin = qRound(kTileMargin * strip.devicePixelRatioF());
    QImage image(strip.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(kPageColor));
    QImage pixels = strip.toImage();
    pixels.setDevicePixelRatio(1);
    QPainter painter(&image);
    painter.drawImage(margin, margin, pixels);
    painter.end();
    return image;
}

void KTipsRender::preparePictures(const QList<CarouselInfo>& infos)
{
    if (!m_picturesDir.isEmpty()) {
        for (const CarouselInfo& info : infos) {
            if (!info.picUrl.isEmpty())
                copyLocalPicture(info);
        }
        return;
    }
    KTipsPictures::waitForDownloads(
        [this](const QString& url, const QString& suffix, QString* reason) {
            return m_pHelper ? m_pHelper->getPicture(url, suffix, reason) : QByteArray();
        },
        infos, kPictureWaitMs);
}

void KTipsRender::copyLocalPicture(const CarouselInfo& info)
{
    // A download of this picture has just started, as far as the loader knows: it leaves the
    // URL alone, and the folder is the only source.
    QSettings stamp(fileName(pictureKeyPath(pictureKey(info))), format());
    stamp.setValue(kLastDate, QDateTime::currentDateTime());
    stamp.sync();
    // What the strip would not draw stays out, as a download's check keeps it out.
    if (!KTipsPictures::explainLocal(m_picturesDir, info.picUrl).isEmpty())
        return;
    const QByteArray bytes = KTipsPictures::readLocal(m_picturesDir, info.picUrl);
    const QString target = pictureCachePath(info);
    QDir().mkpath(QFileInfo(target).path());
    QFile copy(target);
    if (copy.open(QIODevice::WriteOnly))
        copy.write(bytes);
}
