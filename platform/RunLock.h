#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

// A lock that one process holds while it works on a file or a folder, so that a second run on
// the same map or temporary folder stops before it changes anything. The lock of a process that
// died is taken over; a lock is never taken over for its age alone (an import may wait for the
// user for a long time).
class RunLock {
public:
    RunLock();
    ~RunLock();
    RunLock(RunLock &&) noexcept;
    RunLock &operator=(RunLock &&) noexcept;

    // Takes the lock file at lockPath. False when another living process holds it, or the lock
    // file cannot be created; reason then says which.
    bool take(const QString &lockPath, QString *reason = nullptr);
    bool isHeld() const;
    // Gives the lock up and removes its file. A file that cannot be removed is not told by Qt's
    // line on standard error but kept for takeRemovalProblems() (a destructor tells no caller).
    void release();

    // The lock files of this process that could not be removed since the last call, each as
    // "zámek "PATH" nelze odstranit: reason"; the list is emptied.
    static QStringList takeRemovalProblems();

    // The lock file that guards a file or folder: beside it, named after it.
    static QString lockPathFor(const QString &path);

private:
    std::unique_ptr<QLockFile> m_lock;
};
