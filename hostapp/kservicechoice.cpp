/*
 * Settles which address the module will ask for its tips and records it in the module's settings.
 * For the embedded and file choices the local service is started first, because the address comes
 * from the running service. Two stores are involved: the host's own file remembers the port, the
 * module's settings carry the URL and the flags.
 */
#include "kservicechoice.h"

#include "khosthome.h"
#include "khostlog.h"
#include "khostoptions.h"
#include "kmodulesettings.h"
#include "ktipscontent.h"
#include "ktipsservice.h"

#include <QSettings>

namespace {

const QString kPortKey = QStringLiteral("service/port");

bool startEmbedded(const KHostHome& home, KTipsService* service, QString* error)
{
    QSettings hostSettings(home.hostSettingsFile(), QSettings::IniFormat);
    // 0 stands for no remembered port; a missing or non-numeric entry gives it as well, and the
    // message about a taken port is then skipped.
    const int storedPort = hostSettings.value(kPortKey, 0).toInt();
    if (!service->start(storedPort, error))
        return false;
    // Links and pictures of a cached configuration still name the stored port.
    if (storedPort > 0 && service->port() != storedPort) {
        KHostLog::info(QStringLiteral("tips service: the stored port %1 is taken; listening on "
                                      "%2 instead")
                           .arg(storedPort)
                           .arg(service->port()));
    }
    // The port really in use is stored, so the next start asks for it again and addresses in a
    // cached configuration can stay valid. If 8123 was stored and the service got 8124, 8124 is
    // kept.
    hostSettings.setValue(kPortKey, service->port());
    return true;
}

} // namespace

bool KServiceChoice::apply(const KHostOptions& options, const KHostHome& home,
                           KTipsService* service, QString* error)
{
    using Service = KHostOptions::Service;
    QString requestUrl;
    switch (options.service) {
    case Service::Embedded:
        if (!startEmbedded(home, service, error))
            return false;
        requestUrl = service->requestUrl();
        KHostLog::info(QStringLiteral("tips service: the sample's links and pictures on %1 are "
                                      "served from %2")
                           .arg(KTipsContent::kSampleBaseUrl, service->baseUrl()));
        break;
    case Service::File:
        // Set before the start, so that the service has the file by the time it can receive a
        // request.
        service->setConfigurationFile(options.serviceUrl.toLocalFile());
        if (!startEmbedded(home, service, error))
            return false;
        requestUrl = service->requestUrl();
        break;
    case Service::Url:
        requestUrl = options.serviceUrl.toString();
        break;
    case Service::Keep:
        // requestUrl stays empty, which below means that the stored URL is left alone and no fetch
        // is asked for.
        break;
    }

    namespace S = KModuleSettings;
    const std::unique_ptr<QSettings> settings = S::open();
    settings->setValue(S::kLogEnable, true);
    // A preview always fetches; so does a start after a change of service, because the cached
    // configuration (and its links and pictures) came from the other one.
    const QString storedUrl = settings->value(S::kRequestUrl).toString();
    // The stored URL has to be read before the new one is written, or the two would always match.
    // An embedded service at the same address as last time does not fetch; a first run, with
    // nothing stored, does.
    const bool fetch = options.service == Service::File || options.service == Service::Url
                       || (!requestUrl.isEmpty() && requestUrl != storedUrl);
    if (!requestUrl.isEmpty())
        settings->setValue(S::kRequestUrl, requestUrl);
    // Written only as true: when no fetch is needed, a value already in the store is left as it
    // is.
    if (fetch)
        settings->setValue(S::kUpdate, true);
    // Writes the values out now, so that status() reports a failed write here and the module finds
    // them when it loads.
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        *error = QStringLiteral("cannot write the module's settings %1").arg(settings->fileName());
        return false;
    }
    // Without a stored URL the module uses the service address it was built with.
    const QString effectiveUrl = settings->value(S::kRequestUrl).toString();
    KHostLog::info(
        QStringLiteral("module settings %1: request_url=%2%3")
            .arg(settings->fileName(),
                 effectiveUrl.isEmpty() ? QStringLiteral("(the module's default)") : effectiveUrl,
                 fetch ? QStringLiteral(", update=true") : QString()));
    return true;
}
