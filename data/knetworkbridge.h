#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The module's own interface to the host network library. The module does not link that
// library, so a host without it still loads the module: the companion library beside the module
// ("kveskloadingtips_knetwork") implements this interface on it, and is opened only after
// kmodule::KLibrary::load("knetwork") succeeded. Both sides are built from this header alone;
// nothing crosses but these virtual functions, Qt values and the one exported entry point.
class KNetworkBridge
{
public:
    // What a configuration request brought back.
    struct Reply
    {
        int error = 0; // 0: no transport error
        int httpStatusCode = 0;
        QByteArray data;
    };

    // What a picture download brought back.
    struct DownloadReply
    {
        bool noError = false;
        int error = 0; // the library's error enumeration
        qint64 detailError = 0;
        QString detailErrorText;
        QUrl url;          // of the request
        QString userParam; // given with the request, back unchanged
        quint64 serial = 0;
        QString savedFileName;

        // The library's error for a transfer that ended in an answer the module cannot use;
        // the companion checks that the value matches the library's.
        static constexpr int kHttpError = 2;
    };

    // One manager of configuration requests; destroying it abandons what is under way, and no
    // reply is handed on afterwards.
    class Requests
    {
    public:
        virtual ~Requests() = default;
        virtual void request(const QString& module, const QString& version, const QString& name,
                             const QUrl& url)
            = 0;
    };

    // One manager of downloads to files; destroying it abandons what is under way, and no reply
    // is handed on afterwards.
    class Downloads
    {
    public:
        virtual ~Downloads() = default;
        // The serial that comes back with the download's reply.
        virtual quint64 request(const QString& module, const QString& version, const QString& name,
                                const QUrl& url, const QString& fileName, const QString& userParam)
            = 0;
        virtual void abort(quint64 serial) = 0;
    };

    using ReplyHandler = std::function<void(const Reply&)>;
    using DownloadHandler = std::function<void(const DownloadReply&)>;

    virtual ~KNetworkBridge() = default;

    virtual bool isSupported(const QString& feature) = 0;
    // The handler is called on the GUI thread, once per request, never from inside request().
    virtual std::unique_ptr<Requests> createRequests(ReplyHandler onReply) = 0;
    virtual std::unique_ptr<Downloads> createDownloads(DownloadHandler onFinished) = 0;

    // kmodule::KLibrary::load("knetwork"), then the companion beside the module: false when the
    // host cannot load its library or the companion is missing. Asked again at every call, so a
    // later call may succeed where an earlier one did not.
    static bool load();
    // The companion's bridge once a load() succeeded (it stays for the process), else null.
    static KNetworkBridge* instance();
};

// The companion's one export, resolved by name.
#define KNETWORKBRIDGE_ENTRY_NAME "kveskloadingtipsKNetworkBridge"
using KNetworkBridgeEntry = KNetworkBridge* (*)();
