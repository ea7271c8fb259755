/*
 * Gives each host container one tips strip and drives its carousel, while one shared helper loads
 * the data and reports when it is ready. A strip has to be created before setTipsWidgetVisible can
 * start it, because strips are looked up by their parent in m_tipsWidgets; ensurePluginWidget
 * makes both calls in that order. Translations and icons are registered apart from the strips, and
 * their removal also makes the helper save its skill indexes.
 */
#include "kloadingtipswidgetfactory.h"

#include "data/kloadingtipsutils.h"
#include "data/kperfscope.h"
#include "data/kveskloadingtipshelper.h"
#include "ui/kveskloadingtipswidget.h"
#include "ui/kveskstripsettings.h"

#include "orvlite/kapptranslators.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kplugininfocollector.h"

#include <QHBoxLayout>
#include <QResource>

namespace {

QString translationFolder()
{
    return moduleDirectory() + QLatin1String("/mui/");
}

QString iconResourceFile()
{
    return translationFolder() + QLatin1String("default/icons_svg.data");
}

// Null when there is no application object or it is not a KCoreApplication; both resource methods
// then return false without touching any registration.
krt::KAppTranslators* appTranslator()
{
    KCoreApplication* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    return app ? app->translator() : nullptr;
}

} // namespace

KLoadingTipsWidgetFactory::KLoadingTipsWidgetFactory(QObject* parent)
    : QObject(parent)
    , m_pHelper(new KVeskLoadingTipsHelper(this))
{
    KPluginInfoCollector::collectRunInfoByModuleName(QStringLiteral("kveskloadingtips"));
    KVeskStripSettings::load();
    // Signal to signal: the helper's readiness is passed on as the factory's own, so the host need
    // not know the helper.
    connect(m_pHelper.data(), &KVeskLoadingTipsHelper::sigReady, this,
            &KLoadingTipsWidgetFactory::sigPluginDataReady);
}

KLoadingTipsWidgetFactory::~KLoadingTipsWidgetFactory() = default;

void KLoadingTipsWidgetFactory::createTipsWidget(QWidget* innerWidget, const QString& strType)
{
    KVESK_PERF_SCOPE("KLoadingTipsWidgetFactory::createTipsWidget");
    // A strip needs a container to own it; without one it would only leak.
    if (!m_pHelper || !innerWidget || findTipsWidget(innerWidget))
        return;

    auto* widget = new KVeskLoadingTipsWidget(m_pHelper, strType, innerWidget);
    // Without an explicit hide, Qt would show the strip together with its container or once the
    // layout adopts it.
    widget->hide();
    widget->initInfoProvider();

    // The container must not have a layout yet, as Qt does not replace an existing one.
    auto* layout = new QHBoxLayout(innerWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(widget, 0);

    m_tipsWidgets.append(widget);
    KVeskLoadingTipsHelper::logInfo(QStringLiteral("createTipsWidget.app type is:%1").arg(strType));
}

void KLoadingTipsWidgetFactory::setTipsWidgetVisible(QWidget* innerWidget, bool bVisible)
{
    KVESK_PERF_SCOPE("KLoadingTipsWidgetFactory::setTipsWidgetVisible");
    if (!m_pHelper)
        return;

    const bool ready = m_pHelper->isReady();
    KVeskLoadingTipsHelper::logInfo(
        QStringLiteral("setTipsWidgetVisible.is new create:%1").arg(bVisible ? 1 : 0));
    KVeskLoadingTipsHelper::logInfo(
        QStringLiteral("setTipsWidgetVisible.is ready:%1").arg(ready ? 1 : 0));
    // A new container only gets this far: ensurePluginWidget with bNewCreate true creates the
    // strip and returns here. A later call with false starts the carousel, provided the helper is
    // ready by then.
    if (!ready || bVisible || !innerWidget)
        return;

    // Comes before the lookup, so the shortcut is registered even if this container has no strip.
    m_pHelper->registerShortcut();
    if (const QPointer<KVeskLoadingTipsWidget> widget = findTipsWidget(innerWidget)) {
        KVeskLoadingTipsHelper::logInfo(QStringLiteral("startCarousel"));
        widget->startCarousel();
    }
}

void KLoadingTipsWidgetFactory::ensurePluginWidget(QWidget* innerWidget, const QString& strType,
                                                   bool bNewCreate)
{
    // Does nothing when the container already has a strip, so calls can be repeated; the strType
    // of the first one stays in force.
    createTipsWidget(innerWidget, strType);
    setTipsWidgetVisible(innerWidget, bNewCreate);
}

void KLoadingTipsWidgetFactory::ensureStopCarousel(QWidget* innerWidget)
{
    if (const QPointer<KVeskLoadingTipsWidget> widget = findTipsWidget(innerWidget)) {
        KVeskLoadingTipsHelper::logInfo(QStringLiteral("ensureStopCarousel"));
        widget->stopCarousel();
    }
}

void KLoadingTipsWidgetFactory::initConfigure()
{
    if (m_pHelper)
        m_pHelper->initConfig();
}

bool KLoadingTipsWidgetFactory::initResource()
{
    KVESK_PERF_SCOPE("KLoadingTipsWidgetFactory::initResource");
    krt::KAppTranslators* translator = appTranslator();
    if (!translator)
        return false;
    translator->installTranslation(translationFolder(),
                                   QStringList{QStringLiteral("kveskloadingtips.qm")});
    // The result speaks for the icons only.
    return QResource::registerResource(iconResourceFile(), QString());
}

bool KLoadingTipsWidgetFactory::unInitResource()
{
    KVESK_PERF_SCOPE("KLoadingTipsWidgetFactory::unInitResource");
    krt::KAppTranslators* translator = appTranslator();
    if (!translator || !m_pHelper)
        return false;
    // Folder and icon file must be the ones initResource used, since Qt finds a registration by
    // its path.
    translator->uninstallTranslation(translationFolder());
    const bool removed = QResource::unregisterResource(iconResourceFile(), QString());
    // Saved whether or not the icons could be released; removed only carries that result past this
    // call.
    m_pHelper->saveSkillIndexes();
    return removed;
}

QPointer<KVeskLoadingTipsWidget> KLoadingTipsWidgetFactory::findTipsWidget(QWidget* innerWidget) const
{
    for (const QPointer<KVeskLoadingTipsWidget>& widget : m_tipsWidgets) {
        // Entries of destroyed strips are passed over, so createTipsWidget can give such a
        // container a new one.
        if (widget && widget->parentWidget() == innerWidget)
            return widget;
    }
    return nullptr;
}
