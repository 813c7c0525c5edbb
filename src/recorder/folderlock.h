#pragma once

#include <QString>

namespace wavelo::recorder {

// One recorder per folder and name: an flock on NAME.lock, which the kernel lets go when the
// process ends however it ends, so a crash never leaves a lock that blocks the restart.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock and writes our process id into the file; a lock held before is let go.
    // Throws std::runtime_error with the user's message when another process holds it or the
    // file cannot be made.
    void take(const QString& path);
    bool held() const { return m_fd >= 0; }
    // False once the path names another file or none: the folder or the lock file was removed
    // (and perhaps made again), so the lock no longer keeps a second recorder out.
    bool isAtPath() const;
    const QString& path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace wavelo::recorder
