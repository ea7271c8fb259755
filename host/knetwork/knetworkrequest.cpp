/*
 * Builds a request whose user parameter stays an invalid QVariant until setUserParam().
 */
#include "knetworkrequest.h"

KNetworkRequest::KNetworkRequest(const QString& module, const QString& version, const QString& name,
                                 const QUrl& url)
    : m_module(module)
    , m_version(version)
    , m_name(name)
    , m_url(url)
{
}
