/*
 * Carries one picture file through a check in two steps that share state through members. doWork()
 * reads the file and leaves either a refusal or, for a picture with nothing cut out, a digest.
 * onRunComplete() must follow it, since it acts on those members and then reports through the
 * callback.
 */
#include "kpicturechecktask.h"

#include "ksvgcheckedpictures.h"
#include "ksvgpicturecheck.h"

#include "orvlite/kasyncscheduler.h"
#include "orvlite/kcoreapplication.h"

#include <QFile>

KPictureCheckTask::KPictureCheckTask(const QString& path, Done done)
    : m_path(path)
    , m_done(std::move(done))
{
}

KPictureCheckTask::~KPictureCheckTask() = default;

void KPictureCheckTask::start(const QString& path, Done done)
{
    KCoreApplication* app = qobject_cast<KCoreApplication*>(QCoreApplication::instance());
    orvlite::KAsyncScheduler* scheduler = app ? app->asyncScheduler() : nullptr;
    auto task = std::make_unique<KPictureCheckTask>(path, std::move(done));
    if (scheduler) {
        // The scheduler owns the task from here, so the pointer is released.
        scheduler->addTask(task.release());
        return;
    }
    // Without a scheduler both steps run in the caller's thread, so the callback fires before
    // start() returns.
    task->doWork();
    task->onRunComplete();
}

bool KPictureCheckTask::runInBackground() const
{
    return true;
}

bool KPictureCheckTask::wantsCompletion() const
{
    return true;
}

void KPictureCheckTask::doWork()
{
    QFile file(m_path);
    // One byte beyond the bound is enough to refuse a larger file.
    const QByteArray bytes = file.open(QIODevice::ReadOnly)
                                 ? file.read(KSvgPixmapLimits::kMaxBytes + 1)
                                 : QByteArray();
    // A file that did not open arrives as empty bytes and is refused as "picture refused: empty".
    const KSvgPictureCheck check = KSvgPictureCheck::run(bytes);
    if (!check.isDrawable()) {
        m_refusal = QStringLiteral("picture %1").arg(check.describe());
        return;
    }
    // A picture with parts cut out is drawn from another copy: the renderer checks it itself.
    if (check.dropped.isEmpty()) {
        m_digest = KSvgCheckedPictures::digest(bytes);
        m_declaredSize = check.declaredSize;
    }
}

void KPictureCheckTask::onRunComplete()
{
    if (!m_refusal.isEmpty())
        QFile::remove(m_path);
    else if (!m_digest.isEmpty())
        KSvgCheckedPictures::remember(m_digest, m_declaredSize);
    m_done(m_refusal);
}
