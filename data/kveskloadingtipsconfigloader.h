#pragma once

#include "carouselinfo.h"
#include "initdatasource.h"
#include "knetworkbridge.h"
#include "kqtconfigrequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// Obtains the tips configuration once per life: from the cache while it is current, else from
// the configuration service (through the host network library or Qt), falling back to the cache and
// then to the default document beside the module. Owned by the tips coordinator, which copies the
// tables out.
class KVeskLoadingTipsConfigLoader : public QObject
{
    Q_OBJECT
public:
    // A Qt reply body beyond this, counted decoded, is aborted and handled as a failed reply.
    static constexpr qint64 kMaxReplyBytes = KQtConfigRequest::kMaxBodyBytes;
    // Without progress for this long a request through Qt fails as any failed reply does;
    // the same as knetwork's default.
    static constexpr int kQtTimeoutMs = 30000;
    // Not complete this long after its start, however steadily bytes come, a request through
    // Qt fails the same way; the same as knetwork's default.
    static constexpr int kQtDeadlineMs = 50000;

    // A version tag beyond this many UTF-8 bytes is neither stored nor sent: appended to every
    // request, it would make each URL too long for the service, and the cache would restore it
    // after every refusal.
    static constexpr int kMaxVerHashBytes = 1024;

    explicit KVeskLoadingTipsConfigLoader(QObject* parent);
    ~KVeskLoadingTipsConfigLoader() override;

    void loadConfig();
    // The idle time-out of a request through Qt; knetwork's default until set.
    void setQtTimeout(int msecs);
    // The overall deadline of a request through Qt; knetwork's default until set.
    void setQtDeadline(int msecs);

    bool getLoadingInfos(QList<CarouselInfo>& out, const QString& app);
    bool getDefaultSkillTips(QList<CarouselInfo>& out, const QString& app);
    bool getSkillInfos(CarouselInfoTable& out);
    // The tables of the entries taken from the service or the cache: shared copies, cheap to
    // hand to another thread.
    QList<CarouselInfoTable> takenTables() const;

    // True when a configuration fetched at updateDate is still current at now: a fetch exactly
    // intervalMs ago is current, as is one dated at most intervalMs ahead; a null date never is.
    static bool isConfigCurrent(const QDateTime& updateDate, qint64 intervalMs,
                                const QDateTime& now);

    // The two document parses; public so that the parse tests drive them without a service.
    bool parseConfigReply(const QByteArray& data);
    bool parseDefaultConfig(const QByteArray& data);

signals:
    void sigDataInitFinished(const InitDataSource& state);

private slots:
    void onReply(const KNetworkBridge::Reply& reply);
    void term();
    void onReply(int error, const QByteArray& body);

private:
    QString requestUrl();
    QString hashValue();
    QUrl configUrl();
    void requestByKNetwork(bool* handled);
    void requestByQt();
    // Parses a good reply's body; on success reports it and has it written to the cache.
    bool takeReplyBody(const QByteArray& body);
    void fallBack();
    bool readCachedConfig();
    bool readDefaultConfig();
    void postConfigDownloadEvent(bool succeed, int errorCode, bool viaKNetwork);

    std::unique_ptr<KNetworkBridge::Requests> knetworkManager;
    KQtConfigRequest* qtRequest = nullptr; // child
    int qtTimeoutMs = kQtTimeoutMs;
    int qtDeadlineMs = kQtDeadlineMs;
    CarouselInfoTable defaultSkillTips;
    CarouselInfoTable loadingInfos;
    CarouselInfoTable skillInfos;
    bool started = false;
    QSettings settings;
    const bool debugDefault; // "debug_default"
    QVariant storedTag;      // "hash_value" as stored; invalid while there is none
    bool cacheUnusable = false;
    bool knetworkLoaded = false;
};
