/*
 * Mounts, remounts and detaches a tmpfs through the Linux mount calls, and reports a failed mount
 * or remount as text made from errno. A successful mount() sets m_mounted and unmount() clears it,
 * so the destructor can follow an explicit unmount().
 */
#include "tmpfsmount.h"

#include <QFile>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

TmpfsMount::TmpfsMount(const QString& folder)
    : m_folder(QFile::encodeName(folder))
{
}

TmpfsMount::~TmpfsMount()
{
    unmount();
}

bool TmpfsMount::mount(const QByteArray& options, QString* error)
{
    if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0) {
        *error = QStringLiteral("mount tmpfs -o %1: %2")
                     .arg(QString::fromLatin1(options), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_mounted = true;
    return true;
}

bool TmpfsMount::remountReadOnly(QString* error)
{
    // For MS_REMOUNT the kernel ignores the source and the type, so both are null.
    if (::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        *error
            = QStringLiteral("remount read-only: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

void TmpfsMount::unmount()
{
    // Keeps a failed mount() from detaching something else mounted on the folder.
    if (!m_mounted)
        return;
    // Lazily, so that a file still open somewhere cannot keep the mount for good.
    ::umount2(m_folder.constData(), MNT_DETACH);
    m_mounted = false;
}
