#pragma once

#include "kdownloadparams.h"

#include <QObject>

#include <memory>

class KDownloadTask;
class KNetworkDownloadEngine;

// The download service. createTask() registers a job; a KDownloadTask attached to its id runs it.
// The default instance is a child of the application object when first asked for on its thread
// (else it is never destroyed). Tasks run on the manager's thread; destroying the manager stops
// its downloads without a signal. The bounds apply to downloads started afterwards.
class KDOWNLOAD_EXPORT KDownloadMgr : public QObject
{
    Q_OBJECT
public:
    static KDownloadMgr* defaultInstance();

    TASKID createTask(const KDownloadParams& params);

    void setTransferTimeout(int msecs);
    void setTransferDeadline(int msecs);
    void setMaxBodySize(qint64 bytes);

private:
    friend class KDownloadTask;
    explicit KDownloadMgr(QObject* parent = nullptr);
    ~KDownloadMgr() override;

    bool findTask(TASKID id, KDownloadParams* params) const;
    void removeTask(TASKID id);
    KNetworkDownloadEngine* downloader() const;

    class Private;
    std::unique_ptr<Private> d;
};
