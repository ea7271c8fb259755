#include "khttpaccessmanager.h"

#include "khttpreply.h"

KHttpAccessManager::KHttpAccessManager(int maxHeadLines, qint64 maxHeadBytes, QObject* parent)
    : QNetworkAccessManager(parent)
    , m_maxHeadLines(maxHeadLines)
    , m_maxHeadBytes(maxHeadBytes)
{
}

QNetworkReply* KHttpAccessManager::createRequest(Operation operation,
                                                 const QNetworkRequest& request,
                                                 QIODevice* outgoingData)
{
    const QString scheme = request.url().scheme();
    // The policy Qt's own reply follows: the request's, else the manager's.
    const QVariant asked = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const auto policy
        = asked.isValid() ? QNetworkRequest::RedirectPolicy(asked.toInt()) : redirectPolicy();
    // A redirect the user must allow is left to Qt's reply, which asks for it.
    if (operation != GetOperation || policy == QNetworkRequest::UserVerifiedRedirectPolicy
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    return new KHttpReply(request, policy, m_maxHeadLines, m_maxHeadBytes, this);
}
