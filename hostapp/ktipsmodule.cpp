/*
 * Loads the module's library, lets it create its factory and then drives that factory through Qt's
 * meta-object system. load() has to succeed before the other calls can reach anything. Containers
 * shown before the data signal wait in m_waiting and are served when it arrives; later ones are
 * served at once. At the end the factory is deleted while the library is still loaded, because the
 * code that deletes it lives there.
 */
#include "ktipsmodule.h"

#include "khostlog.h"

#include "orvlite/kapptranslators.h"
#include "orvlite/kcoreapplication.h"
#include "orvlite/kdrawhelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaMethod>
#include <QVariant>
#include <QWidget>

namespace {

// Has to equal the property name the module sets on the application object; with any other
// spelling load() finds no factory.
const char* const kFactoryProperty = "__KloadingTipsWidgetFactory__";

} // namespace

KTipsModule::KTipsModule(QObject* parent)
    : QObject(parent)
{
}

KTipsModule::~KTipsModule()
{
    // Only the factory goes here. Destroying a QLibrary does not unload the file, so the module's
    // code stays in memory unless unload() was called.
    deleteFactory();
}

QString KTipsModule::stagedPath()
{
    // QLibrary adds the platform's prefix and suffix.
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QLatin1String("/../plugins/kveskloadingtips/kveskloadingtips"));
}

bool KTipsModule::load(const QString& path, QString* error)
{
    m_library.setFileName(path);
    if (!m_library.load()) {
        *error = m_library.errorString();
        return false;
    }
    // Both entry points are resolved before either is called, so no factory is created that could
    // not be deleted again.
    const auto create = reinterpret_cast<EntryPoint>(m_library.resolve("CreateFactoryImpl"));
    const auto destroy = reinterpret_cast<EntryPoint>(m_library.resolve("DeleteFactoryImpl"));
    if (!create || !destroy) {
        *error = QStringLiteral("%1 does not export CreateFactoryImpl and DeleteFactoryImpl")
                     .arg(m_library.fileName());
        m_library.unload();
        return false;
    }
    // Kept before create() runs, so that after one of the failures below deleteFactory() can still
    // remove what was created.
    m_deleteFactory = destroy;
    create();

    // A property that was not set gives an invalid QVariant, which converts to a null pointer and
    // is caught by the check below.
    m_factory = qApp->property(kFactoryProperty).value<QObject*>();
    if (!m_factory) {
        *error = QStringLiteral("the module published no factory");
        return false;
    }
    const QMetaObject* factoryMeta = m_factory->metaObject();
    // The factory's class is not known at compile time, so signal and slot are looked up by
    // signature and joined as QMetaMethods. The slot is found only because it is declared under
    // "slots".
    const int signalIndex = factoryMeta->indexOfSignal("sigPluginDataReady()");
    const int slotIndex = metaObject()->indexOfSlot("onPluginDataReady()");
    if (signalIndex < 0
        || !connect(m_factory, factoryMeta->method(signalIndex), this,
                    metaObject()->method(slotIndex))) {
        *error = QStringLiteral("the factory %1 has no signal sigPluginDataReady()")
                     .arg(QLatin1String(factoryMeta->className()));
        return false;
    }
    KHostLog::info(QStringLiteral("module loaded from %1, factory %2")
                       .arg(m_library.fileName(), QLatin1String(factoryMeta->className())));
    // What the module installed from beside itself: a moved or half-copied installation shows
    // here first.
    const krt::KAppTranslators* translator = KCoreApplication::instance()->translator();
    KHostLog::info(
        QStringLiteral("module translations: %1")
            .arg(translator ? translator->installedFiles().join(QLatin1String(", ")) : QString()));
    KHostLog::info(QStringLiteral("module icons: %1")
                       .arg(KDrawHelper::loadIcon(QStringLiteral("loadingtips_lamp")).isNull()
                                ? QStringLiteral("missing")
                                : QStringLiteral("registered")));
    // What the host can reach: the factory's own signal and methods, as the meta-object lists them.
    for (int i = factoryMeta->methodOffset(); i < factoryMeta->methodCount(); ++i) {
        // Starting at methodOffset() skips the inherited methods, and the logged number counts
        // from there: with an offset of 5, index 7 is logged as 2.
        const QMetaMethod method = factoryMeta->method(i);
        const bool signal = method.methodType() == QMetaMethod::Signal;
        KHostLog::info(QStringLiteral("factory %1 %2: %3")
                           .arg(signal ? QStringLiteral("signal") : QStringLiteral("method"))
                           .arg(i - factoryMeta->methodOffset())
                           .arg(QString::fromLatin1(method.methodSignature())));
    }
    return true;
}

void KTipsModule::initConfigure()
{
    invoke("initConfigure");
}

void KTipsModule::showTips(QWidget* container, const QString& appType)
{
    // Once the data is there, a single call serves the container. Before that the strip is only
    // created, and onPluginDataReady() makes the second call later.
    if (m_ready) {
        invoke("ensurePluginWidget", Q_ARG(QWidget*, container), Q_ARG(QString, appType),
               Q_ARG(bool, false));
        return;
    }
    invoke("createTipsWidget", Q_ARG(QWidget*, container), Q_ARG(QString, appType));
    m_waiting.append(container);
}

void KTipsModule::stopTips(QWidget* container)
{
    // Taken off the list first, so that data arriving later causes no call for a page that has
    // finished. A container that was not waiting is simply not found.
    m_waiting.removeAll(container);
    invoke("ensureStopCarousel", Q_ARG(QWidget*, container));
}

void KTipsModule::deleteFactory()
{
    // Null means that nothing was created or that it is already deleted, so the destructor can
    // follow unload() without calling the entry point twice.
    if (!m_deleteFactory)
        return;
    m_deleteFactory();
    m_deleteFactory = nullptr;
    // The waiting containers and the ready state belong to the deleted factory; a factory loaded
    // afterwards has to signal its own data first.
    m_waiting.clear();
    m_ready = false;
    KHostLog::info(QStringLiteral("module factory deleted"));
}

void KTipsModule::unload()
{
    deleteFactory();
    // QLibrary::unload() returns false while another QLibrary object still uses the same file, so
    // the line is logged only for a real unload.
    if (m_library.isLoaded() && m_library.unload())
        KHostLog::info(QStringLiteral("module unloaded"));
}

void KTipsModule::onPluginDataReady()
{
    m_ready = true;
    KHostLog::info(QStringLiteral("module data ready"));
    // Copied and cleared before the calls: they run module code directly, and if that leads back
    // to showTips() or stopTips(), the loop's list must not change. A container deleted while it
    // waited has become null and is passed over.
    const QList<QPointer<QWidget>> waiting = m_waiting;
    m_waiting.clear();
    for (const QPointer<QWidget>& container : waiting) {
        if (container)
            invoke("setTipsWidgetVisible", Q_ARG(QWidget*, container), Q_ARG(bool, false));
    }
}

bool KTipsModule::invoke(const char* method, QGenericArgument a1, QGenericArgument a2,
                         QGenericArgument a3)
{
    // The QPointer is null before a successful creation and also once the factory object has been
    // destroyed, so a late call ends in a warning.
    if (!m_factory) {
        KHostLog::warning(QStringLiteral("module: no factory for %1").arg(QLatin1String(method)));
        return false;
    }
    // The method is found at run time by its name and argument types, so a mismatch shows up as
    // this warning and not as a build error. A direct connection finishes the call before
    // returning, which keeps the arguments valid, as they are passed by address.
    if (!QMetaObject::invokeMethod(m_factory, method, Qt::DirectConnection, a1, a2, a3)) {
        KHostLog::warning(QStringLiteral("module: the factory has no method %1 for these "
                                         "arguments")
                              .arg(QLatin1String(method)));
        return false;
    }
    return true;
}
