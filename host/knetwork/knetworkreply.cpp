/*
 * Fills a reply in one step; it has no setters, so only assigning another reply changes it.
 */
#include "knetworkreply.h"

KNetworkReply::KNetworkReply(const KNetworkRequest& request, KNetworkSerial serial, int error,
                             int httpStatusCode, const QByteArray& data, const QString& errorText)
    : m_request(request)
    , m_serial(serial)
    , m_error(error)
    , m_httpStatusCode(httpStatusCode)
    , m_data(data)
    , m_errorText(errorText)
{
}
