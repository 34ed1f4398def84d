// The pictures kept in the user's cache folder: a start reads them only from a whole file of the
// same set and key, and anything else is drawn and the file written anew.
#include "app/PictureCache.h"
#include "app/Pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two small pictures, counted as they are drawn.
struct Drawing {
    // Shared by the lists that set() returns, so it tells across several loads whether anything
    // was drawn again.
    int draws = 0;
    // The returned functions hold a pointer to this object, so it has to outlive the list. One
    // picture is opaque and the other half transparent, in two different formats, so a cache that
    // lost the format or the alpha would be caught.
    QList<PictureCache::Picture> set(QSize second = QSize(5, 3))
    {
        auto draw = [this](QSize size, QColor colour, QImage::Format format) {
            return [this, size, colour, format] {
                ++draws;
                QImage image(size, format);
                image.fill(colour);
                // The black corner makes the picture uneven, so misplaced pixels would show. The
                // painter is a temporary and has finished before the image is returned.
                QPainter(&image).fillRect(0, 0, 1, 1, Qt::black);
                return image;
            };
        };
        return { { QStringLiteral("first"), QSize(4, 4),
                     draw(QSize(4, 4), QColor(10, 200, 30), QImage::Format_RGB32) },
            { QStringLiteral("second"), second,
                draw(second, QColor(0, 0, 255, 128), QImage::Format_ARGB32_Premultiplied) } };
    }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as empty, which the size check in the damage test then
    // catches.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The tests share no state: each one makes its own temporary folder, which is deleted with its
// contents when the test ends.
class TestPictureCache : public QObject {
    Q_OBJECT

private slots:
    void drawnOnceThenRead();
    void aDamagedOrStaleFileIsDrawnAgain_data();
    void aDamagedOrStaleFileIsDrawnAgain();
    void anUnwritableCacheStillGivesThePictures();
    void theWindowsPicturesComeBackAsDrawn();
};

void TestPictureCache::drawnOnceThenRead()
{
    QTemporaryDir dir;
    // The folder "deeper" doesn't exist yet, so load() has to create it before it can write.
    const QString path = dir.path() + QStringLiteral("/deeper/pictures.cache");
    Drawing drawing;
    // Set to the opposite of what is expected, so the check also proves that load() writes the
    // flag.
    bool fromFile = true;
    const QList<QImage> drawn = PictureCache::load(path, "key 1", drawing.set(), &fromFile);
    QVERIFY(!fromFile);
    QCOMPARE(drawing.draws, 2);
    QVERIFY(QFile::exists(path));

    const QList<QImage> kept = PictureCache::load(path, "key 1", drawing.set(), &fromFile);
    QVERIFY(fromFile);
    // Still 2 after the second load: the pictures came from the file and no draw function was
    // called.
    QCOMPARE(drawing.draws, 2);
    QCOMPARE(kept.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(kept[i].format(), drawn[i].format());
        QCOMPARE(kept[i], drawn[i]);
    }
}

void TestPictureCache::aDamagedOrStaleFileIsDrawnAgain_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("empty") << "empty";
    QTest::newRow("cut short by a byte") << "cut";
    QTest::newRow("cut to half") << "half";
    QTest::newRow("a pixel changed") << "pixel";
    QTest::newRow("the checksum changed") << "checksum";
    QTest::newRow("a byte more at the end") << "longer";
    QTest::newRow("another key") << "key";
    // 3 by 5 has as many pixels as 5 by 3, so the amount of data gives no hint; the sizes
    // themselves have to be compared.
    QTest::newRow("a picture of another size asked for") << "size";
    QTest::newRow("a file that is another one") << "other";
}

void TestPictureCache::aDamagedOrStaleFileIsDrawnAgain()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/pictures.cache");
    Drawing drawing;
    const QList<QImage> drawn = PictureCache::load(path, "key 1", drawing.set());
    QByteArray bytes = readAll(path);
    // Shows that the first load wrote a file, and that it is long enough for the positions counted
    // from its end below.
    QVERIFY(bytes.size() > 100);

    // The rows "key" and "size" change what is asked for and leave the bytes as they were; the
    // others change the file and ask for the same set.
    QByteArray key = "key 1";
    QSize second(5, 3);
    if (damage == QLatin1String("empty"))
        bytes.clear();
    else if (damage == QLatin1String("cut"))
        bytes.chop(1);
    else if (damage == QLatin1String("half"))
        bytes.truncate(bytes.size() / 2);
    else if (damage == QLatin1String("pixel"))
        bytes[bytes.size() - 20] = static_cast<char>(bytes[bytes.size() - 20] ^ 0x10);
    else if (damage == QLatin1String("checksum"))
        bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
    else if (damage == QLatin1String("longer"))
        bytes.append('\0');
    else if (damage == QLatin1String("key"))
        key = "key 2";
    else if (damage == QLatin1String("size"))
        second = QSize(3, 5);
    else if (damage == QLatin1String("other"))
        bytes = QByteArray("<?xml version=\"1.0\"?>\n<i3D/>\n").repeated(40);
    writeAll(path, bytes);

    // The first load has already drawn both pictures; from here only the second one counts.
    drawing.draws = 0;
    bool fromFile = true;
    const QList<QImage> again = PictureCache::load(path, key, drawing.set(second), &fromFile);
    QVERIFY(!fromFile);
    // Both are drawn again even where only one is affected, as in the "size" row: the file is used
    // whole or not at all.
    QCOMPARE(drawing.draws, 2);
    QCOMPARE(again.size(), 2);
    QCOMPARE(again[0], drawn[0]);
    // Only the size is compared, because in the "size" row the picture differs from the first one.
    QCOMPARE(again[1].size(), second);

    // The file was written anew and serves the next start.
    PictureCache::load(path, key, drawing.set(second), &fromFile);
    QVERIFY(fromFile);
    QCOMPARE(drawing.draws, 2);
}

void TestPictureCache::anUnwritableCacheStillGivesThePictures()
{
    QTemporaryDir dir;
    // A file stands where the cache's folder would be.
    writeAll(dir.path() + QStringLiteral("/plodex"), "not a folder");
    const QString path = dir.path() + QStringLiteral("/plodex/pictures.cache");
    Drawing drawing;
    bool fromFile = true;
    QCOMPARE(PictureCache::load(path, "key", drawing.set(), &fromFile).size(), 2);
    QVERIFY(!fromFile);
    QCOMPARE(PictureCache::load(path, "key", drawing.set(), &fromFile).size(), 2);
    QVERIFY(!fromFile);
    // Two loads with two pictures each: nothing could be kept, so the second load draws everything
    // again.
    QCOMPARE(drawing.draws, 4);
    // The file in the way is neither replaced nor changed.
    QCOMPARE(readAll(dir.path() + QStringLiteral("/plodex")), QByteArray("not a folder"));
}

void TestPictureCache::theWindowsPicturesComeBackAsDrawn()
{
    // Every picture of the window's set is drawn at the size the set names (else the file would
    // never be read back), and what is read back is what was drawn.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/pictures.cache");
    const QList<PictureCache::Picture> set = Pictures::cachedSet();
    // Keeps the loop below from passing on an empty or nearly empty set.
    QVERIFY(set.size() >= 10);
    bool fromFile = true;
    PictureCache::load(path, Pictures::cacheKey(), set, &fromFile);
    QVERIFY(!fromFile);
    const QList<QImage> kept = PictureCache::load(path, Pictures::cacheKey(), set, &fromFile);
    QVERIFY(fromFile);
    for (qsizetype i = 0; i < set.size(); ++i) {
        // Drawn once more, directly from the set, as an independent picture to hold against the
        // one read back at the same index.
        const QImage drawn = set[i].draw();
        QCOMPARE(drawn.size(), set[i].size);
        QVERIFY2(kept[i] == drawn, qPrintable(set[i].name));
    }
    QCOMPARE(Pictures::banner().size(), QSize(700, 150));
    QCOMPARE(Pictures::books(64).size(), QSize(64, 64));
    // A size outside the set is drawn when asked for.
    QCOMPARE(Pictures::appIconPicture(128).size(), QSize(128, 128));
}

QTEST_MAIN(TestPictureCache)
#include "tst_picturecache.moc"
