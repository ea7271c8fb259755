#include "kveskloadingtipsplugin.h"

#include "kloadingtipswidgetfactory.h"

#include "data/kloadingtipsutils.h"
#include "data/kperfscope.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>

namespace {

const char kFactoryProperty[] = "__KloadingTipsWidgetFactory__";

// The module's one factory. Guarded: the application object is its parent and deletes it if the
// host tears the application down before unloading us.
QPointer<KLoadingTipsWidgetFactory> g_factory;

} // namespace

void CreateFactoryImpl()
{
    KVESK_PERF_SCOPE("CreateFactoryImpl");
    QCoreApplication* app = QCoreApplication::instance();
    if (g_factory || !app)
        return;
    pinModule();
    g_factory = new KLoadingTipsWidgetFactory(app);
    KLoadingTipsWidgetFactory::initResource();
    app->setProperty(kFactoryProperty, QVariant::fromValue<QObject*>(g_factory.data()));
}

void DeleteFactoryImpl()
{
    KVESK_PERF_SCOPE("DeleteFactoryImpl");
    if (!g_factory)
        return;
    g_factory->unInitResource();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty(kFactoryProperty, QVariant());
    delete g_factory.data();
    g_factory = nullptr;
}
