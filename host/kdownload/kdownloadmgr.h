#pragma once

#include "kdownloadparams.h"

#include <QObject>

#include <memory>

class KDownloadTask;

// The download service. createTask() registers a job; a KDownloadTask attached to its id runs it.
class KDOWNLOAD_EXPORT KDownloadMgr : public QObject
{
    Q_OBJECT
public:
    static KDownloadMgr* defaultInstance();

    TASKID createTask(const KDownloadParams& params);

    void setTransferTimeout(int msecs);
    void setMaxBodySize(qint64 bytes);

private:
    friend class KDownloadTask;
    explicit KDownloadMgr(QObject* parent = nullptr);
    ~KDownloadMgr() override;

    class Private;
    std::unique_ptr<Private> d;
};
