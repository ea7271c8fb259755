/*
 * Gathers open and read events in a non-blocking inotify queue, which touched() empties to learn
 * whether there were any.
 */
#include "fileaccesswatch.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

FileAccessWatch::FileAccessWatch()
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

FileAccessWatch::~FileAccessWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileAccessWatch::add(const QString& path)
{
    return m_fd >= 0
           && inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS)
                  >= 0;
}

bool FileAccessWatch::touched() const
{
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    // Ends once the queue is empty: the non-blocking descriptor makes read return -1 instead of
    // waiting.
    while (::read(m_fd, buffer, sizeof(buffer)) > 0)
        any = true;
    return any;
}
