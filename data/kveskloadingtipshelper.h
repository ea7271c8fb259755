#pragma once

#include "carouselinfo.h"
#include "initdatasource.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class KVeskLoadingTipsConfigLoader;
class KSkillCarouselInfoProvider;
class KOnlinePictureLoader;
class KVeskShortcut_LoadingTips;

// The tips coordinator: the one way from the rest of the module to the tips data. Owned by the
// factory; owns the configuration loader, the skill provider and the picture loader. Strips and
// providers hold it through QPointer only. The F1 shortcuts it registers belong to their main
// windows but leave with it, so a later coordinator can register its own.
class KVeskLoadingTipsHelper : public QObject
{
    Q_OBJECT
public:
    explicit KVeskLoadingTipsHelper(QObject* parent);
    ~KVeskLoadingTipsHelper() override;

    void initConfig();
    bool isReady() const;
    void registerShortcut();
    void saveSkillIndexes();

    bool getLoadingInfos(QList<CarouselInfo>& infos, const QString& app);
    bool getDefaultSkillTips(QList<CarouselInfo>& infos, const QString& app);
    bool getNextSkillInfo(CarouselInfo& info, const QString& app);
    int skillInfoCount(const QString& app);
    bool isSkillInfoEmpty(const QString& app);
    QByteArray getPicture(const QString& url, const QString& suffix, QString* failReason);

    // The module's switchable information log ("log_enable", read once per process).
    static void logInfo(const QString& line);

signals:
    void sigSkillInfoEnd();
    void sigShortcutExecute();
    void sigReady();

private slots:
    void onLoaderDatasInit(const InitDataSource& state);

private:
    // Hands the clean-up of pictures that the configuration taken no longer names to the host's
    // scheduler.
    void sweepPictureCache();

    KVeskLoadingTipsConfigLoader* m_pConfigLoader = nullptr;
    KSkillCarouselInfoProvider* m_pSkillProvider = nullptr;
    KOnlinePictureLoader* m_pPictureLoader = nullptr;
    bool m_bReady = false;
    QList<QPointer<KVeskShortcut_LoadingTips>> m_shortcuts;
};
