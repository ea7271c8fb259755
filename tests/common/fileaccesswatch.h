#pragma once

#include <QString>

// Tells whether anything opened or read the watched files (regular files or named pipes) since
// they were added, through inotify: a test shows that nothing touched a local file without
// reading it itself.
class FileAccessWatch
{
public:
    FileAccessWatch();
    ~FileAccessWatch();
    FileAccessWatch(const FileAccessWatch&) = delete;
    FileAccessWatch& operator=(const FileAccessWatch&) = delete;

    bool add(const QString& path);
    // Consumes the events: true when a watched file was opened or read since the last call.
    bool touched() const;

private:
    int m_fd;
};
