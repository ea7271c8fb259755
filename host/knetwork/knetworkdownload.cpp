/*
 * Builds the request and the reply of a download. The request's file name stays empty here, so
 * setFileName() must follow, or an http download ends with a FileError.
 */
#include "knetworkdownload.h"

KNetworkDownloadRequest::KNetworkDownloadRequest(const QString& module, const QString& version,
                                                 const QString& name, const QUrl& url)
    : KNetworkRequest(module, version, name, url)
{
}

KNetworkDownloadReply::KNetworkDownloadReply(const KNetworkDownloadRequest& request,
                                             KNetworkDownloadSerial serial,
                                             const KNetworkDownloadError& error,
                                             const QString& savedFileName)
    : m_request(request)
    , m_serial(serial)
    , m_error(error)
    , m_savedFileName(savedFileName)
{
}
