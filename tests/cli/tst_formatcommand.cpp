/*
 * Starts plodex-cli with the format verb and checks the exit code, the standard error and the file
 * it writes. Each test goes through format(), which hands back a Run by value, and works in a
 * temporary folder of its own, so the tests share no state and can run in any order. The exit
 * codes told apart are 0 for a map written, 1 for a map that cannot be taken and 2 for wrong
 * arguments.
 */
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int exitCode;
    QByteArray standardError;
};

Run format(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(PLODEX_CLI), QStringList { QStringLiteral("format") } + arguments);
    process.waitForFinished(60000);
    return { process.exitCode(), process.readAllStandardError() };
}

} // namespace

class TestFormatCommand : public QObject {
    Q_OBJECT

private slots:
    void formatsInPlace()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("map01.i3d"));
        TestSupport::writeFile(
            path, TestSupport::readFile(QStringLiteral(PLODEX_TEST_DATA "/worked-example.i3d")));
        // Input and output are one file, so the program must have read the whole map before it
        // replaces it; the result is then compared byte for byte.
        const Run run = format({ path, path });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.standardError, QByteArray());
        PLODEX_COMPARE_BYTES(TestSupport::readFile(path),
            TestSupport::readFile(QStringLiteral(PLODEX_TEST_DATA "/worked-example-written.i3d")));
    }

    void reportsABrokenMap_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<QByteArray>("place");
        // In the second line "<b>" fills columns 1 to 3, so the end tag that does not match starts
        // at column 4.
        QTest::newRow("mismatched end tag")
            << QByteArray("<a>\n<b></a>") << QByteArray("line 2, column 4");
        // Written back, 100 000 levels took 20 GB: each line is indented by its depth.
        QTest::newRow("nested 100000 levels deep")
            << QByteArray("<g>").repeated(100000) + QByteArray("</g>").repeated(100000)
            << QByteArray("line 1, column 769: elements nested more than 256 levels deep");
    }

    void reportsABrokenMap()
    {
        QFETCH(QByteArray, map);
        QFETCH(QByteArray, place);
        QTemporaryDir folder;
        const QString in = folder.filePath(QStringLiteral("broken.i3d"));
        const QString out = folder.filePath(QStringLiteral("out.i3d"));
        TestSupport::writeFile(in, map);
        const Run run = format({ in, out });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains(place), run.standardError.constData());
        // A map that is refused must not leave an empty or half-written output file.
        QVERIFY(!QFileInfo::exists(out));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The rows stand on both sides of the two paths that the verb needs. No file is made for
        // them, and the answer must still be 2 with the usage text, not 1 as for a map that fails.
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("one path") << QStringList { QStringLiteral("in.i3d") };
        QTest::newRow("three paths")
            << QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const Run run = format(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.standardError.contains("Usage: plodex-cli format IN OUT"));
    }
};

QTEST_GUILESS_MAIN(TestFormatCommand)
#include "tst_formatcommand.moc"
