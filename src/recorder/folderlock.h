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

    // Takes the lock and writes our process id into the file. Throws std::runtime_error with
    // the user's message when another process holds it or the file cannot be made.
    void take(const QString& path);
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace wavelo::recorder
