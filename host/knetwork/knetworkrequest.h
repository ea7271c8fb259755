#pragma once

#include "knetworkglobal.h"

#include <QString>
#include <QUrl>
#include <QVariant>

// What a module asks the network library for: who asks (module, version), what (request name)
// and where (URL), plus a parameter that comes back unchanged with the reply.
class KNETWORK_EXPORT KNetworkRequest
{
public:
    KNetworkRequest() = default;
    KNetworkRequest(const QString& module, const QString& version, const QString& name,
                    const QUrl& url);

    QString getModule() const { return m_module; }
    QString getVersion() const { return m_version; }
    QString getName() const { return m_name; }
    QUrl getUrl() const { return m_url; }
    QVariant getUserParam() const { return m_userParam; }
    void setUserParam(const QVariant& param) { m_userParam = param; }

private:
    QString m_module;
    QString m_version;
    QString m_name;
    QUrl m_url;
    QVariant m_userParam;
};
