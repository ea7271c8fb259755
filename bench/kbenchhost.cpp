/*
 * Loads the plugin library at run time and drives its factory through Qt's meta-object system, so
 * a name that does not match fails at run time and not at link time. The order is load(),
 * createFactory(), initConfigure(), the calls that take a container, and deleteFactory() last.
 * Readiness comes back through onPluginDataReady(), which sets the flag that isReady() reads
 * before it emits dataReady().
 */
#include "kbenchhost.h"

#include "kvesktestenv.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMetaMethod>
#include <QVariant>
#include <QWidget>

namespace {

const char kFactoryProperty[] = "__KloadingTipsWidgetFactory__";

} // namespace

void prepareBenchProcess()
{
    KveskTestEnv::init();
    // Qt reads this variable while the application object is constructed; set later, it would have
    // no effect.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

KBenchHost::KBenchHost(QObject* parent)
    : QObject(parent)
    , m_library(QStringLiteral(KVESK_STAGE_DIR "/plugins/kveskloadingtips/libkveskloadingtips.so"))
{
    // Qt's process-wide caches keep strings from the module's constant data until exit.
    m_library.setLoadHints(QLibrary::PreventUnloadHint);
}

bool KBenchHost::load(QString* error)
{
    if (!m_library.load()) {
        *error = m_library.errorString();
        return false;
    }
    m_create = reinterpret_cast<EntryPoint>(m_library.resolve("CreateFactoryImpl"));
    m_delete = reinterpret_cast<EntryPoint>(m_library.resolve("DeleteFactoryImpl"));
    if (!m_create || !m_delete) {
        *error = QStringLiteral("%1 lacks the entry points").arg(m_library.fileName());
        return false;
    }
    return true;
}

// Needs a successful load() and a living application object: m_create is null before the one, and
// the factory is read from a property of the other.
bool KBenchHost::createFactory()
{
    m_ready = false;
    m_create();
    m_factory = qApp->property(kFactoryProperty).value<QObject*>();
    if (!m_factory)
        return false;
    const QMetaObject* meta = m_factory->metaObject();
    // The index is -1 when the factory has no such signal; the result is then false although
    // m_factory stays set.
    const int signalIndex = meta->indexOfSignal("sigPluginDataReady()");
    const int slotIndex = metaObject()->indexOfSlot("onPluginDataReady()");
    return signalIndex >= 0
           && connect(m_factory, meta->method(signalIndex), this, metaObject()->method(slotIndex));
}

void KBenchHost::initConfigure()
{
    if (m_factory)
        QMetaObject::invokeMethod(m_factory, "initConfigure", Qt::DirectConnection);
}

void KBenchHost::deleteFactory()
{
    // The exports stay resolved, so createFactory() can be called again afterwards.
    if (m_delete)
        m_delete();
    m_factory = nullptr;
    m_ready = false;
}

bool KBenchHost::createTipsWidget(QWidget* container, const QString& strType)
{
    // True says that the method was found and called; whatever it returns is not fetched.
    return m_factory
           && QMetaObject::invokeMethod(m_factory, "createTipsWidget", Qt::DirectConnection,
                                        Q_ARG(QWidget*, container), Q_ARG(QString, strType));
}

bool KBenchHost::setTipsWidgetVisible(QWidget* container, bool visible)
{
    return m_factory
           && QMetaObject::invokeMethod(m_factory, "setTipsWidgetVisible", Qt::DirectConnection,
                                        Q_ARG(QWidget*, container), Q_ARG(bool, visible));
}

bool KBenchHost::ensureStopCarousel(QWidget* container)
{
    return m_factory
           && QMetaObject::invokeMethod(m_factory, "ensureStopCarousel", Qt::DirectConnection,
                                        Q_ARG(QWidget*, container));
}

QWidget* KBenchHost::strip(QWidget* container)
{
    if (!container)
        return nullptr;
    const auto children = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // The exact class name is compared, so a class derived from the strip's would not match.
        if (qstrcmp(child->metaObject()->className(), "KVeskLoadingTipsWidget") == 0)
            return child;
    }
    return nullptr;
}

QString KBenchHost::currentTipText(QWidget* strip)
{
    // An empty result can mean no strip, no label of this name or a label without text.
    const auto* label = strip ? strip->findChild<QLabel*>(QStringLiteral("curText")) : nullptr;
    return label ? label->text() : QString();
}

bool KBenchHost::stepCarousel(QWidget* strip)
{
    return strip && QMetaObject::invokeMethod(strip, "onCarousel", Qt::DirectConnection);
}

void KBenchHost::onPluginDataReady()
{
    m_ready = true;
    emit dataReady();
}
