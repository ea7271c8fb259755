/*
 * Defines the values that pass between a caller and the download manager. A request goes in, a
 * serial comes back at once, and a reply later joins the request, the serial, the error and the
 * saved file name. A caller with several downloads under way tells the replies apart by serial.
 * The reply holds its own copies, so it does not depend on the transfer that produced it.
 */
#pragma once

#include "knetworkrequest.h"

#include <QMetaType>

// The engine counts from 1, so a default-constructed serial of 0 is invalid and names no download.
class KNETWORK_EXPORT KNetworkDownloadSerial
{
public:
    KNetworkDownloadSerial() = default;
    explicit KNetworkDownloadSerial(quint64 value) : m_value(value) {}
    quint64 value() const { return m_value; }
    bool isValid() const { return m_value != 0; }
    bool operator==(const KNetworkDownloadSerial& other) const { return m_value == other.m_value; }
    bool operator!=(const KNetworkDownloadSerial& other) const { return !(*this == other); }

private:
    quint64 m_value = 0;
};

// A download to a file. The file appears at getFileName() only when the whole body arrived.
class KNETWORK_EXPORT KNetworkDownloadRequest : public KNetworkRequest
{
public:
    KNetworkDownloadRequest() = default;
    KNetworkDownloadRequest(const QString& module, const QString& version, const QString& name,
                            const QUrl& url);

    QString getFileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }

private:
    QString m_fileName;
};

class KNETWORK_EXPORT KNetworkDownloadError
{
public:
    enum Error {
        NoError = 0,
        NetworkError = 1, // transport failure; detail: QNetworkReply::NetworkError
        HttpError = 2,    // detail: the HTTP status
        FileError = 3,    // the file could not be written
        TimeoutError = 4,
        TooLargeError = 5,
        AbortedError = 6,
    };

    KNetworkDownloadError() = default;
    KNetworkDownloadError(Error error, qint64 detail, const QString& detailText)
        : m_error(error), m_detail(detail), m_detailText(detailText)
    {}

    Error getError() const { return m_error; }
    // Read it together with getError(): 404 under HttpError is a status, while under NetworkError
    // the number is a Qt error code. A FileError from a file that could not be opened has 0.
    qint64 getDetailError() const { return m_detail; }
    QString getDetailErrorText() const { return m_detailText; }

private:
    Error m_error = NoError;
    qint64 m_detail = 0;
    QString m_detailText;
};

class KNETWORK_EXPORT KNetworkDownloadReply
{
public:
    KNetworkDownloadReply() = default;
    KNetworkDownloadReply(const KNetworkDownloadRequest& request, KNetworkDownloadSerial serial,
                          const KNetworkDownloadError& error, const QString& savedFileName);

    bool isNoError() const { return m_error.getError() == KNetworkDownloadError::NoError; }
    KNetworkDownloadError getError() const { return m_error; }
    const KNetworkDownloadRequest& getRequest() const { return m_request; }
    KNetworkDownloadSerial getDownloadSerial() const { return m_serial; }
    // Empty when the download failed, so test isNoError() first.
    QString getSavedFileName() const { return m_savedFileName; }

private:
    KNetworkDownloadRequest m_request;
    KNetworkDownloadSerial m_serial;
    KNetworkDownloadError m_error;
    QString m_savedFileName;
};

// Lets a reply travel in a QVariant or, once registered at run time, through a queued signal.
Q_DECLARE_METATYPE(KNetworkDownloadReply)
