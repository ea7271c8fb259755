#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#if defined(KDOWNLOAD_LIBRARY)
#define KDOWNLOAD_EXPORT Q_DECL_EXPORT
#else
#define KDOWNLOAD_EXPORT Q_DECL_IMPORT
#endif

using TASKID = quint64;

namespace kdownload {

// Values of KDownloadErrorInfo::errorCode.
enum ErrorCode {
    NoError = 0,
    InvalidTaskError = 1, // unknown id, empty URL or save path, no operation, wrong thread
    NetworkError = 2,     // transport failure, told by the description
    HttpError = 3,        // a status outside 2xx
    FileError = 4,        // the save path could not be created, written or replaced
    TimeoutError = 5,     // no progress for the transfer time-out, or past its deadline
    TooLargeError = 6,    // the body passed the size bound
};

} // namespace kdownload

// httpStatusCode is the status of the failed transfer when one arrived, else 0.
struct KDownloadErrorInfo
{
    int errorCode = 0;
    int httpStatusCode = 0;
    QString description;
    QString url;
};

Q_DECLARE_METATYPE(KDownloadErrorInfo)
