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

struct KDownloadErrorInfo
{
    int errorCode = 0;
    int httpStatusCode = 0;
    QString description;
    QString url;
};

Q_DECLARE_METATYPE(KDownloadErrorInfo)
