#include "map/LineIndex.h"
#include "map/MapDocument.h"

#include <QtTest>

#include <vector>

namespace {
// The line of every offset of the text, counted the plain way: a line feed, a carriage return
// and line feed, or a lone carriage return ends a line.
std::vector<qint64> countedLines(const QByteArray &text)
{
    std::vector<qint64> lines(text.size() + 1);
    qint64 line = 1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        lines[i] = line;
        if (i < text.size()
            && (text[i] == '\n'
                || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))))
            ++line;
    }
    return lines;
}
} // namespace

class TestLineIndex : public QObject {
    Q_OBJECT

private slots:
    void everyOffset_data();
    void everyOffset();
    void elementsOnTheirLines();
};

void TestLineIndex::everyOffset_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one line") << QByteArray("<i3D/>");
    QTest::newRow("line feeds") << QByteArray("<a>\n<b/>\n</a>\n");
    QTest::newRow("carriage return and line feed") << QByteArray("<a>\r\n<b/>\r\n\r\n</a>");
    QTest::newRow("lone carriage returns, one at the end") << QByteArray("<a>\r<b/>\r\r\n</a>\r");
    QTest::newRow("breaks in every place of a word") << QByteArray("ab\ncdefgh\r\nijklmno\rp\n\n");
    // Blocks of 64 KB: one with a few lines, one of blank lines only (more than 4,096 lines),
    // one with none at all, and a break on a block's last byte, a CR LF across two blocks.
    QByteArray blocks = QByteArray(65535, 'x') + '\n';
    blocks += QByteArray(40000, '\n') + QByteArray(25535, ' ') + '\r';
    blocks += '\n' + QByteArray(65536 * 2, 'y') + QByteArray(3000, '\r') + "<a/>";
    QTest::newRow("blocks of few, many and no lines") << blocks;
    QTest::newRow("lines of a hundred bytes over several blocks")
        << QByteArray(200000 / 100, ' ').replace(" ", QByteArray(98, 'z') + "\r\n");
}

void TestLineIndex::everyOffset()
{
    QFETCH(QByteArray, text);
    LineIndex index;
    QVERIFY(index.isEmpty());
    QCOMPARE(index.lineOf(0), qint64(0));
    index.build(text.constData(), static_cast<size_t>(text.size()));
    QVERIFY(!index.isEmpty());
    const std::vector<qint64> expected = countedLines(text);
    for (size_t offset = 0; offset < expected.size(); ++offset) {
        if (index.lineOf(offset) != expected[offset])
            QFAIL(qPrintable(QStringLiteral("offset %1: line %2, counted %3")
                                 .arg(offset)
                                 .arg(index.lineOf(offset))
                                 .arg(expected[offset])));
    }
    // Beyond the end: the last line.
    QCOMPARE(index.lineOf(expected.size() + 100), expected.back());
}

// A document read with its lines places its elements on the lines of the file, also past many
// blank lines.
void TestLineIndex::elementsOnTheirLines()
{
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<i3D>"
        + QByteArray(70000, '\n') + "<Files>\r\n  <File fileId=\"1\"/>\r\n</Files>\r\n</i3D>\r\n";
    const MapDocument map = MapDocument::fromBytesWithLines(text, QStringLiteral("map01.i3d"));
    QCOMPARE(map.lineOf(map.root()), qint64(2));
    QCOMPARE(map.lineOf(map.root().child("Files")), qint64(70002));
    QCOMPARE(map.lineOf(map.root().child("Files").child("File")), qint64(70003));
    const MapDocument plain = MapDocument::fromBytes(text, QStringLiteral("map01.i3d"));
    QCOMPARE(plain.lineOf(plain.root()), qint64(0));
}

QTEST_GUILESS_MAIN(TestLineIndex)
#include "tst_lineindex.moc"
