#pragma once

#include "kdownloadglobal.h"

#include <QObject>

#include <QPointer>
#include <memory>

class KDownloadMgr;

// One download job. After run() exactly one of onSuccess/onError follows, on the task's thread,
// unless the task is cancelled or destroyed (or its manager destroyed) first. The file appears at
// the save path only when complete (written through a temporary file; missing folders are
// created); only http and https URLs are downloaded, as KNetworkDownloadManager says.
// OperationOverwrite replaces an existing file; OperationGet and OperationResume fail with
// FileError when one is there, leaving it alone (no partial file is ever kept, so there is nothing
// to resume). Priorities are accepted and ignored. The destroyed task drops its job from the
// manager. Owned by whoever creates it.
class KDOWNLOAD_EXPORT KDownloadTask : public QObject
{
    Q_OBJECT
public:
    explicit KDownloadTask(QObject* parent = nullptr);
    ~KDownloadTask() override; // cancels

    // Binds the task to a job of createTask(); a null manager means the default instance.
    // A run under way is cancelled.
    void attach(TASKID id, KDownloadMgr* manager);
    // False, with onError(InvalidTaskError) still following, for a job that cannot run (unknown
    // id, empty URL or save path, OperationNone, called off the manager's thread); false and
    // nothing more while a run's signal is still due.
    bool run();
    // Silent: no signal follows, and no partial file is left.
    void cancel();
    TASKID id() const { return m_id; }

signals:
    void onSuccess(TASKID id, const QString& savePath);
    void onError(TASKID id, KDownloadErrorInfo error);

private:
    class Private;
    std::unique_ptr<Private> d;
    TASKID m_id = 0;
};
