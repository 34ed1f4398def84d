#include "map/LineIndex.h"
#include "map/MapDocument.h"

#include <QRegularExpression>
#include <QtTest>

#include <cctype>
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

// The blanks between tags, as the reader leaves them out: 'o' for each byte of a run of blanks
// after a ">" that ends at a "<", 'h' for every other byte.
QByteArray blanksBetweenTags(const QByteArray &text)
{
    QByteArray mask(text.size(), 'h');
    static const QRegularExpression run(QStringLiteral(">([ \\t\\r\\n]+)(?=<)"));
    for (const QRegularExpressionMatch &match : run.globalMatch(QString::fromLatin1(text)))
        for (qsizetype i = match.capturedStart(1); i < match.capturedEnd(1); ++i)
            mask[i] = 'o';
    return mask;
}

// The line in the file of each element's start tag, in document order: the text's "<" before a
// letter (the texts of these tests have no "<" in comments, sections or values).
QList<qint64> linesOfStartTags(const QByteArray &file)
{
    const std::vector<qint64> lines = countedLines(file);
    QList<qint64> found;
    for (qsizetype i = 0; i + 1 < file.size(); ++i)
        if (file[i] == '<' && std::isalpha(static_cast<unsigned char>(file[i + 1])))
            found.append(lines[i]);
    return found;
}

QList<qint64> linesOfElements(const MapDocument &map)
{
    QList<qint64> found;
    std::vector<pugi::xml_node> pending { map.root() };
    while (!pending.empty()) {
        const pugi::xml_node element = pending.back();
        pending.pop_back();
        found.append(map.lineOf(element));
        for (pugi::xml_node child = element.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element)
                pending.push_back(child);
    }
    return found;
}
} // namespace

class TestLineIndex : public QObject {
    Q_OBJECT

private slots:
    void everyOffset_data();
    void everyOffset();
    void elementsOnTheirLines();
    void partsLeftOut_data();
    void partsLeftOut();
    void blanksLeftOutByTheReader_data();
    void blanksLeftOutByTheReader();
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

void TestLineIndex::partsLeftOut_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("heldPartSize"); // the held bytes are told in parts of this many
    const QByteArray lines = "<a>\n<b/>\r\n\r\n<c/>\r<d/>\n\r\n \t\r</a>\r";
    QTest::newRow("LF, CR LF, lone CR and mixed runs") << lines << 1;
    QTest::newRow("the same, held in larger parts") << lines << 5;
    QTest::newRow("CR LF between a held part and one left out")
        << QByteArray("<a>x\r\n\r\n<b>\r</b>\r\n</a>") << 4;
    // More than 4,096 lines in one block, so that it keeps a bit a byte, and runs of several
    // lines left out at one offset of it.
    QByteArray many = "<a>" + QByteArray(5000, ' ').replace(" ", "x\n") + "</a>";
    for (int i = 0; i < 20; ++i)
        many += (i % 2 ? "\r\n\r\n\n" : "\n\n") + QByteArray("<b>y\ny</b>");
    QTest::newRow("many lines in a block, several left out at one offset") << many << 4096;
    // Runs left out over several blocks, and a block of the text held that no line begins in.
    const QByteArray across = "<a>" + QByteArray(200000, ' ').replace(" ", "\r\n") + "<b>"
        + QByteArray(70000, 'z') + "</b>" + QByteArray(70000, '\n') + "<c/>\r\n</a>\n\n";
    QTest::newRow("runs left out across blocks") << across << 65536;
}

// A text indexed with its blanks between tags left out finds each held byte on the line of the
// file it came from, wherever the parts end.
void TestLineIndex::partsLeftOut()
{
    QFETCH(QByteArray, text);
    QFETCH(int, heldPartSize);
    const QByteArray mask = blanksBetweenTags(text);
    QByteArray held;
    std::vector<qsizetype> fromFile; // each held byte's offset in the file
    LineIndex index;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        while (
            end < text.size() && mask[end] == mask[i] && (mask[i] == 'o' || end - i < heldPartSize))
            ++end;
        if (mask[i] == 'o') {
            index.addLeftOut(text.constData() + i, size_t(end - i), size_t(held.size()));
        } else {
            index.addHeld(text.constData() + i, size_t(end - i), size_t(held.size()));
            for (qsizetype k = i; k < end; ++k)
                fromFile.push_back(k);
            held += text.mid(i, end - i);
        }
        i = end;
    }
    index.finish(size_t(held.size()));
    const std::vector<qint64> expected = countedLines(text);
    for (size_t offset = 0; offset < fromFile.size(); ++offset) {
        if (index.lineOf(offset) != expected[size_t(fromFile[offset])])
            QFAIL(qPrintable(QStringLiteral("held offset %1 (file offset %2): line %3, counted %4")
                                 .arg(offset)
                                 .arg(fromFile[offset])
                                 .arg(index.lineOf(offset))
                                 .arg(expected[size_t(fromFile[offset])])));
    }
}

void TestLineIndex::blanksLeftOutByTheReader_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
    const QByteArray body
        = "<i3D name=\"m\">\n  <Files>\n    <File fileId=\"1\" filename=\"a.dds\"/>"
          "\n\n    <File fileId=\"2\"/>\n  </Files>\n  <Scene>\n    <Shape/>\n"
          "  </Scene>\n</i3D>\n";
    const QByteArray lf = declaration + "\n\n" + body;
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    QByteArray cr = lf;
    cr.replace("\n", "\r");
    QTest::newRow("LF") << lf;
    QTest::newRow("CR LF") << crlf;
    QTest::newRow("lone CR") << cr;
    QTest::newRow("mixed, with blanks around the breaks")
        << QByteArray(declaration + "\r\n \n\t<i3D>\r\r\n<a/> \r\n\r<b/>\n\r\n<c>\r\n</c>\r</i3D>");
    QTest::newRow("ISO-8859-1 letters, two bytes each in the text held")
        << QByteArray(declaration + "\n<i3D n=\"\xE9\xE9\xE9\">\n\n<a n=\"\xE8\"/>\r\n<b>"
               + QByteArray(40, '\xE9') + "</b><c/>\n<d/>\n</i3D>");
    QTest::newRow("comment, instruction and section before blank lines")
        << QByteArray("<i3D><!-- c -->\n\n<?p x?>\r\n\r\n<![CDATA[ d ]]>\n<a/>\n</i3D>");
    QTest::newRow("document type declaration: nothing left out after it")
        << QByteArray("<!DOCTYPE i3D>\n\n<i3D>\n\n<a/>\r\n</i3D>");
    // The file is read in pieces of 256 KB: runs of blank lines longer than two pieces, taken
    // back once the next piece goes on with "<", a run that goes on with text and so stays, and
    // CR LF cut by the end of a piece in blanks left out and in text held.
    const QByteArray longRuns = declaration + "\n<i3D>"
        + QByteArray(300000, ' ').replace(" ", "\r\n") + "<a/>" + QByteArray(600001, '\n') + "<b>"
        + QByteArray(300000, '\n') + "x</b>\n<c/>" + "</i3D>" + QByteArray(70000, '\n');
    QTest::newRow("blank runs over several pieces") << longRuns;
    for (const int shift : { 0, 1, 2 }) {
        const QByteArray pad(shift, ' ');
        QTest::newRow(
            qPrintable(QStringLiteral("CR LF at each end of a piece, shifted by %1").arg(shift)))
            << QByteArray("<i3D" + pad + ">" + QByteArray(200000, ' ').replace(" ", "\r\n") + "<a>"
                   + QByteArray(200000, ' ').replace(" ", "y\r\n") + "</a>\r\n<b/></i3D>");
    }
}

// Read with its lines, a map is held without its blanks between tags, and every element is still
// found on its line of the file.
void TestLineIndex::blanksLeftOutByTheReader()
{
    QFETCH(QByteArray, file);
    const MapDocument map = MapDocument::fromBytesWithLines(file, QStringLiteral("map01.i3d"));
    QCOMPARE(linesOfElements(map), linesOfStartTags(file));
}

QTEST_GUILESS_MAIN(TestLineIndex)
#include "tst_lineindex.moc"
