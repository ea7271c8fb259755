#include "kveskloadingtipshelper.h"

#include "kloadingtipssettings.h"
#include "kloadingtipsutils.h"
#include "kperfscope.h"
#include "kveskloadingtipsconfigloader.h"
#include "kveskshortcut_loadingtips.h"

#include "carousel/kskillcarouselinfoprovider.h"
#include "kveskara/kveskapplication.h"
#include "kveskara/kveskmainwindow.h"
#include "kveskara/kveskshortcuts.h"
#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"
#include "pictures/konlinepictureloader.h"
#include "pictures/kpicturecachesweep.h"

#include <QDateTime>
#include <QSettings>

namespace {
const QString kShortcutKey = QStringLiteral("F1");

// Read once per process; a function-local static is initialised safely under concurrent first
// calls.
bool logEnabled()
{
    static const bool enabled = [] {
        const QSettings settings(KLoadingTipsSettings::fileName(KLoadingTipsSettings::kKeyPath),
                                 KLoadingTipsSettings::format());
        return settings
            .value(KLoadingTipsSettings::kLogEnable, KLoadingTipsSettings::kLogEnableDefault)
            .toBool();
    }();
    return enabled;
}
} // namespace

KVeskLoadingTipsHelper::KVeskLoadingTipsHelper(QObject* parent)
    : QObject(parent)
    , m_pConfigLoader(new KVeskLoadingTipsConfigLoader(this))
    , m_pPictureLoader(new KOnlinePictureLoader(this))
{
    // Read before the loader's first flush: opening the store while a flush writes it waits for
    // the disk. The picture loader reads what it needs when it is made, for the same reason.
    logEnabled();
    connect(m_pConfigLoader, &KVeskLoadingTipsConfigLoader::sigDataInitFinished, this,
            &KVeskLoadingTipsHelper::onLoaderDatasInit);
}

KVeskLoadingTipsHelper::~KVeskLoadingTipsHelper()
{
    // Left behind, a shortcut would hold F1 in its window with nobody listening, and its code
    // goes when the host unloads the module. Deleted now, not later: the module may be unloaded
    // before deferred deletions run.
    for (const QPointer<KVeskShortcut_LoadingTips>& shortcut : qAsConst(m_shortcuts))
        delete shortcut.data();
}

void KVeskLoadingTipsHelper::initConfig()
{
    KVESK_PERF_SCOPE("KVeskLoadingTipsHelper::initConfig");
    if (m_pConfigLoader)
        m_pConfigLoader->loadConfig();
}

void KVeskLoadingTipsHelper::onLoaderDatasInit(const InitDataSource& state)
{
    logInfo(QStringLiteral("onLoaderDatasInit. state is %1").arg(int(state)));
    // Only the first result counts: the strips were told once and keep what they took.
    if (m_pSkillProvider)
        return;

    m_pSkillProvider = new KSkillCarouselInfoProvider(this);
    connect(m_pSkillProvider, &KSkillCarouselInfoProvider::sigSkillInfoEnd, this,
            &KVeskLoadingTipsHelper::sigSkillInfoEnd);
    if (m_pConfigLoader) {
        CarouselInfoTable skillInfos;
        // Fresh data from the service starts every rotation at its first tip.
        if (m_pConfigLoader->getSkillInfos(skillInfos))
            m_pSkillProvider->setSkillInfos(skillInfos, state == InitFromNetwork);
        m_bReady = state != InitFailed;
        if (state == InitFromNetwork || state == InitFromCache)
            sweepPictureCache();
    }
    emit sigReady();
}

void KVeskLoadingTipsHelper::sweepPictureCache()
{
    KCoreApplication* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    orvlite::KAsyncScheduler* scheduler = app ? app->asyncScheduler() : nullptr;
    if (!scheduler)
        return;
    scheduler->addTask(new KPictureCacheSweep(m_pConfigLoader->takenTables(),
                                              KOnlinePictureLoader::pictureFolder(),
                                              QDateTime::currentDateTime()));
}

bool KVeskLoadingTipsHelper::isReady() const
{
    return m_bReady;
}

void KVeskLoadingTipsHelper::registerShortcut()
{
    KVeskApplication* app = qobject_cast<KVeskApplication*>(QCoreApplication::instance());
    KVeskMainWindow* window = app ? app->currentMainWindow() : nullptr;
    if (!window)
        return;
    KVeskShortcuts* shortcuts = window->shortcuts();
    if (!shortcuts)
        return;
    // Whoever holds F1 in this window keeps it.
    if (shortcuts->findShortcut(kShortcutKey))
        return;
    auto* shortcut = new KVeskShortcut_LoadingTips(kShortcutKey, window);
    connect(shortcut, &KVeskShortcut_LoadingTips::sigExecute, this,
            &KVeskLoadingTipsHelper::sigShortcutExecute, Qt::UniqueConnection);
    shortcuts->addShortcut(shortcut);
    m_shortcuts.append(shortcut);
}

void KVeskLoadingTipsHelper::saveSkillIndexes()
{
    if (m_pSkillProvider)
        m_pSkillProvider->saveIndexes();
}

bool KVeskLoadingTipsHelper::getLoadingInfos(QList<CarouselInfo>& infos, const QString& app)
{
    return m_pConfigLoader && m_pConfigLoader->getLoadingInfos(infos, app);
}

bool KVeskLoadingTipsHelper::getDefaultSkillTips(QList<CarouselInfo>& infos, const QString& app)
{
    return m_pConfigLoader && m_pConfigLoader->getDefaultSkillTips(infos, app);
}

bool KVeskLoadingTipsHelper::getNextSkillInfo(CarouselInfo& info, const QString& app)
{
    return m_pSkillProvider && m_pSkillProvider->nextSkillInfo(info, app);
}

int KVeskLoadingTipsHelper::skillInfoCount(const QString& app)
{
    return m_pSkillProvider ? m_pSkillProvider->skillInfoCount(app) : 0;
}

bool KVeskLoadingTipsHelper::isSkillInfoEmpty(const QString& app)
{
    return m_pSkillProvider && m_pSkillProvider->isSkillInfoEmpty(app);
}

QByteArray KVeskLoadingTipsHelper::getPicture(const QString& url, const QString& suffix,
                                              QString* failReason)
{
    return m_pPictureLoader->getPicture(url, suffix, failReason);
}

void KVeskLoadingTipsHelper::logInfo(const QString& line)
{
    if (logEnabled())
        KLoadingTipsLog::info(line);
}
