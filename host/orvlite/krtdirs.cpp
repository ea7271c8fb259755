/*
 * Works out the office data folder from a process-wide root guarded by a mutex, falling back to a
 * default while that root is empty.
 */
#include "krtdirs.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace krt {
namespace dirs {

namespace {

struct Root
{
    std::mutex mutex;
    QString path;
};

Root& root()
{
    static Root r;
    return r;
}

} // namespace

QString officeData(bool create)
{
    Root& r = root();
    QString path;
    {
        // The lock covers only the copy, so the folder work below does not hold up other threads.
        const std::lock_guard<std::mutex> lock(r.mutex);
        path = r.path;
    }
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + QStringLiteral("/kvesk/office6");
    if (create)
        QDir().mkpath(path);
    return path;
}

void setOfficeDataRoot(const QString& path)
{
    Root& r = root();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // An empty path brings the default back.
    r.path = path;
}

} // namespace dirs
} // namespace krt
