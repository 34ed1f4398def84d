/*
 * Tests unpacking with zipExtract(), together with the size parser, the name splitter and the
 * legacy decoders it can be checked apart from. A typical test writes an archive to archivePath(),
 * unpacks it into target() with a Recorder as the progress routine, and compares the outcome, the
 * order of the reported statuses and the files on disk. Functions ending in _data supply the rows
 * that the function of the same name fetches. Archives that must be wrong in some way are built
 * whole and then patched or cut as bytes. init() provides a new temporary folder before every run,
 * so no test sees the files of another.
 */
#include "tests/support/TestSupport.h"
#include "tests/zip/ZipBuilder.h"
#include "zip/LegacyDecoders.h"
#include "zip/ZipNames.h"
#include "zip/ZipReader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace ZipStatus;

namespace {
// Keeps every report in order, so tests can address one by its position in the expected status
// list. The routine made by progress() holds a pointer to this object, which must therefore stay
// in place until the extraction ends.
struct Recorder {
    QList<ZipReport> reports;
    int stopAtStatus = 0; // answer false to the first report with this status

    ZipProgress progress()
    {
        return [this](const ZipReport &report) {
            // Recorded before the answer is given, so the report that stops the extraction is in
            // the list too.
            reports.append(report);
            return report.status != stopAtStatus;
        };
    }
    QList<int> statuses() const
    {
        QList<int> list;
        for (const ZipReport &report : reports)
            list.append(report.status);
        return list;
    }
};

// Every file below the folder, as relative path -> content.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    // The map is sorted by path, which lets tests compare keys() and values() of two folders
    // directly, whatever order the file system lists them in.
    QMap<QString, QByteArray> files;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), TestSupport::readFile(path));
    }
    return files;
}

// Looks at one level only, sorted by name. A folder that does not exist gives an empty list as
// well, so an empty result means nothing was left there, not that the folder was or was not made.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Makes a link at link that leads to target, as a user of the system could: on Windows a junction
// for a folder and a symbolic link for a file (QFile::link would make a shortcut, which is a
// plain file). False when the system made none.
bool makeLink(const QString &target, const QString &link)
{
#ifdef Q_OS_WIN
    // mklink is a command inside cmd and not a program of its own, so it has to be run through cmd
    // /c.
    QStringList args { QStringLiteral("/c"), QStringLiteral("mklink") };
    if (QFileInfo(target).isDir())
        args.append(QStringLiteral("/J"));
    args << native(link) << native(target);
    QProcess::execute(QStringLiteral("cmd"), args);
#else
    QFile::link(target, link);
#endif
    // The result is read from the disk instead of from the exit code or from QFile::link(), so one
    // check serves both platforms.
    const QFileInfo made(link);
    return made.isSymLink() || made.isJunction();
}

// Offset of the first entry's data in an archive written by ZipBuilder.
qsizetype firstDataOffset(const QByteArray &archive)
{
    // Reads two bytes with the lower one first, as ZIP stores numbers. The local header has 30
    // fixed bytes, with the name's length at 26 and the extra field's length at 28; the data
    // follows both. For "a.dds" without an extra field that is 30 + 5 + 0 = 35.
    const auto u16
        = [&](int at) { return int(uchar(archive[at])) | int(uchar(archive[at + 1])) << 8; };
    return 30 + u16(26) + u16(28);
}
} // namespace

class TestZipReader : public QObject {
    Q_OBJECT

private slots:
    void init();

    void oneFileOf100000Bytes_data();
    void oneFileOf100000Bytes();
    void twoFilesReportTheirSizes();
    void folderEntry();
    void damagedArchiveIsRefused_data();
    void damagedArchiveIsRefused();
    void limitsBeforeUnpacking_data();
    void limitsBeforeUnpacking();
    void tenThousandEntriesWithinTheLimits();
    void entryYieldingMoreThanDeclaredFails();
    void duplicateNames_data();
    void duplicateNames();
    void byteSizes_data();
    void byteSizes();
    void encryptedEntryStopsTheArchive();
    void crcMismatchFailsTheEntry();
    void damagedDeflateDataIsSerious();
    void notAnArchive_data();
    void notAnArchive();
    void stopsWhenTheRoutineSaysSo();
    void entryNames_data();
    void entryNames();
    void nameSplitting_data();
    void nameSplitting();
    void hostileNamesWriteNothingOutside_data();
    void hostileNamesWriteNothingOutside();
    void linksAlreadyInTheTargetAreNotFollowed_data();
    void linksAlreadyInTheTargetAreNotFollowed();
    void tooLongNameFailsTheEntry();
    void legacyArchivesMatchTheReference_data();
    void legacyArchivesMatchTheReference();
    void legacyDecodersRejectCutData_data();
    void legacyDecodersRejectCutData();

private:
    // The archive and the target lie side by side in the temporary folder, so anything written
    // just outside the target shows up in a listing of that folder.
    QString archivePath() const { return m_dir->filePath(QStringLiteral("balik.pkx")); }
    QString target() const { return m_dir->filePath(QStringLiteral("cil")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function, and again for each of its data rows. Replacing the
// pointer deletes the folder of the run before, and a failed check here keeps the test itself from
// running.
void TestZipReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestZipReader::oneFileOf100000Bytes_data()
{
    // Method 0 is stored and 8 is deflated; both rows must produce the same reports, since
    // progress counts unpacked data.
    QTest::addColumn<int>("method");
    QTest::newRow("stored") << 0;
    QTest::newRow("deflated") << 8;
}

void TestZipReader::oneFileOf100000Bytes()
{
    QFETCH(int, method);
    const QByteArray data = ZipBuilder::sampleData(100000);
    ZipEntrySpec entry { "textures/pole.dds", data, method };
    // The ZIP time field holds local time without a zone and counts seconds in twos. An even
    // second is therefore needed for the time to come back exactly at the end of the test.
    entry.mtime = QDateTime(QDate(2009, 6, 15), QTime(14, 30, 20)).toSecsSinceEpoch();
    ZipBuilder::write(archivePath(), { entry });

    Recorder recorder;
    const ZipExtractResult result = zipExtract(archivePath(), target(), recorder.progress());
    QCOMPARE(result.outcome, ZipExtractResult::Done);
    QCOMPARE(result.filesWritten, 1);
    // Four progress reports for 100000 bytes fit blocks of 32 KiB: three blocks make 98304 bytes
    // and the fourth holds the remaining 1696.
    const QList<int> expected { ArchiveStart, EntryStart, EntryProgress, EntryProgress,
        EntryProgress, EntryProgress, EntryDone, ArchiveDone };
    QCOMPARE(recorder.statuses(), expected);
    QCOMPARE(recorder.reports.first().fileName, native(archivePath()));
    QCOMPARE(recorder.reports.first().size, 100000);
    // The report at index 1 is the EntryStart. Its packed time, checked below, counts years from
    // 1980, hence 29 for 2009, and holds 20 seconds as 10.
    const ZipReport &start = recorder.reports.at(1);
    QCOMPARE(start.fileName, native(target() + "/textures/pole.dds"));
    QCOMPARE(start.method, quint16(method));
    QVERIFY(!start.isFolder);
    // 2009-06-15 14:30:20 in the packed form
    QCOMPARE(start.time, (29u << 25) | (6u << 21) | (15u << 16) | (14u << 11) | (30u << 5) | 10u);
    // Each progress report carries the size of the whole entry, not the number of bytes unpacked
    // so far, so all four show the same value.
    for (int i = 2; i < 6; ++i)
        QCOMPARE(recorder.reports.at(i).size, 100000);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(target() + "/textures/pole.dds"), data);
    QCOMPARE(QFileInfo(target() + "/textures/pole.dds").lastModified(),
        QDateTime::fromSecsSinceEpoch(entry.mtime));
}

void TestZipReader::twoFilesReportTheirSizes()
{
    // Both files are smaller than one block, so each has a single progress report. Different seeds
    // give them different content.
    ZipBuilder::write(archivePath(),
        { { "a.dds", ZipBuilder::sampleData(30000, 1) },
            { "b.dds", ZipBuilder::sampleData(10000, 2) } });
    QCOMPARE(zipTotalSize(archivePath()), 40000);
    Recorder recorder;
    QCOMPARE(zipExtract(archivePath(), target(), recorder.progress()).filesWritten, 2);
    const QList<int> expected { ArchiveStart, EntryStart, EntryProgress, EntryDone, EntryStart,
        EntryProgress, EntryDone, ArchiveDone };
    QCOMPARE(recorder.statuses(), expected);
    // Index 2 is the progress of the first file; 4 and 5 are the start and the progress of the
    // second, so sizes and names must not carry over between entries.
    QCOMPARE(recorder.reports.at(2).size, 30000);
    QCOMPARE(recorder.reports.at(4).fileName, native(target() + "/b.dds"));
    QCOMPARE(recorder.reports.at(5).size, 10000);
}

void TestZipReader::folderEntry()
{
    ZipEntrySpec folder { "textures/", {} };
    folder.folder = true;
    ZipBuilder::write(archivePath(), { folder, { "textures/a.dds", "abc", 0 } });
    Recorder recorder;
    // The target is passed with a final slash here. The name reported for the folder must still
    // have a single separator between the target and the entry.
    QCOMPARE(zipExtract(archivePath(), target() + "/", recorder.progress()).outcome,
        ZipExtractResult::Done);
    // A folder has no data, so its EntryDone follows its EntryStart without any progress report.
    const QList<int> expected { ArchiveStart, EntryStart, EntryDone, EntryStart, EntryProgress,
        EntryDone, ArchiveDone };
    QCOMPARE(recorder.statuses(), expected);
    QCOMPARE(recorder.reports.at(1).fileName, native(target() + "/textures/"));
    QVERIFY(recorder.reports.at(1).isFolder);
    QVERIFY(QFileInfo(target() + "/textures").isDir());
}

void TestZipReader::damagedArchiveIsRefused_data()
{
    QTest::addColumn<QByteArray>("archive");
    const QByteArray whole = ZipBuilder::build({ { "a.dds", ZipBuilder::sampleData(5000) } });
    // Every row begins with the signature of a local file header. That is what separates these
    // archives from the rows of notAnArchive_data(), which expect NotAnArchive and no reports.
    QTest::newRow("cut off in the middle") << whole.left(whole.size() / 2);
    // One missing byte is enough: it leaves the end record, the last part of the archive,
    // incomplete.
    QTest::newRow("cut off before the end record") << whole.left(whole.size() - 1);
    QTest::newRow("only the signature") << QByteArray("PK\x03\x04", 4);
}

// Said as damaged, not taken for an archive without entries (whose package would then seem to
// lack its description).
void TestZipReader::damagedArchiveIsRefused()
{
    QFETCH(QByteArray, archive);
    TestSupport::writeFile(archivePath(), archive);
    Recorder recorder;
    const ZipExtractResult result = zipExtract(archivePath(), target(), recorder.progress());
    QCOMPARE(result.outcome, ZipExtractResult::Refused);
    QCOMPARE(result.reason,
        QStringLiteral("archiv je poškozený nebo neúplný: chybí v něm seznam souborů"));
    // The failure concerns the archive as a whole, so no EntryStart precedes it and the failed
    // report names the archive file instead of an entry.
    QCOMPARE(recorder.statuses(), (QList<int> { ArchiveStart, EntryFailed, ArchiveDone }));
    QCOMPARE(recorder.reports.at(1).reason, result.reason);
    QCOMPARE(recorder.reports.at(1).fileName, native(archivePath()));
    QVERIFY(namesIn(target()).isEmpty());
}

void TestZipReader::limitsBeforeUnpacking_data()
{
    QTest::addColumn<int>("size"); // of every entry's data
    QTest::addColumn<quint32>("declared"); // every entry's declared size; 0: as written
    QTest::addColumn<int>("entries");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QString>("refusal"); // empty: unpacked

    const qint64 noBound = ZipLimits::noBound;
    const qint64 packageDefault = ZipLimits::packageDefault;
    // Two entries of 65536 bytes declare 131072 together. The rows around that sum show that the
    // bound is inclusive: 131072 is accepted, and a bound of 131071 refuses the archive.
    QTest::newRow("within the bound") << 65536 << 0u << 2 << qint64(200000) << QString();
    QTest::newRow("exactly the bound") << 65536 << 0u << 2 << qint64(2 * 65536) << QString();
    QTest::newRow("one byte over the bound")
        << 65536 << 0u << 2 << qint64(2 * 65536 - 1) << "víc než povolených";
    // 0xFFFFFFFE is the largest size the 32-bit field can state, as 0xFFFFFFFF marks a ZIP64 size.
    // It is two bytes short of 4 GiB, which rounds to the 4096,0 MiB of the message.
    QTest::newRow("4 GiB declared, package bound")
        << 1 << 0xFFFFFFFEu << 1 << packageDefault
        << "zabral 4096,0 MiB, víc než povolených 512,0 MiB";
    // 3000 entries of nearly 4 GiB: no disk the tests run on has 12 TiB free.
    QTest::newRow("more than the disk holds, no bound")
        << 1 << 0xFFFFFFFEu << 3000 << noBound << "na disku cílové složky je volných jen";
}

// Nothing is written when the declared sizes are over a limit.
void TestZipReader::limitsBeforeUnpacking()
{
    QFETCH(int, size);
    QFETCH(quint32, declared);
    QFETCH(int, entries);
    QFETCH(qint64, bound);
    QFETCH(QString, refusal);
    QList<ZipEntrySpec> specs;
    for (int i = 0; i < entries; ++i)
        specs.append({ QByteArray("f") + QByteArray::number(i) + ".dds", QByteArray(size, 'x') });
    QByteArray archive = ZipBuilder::build(specs);
    // Only the headers change; the data stays at one byte per entry. A refusal can thus come from
    // the declared sizes alone, and the test needs no large files.
    if (declared)
        ZipBuilder::declareSize(archive, declared);
    TestSupport::writeFile(archivePath(), archive);
    Recorder recorder;
    const ZipExtractResult result
        = zipExtract(archivePath(), target(), recorder.progress(), { bound });
    // An accepted archive must have unpacked one file per entry; the checks after this branch are
    // for refused archives.
    if (refusal.isEmpty()) {
        QCOMPARE(result.outcome, ZipExtractResult::Done);
        QCOMPARE(namesIn(target()).size(), entries);
        return;
    }
    QCOMPARE(result.outcome, ZipExtractResult::Refused);
    QVERIFY2(result.reason.contains(refusal), qPrintable(result.reason));
    QCOMPARE(recorder.statuses(), (QList<int> { ArchiveStart, EntryFailed, ArchiveDone }));
    QCOMPARE(recorder.reports.at(1).reason, result.reason);
    // Stricter than an empty listing: the target folder itself must not have been created.
    QVERIFY(!QFileInfo::exists(target()));
}

// The per-entry bookkeeping (names met, room on the disk) keeps a large package unpackable.
void TestZipReader::tenThousandEntriesWithinTheLimits()
{
    QList<ZipEntrySpec> specs;
    // Each file holds its own number, so no content is longer than four bytes and the time goes
    // into the handling of entries.
    for (int i = 0; i < 10000; ++i)
        specs.append({ "f/" + QByteArray::number(i) + ".dds", QByteArray::number(i) });
    ZipBuilder::write(archivePath(), specs);
    const ZipExtractResult result
        = zipExtract(archivePath(), target(), [](const ZipReport &) { return true; });
    QCOMPARE(result.outcome, ZipExtractResult::Done);
    QCOMPARE(result.filesWritten, 10000);
    QCOMPARE(namesIn(target() + "/f").size(), 10000);
}

void TestZipReader::entryYieldingMoreThanDeclaredFails()
{
    // A deflated entry of 1 MiB that says it holds 1000 bytes, as an archive bomb would.
    QByteArray archive
        = ZipBuilder::build({ { "bomb.dds", QByteArray(1 << 20, '\0') }, { "b.dds", "b" } });
    // Both entries now declare 1000 bytes, "b.dds" with its single byte as well. The declared
    // total is small, so the check before unpacking has no reason to refuse the archive.
    ZipBuilder::declareSize(archive, 1000);
    TestSupport::writeFile(archivePath(), archive);
    Recorder recorder;
    const ZipExtractResult result
        = zipExtract(archivePath(), target(), recorder.progress(), { ZipLimits::noBound });
    QCOMPARE(result.outcome, ZipExtractResult::EntryFailed);
    // Only the end of the list is compared, so the test does not depend on how many blocks were
    // reported before the excess was noticed.
    QCOMPARE(recorder.statuses().mid(recorder.statuses().size() - 2),
        (QList<int> { EntryFailed, ArchiveDone }));
    QVERIFY2(!result.reason.isEmpty(), "the failed entry says why");
    // Neither the part of the first file written so far nor the second entry may be found: the
    // failed file is removed and the extraction ends with it.
    QVERIFY(namesIn(target()).isEmpty());
}

void TestZipReader::duplicateNames_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("fails");
    // Names count as the same when they differ only in letter case or in the kind of separator, in
    // folder parts as well as in the file name.
    QTest::newRow("same name twice") << QByteArray("oat.i3d") << QByteArray("oat.i3d") << true;
    QTest::newRow("other letter case") << QByteArray("OAT.I3D") << QByteArray("oat.i3d") << true;
    QTest::newRow("in a folder, other case")
        << QByteArray("tex/a.dds") << QByteArray("TEX/A.DDS") << true;
    QTest::newRow("other separator") << QByteArray("tex\\a.dds") << QByteArray("tex/a.dds") << true;
    QTest::newRow("different names") << QByteArray("oat.i3d") << QByteArray("oat2.i3d") << false;
}

// The second of two names that are one file on Windows fails; the first stays as it was.
void TestZipReader::duplicateNames()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, fails);
    if (first == second) {
        // libzip adds no name twice: the second name is written apart and then made the same.
        QByteArray apart = second;
        // Only the last character changes, "oat.i3d" to "oat.i3_", so both names have the same
        // length. The replacement below then renames the entry in its local header and in the
        // central directory without moving any offset.
        apart.back() = '_';
        QByteArray archive = ZipBuilder::build({ { first, "first" }, { apart, "second" } });
        archive.replace(apart, second);
        TestSupport::writeFile(archivePath(), archive);
    } else {
        ZipBuilder::write(archivePath(), { { first, "first" }, { second, "second" } });
    }
    Recorder recorder;
    const ZipExtractResult result = zipExtract(archivePath(), target(), recorder.progress());
    if (!fails) {
        QCOMPARE(result.outcome, ZipExtractResult::Done);
        return;
    }
    QCOMPARE(result.outcome, ZipExtractResult::EntryFailed);
    // The reason names the entry that came first, in its own letter case but with "/" as the
    // separator: "tex\a.dds" is reported as "tex/a.dds".
    QCOMPARE(result.reason,
        QStringLiteral("archiv už obsahuje soubor %1 (velikost písmen se nerozlišuje)")
            .arg(QString::fromLatin1(first).replace(u'\\', u'/')));
    // One file with the content of the first entry: the second has neither overwritten it nor been
    // added beside it.
    QCOMPARE(filesBelow(target()).values(), QList<QByteArray> { "first" });
}

void TestZipReader::byteSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("size");
    // The units are powers of 1024 and may be written in either case; -1 stands for text that is
    // not accepted.
    QTest::newRow("bytes") << "1048576" << qint64(1048576);
    QTest::newRow("kibibytes") << "64K" << qint64(65536);
    QTest::newRow("mebibytes") << "700M" << qint64(700) * 1048576;
    QTest::newRow("gibibytes, small letter") << "6g" << (qint64(6) << 30);
    QTest::newRow("tebibytes") << "2T" << (qint64(2) << 40);
    // 8388607 is 2^23 - 1, and a tebibyte is 2^40 bytes, so the product is 2^63 - 2^40 and fits a
    // qint64. One tebibyte more makes 2^63, just past the largest value, so the next row must be
    // rejected and not wrap round to a negative size.
    QTest::newRow("largest that fits") << "8388607T" << (qint64(8388607) << 40);
    QTest::newRow("too large to hold") << "8388608T" << qint64(-1);
    // The digits alone are already too large for 64 bits, before any unit is applied.
    QTest::newRow("twenty digits") << "99999999999999999999" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("negative") << "-5M" << qint64(-1);
    QTest::newRow("fraction") << "1.5G" << qint64(-1);
    QTest::newRow("unknown unit") << "5X" << qint64(-1);
    QTest::newRow("blank inside") << "5 M" << qint64(-1);
}

void TestZipReader::byteSizes()
{
    QFETCH(QString, text);
    QFETCH(qint64, size);
    QCOMPARE(parseByteSize(text), size);
}

void TestZipReader::encryptedEntryStopsTheArchive()
{
    ZipEntrySpec secret { "b.txt", "tajny obsah" };
    secret.encrypted = true;
    ZipBuilder::write(archivePath(), { { "a.txt", "prvni" }, secret, { "c.txt", "treti" } });
    Recorder recorder;
    const ZipExtractResult result = zipExtract(archivePath(), target(), recorder.progress());
    QCOMPARE(result.outcome, ZipExtractResult::EntryFailed);
    // The encrypted entry is announced and then fails without progress. No start follows for
    // "c.txt", although it could be read: the first failing entry ends the archive, and what was
    // unpacked before it stays.
    const QList<int> expected { ArchiveStart, EntryStart, EntryProgress, EntryDone, EntryStart,
        EntryFailed, ArchiveDone };
    QCOMPARE(recorder.statuses(), expected);
    QCOMPARE(namesIn(target()), QStringList { "a.txt" });
}

void TestZipReader::crcMismatchFailsTheEntry()
{
    const QByteArray data = ZipBuilder::sampleData(70000);
    // Method 0 stores the bytes as they are, so a changed bit spoils the content and nothing else;
    // in deflated data it could break the decoding first.
    QByteArray archive = ZipBuilder::build({ { "a.dds", data, 0 } });
    // Byte 40000 lies well inside the 70000 bytes of data. Flipping its lowest bit keeps the
    // length right, so only the checksum can reveal the change.
    archive[firstDataOffset(archive) + 40000] = char(archive[firstDataOffset(archive) + 40000] ^ 1);
    TestSupport::writeFile(archivePath(), archive);
    Recorder recorder;
    QCOMPARE(zipExtract(archivePath(), target(), recorder.progress()).outcome,
        ZipExtractResult::EntryFailed);
    // The checksum can be judged only after the last byte, so progress reports come before the
    // failure. The file, complete in length by then, must be gone afterwards.
    QCOMPARE(recorder.statuses().mid(recorder.statuses().size() - 2),
        (QList<int> { EntryFailed, ArchiveDone }));
    QVERIFY(!recorder.statuses().contains(EntryDone));
    QVERIFY(namesIn(target()).isEmpty());
}

void TestZipReader::damagedDeflateDataIsSerious()
{
    QByteArray archive = ZipBuilder::build({ { "a.dds", ZipBuilder::sampleData(70000) } });
    // The lowest three bits of the first byte are the header of the first block: a final-block
    // flag and the two-bit type. With 0xFF the type bits are 11, which is 3.
    archive[firstDataOffset(archive)] = char(0xFF); // block type 3 does not exist
    TestSupport::writeFile(archivePath(), archive);
    Recorder recorder;
    QCOMPARE(zipExtract(archivePath(), target(), recorder.progress()).outcome,
        ZipExtractResult::SeriousError);
    // A serious error is itself the last report. Unlike a failed entry, it is not followed by
    // ArchiveDone.
    QCOMPARE(recorder.statuses(), (QList<int> { ArchiveStart, EntryStart, SeriousError }));
    QVERIFY(namesIn(target()).isEmpty());
}

void TestZipReader::notAnArchive_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("text") << QByteArray("Toto neni archiv.\r\n") << true;
    QTest::newRow("empty file") << QByteArray() << true;
    // The end record consists of its four-byte signature and 18 more bytes. With zeros there it is
    // well formed but lists no entries, and such an archive is treated like a file that is none.
    QTest::newRow("empty archive") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << true;
    QTest::newRow("missing") << QByteArray() << false;
}

void TestZipReader::notAnArchive()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    // The "missing" row leaves the path without a file, whereas "empty file" creates one of zero
    // bytes.
    if (exists)
        TestSupport::writeFile(archivePath(), content);
    Recorder recorder;
    QCOMPARE(zipExtract(archivePath(), target(), recorder.progress()).outcome,
        ZipExtractResult::NotAnArchive);
    // The progress routine is not called at all, not even with ArchiveStart, so a caller learns of
    // this case from the outcome alone.
    QVERIFY(recorder.reports.isEmpty());
    QCOMPARE(zipTotalSize(archivePath()), 0);
    QVERIFY(!QFileInfo::exists(target()));
}

void TestZipReader::stopsWhenTheRoutineSaysSo()
{
    ZipBuilder::write(
        archivePath(), { { "a.dds", ZipBuilder::sampleData(100000) }, { "b.dds", "b" } });
    Recorder recorder;
    // The first file takes several blocks, so the answer false comes while it is still being
    // written.
    recorder.stopAtStatus = EntryProgress;
    QCOMPARE(zipExtract(archivePath(), target(), recorder.progress()).outcome,
        ZipExtractResult::Stopped);
    // After the refusal no further report follows, neither EntryFailed nor ArchiveDone, and the
    // file begun is removed.
    QCOMPARE(recorder.statuses(), (QList<int> { ArchiveStart, EntryStart, EntryProgress }));
    QVERIFY(namesIn(target()).isEmpty());
}

void TestZipReader::entryNames_data()
{
    QTest::addColumn<QByteArray>("rawName");
    QTest::addColumn<bool>("utf8Flag");
    QTest::addColumn<QString>("expected");
    // Without the UTF-8 flag a name is read in code page 437, where byte 0x82 is "é", 0x94 "ö" and
    // 0x9a "Ü". With the flag its bytes are taken as UTF-8.
    QTest::newRow("code page 437")
        << QByteArray("\x82t\x94\x9a.txt") << false << QStringLiteral("ét\u00f6\u00dc.txt");
    QTest::newRow("box drawing 437")
        << QByteArray("\xc9\xcd\xbb.txt") << false << QStringLiteral("\u2554\u2550\u2557.txt");
    QTest::newRow("utf-8 flag") << QByteArray("pšenice.dds") << true
                                << QStringLiteral("pšenice.dds");
    QTest::newRow("backslashes") << QByteArray("textury\\pole\\a.dds") << false
                                 << QStringLiteral("textury/pole/a.dds");
    // close to a name that Windows keeps for itself, and still a file's
    QTest::newRow("COM10") << QByteArray("COM10.dds") << false << QStringLiteral("COM10.dds");
    QTest::newRow("device name inside")
        << QByteArray("console.xml") << false << QStringLiteral("console.xml");
    // Only the part before the first dot can be a device name, so "aux" as an extension is
    // harmless. In the next row that part is a single blank.
    QTest::newRow("device name after a dot")
        << QByteArray("oves.aux") << false << QStringLiteral("oves.aux");
    QTest::newRow("leading blank and dot")
        << QByteArray(" .nul.dds") << false << QStringLiteral(" .nul.dds");
}

void TestZipReader::entryNames()
{
    QFETCH(QByteArray, rawName);
    QFETCH(bool, utf8Flag);
    QFETCH(QString, expected);
    ZipEntrySpec entry { rawName, "obsah" };
    entry.utf8Flag = utf8Flag;
    ZipBuilder::write(archivePath(), { entry });
    Recorder recorder;
    QCOMPARE(
        zipExtract(archivePath(), target(), recorder.progress()).outcome, ZipExtractResult::Done);
    // Index 1 is the EntryStart, which must name the file already decoded; the file is then read
    // back under the same name from the disk.
    QCOMPARE(recorder.reports.at(1).fileName, native(target() + "/" + expected));
    QCOMPARE(TestSupport::readFile(target() + "/" + expected), QByteArray("obsah"));
}

void TestZipReader::nameSplitting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<QString>("joined");
    QTest::addColumn<bool>("isFolder");
    // safe names
    QTest::newRow("plain") << "a.dds" << true << "a.dds" << false;
    QTest::newRow("nested") << "textury/a.dds" << true << "textury/a.dds" << false;
    QTest::newRow("folder") << "textury/" << true << "textury" << true;
    // Parts that are "." and empty parts between two slashes are dropped, so the joined name is
    // shorter than the one given.
    QTest::newRow("dot and doubled") << "./textury//a.dds" << true << "textury/a.dds" << false;
    // Two dots mean the parent only when they are a whole part of the path; inside a longer name
    // they are kept.
    QTest::newRow("dots in name") << "a..b/..c" << true << "a..b/..c" << false;
    // unsafe names
    QTest::newRow("parent") << "../x" << false << "" << false;
    QTest::newRow("parent inside") << "a/../../x" << false << "" << false;
    QTest::newRow("parent backslash") << "a\\..\\x" << false << "" << false;
    QTest::newRow("absolute") << "/abs" << false << "" << false;
    QTest::newRow("absolute backslash") << "\\abs" << false << "" << false;
    QTest::newRow("drive") << "C:\\x" << false << "" << false;
    // A colon makes the name unsafe wherever it stands: after a drive letter with or without a
    // separator, and, in the next row, before the name of an NTFS stream.
    QTest::newRow("drive relative") << "C:x" << false << "" << false;
    QTest::newRow("stream") << "a.txt:stream" << false << "" << false;
    QTest::newRow("empty") << "" << false << "" << false;
    // Dropping the "." leaves no part that could name a file, so the name is unsafe just like the
    // empty one.
    QTest::newRow("only dots") << "./" << false << "" << true;
}

void TestZipReader::nameSplitting()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QFETCH(QString, joined);
    QFETCH(bool, isFolder);
    const ZipNames::EntryPath path = ZipNames::split(name);
    QCOMPARE(path.safe, safe);
    // The parts and the folder flag are compared for safe names only; what the split leaves in
    // them for an unsafe name is not laid down here.
    if (safe) {
        QCOMPARE(path.components.join('/'), joined);
        QCOMPARE(path.isFolder, isFolder);
    }
}

void TestZipReader::hostileNamesWriteNothingOutside_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<quint32>("unixMode");
    QTest::addColumn<QString>("reason");
    const QString outside = QStringLiteral("jméno souboru by vedlo mimo cílovou složku");
    // These helpers build the full expected message, so a row passes only when the entry was
    // refused for its own reason and not by some other check.
    const auto device = [](const char *name) {
        return QStringLiteral("jméno \"%1\" je ve Windows vyhrazené pro zařízení").arg(name);
    };
    const auto forbidden = [](const char *name, const char *character) {
        return QStringLiteral("jméno \"%1\" obsahuje znak %2, který Windows ve jménech nepovoluje")
            .arg(name, character);
    };
    const auto dropped = [](const char *name) {
        return QStringLiteral(
            "jméno \"%1\" končí tečkou nebo mezerou, kterou Windows ze jména vypustí")
            .arg(name);
    };
    // out of the target folder
    QTest::newRow("parent") << QByteArray("../x") << 0u << outside;
    QTest::newRow("parent backslash") << QByteArray("..\\x") << 0u << outside;
    QTest::newRow("parent inside") << QByteArray("a/../../x") << 0u << outside;
    // The temporary folder is not known when the rows are made; the test puts its path in place of
    // the marker to get an absolute name.
    QTest::newRow("absolute") << QByteArray("@SANDBOX@/abs") << 0u << outside;
    QTest::newRow("drive letter") << QByteArray("C:\\x") << 0u << outside;
    // The octal mode is the Unix type for a symbolic link, 0120000, with the permission bits 0777.
    QTest::newRow("link entry") << QByteArray("link") << 0120777u
                                << QStringLiteral("soubor je symbolický odkaz");
    QTest::newRow("control character")
        << QByteArray("a\x01.dds") << 0u << QStringLiteral("jméno souboru obsahuje řídicí znaky");
    // names that Windows, and Wine for the game, give to a device
    QTest::newRow("CON") << QByteArray("CON") << 0u << device("CON");
    QTest::newRow("aux with an extension") << QByteArray("aux.dds") << 0u << device("aux.dds");
    QTest::newRow("mixed case") << QByteArray("Con.xml") << 0u << device("Con.xml");
    QTest::newRow("two extensions") << QByteArray("nul.tar.gz") << 0u << device("nul.tar.gz");
    // Blanks between the device name and the dot do not count, so "prn .dds" still means the
    // device.
    QTest::newRow("blank before the extension")
        << QByteArray("prn .dds") << 0u << device("prn .dds");
    QTest::newRow("COM1") << QByteArray("com1.i3d") << 0u << device("com1.i3d");
    QTest::newRow("LPT9") << QByteArray("LPT9") << 0u << device("LPT9");
    QTest::newRow("console input") << QByteArray("conin$") << 0u << device("conin$");
    // Every part of the path is checked, and the message quotes only the part at fault: "NUL" here
    // and, in the next row, "aux" without its slash.
    QTest::newRow("a folder on the way") << QByteArray("textury/NUL/a.dds") << 0u << device("NUL");
    QTest::newRow("folder entry") << QByteArray("aux/") << 0u << device("aux");
    // names that Windows keeps otherwise than written
    QTest::newRow("final dot") << QByteArray("file.") << 0u << dropped("file.");
    QTest::newRow("final blank") << QByteArray("tex.dds ") << 0u << dropped("tex.dds ");
    // The rule for a final dot or blank holds for folder parts too, and again the message names
    // just that part.
    QTest::newRow("folder with a final dot")
        << QByteArray("textury./a.dds") << 0u << dropped("textury.");
    QTest::newRow("less than") << QByteArray("a<b.dds") << 0u << forbidden("a<b.dds", "<");
    QTest::newRow("greater than") << QByteArray("a>b.dds") << 0u << forbidden("a>b.dds", ">");
    QTest::newRow("quote") << QByteArray("a\"b.dds") << 0u << forbidden("a\"b.dds", "\"");
    QTest::newRow("bar") << QByteArray("a|b.dds") << 0u << forbidden("a|b.dds", "|");
    QTest::newRow("question mark") << QByteArray("a?.dds") << 0u << forbidden("a?.dds", "?");
    QTest::newRow("star") << QByteArray("*.dds") << 0u << forbidden("*.dds", "*");
}

void TestZipReader::hostileNamesWriteNothingOutside()
{
    QFETCH(QByteArray, name);
    QFETCH(quint32, unixMode);
    QFETCH(QString, reason);
    name.replace("@SANDBOX@", QFile::encodeName(m_dir->path()));
    // The data of a link entry is the path it leads to. Here that is a place in the temporary
    // folder but outside the target, so a link that was made and followed would be noticed.
    ZipEntrySpec hostile { name, unixMode ? QFile::encodeName(m_dir->path()) + "/x" : "zlo" };
    hostile.unixMode = unixMode;
    // Harmless entries stand on both sides of the hostile one: the first must be unpacked and
    // remain, the last must not be reached.
    ZipBuilder::write(archivePath(), { { "before.txt", "1" }, hostile, { "after.txt", "2" } });
    // Taken after the archive was written, so the archive is part of the list and the target
    // folder is the only name that may be added.
    const QStringList sandboxBefore = namesIn(m_dir->path());

    Recorder recorder;
    QCOMPARE(zipExtract(archivePath(), target(), recorder.progress()).outcome,
        ZipExtractResult::EntryFailed);
    const QList<int> expected { ArchiveStart, EntryStart, EntryProgress, EntryDone, EntryStart,
        EntryFailed, ArchiveDone };
    QCOMPARE(recorder.statuses(), expected);
    // Index 5 is the EntryFailed: the first entry takes the positions 1 to 3 and the hostile one
    // starts at 4.
    QCOMPARE(recorder.reports.at(5).reason, reason);
    QCOMPARE(namesIn(target()), QStringList { "before.txt" });
    // The listing is sorted, and "cil" comes after "balik.pkx", so appending it gives the expected
    // order.
    QCOMPARE(namesIn(m_dir->path()), sandboxBefore + QStringList { "cil" });
    QVERIFY(!QFileInfo(target() + "/link").isSymLink());
}

void TestZipReader::linksAlreadyInTheTargetAreNotFollowed_data()
{
    QTest::addColumn<QString>("link"); // in the target
    QTest::addColumn<QString>("leadsTo"); // below the folder "venku" beside the target
    QTest::addColumn<QByteArray>("entry");
    // An empty second column makes the link lead to the folder "venku" itself, and the entry then
    // tries to create a new file through it. In the other row the entry has the name of the link
    // and would overwrite the file behind it.
    QTest::newRow("link to a folder") << "slozka"
                                      << "" << QByteArray("slozka/novy.txt");
    QTest::newRow("link to a file") << "soubor.txt"
                                    << "soubor.txt" << QByteArray("soubor.txt");
}

void TestZipReader::linksAlreadyInTheTargetAreNotFollowed()
{
    QFETCH(QString, link);
    QFETCH(QString, leadsTo);
    QFETCH(QByteArray, entry);
    const QString outside = m_dir->filePath("venku");
    TestSupport::writeFile(outside + "/soubor.txt", "puvodni");
    // The target has to exist before the extraction, since the link is placed inside it.
    QDir().mkpath(target());
    // cleanPath() removes the final slash that an empty leadsTo leaves behind.
    const bool linked = makeLink(QDir::cleanPath(outside + "/" + leadsTo), target() + "/" + link);
#ifdef Q_OS_WIN
    if (!linked)
        QSKIP("the system made no link: Windows makes a link to a file only in Developer Mode or "
              "with the right to create symbolic links, and Wine makes no links at all");
#else
    QVERIFY(linked);
#endif

    ZipBuilder::write(archivePath(), { { entry, "prepsano" } });
    Recorder recorder;
    QCOMPARE(zipExtract(archivePath(), target(), recorder.progress()).outcome,
        ZipExtractResult::EntryFailed);
    // The folder outside must have gained no file, which covers the folder link, and its file must
    // keep its content, which covers the file link.
    QCOMPARE(namesIn(outside), QStringList { "soubor.txt" });
    QCOMPARE(TestSupport::readFile(outside + "/soubor.txt"), QByteArray("puvodni"));
}

void TestZipReader::tooLongNameFailsTheEntry()
{
    // Usual file systems allow 255 characters or bytes for one name, so a part of 300 cannot be
    // created. The first entry has it in the file name, the second in a folder.
    ZipBuilder::write(archivePath(),
        { { QByteArray(300, 'a') + ".dds", "x" },
            { "b/" + QByteArray(300, 'b') + "/c.dds", "y" } });
    Recorder recorder;
    QCOMPARE(zipExtract(archivePath(), target(), recorder.progress()).outcome,
        ZipExtractResult::EntryFailed);
    // One start and one failure are expected in all: the first entry ends the extraction before
    // the second is tried.
    QCOMPARE(
        recorder.statuses(), (QList<int> { ArchiveStart, EntryStart, EntryFailed, ArchiveDone }));
    QVERIFY(namesIn(target()).isEmpty());
}

void TestZipReader::legacyArchivesMatchTheReference_data()
{
    QTest::addColumn<QString>("archive");
    // The method numbers are those of the ZIP format: 1 is shrink, 2 to 5 are reduce, 6 is implode
    // and 7 is tokenize. The rows expect shrink and implode to unpack and name a method only for
    // reduce and tokenize.
    QTest::addColumn<int>("failingMethod"); // the method of the entry that fails; 0: none fails
    QTest::newRow("shrunk xml") << "cc-SHRUNK.ZIP" << 0;
    QTest::newRow("implode 4K 2 trees") << "cc-imploding-4Kdict-2trees.zip" << 0;
    QTest::newRow("implode 8K 3 trees") << "cc-imploding-8Kdict-3trees.zip" << 0;
    QTest::newRow("implode lorem") << "cc-lorem-ipsum-implode.zip" << 0;
    QTest::newRow("implode moby") << "cc-moby-imploded.zip" << 0;
    QTest::newRow("tokenize") << "cc-moby.zip" << 7;
    QTest::newRow("implode example") << "ou-example-i.zip" << 0;
    QTest::newRow("reduce example") << "ou-example-r.zip" << 5;
    QTest::newRow("shrink example") << "ou-example-s.zip" << 0;
    QTest::newRow("implode mixed") << "sc-Zip.implode.zip" << 0;
    QTest::newRow("shrink then reduce") << "sc-Zip.reduce1.zip" << 2;
    QTest::newRow("shrink partial clears") << "sc-Zip.shrink.zip" << 0;
    QTest::newRow("implode text") << "zr-implode.zip" << 0;
    QTest::newRow("reduce text") << "zr-reduce.zip" << 5;
    QTest::newRow("shrink text") << "zr-shrink.zip" << 0;
}

void TestZipReader::legacyArchivesMatchTheReference()
{
    QFETCH(QString, archive);
    QFETCH(int, failingMethod);
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        QSKIP("unzip is not installed");
    const QString path = TestSupport::sharedPath(QStringLiteral("fixtures/zip-legacy/") + archive);
    PLODEX_REQUIRE_SHARED(path);
    const QString reference = m_dir->filePath(QStringLiteral("reference"));
    QDir().mkpath(reference);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed locale keeps the file names that unzip writes independent of the settings of the
    // machine running the test.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(reference);
    // -q keeps unzip quiet, and -o lets it overwrite without asking; a question would leave it
    // waiting for an answer until the time runs out.
    process.start(unzip, { QStringLiteral("-qo"), path });
    QVERIFY(process.waitForFinished(60000));

    Recorder recorder;
    const ZipExtractResult result = zipExtract(path, target(), recorder.progress());
    const QMap<QString, QByteArray> ours = filesBelow(target());
    const QMap<QString, QByteArray> theirs = filesBelow(reference);
    // An empty reference would let the comparison below pass without comparing anything, so it is
    // accepted only for archives in which an entry is expected to fail.
    QVERIFY(!theirs.isEmpty() || failingMethod != 0);
    // Runs over our files only: each must exist in the reference with the same bytes. That the
    // reference holds no further files is required just below, and only when nothing fails,
    // because a failed entry cuts our set short.
    for (auto it = ours.cbegin(); it != ours.cend(); ++it) {
        QVERIFY2(theirs.contains(it.key()), qPrintable(it.key()));
        PLODEX_COMPARE_BYTES(it.value(), theirs.value(it.key()));
    }
    if (failingMethod == 0) {
        QCOMPARE(result.outcome, ZipExtractResult::Done);
        QCOMPARE(ours.keys(), theirs.keys());
    } else {
        QCOMPARE(result.outcome, ZipExtractResult::EntryFailed);
        QCOMPARE(recorder.statuses().mid(recorder.statuses().size() - 2),
            (QList<int> { EntryFailed, ArchiveDone }));
        // The third report from the end is the EntryStart of the failing entry, ahead of
        // EntryFailed and ArchiveDone. Its method must be the expected one, and no progress may
        // lie in between.
        QCOMPARE(recorder.reports.at(recorder.reports.size() - 3).method, quint16(failingMethod));
    }
}

void TestZipReader::legacyDecodersRejectCutData_data()
{
    QTest::addColumn<QString>("archive");
    QTest::newRow("shrink") << "ou-example-s.zip";
    QTest::newRow("implode 4K 2 trees") << "ou-example-i.zip";
    QTest::newRow("implode 8K 3 trees") << "cc-lorem-ipsum-implode.zip";
}

// The decoders on their own: whole data decodes with the stored CRC, in blocks of at most
// 32 KiB; cut data is damaged, never a short success.
void TestZipReader::legacyDecodersRejectCutData()
{
    QFETCH(QString, archive);
    const QString path = TestSupport::sharedPath(QStringLiteral("fixtures/zip-legacy/") + archive);
    PLODEX_REQUIRE_SHARED(path);
    const QByteArray bytes = TestSupport::readFile(path);
    // Returns an unsigned 32-bit value, so that u32() can shift the upper half by 16 bits without
    // touching a sign.
    const auto u16
        = [&](int at) { return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8; };
    const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    // The fields are read from the local header of the first entry: flags at 6, method at 8,
    // checksum at 14, compressed size at 18, unpacked size at 22, and the lengths of the name and
    // the extra field at 26 and 28.
    const quint16 flags = quint16(u16(6));
    const quint16 method = quint16(u16(8));
    const quint32 crc = u32(14);
    const QByteArray compressed = bytes.mid(30 + u16(26) + u16(28), u32(18));
    const qint64 size = u32(22);

    const auto decode = [&](const QByteArray &input, QByteArray &output) {
        // Both calls below share one output array, so what the first decoded must not remain for
        // the second.
        output.clear();
        const LegacyDecoders::BlockSink sink = [&](const char *data, qsizetype length) {
            // A block over the limit is refused and left out of the output, so the size compared
            // below would come out short.
            if (length > LegacyDecoders::BlockSize)
                return false;
            output.append(data, length);
            return true;
        };
        // Method 1 is shrink, and anything else in these fixtures goes to explode(). That one also
        // needs the flags, in which ZIP records the dictionary size and the number of trees of
        // imploded data.
        return method == 1 ? LegacyDecoders::unshrink(input, size, sink)
                           : LegacyDecoders::explode(input, size, flags, sink);
    };
    QByteArray output;
    QCOMPARE(decode(compressed, output), LegacyDecoders::Result::Ok);
    QCOMPARE(output.size(), size);
    QCOMPARE(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(output.constData()), uInt(output.size()))),
        crc);
    // Half of the input with the full size still expected: the decoder must notice that the data
    // ends too early.
    QCOMPARE(
        decode(compressed.left(compressed.size() / 2), output), LegacyDecoders::Result::Damaged);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestZipReader)
#include "tst_zipreader.moc"
