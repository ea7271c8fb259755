#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>

// An access manager whose GETs over http and https are read by KHttpReply, under a bound on
// the answer's head: Qt's own HTTP reader takes a head for as long as the peer sends it, in a
// thread of its own that nothing can end. Every other request is the base class's. Callers keep
// the QNetworkAccessManager and QNetworkReply interface.
class KHttpAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // True on a reply that failed (with QNetworkReply::ProtocolFailure) because its head
    // exceeded the bounds.
    static constexpr QNetworkRequest::Attribute HeadTooLargeAttribute = QNetworkRequest::User;

    // A head of more than maxHeadLines lines or maxHeadBytes bytes fails its reply at once;
    // interim heads (100 Continue) and a chunked body's trailers count into the same bounds.
    KHttpAccessManager(int maxHeadLines, qint64 maxHeadBytes, QObject* parent);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    const int m_maxHeadLines;
    const qint64 m_maxHeadBytes;
};
