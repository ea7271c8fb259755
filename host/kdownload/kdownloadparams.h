/*
 * Carries the settings of one download as a plain value. The setters return the object itself, so
 * calls can be chained, and they check nothing: an empty URL or save path is refused only when a
 * KDownloadTask runs the job.
 */
#pragma once

#include "kdownloadglobal.h"

// What to download, where to, and how.
class KDOWNLOAD_EXPORT KDownloadParams
{
public:
    enum Operation {
        OperationNone = 0,
        OperationGet = 1,
        OperationResume = 2,
        OperationOverwrite = 5, // replace the file at the save path
    };
    enum Priority { PriorityLow = 0, PriorityNormal = 1, PriorityHigh = 2 };

    KDownloadParams& setUrl(const QString& url);
    KDownloadParams& setSavePath(const QString& path);
    KDownloadParams& setOperation(Operation operation);
    KDownloadParams& setPriority(Priority priority);

    QString url() const { return m_url; }
    QString savePath() const { return m_savePath; }
    Operation operation() const { return m_operation; }
    Priority priority() const { return m_priority; }

private:
    QString m_url;
    QString m_savePath;
    Operation m_operation = OperationGet;
    Priority m_priority = PriorityNormal;
};
