#pragma once

#include "knetworkrequest.h"

#include <QByteArray>
#include <QMetaType>

using KNetworkSerial = quint64;

// The outcome of one KNetworkManager request.
class KNETWORK_EXPORT KNetworkReply
{
public:
    // Error codes of getError(); 0 is success. Transport errors of Qt are passed on as
    // QNetworkReply::NetworkError values; these are the library's own.
    enum Error {
        NoError = 0,
        TimeoutError = 1001,
        BodyTooLargeError = 1002,
        AbortedError = 1003,
        HeadTooLargeError = 1004, // more header lines or bytes than the library's bounds
    };

    KNetworkReply() = default;
    KNetworkReply(const KNetworkRequest& request, KNetworkSerial serial, int error,
                  int httpStatusCode, const QByteArray& data, const QString& errorText);

    int getError() const { return m_error; }
    int getHTTPStatusCode() const { return m_httpStatusCode; }
    QByteArray getData() const { return m_data; }
    QString getErrorText() const { return m_errorText; }
    const KNetworkRequest& getRequest() const { return m_request; }
    KNetworkSerial getSerial() const { return m_serial; }

private:
    KNetworkRequest m_request;
    KNetworkSerial m_serial = 0;
    int m_error = NoError;
    int m_httpStatusCode = 0;
    QByteArray m_data;
    QString m_errorText;
};

Q_DECLARE_METATYPE(KNetworkReply)
