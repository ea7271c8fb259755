#pragma once

#include "kdownloadglobal.h"

#include <QObject>

#include <memory>
#include <QPointer>

class KDownloadMgr;

// One download job. After run() exactly one of onSuccess/onError follows, on the task's thread,
// unless the task is cancelled or destroyed first. The file appears at the save path only when
// complete (written through a temporary file; missing folders are created).
class KDOWNLOAD_EXPORT KDownloadTask : public QObject
{
    Q_OBJECT
public:
    explicit KDownloadTask(QObject* parent = nullptr);
    ~KDownloadTask() override; // cancels

    // Binds the task to a job of createTask(); a null manager means the default instance.
    void attach(TASKID id, KDownloadMgr* manager);
    bool run();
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
