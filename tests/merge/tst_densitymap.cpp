/*
 * Checks how the file for a new density map is named, sized and created below a game folder. The
 * names come first, since both the width lookup and the copy work from them. The width of the
 * existing map, read from its PNG or GRLE file, then selects an empty template, and that template
 * is copied to the new path. Damaged pictures must raise an error, while a failed copy must only
 * leave a line in the log. Tests that touch the disk work in a temporary folder of their own, and
 * the templates are read from the program's data folder.
 */
#include "merge/DensityMap.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

namespace {
// A path written with "\" in the platform's own form.
QString native(QString path)
{
    return path.replace(u'\\', Paths::separator());
}

// Writes the signature, a byte of 1 and the low 16 bits of the width, low byte first, at offsets 5
// and 6 for a four-letter signature: 2048 is 0x0800 and becomes 00 08. The final resize either
// pads with zeros or cuts the header short, which is how the rows with 11 and 10 bytes are made.
QByteArray grleHeader(const char *signature, int width, int size = 21)
{
    QByteArray bytes(signature);
    bytes.append(char(1));
    bytes.append(char(width & 0xFF));
    bytes.append(char((width >> 8) & 0xFF));
    bytes.resize(size, '\0');
    return bytes;
}

// The folder must already exist, because QImage does not create it. By default a failing QVERIFY
// here marks the test as failed but returns only from this helper, so the caller goes on.
void writePng(const QString &path, int width)
{
    QImage image(width, 4, QImage::Format_Grayscale8);
    image.fill(0);
    QVERIFY(image.save(path, "PNG"));
}

const QString dataFolder = QStringLiteral(PLODEX_BIN_DIR);
const QString stamp = QStringLiteral("14122009_90507");
} // namespace

// Qt Test finds the private slots through the meta-object and runs each one once for every row
// that the slot of the same name with "_data" supplies. The QFETCH names must match the column
// names exactly, type included.
class TestDensityMap : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void width_data();
    void width();
    void unreadablePngRaises_data();
    void unreadablePngRaises();
    void templatesAreEmptyMaps_data();
    void templatesAreEmptyMaps();
    void namesFollowTheDisk_data();
    void namesFollowTheDisk();
    void createCopiesTheTemplate();
    void createFailuresAreOnlyLogged();
};

void TestDensityMap::names_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("oldGrle");
    QTest::addColumn<QString>("oldPng");
    QTest::addColumn<QString>("newPath");
    QTest::newRow("worked example") << "map01/wheat_density.png"
                                    << "map01/wheat_density_57.png"
                                    << "G\\data\\maps\\map01\\wheat_density.grle"
                                    << "G\\data\\maps\\map01\\wheat_density.png"
                                    << "G\\data\\maps\\map01\\wheat_density_57.png";
    // An empty name is not refused: the suffix and the extensions are simply put after nothing.
    QTest::newRow("empty") << ""
                           << "_57.png"
                           << "G\\data\\maps\\.grle"
                           << "G\\data\\maps\\.png"
                           << "G\\data\\maps\\_57.png";
    QTest::newRow("no extension") << "map01/wheat_density"
                                  << "map01/wheat_density_57.png"
                                  << "G\\data\\maps\\map01\\wheat_density.grle"
                                  << "G\\data\\maps\\map01\\wheat_density.png"
                                  << "G\\data\\maps\\map01\\wheat_density_57.png";
    // The extension may only be looked for after the last slash. Cutting at the last dot of the
    // whole name would turn this one into "map_57.png".
    QTest::newRow("dot in a folder") << "map.v2/wheat"
                                     << "map.v2/wheat_57.png"
                                     << "G\\data\\maps\\map.v2\\wheat.grle"
                                     << "G\\data\\maps\\map.v2\\wheat.png"
                                     << "G\\data\\maps\\map.v2\\wheat_57.png";
    // Only the last extension is dropped, so "a.b" remains and takes the suffix or the other
    // extension.
    QTest::newRow("two dots") << "a.b.grle"
                              << "a.b_57.png"
                              << "G\\data\\maps\\a.b.grle"
                              << "G\\data\\maps\\a.b.png"
                              << "G\\data\\maps\\a.b_57.png";
    // ".." is taken as Windows takes it, before any name is looked up.
    QTest::newRow("parent folder") << "../foliage/d.png"
                                   << "../foliage/d_57.png"
                                   << "G\\data\\foliage\\d.grle"
                                   << "G\\data\\foliage\\d.png"
                                   << "G\\data\\foliage\\d_57.png";
}

void TestDensityMap::names()
{
    QFETCH(QString, fileName);
    QFETCH(QString, newName);
    QFETCH(QString, oldGrle);
    QFETCH(QString, oldPng);
    QFETCH(QString, newPath);
    const DensityMapNames names = densityMapNames(fileName, 57, QStringLiteral("G"));
    // The new name stays in the map's own spelling, with forward slashes and even a leading "..",
    // whereas the three paths are resolved and use the platform's separator.
    QCOMPARE(names.newName, newName);
    QCOMPARE(names.oldGrlePath, native(oldGrle));
    QCOMPARE(names.oldPngPath, native(oldPng));
    QCOMPARE(names.newPath, native(newPath));
    // A game folder that already ends in a separator gets no second one.
    QCOMPARE(densityMapNames(fileName, 57, QStringLiteral("G/")).newPath,
        QStringLiteral("G/") + native(newPath).mid(2));
}

void TestDensityMap::width_data()
{
    QTest::addColumn<QByteArray>("grle"); // empty: no file
    QTest::addColumn<int>("pngWidth"); // 0: no file
    QTest::addColumn<int>("expected");
    QTest::newRow("grle header") << grleHeader("GRLE", 2048) << 0 << 2048;
    // These two rows pin the shortest header that is accepted: 11 bytes give the stored width, 10
    // bytes give the default of 4096, just as if there were no file.
    QTest::newRow("grle 11 bytes") << grleHeader("GRLE", 512, 11) << 0 << 512;
    QTest::newRow("grle 10 bytes") << grleHeader("GRLE", 512, 10) << 0 << 4096;
    // The signature is compared with regard to letter case, so this also ends at the default.
    QTest::newRow("small signature") << grleHeader("grle", 512) << 0 << 4096;
    // The width is passed on as stored, even though no template has this size; the failure comes
    // only when the copy is attempted.
    QTest::newRow("width 1000") << grleHeader("GRLE", 1000) << 0 << 1000;
    QTest::newRow("no file") << QByteArray() << 0 << 4096;
    // With both files present the picture wins, whatever the GRLE header says.
    QTest::newRow("png decides") << grleHeader("GRLE", 2048) << 256 << 256;
    QTest::newRow("png alone") << QByteArray() << 1024 << 1024;
}

void TestDensityMap::width()
{
    QFETCH(QByteArray, grle);
    QFETCH(int, pngWidth);
    QFETCH(int, expected);
    QTemporaryDir game;
    const DensityMapNames names = densityMapNames(QStringLiteral("map01/d.png"), 5, game.path());
    if (!grle.isEmpty())
        TestSupport::writeFile(names.oldGrlePath, grle);
    if (pngWidth) {
        // Creates map01 when no GRLE file has done so already; the picture then overwrites the
        // empty file.
        TestSupport::writeFile(names.oldPngPath, QByteArray());
        writePng(names.oldPngPath, pngWidth);
    }
    QCOMPARE(densityMapWidth(names), expected);
}

void TestDensityMap::unreadablePngRaises_data()
{
    // A real picture's first 33 bytes: signature, IHDR of 1024 x 4, and its CRC.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("p.png"));
    writePng(path, 1024);
    // The 33 bytes are 8 of signature, 4 of length, 4 of chunk type, 13 of header data and 4 of
    // CRC. That puts the width at offset 16, the height at 20 and the CRC at 29.
    const QByteArray png = TestSupport::readFile(path).left(33);
    QByteArray badCrc = png;
    // Flips one bit in the last CRC byte and leaves the header data intact, so only the checksum
    // can give the damage away.
    badCrc[32] = char(badCrc[32] ^ 1);
    QByteArray zeroWidth = png;
    zeroWidth.replace(16, 4, QByteArray(4, '\0'));
    // A PNG chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes from offset
    // 12. Without a fresh CRC this row would be reported as a damaged header and never reach the
    // check of the dimensions.
    const auto crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef *>(zeroWidth.constData() + 12), 17));
    qToBigEndian(crc, zeroWidth.data() + 29);

    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no picture") << QByteArray("GRLE not a picture") << "soubor není obrázek PNG";
    // An empty picture file counts as a damaged picture, not as a missing one.
    QTest::newRow("empty") << QByteArray() << "soubor není obrázek PNG";
    QTest::newRow("signature only") << png.left(8) << "hlavička obrázku PNG je poškozená";
    QTest::newRow("header cut") << png.left(30) << "hlavička obrázku PNG je poškozená";
    QTest::newRow("header CRC") << badCrc << "hlavička obrázku PNG je poškozená";
    QTest::newRow("width 0") << zeroWidth << "obrázek PNG má neplatné rozměry 0 x 4";
}

void TestDensityMap::unreadablePngRaises()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir game;
    const DensityMapNames names = densityMapNames(QStringLiteral("d.png"), 5, game.path());
    TestSupport::writeFile(names.oldPngPath, bytes);
    // A readable GRLE file lies beside the damaged picture to show that its width is not used as a
    // way out.
    TestSupport::writeFile(names.oldGrlePath, grleHeader("GRLE", 2048));
    ListLog log;
    try {
        createDensityMap(QStringLiteral("d.png"), 5, game.path(), dataFolder, stamp, log);
        QFAIL("a damaged picture was read");
    } catch (const PlodexError &error) {
        // Only the end is compared, since the message also holds the path, which differs in every
        // run.
        QVERIFY2(error.message().endsWith(reason), qPrintable(error.message()));
        QVERIFY(error.message().contains(names.oldPngPath));
    }
    // The error has to come before anything is backed up, copied or logged.
    QVERIFY(log.lines.isEmpty());
    QVERIFY(!QFile::exists(names.newPath));
}

void TestDensityMap::templatesAreEmptyMaps_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("fileSize");
    // Sizes of empty maps with two bytes a pixel, from the format notes.
    QTest::newRow("128") << 128 << 27;
    // For 1024 there are 1048576 pixels. Two are written out and 1048574 are left to count: 16
    // units of 65535 and a last one of 14. In bytes that is 21 + 4 + 16 * 2 + 2 = 59.
    QTest::newRow("1024") << 1024 << 59;
    QTest::newRow("2048") << 2048 << 155;
    QTest::newRow("4096") << 4096 << 539;
    QTest::newRow("8192") << 8192 << 2075;
}

void TestDensityMap::templatesAreEmptyMaps()
{
    QFETCH(int, size);
    QFETCH(int, fileSize);
    const QByteArray bytes = TestSupport::readFile(densityMapTemplate(dataFolder, size));
    QCOMPARE(bytes.size(), fileSize);
    QVERIFY(bytes.startsWith("GRLE\x01"));
    // Reads four bytes, lowest first. The cast to quint8 is needed because char may be signed, and
    // a byte such as 0xFF would otherwise spread ones over the higher bits.
    auto u32 = [&bytes](int offset) {
        return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8
            | quint32(quint8(bytes[offset + 2])) << 16 | quint32(quint8(bytes[offset + 3])) << 24;
    };
    QCOMPARE(u32(5), quint32(size));
    QCOMPARE(u32(9), quint32(size));
    QCOMPARE(u32(13), 2u);
    // The length stored at offset 17 leaves out the 21 header bytes, so it is 38 for the file of
    // 59 bytes.
    QCOMPARE(u32(17), quint32(fileSize - 21));
    // Decoding the payload gives exactly size * size zero pixels.
    quint64 pixels = 0;
    const auto unit = [&bytes](int offset) {
        return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8;
    };
    // The payload starts with two zero pixels of two bytes each, and the units after them count
    // how many more follow.
    QCOMPARE(unit(21), 0u);
    QCOMPARE(unit(23), 0u);
    pixels = 2;
    int offset = 25;
    // A unit of 0xFFFF adds 65535 and means that the count goes on; the first smaller unit ends
    // it. For 1024 this gives 2 + 16 * 65535 + 14 = 1048576.
    for (; offset < bytes.size() && unit(offset) == 0xFFFF; offset += 2)
        pixels += 0xFFFF;
    pixels += unit(offset);
    // The closing unit must be the last thing in the file, with nothing after it.
    QCOMPARE(offset + 2, bytes.size());
    QCOMPARE(pixels, quint64(size) * size);
}

void TestDensityMap::namesFollowTheDisk_data()
{
    QTest::addColumn<QString>("onDisk"); // the first layer's density map, below the game folder
    QTest::addColumn<QString>("fileName"); // as the map names it
    QTest::addColumn<QString>("newPath"); // where the new one goes, below the game folder
    // The same on Windows, whose file systems find the names in any case themselves: as written.
    QTest::addColumn<QString>("onWindows");
    // The folder takes its spelling from the disk, but the new file's own name keeps the map's
    // capitals.
    QTest::newRow("map names other case") << "data/maps/map01/fruit_density.grle"
                                          << "MAP01/FRUIT_DENSITY.grle"
                                          << "data/maps/map01/FRUIT_DENSITY_57.png"
                                          << "data/maps/MAP01/FRUIT_DENSITY_57.png";
    QTest::newRow("game's folders in capitals") << "Data/Maps/map01/fruit_density.grle"
                                                << "map01/fruit_density.grle"
                                                << "Data/Maps/map01/fruit_density_57.png"
                                                << "data/maps/map01/fruit_density_57.png";
    // The row asks for a GRLE name, yet the picture is found despite its capitals and supplies the
    // width.
    QTest::newRow("picture in other case") << "data/maps/map01/Fruit_Density.PNG"
                                           << "map01/fruit_density.grle"
                                           << "data/maps/map01/fruit_density_57.png"
                                           << "data/maps/map01/fruit_density_57.png";
}

// The game finds a map's names without regard to letter case: the width is the one of the
// density map it reads, and the new one goes into the folder it has.
void TestDensityMap::namesFollowTheDisk()
{
    QFETCH(QString, onDisk);
    QFETCH(QString, fileName);
    QFETCH(QString, newPath);
    QFETCH(QString, onWindows);
#ifdef Q_OS_WIN
    newPath = onWindows;
#endif
    QTemporaryDir game;
    const QString existing = game.filePath(onDisk);
    if (onDisk.endsWith(QLatin1String(".PNG"))) {
        TestSupport::writeFile(existing, QByteArray());
        writePng(existing, 1024);
    } else {
        TestSupport::writeFile(existing, grleHeader("GRLE", 1024));
    }
    // The existing file has to be written before this call, because the names are matched against
    // what is on the disk.
    const DensityMapNames names = densityMapNames(fileName, 57, game.path());
    // 1024 differs from the default of 4096, so a file that was not found would show up here.
    QCOMPARE(densityMapWidth(names), 1024);
    // The game folder stays as given.
    QCOMPARE(names.newPath, game.path() + TestSupport::native(u'/' + newPath));
    ListLog log;
    QString failure;
    // The last argument receives the reason when the copy fails and stays empty on success.
    createDensityMap(fileName, 57, game.path(), dataFolder, stamp, log, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The new file is called .png but holds the GRLE bytes of the template unchanged.
    PLODEX_COMPARE_BYTES(TestSupport::readFile(game.filePath(newPath)),
        TestSupport::readFile(densityMapTemplate(dataFolder, 1024)));
}

void TestDensityMap::createCopiesTheTemplate()
{
    QTemporaryDir game;
    const DensityMapNames names
        = densityMapNames(QStringLiteral("map01/wheat_density.png"), 57, game.path());
    TestSupport::writeFile(names.oldGrlePath, grleHeader("GRLE", 2048));
    // A file already at the new path forces the backup, which must be logged before the copy.
    TestSupport::writeFile(names.newPath, "an older file");
    ListLog log;
    const QString newName = createDensityMap(
        QStringLiteral("map01/wheat_density.png"), 57, game.path(), dataFolder, stamp, log);
    QCOMPARE(newName, QStringLiteral("map01/wheat_density_57.png"));
    const QString templatePath = densityMapTemplate(dataFolder, 2048);
    // The file that had the new name is kept under the import's stamp, as every replaced file is.
    const QString kept = names.newPath + QStringLiteral(".14122009_90507");
    QCOMPARE(log.lines,
        QStringList({ QStringLiteral("Zálohování souboru ") + names.newPath
                + QStringLiteral(" do souboru ") + kept + QStringLiteral(" ... OK"),
            QStringLiteral("Kopírování souboru výskytu plodin ") + templatePath
                + QStringLiteral(" do souboru ") + names.newPath + QStringLiteral(" ... OK") }));
    QCOMPARE(TestSupport::readFile(kept), QByteArray("an older file"));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(names.newPath), TestSupport::readFile(templatePath));
    // The copy carries the time of the copy, not the template's.
    QVERIFY(QFileInfo(names.newPath).lastModified().secsTo(QDateTime::currentDateTime()) < 60);

    // A file that already is the template needs no copy of its own.
    log.lines.clear();
    // Repeats the call on the finished result. One line instead of two shows that no backup was
    // made, and a second backup could not have used the first one's name.
    createDensityMap(
        QStringLiteral("map01/wheat_density.png"), 57, game.path(), dataFolder, stamp, log);
    QCOMPARE(log.lines.size(), 1);
    QVERIFY(!QFileInfo::exists(kept + QStringLiteral("-2")));
}

// Neither call may throw: a copy that fails ends in a log line with CHYBA and leaves no new file.
// Both calls share one log, so the second is checked at index 1. QStringList::value returns an
// empty string for a missing line, which fails the comparison instead of reading out of range.
void TestDensityMap::createFailuresAreOnlyLogged()
{
    QTemporaryDir game;
    ListLog log;
    // No density map at all: 4096, but the target folder map02 is missing and is not created.
    createDensityMap(QStringLiteral("map02/d.png"), 9, game.path(), dataFolder, stamp, log);
    const DensityMapNames missingFolder
        = densityMapNames(QStringLiteral("map02/d.png"), 9, game.path());
    QCOMPARE(log.lines.value(0),
        QStringLiteral("Kopírování souboru výskytu plodin ") + densityMapTemplate(dataFolder, 4096)
            + QStringLiteral(" do souboru ") + missingFolder.newPath
            + QStringLiteral(" ... CHYBA"));
    QVERIFY(!QFileInfo::exists(missingFolder.newPath));

    // A width that has no template names the template it would have.
    const DensityMapNames odd = densityMapNames(QStringLiteral("d.grle"), 9, game.path());
    TestSupport::writeFile(odd.oldGrlePath, grleHeader("GRLE", 1000));
    // The 1000 from the header goes straight into the template's file name; it is not rounded to a
    // size that exists, nor replaced by 4096.
    createDensityMap(QStringLiteral("d.grle"), 9, game.path(), dataFolder, stamp, log);
    QCOMPARE(log.lines.value(1),
        QStringLiteral("Kopírování souboru výskytu plodin ")
            + native(dataFolder + "\\.grle\\1000.grle") + QStringLiteral(" do souboru ")
            + odd.newPath + QStringLiteral(" ... CHYBA"));
    QVERIFY(!QFileInfo::exists(odd.newPath));
}

// QImage works without a GUI application, so the tests need no display. The moc include after it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDensityMap)
#include "tst_densitymap.moc"
