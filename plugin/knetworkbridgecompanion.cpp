// The companion library of the module: the only code of the module that links the host network
// library. The module opens it only after the host loaded that library (data/knetworkbridge.cpp).

#include "data/knetworkbridge.h"

#include "knetwork/knetworkdownloadmanager.h"
#include "knetwork/knetworkfeatures.h"
#include "knetwork/knetworkmanager.h"

namespace {

// Configuration requests through a KNetworkManager it owns.
class KNetworkBridgeRequests final : public KNetworkBridge::Requests
{
public:
    explicit KNetworkBridgeRequests(KNetworkBridge::ReplyHandler onReply)
        : m_onReply(std::move(onReply))
    {
        // The manager is the context: its destruction ends the connection with it.
        QObject::connect(
            &m_manager, &KNetworkManager::finished, &m_manager, [this](const KNetworkReply& reply) {
                // Error, HTTP status and body, in the order the bridge's reply type takes them; no
                // library type reaches the module's handler.
                m_onReply({reply.getError(), reply.getHTTPStatusCode(), reply.getData()});
            });
    }

    void request(const QString& module, const QString& version, const QString& name,
                 const QUrl& url) override
    {
        m_manager.request(KNetworkRequest(module, version, name, url));
    }

private:
    // Declared before the manager and so destroyed after it: a reply signalled while the manager
    // shuts down still finds its handler.
    KNetworkBridge::ReplyHandler m_onReply;
    KNetworkManager m_manager;
};

// If the library renumbers its errors, the build stops here, instead of the module silently taking
// another error for an HTTP one.
static_assert(KNetworkBridge::DownloadReply::kHttpError == int(KNetworkDownloadError::HttpError),
              "the module names the library's HTTP error by this value");

// Picture downloads through a KNetworkDownloadManager it owns.
class KNetworkBridgeDownloads final : public KNetworkBridge::Downloads
{
public:
    explicit KNetworkBridgeDownloads(KNetworkBridge::DownloadHandler onFinished)
        : m_onFinished(std::move(onFinished))
    {
        // The manager is sender and context here too, so the captured this is not used after the
        // manager is gone.
        QObject::connect(&m_manager, &KNetworkDownloadManager::finished, &m_manager,
                         [this](const KNetworkDownloadReply& reply) {
                             const KNetworkDownloadError error = reply.getError();
                             KNetworkBridge::DownloadReply out;
                             out.noError = reply.isNoError();
                             // The module sees a plain integer; the assertion above is what lets
                             // it compare this with kHttpError.
                             out.error = int(error.getError());
                             out.detailError = error.getDetailError();
                             out.detailErrorText = error.getDetailErrorText();
                             out.url = reply.getRequest().getUrl();
                             // Undoes the QVariant wrapping done in request(), which gives the
                             // caller its own string back.
                             out.userParam = reply.getRequest().getUserParam().toString();
                             // Unwrapped like the return value of request(), so the caller can
                             // match a result to the download it started.
                             out.serial = reply.getDownloadSerial().value();
                             out.savedFileName = reply.getSavedFileName();
                             m_onFinished(out);
                         });
    }

    quint64 request(const QString& module, const QString& version, const QString& name,
                    const QUrl& url, const QString& fileName, const QString& userParam) override
    {
        KNetworkDownloadRequest request(module, version, name, url);
        request.setFileName(fileName);
        request.setUserParam(QVariant(userParam));
        return m_manager.request(request).value();
    }

    // Turns the plain number back into the library's serial type; serial has to be a value that
    // request() of this same object returned.
    void abort(quint64 serial) override { m_manager.abort(KNetworkDownloadSerial(serial)); }

private:
    // Before the manager for the same reason as in KNetworkBridgeRequests: members are destroyed
    // in reverse order.
    KNetworkBridge::DownloadHandler m_onFinished;
    KNetworkDownloadManager m_manager;
};

// Holds no state. Each create call makes an object with a manager of its own, so replies reach
// only the handler given in that call, and the caller owns the result.
class KNetworkBridgeImpl final : public KNetworkBridge
{
public:
    bool isSupported(const QString& feature) override { return knetwork::isSupported(feature); }

    std::unique_ptr<Requests> createRequests(ReplyHandler onReply) override
    {
        return std::make_unique<KNetworkBridgeRequests>(std::move(onReply));
    }

    std::unique_ptr<Downloads> createDownloads(DownloadHandler onFinished) override
    {
        return std::make_unique<KNetworkBridgeDownloads>(std::move(onFinished));
    }
};

} // namespace

// C linkage keeps the name unmangled, so it can be looked up as a plain string.
extern "C" Q_DECL_EXPORT KNetworkBridge* kveskloadingtipsKNetworkBridge()
{
    // Built on the first call and owned by this library: callers must not delete the pointer, nor
    // use it once the library is unloaded.
    static KNetworkBridgeImpl bridge;
    return &bridge;
}

// A lookup by name yields an untyped address, so a changed signature would go unnoticed at link
// time; this comparison catches it at compile time.
static_assert(std::is_same<decltype(&kveskloadingtipsKNetworkBridge), KNetworkBridgeEntry>::value,
              "the module resolves the entry point with this type");
