/*
 * Checks that a file is replaced as a whole or not at all, that appending reports its failures,
 * and that a run lock has one holder at a time. The replacing tests send new content through
 * writeNew(), some with a step made to fail, and then look at both the target and its folder. The
 * failure set by failOperationForTests() is not tied to one CheckedFile, so it has to be set back
 * to 0 before later writes are meant to succeed.
 */
#include "platform/CheckedFile.h"
#include "platform/RunLock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

class TestCheckedFile : public QObject {
    Q_OBJECT
private slots:
    void failureAtEveryStepKeepsTheOldFile_data();
    void failureAtEveryStepKeepsTheOldFile();
    void fileSizeLimitNamesTheReason();
    void replacedFileKeepsOwnerAndMode();
    void appendAddsAtTheEnd();
    void targetOpenElsewhere();
    void lockIsHeldOnce();
};

namespace {
// Hidden entries are listed too, so a temporary file left behind under a dot name would show up.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Writes the new content in three parts.
bool writeNew(CheckedFile &file)
{
    // The chain stops at the first step that fails, so commit() is reached only after every write
    // has succeeded. The middle part is 8 * 3000 = 24000 bytes.
    return file.open() && file.write("new ") && file.write(QByteArray("content ").repeated(3000))
        && file.write("end") && file.commit();
}
} // namespace

// The number counts the steps of writeNew() from 1: open, three writes, and the flush made by
// commit(). A step added there shifts these numbers.
void TestCheckedFile::failureAtEveryStepKeepsTheOldFile_data()
{
    QTest::addColumn<int>("failing");
    QTest::newRow("open") << 1;
    QTest::newRow("first write") << 2;
    QTest::newRow("middle write") << 3;
    QTest::newRow("last write") << 4;
    QTest::newRow("final flush") << 5;
}

void TestCheckedFile::failureAtEveryStepKeepsTheOldFile()
{
    QFETCH(int, failing);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map01.i3d"));
    TestSupport::writeFile(path, "old");
    CheckedWrite::failOperationForTests(failing);
    CheckedFile file(path);
    const bool written = writeNew(file);
    // Switched off before the checks, because a failed QVERIFY returns at once and would leave the
    // failure set for the tests after it.
    CheckedWrite::failOperationForTests(0);
    QVERIFY(!written);
    QCOMPARE(file.errorString(), QStringLiteral("No space left on device"));
    QCOMPARE(TestSupport::readFile(path), QByteArray("old"));
    QCOMPARE(folderEntries(dir.path()), QStringList { QStringLiteral("map01.i3d") });

    // A failed attempt must not stand in the way of the next: a new object for the same path
    // succeeds.
    CheckedFile again(path);
    QVERIFY(writeNew(again));
    QVERIFY(TestSupport::readFile(path).startsWith("new content"));
}

void TestCheckedFile::fileSizeLimitNamesTheReason()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small"));
    TestSupport::writeFile(path, "old");
    CheckedFile file(path);
    {
        // Smaller than the write buffer: only the final flush writes, and only it can fail.
        const FileSizeLimit limit(100);
        QVERIFY(file.open());
        // The 500 bytes exceed the limit of 100, yet this call succeeds because they only go into
        // the buffer. The error first appears in commit(), so a caller that checks write() alone
        // would miss it.
        QVERIFY(file.write(QByteArray(500, 'x')));
        QVERIFY(!file.commit());
    }
    QCOMPARE(file.errorString(), QStringLiteral("File too large"));
    QCOMPARE(TestSupport::readFile(path), QByteArray("old"));
    QCOMPARE(folderEntries(dir.path()), QStringList { QStringLiteral("small") });
#endif
}

void TestCheckedFile::replacedFileKeepsOwnerAndMode()
{
#ifdef Q_OS_UNIX
    // Giving a file to another user takes root rights, so for anyone else the test is skipped.
    if (::geteuid() != 0)
        QSKIP("only root writes files that belong to someone else");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map01.i3d"));
    TestSupport::writeFile(path, "old");
    const QByteArray name = QFile::encodeName(path);
    // Owner and group get different numbers, so mixing them up would be noticed.
    QCOMPARE(::chown(name.constData(), 4321, 4322), 0);
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    CheckedFile file(path);
    QVERIFY(writeNew(file));
    struct stat after { };
    QCOMPARE(::stat(name.constData(), &after), 0);
    QCOMPARE(after.st_uid, uid_t(4321));
    QCOMPARE(after.st_gid, gid_t(4322));
    // st_mode also holds the file type; the mask leaves the permission bits and the set-id and
    // sticky bits.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
#endif
}

void TestCheckedFile::appendAddsAtTheEnd()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plodex.log"));
    QVERIFY(CheckedWrite::append(path, "one\r\n"));
    QVERIFY(CheckedWrite::append(path, "two\r\n"));
    QCOMPARE(TestSupport::readFile(path), QByteArray("one\r\ntwo\r\n"));
    // For append() the first operation is already made to fail, and the two lines written before
    // must stay as they are.
    CheckedWrite::failOperationForTests(1);
    QString reason;
    QVERIFY(!CheckedWrite::append(path, "three\r\n", &reason));
    CheckedWrite::failOperationForTests(0);
    QCOMPARE(reason, QStringLiteral("No space left on device"));
    QCOMPARE(TestSupport::readFile(path), QByteArray("one\r\ntwo\r\n"));
    // append() creates the file when it is missing, as the first call above shows, but not the
    // folder around it.
    QVERIFY(
        !CheckedWrite::append(dir.filePath(QStringLiteral("missing/plodex.log")), "x", &reason));
    QVERIFY(!reason.isEmpty());
}

// The game, or a virus scanner, may hold the map open while it is replaced. Windows then renames
// nothing over it: the write fails and the old map stays. Elsewhere the new file takes the name
// and the open one goes on reading the old bytes.
void TestCheckedFile::targetOpenElsewhere()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map01.i3d"));
    TestSupport::writeFile(path, "old");
    // Opened before the replacement and read only after it, so the last read shows what a program
    // holding the old file sees.
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    CheckedFile file(path);
    const bool written = writeNew(file);
#ifdef Q_OS_WIN
    QVERIFY(!written);
    QVERIFY(!file.replaced());
    QVERIFY(!file.errorString().isEmpty());
    QCOMPARE(TestSupport::readFile(path), QByteArray("old"));
#else
    QVERIFY2(written, qPrintable(file.errorString()));
    QVERIFY(TestSupport::readFile(path).startsWith("new content"));
#endif
    QCOMPARE(reader.readAll(), QByteArray("old"));
    QCOMPARE(folderEntries(dir.path()), QStringList { QStringLiteral("map01.i3d") });
}

void TestCheckedFile::lockIsHeldOnce()
{
    QTemporaryDir dir;
    // The lock lies beside the map, under the map's full name with ".plodex-lock" added, and the
    // path uses native separators.
    const QString lockPath = RunLock::lockPathFor(dir.filePath(QStringLiteral("map01.i3d")));
    QCOMPARE(
        lockPath, QDir::toNativeSeparators(dir.filePath(QStringLiteral("map01.i3d.plodex-lock"))));
    // Two objects in the same process exclude each other as well, so one process is enough for the
    // test. The holder named in the message is therefore this process itself.
    RunLock first, second;
    QVERIFY(first.take(lockPath));
    QString reason;
    QVERIFY(!second.take(lockPath, &reason));
    QCOMPARE(reason,
        QStringLiteral("běží jiný import (proces %1)").arg(QCoreApplication::applicationPid()));
    first.release();
    QVERIFY(second.take(lockPath));
    // first is free again after release(), so this attempt fails because of the missing folder and
    // not because of a held lock; the start of the message tells the two cases apart.
    QVERIFY(!first.take(dir.filePath(QStringLiteral("missing/x.plodex-lock")), &reason));
    QVERIFY(reason.startsWith(QStringLiteral("nelze vytvořit zámek")));
}

QTEST_GUILESS_MAIN(TestCheckedFile)
#include "tst_checkedfile.moc"
