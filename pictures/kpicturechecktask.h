#pragma once

#include "orvlite/kasynctask.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Checks a downloaded picture file where its download was committed, on a pool thread: the check
// of a 512 KiB document takes tens of milliseconds, more than a frame. On the GUI thread a
// picture drawn whole is remembered by its digest (KSvgCheckedPictures), a file the strip
// cannot draw is removed, and done() gets the refusal, empty for a kept picture.
class KPictureCheckTask : public orvlite::KAsyncTask
{
    Q_OBJECT
public:
    using Done = std::function<void(const QString& refusal)>;

    KPictureCheckTask(const QString& path, Done done);
    ~KPictureCheckTask() override;

    // On the application's scheduler, or at once without one.
    static void start(const QString& path, Done done);

    bool runInBackground() const override;
    bool wantsCompletion() const override;
    void doWork() override;
    void onRunComplete() override;

private:
    const QString m_path;
    const Done m_done;
    QString m_refusal;
    QByteArray m_digest; // empty unless drawn whole
    bool m_declaredSize = false;
};
