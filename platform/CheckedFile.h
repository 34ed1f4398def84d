#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <QFile>

// Every file Plodex writes goes through here, so that a full disk, a size limit or a failing
// device is seen at the write that hits it, never reported as success afterwards.

// A whole file written through a temporary file beside it and put in place by one rename once
// every byte is written, flushed to the disk and the file closed, each step checked. Until
// commit() succeeds an existing file stays as it was; an uncommitted or failed write removes the
// temporary file. The rename replaces whatever has the name, a link included: nothing is ever
// written through a link.
class CheckedFile {
public:
    explicit CheckedFile(const QString &path);
    ~CheckedFile();
    CheckedFile(const CheckedFile &) = delete;
    CheckedFile &operator=(const CheckedFile &) = delete;

    // Why the temporary file for target could not be made because of its name's length: the
    // target's name with the temporary suffix is longer than its folder's file system takes. Empty
    // when it fits, or when the system does not say (a missing folder: the write itself tells).
    static QString temporaryNameProblem(const QString &target);

    // False when the temporary file cannot be created (missing or read-only folder).
    bool open();
    // False when not all bytes were written; the file is then lost, only cancel() is left.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // The modification time the file gets at commit() (by default the time of the writing).
    void setModificationTime(const QDateTime &time) { m_modified = time; }
    // The permission bits (as in 0640) a new file gets at commit(); a file it replaces still
    // passes on its own owner, group and mode. By default the system's for a new file.
    void setMode(unsigned mode) { m_mode = int(mode & 0777); }
    // Writes out what is buffered and waits until the system has put every byte on the disk;
    // false with the reason when it cannot. commit() does this itself; an earlier call (on
    // another thread, say) only leaves it less to wait for.
    bool flushToDisk();
    // Flushes to the disk and checks the last bytes, gives the new file the owner, group and mode
    // of the file it replaces, closes it and renames it over the target; then flushes the folder,
    // so that the new name is on the disk too. False on any failure; the target then stays, unless
    // only the folder's flush failed (replaced() tells).
    bool commit();
    void cancel();
    // The new file took the target's name (also when the folder's flush failed afterwards).
    bool replaced() const { return m_replaced; }

    // What a file name says of the temporary file it may be: one of ours whose writing process
    // still runs, or has ended without putting it in place (killed, a power cut), or a name of
    // the earlier form "<target>.<six letters or digits>", which names no writer (and may as well
    // be a name of the user's, such as "map01.i3d.backup").
    enum class Temporary { None, OfRunningWriter, OfEndedWriter, EarlierForm };
    static Temporary temporaryKind(const QString &fileName);
    // The file the temporary file was to become, for a name of one of the forms above.
    static QString targetOf(const QString &temporaryPath);

    // The system's reason for the last failure ("No space left on device").
    QString errorString() const { return m_error; }
    const QString &path() const { return m_path; }
    QFileDevice &device() { return m_file; }

private:
    bool fail(const QString &reason);

    QString m_path;
    QFile m_file;
    QString m_temporaryPath;
#ifndef Q_OS_WIN
    int m_handle = -1;
#endif
    QDateTime m_modified;
    int m_mode = -1;
    QString m_error;
    bool m_open = false;
    bool m_replaced = false;
};

namespace CheckedWrite {
// Appends the bytes at the end of the file (created when missing) in one write, so that two
// processes appending to one file never overwrite each other's bytes. A write that fails part of
// the way is cut off again. False with the reason in error on failure.
bool append(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// One write of an already open file through the same failure checks (used for files that are
// written in place, such as unpacked entries). False with the file's reason on failure.
bool writeBlock(QFileDevice &file, const char *data, qint64 size);

// Test hook: with PLODEX_TEST_FAIL_WRITE=N in the environment, the N-th checked operation of
// the process (an open, a write, a commit or an append, counted from 1) fails as on a full disk.
// Returns true when the current operation is the one to fail.
bool injectedFailure();
QString injectedReason();
// The same from a test in this process: fail the n-th checked operation from now (0: none).
void failOperationForTests(long long n);
} // namespace CheckedWrite
