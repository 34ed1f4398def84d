/*
 * Checks which folder is chosen for plodex.log: the program's folder when the log can be written
 * there, otherwise a plodex folder under the application data. The table names kinds of folder,
 * and logFolder() builds them in a temporary directory before it calls
 * ShellFolders::logFolderFor() on them. It then compares the chosen path, looks for files left
 * behind and, where neither place works, reads the message meant for the user.
 */
#include "platform/ShellFolders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Hidden entries are listed too, so a hidden file left behind would show. A folder that does not
// exist gives an empty list, which lets the "under a file" rows use the same comparison.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Write permission taken away; false when this user can create files there all the same (root,
// or a system that does not look at the mode bits).
bool makeReadOnly(const QString &folder)
{
    // The execute bit stays, as without it the files inside could not be reached, not even an
    // existing log.
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        return false;
    // Only an attempt to create a file shows whether the mode bits bind this user; root, for one,
    // passes over them.
    QFile probe(folder + QStringLiteral("/probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return true;
    probe.close();
    probe.remove();
    return false;
}
} // namespace

class TestShellFolders : public QObject {
    Q_OBJECT
private slots:
    void logFolder_data();
    void logFolder();
};

void TestShellFolders::logFolder_data()
{
    // Folders: "folder" exists and takes files, "missing" is not there yet, "under a file" has a
    // regular file for a parent and can hold nothing, even for root; "read-only" lacks the write
    // permission, "read-only with its log" holds a plodex.log that its user may write.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("appData");
    QTest::addColumn<QString>("chosen"); // "program" or "user"
    QTest::addColumn<bool>("problem");
    // The application data cannot be used in this row, so it passes only if the program folder
    // suffices by itself.
    QTest::newRow("program folder takes a file") << "folder"
                                                 << "under a file"
                                                 << "program" << false;
    QTest::newRow("program folder cannot: user folder made") << "under a file"
                                                             << "missing"
                                                             << "user" << false;
    QTest::newRow("program folder cannot: user folder there") << "under a file"
                                                              << "folder"
                                                              << "user" << false;
    QTest::newRow("read-only program folder") << "read-only"
                                              << "folder"
                                              << "user" << false;
    QTest::newRow("read-only program folder with its log") << "read-only with its log"
                                                           << "under a file"
                                                           << "program" << false;
    // Even when both fail, the path returned is the user folder's; the problem text is what tells
    // failure from success.
    QTest::newRow("neither can") << "under a file"
                                 << "under a file"
                                 << "user" << true;
}

void TestShellFolders::logFolder()
{
    QFETCH(QString, program);
    QFETCH(QString, appData);
    QFETCH(QString, chosen);
    QFETCH(bool, problem);
    QTemporaryDir dir;
    // A path below this regular file, such as file/program, can never become a folder, whatever
    // rights the user has.
    TestSupport::writeFile(dir.filePath("file"), "not a folder");
    // Turns a kind from the table into a path and creates what that kind needs. "missing" and
    // "under a file" only give the path.
    const auto folderOf = [&](const QString &kind, const QString &name) {
        if (kind == "under a file")
            return dir.filePath("file/" + name);
        const QString folder = dir.filePath(name);
        if (kind != "missing")
            QDir().mkpath(folder);
        if (kind == "read-only with its log")
            TestSupport::writeFile(folder + "/plodex.log", "[01.01.2009 (10:00:00)] stary\r\n");
        return folder;
    };
    const QString programFolder = folderOf(program, "program");
    const QString appDataFolder = folderOf(appData, "data");
    // This has to follow folderOf(), which could no longer put plodex.log into the folder once the
    // write permission is gone.
    if (program.startsWith("read-only") && !makeReadOnly(programFolder))
        QSKIP("this user creates files in a folder without the write permission");
    const QStringList programBefore = namesIn(programFolder);

    const ShellFolders::LogFolder found = ShellFolders::logFolderFor(programFolder, appDataFolder);
    // The permission comes back before the first check, since a failed QCOMPARE leaves the
    // function at once and the temporary directory could then not delete the log inside.
    if (program.startsWith("read-only"))
        QFile::setPermissions(programFolder,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString userFolder = appDataFolder + "/plodex";
    QCOMPARE(
        QDir::fromNativeSeparators(found.path), chosen == "program" ? programFolder : userFolder);
    // The test leaves nothing behind.
    QCOMPARE(namesIn(programFolder), programBefore);
    if (!problem) {
        QCOMPARE(found.problem, QString());
        if (chosen == "user") {
            QVERIFY(QFileInfo(userFolder).isDir());
            // A folder just made for the log must be empty: the log itself is not created yet, and
            // no trial file may remain.
            QCOMPARE(namesIn(userFolder), QStringList());
#ifdef Q_OS_UNIX
            // The mask 0x7077 keeps the owner, group and other bits and drops 0x0700, where Qt
            // reports the current user's rights. What remains must be mode 0700, so no one but the
            // owner can enter.
            QCOMPARE(QFileInfo(userFolder).permissions() & QFileDevice::Permissions(0x7077),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
        }
        return;
    }
    // The reason names both folders.
    QVERIFY2(found.problem.startsWith("Záznam importu plodex.log nelze uložit do složky programu"),
        qPrintable(found.problem));
    // The message shows paths in the platform's own form, so both are converted before the search.
    QVERIFY2(found.problem.contains(QDir::toNativeSeparators(programFolder))
            && found.problem.contains(QDir::toNativeSeparators(userFolder)),
        qPrintable(found.problem));
}

QTEST_GUILESS_MAIN(TestShellFolders)
#include "tst_shellfolders.moc"
