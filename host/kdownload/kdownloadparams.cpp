#include "kdownloadparams.h"

KDownloadParams& KDownloadParams::setUrl(const QString& url)
{
    m_url = url;
    return *this;
}

KDownloadParams& KDownloadParams::setSavePath(const QString& path)
{
    m_savePath = path;
    return *this;
}

KDownloadParams& KDownloadParams::setOperation(Operation operation)
{
    m_operation = operation;
    return *this;
}

// Accepted and kept, but downloads start in the order they are run whatever their priority.
KDownloadParams& KDownloadParams::setPriority(Priority priority)
{
    m_priority = priority;
    return *this;
}
