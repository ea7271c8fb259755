#pragma once

#include <QByteArray>
#include <QString>

// A small tmpfs mounted over a folder for one test: a disk that fills, or (remounted read-only)
// a folder that not even root can write to. Unmounted by the destructor at the latest. Needs the
// right to mount (root); mount() says why not.
class TmpfsMount
{
public:
    explicit TmpfsMount(const QString& folder);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mount(const QByteArray& options, QString* error);
    bool remountReadOnly(QString* error);
    void unmount();

private:
    QByteArray m_folder;
    bool m_mounted = false;
};
