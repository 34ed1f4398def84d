/*
 * Feeds XML bytes through the map reader and writer and compares the output, or the error's text,
 * with what each case expects. Most checks come as a pair of slots: the one ending in _data fills
 * a table, and its partner fetches one row of it at a time. Documents arrive through
 * MapDocument::load or MapDocument::fromBytes, are looked at or changed through pugixml nodes, and
 * leave through toBytes or save; faults come back as PlodexError. The one state shared between
 * tests is the NodeRecords switch, which init turns on again before every run, so a test may turn
 * it off and leave it so.
 */
#include "map/MapDocument.h"
#include "map/MapReader.h"
#include "map/MapWriter.h"
#include "map/NodeRecords.h"
#include "platform/Error.h"
#include "platform/Memory.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// PLODEX_TEST_DATA must be a macro for a string literal: the compiler joins it to the "/" inside
// QStringLiteral, so a variable would not compile here.
QString dataPath(const QString &name)
{
    return QStringLiteral(PLODEX_TEST_DATA "/") + name;
}

// These maps lie in the shared folder and not beside the test's own data, so callers pass the path
// to PLODEX_REQUIRE_SHARED before they load it.
QString mapsPath(const QString &name)
{
    return TestSupport::sharedPath(QStringLiteral("fixtures/maps/") + name);
}

// Reads and writes in one go. The file name serves as a label for error messages; nothing is
// opened. A PlodexError is not caught here and goes on to the caller.
QByteArray written(const QByteArray &input)
{
    return MapDocument::fromBytes(input, QStringLiteral("input.i3d")).toBytes();
}

// One line a node, in document order: the document as the merge sees it.
QString canonicalDump(const pugi::xml_document &doc)
{
    // Each node adds its own line before its children's, and each attribute a line below its
    // element in stored order, so two dumps are equal only if the order of attributes agrees too.
    QString dump;
    // A std::function because the lambda has to call itself by name, which a plain auto lambda
    // cannot do. It captures dump by reference and must not outlive this call.
    std::function<void(pugi::xml_node, int)> visit = [&](pugi::xml_node node, int depth) {
        const QString indent(depth * 2, QLatin1Char(' '));
        switch (node.type()) {
        case pugi::node_element:
            dump += indent + QStringLiteral("E %1\n").arg(QString::fromUtf8(node.name()));
            for (const pugi::xml_attribute attribute : node.attributes())
                dump += indent
                    + QStringLiteral("  @%1=[%2]\n")
                          .arg(QString::fromUtf8(attribute.name()),
                              QString::fromUtf8(attribute.value()));
            break;
        case pugi::node_pcdata:
            dump += indent + QStringLiteral("T [%1]\n").arg(QString::fromUtf8(node.value()));
            break;
        case pugi::node_cdata:
            dump += indent + QStringLiteral("D [%1]\n").arg(QString::fromUtf8(node.value()));
            break;
        case pugi::node_comment:
            dump += indent + QStringLiteral("C [%1]\n").arg(QString::fromUtf8(node.value()));
            break;
        case pugi::node_pi:
            dump += indent
                + QStringLiteral("P %1 [%2]\n")
                      .arg(QString::fromUtf8(node.name()), QString::fromUtf8(node.value()));
            break;
        // Only the version is dumped. The writer drops encoding and standalone, so a dump that
        // held them would differ between a game file and its rewritten copy.
        case pugi::node_declaration:
            dump += QStringLiteral("X version=[%1]\n")
                        .arg(QString::fromUtf8(node.attribute("version").value()));
            break;
        // Any other kind of node shows up with its pugixml type number, so a difference in such
        // nodes is still seen by a comparison of two dumps.
        default:
            dump += indent + QStringLiteral("? %1\n").arg(static_cast<int>(node.type()));
            break;
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            visit(child, depth + 1);
    };
    // The document node itself gets no line; its children start at depth 0, which lets a
    // declaration, comments and the root element stand side by side.
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
        visit(child, 0);
    return dump;
}

// The names come in stored order and are not sorted here, since that order is what the callers
// compare.
QStringList attributeNames(pugi::xml_node element)
{
    QStringList names;
    for (const pugi::xml_attribute attribute : element.attributes())
        names.append(QString::fromUtf8(attribute.name()));
    return names;
}

// Lets expected texts be written with plain line feeds. The argument must hold no CR LF yet:
// "a\r\n" would become "a\r\r\n". Taking the array by value keeps the caller's copy unchanged.
QByteArray crlf(QByteArray text)
{
    return text.replace('\n', "\r\n");
}

} // namespace

// Qt Test runs each private slot as a test, in the order of declaration, except init and the slots
// whose names end in _data. A failed QCOMPARE or QVERIFY returns from the slot at once, so code
// that must run after a failure cannot simply stand below it.
class TestMapDocument : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and before every row of a data-driven one. A test that turned the
    // records off, or failed halfway, therefore cannot change the path the next one takes.
    void init() { NodeRecords::setUsableForTesting(true); }

    // Covers the whole way from a file on disk to written bytes, compared with a stored result
    // that workedExampleBuiltByProgram has to reach as well.
    void workedExample()
    {
        const QString input = dataPath(QStringLiteral("worked-example.i3d"));
        const MapDocument document = MapDocument::load(input);
        const QByteArray bytes = document.toBytes();
        PLODEX_COMPARE_BYTES(
            bytes, TestSupport::readFile(dataPath(QStringLiteral("worked-example-written.i3d"))));
        // Counts line ends apart from the stored file, so a result file and a writer that both
        // used bare line feeds would still fail. The six lines are the declaration, the start tags
        // of map and Files, the File element, and the two end tags.
        QCOMPARE(bytes.count("\r\n"), 6);

        const pugi::xml_node file = document.root().child("Files").child("File");
        // The leading :: is needed because a slot of this class is also named elementText and
        // would hide the free function. The text shows "a&b" with the ampersand unescaped, unlike
        // the written file.
        QCOMPARE(::elementText(file),
            QStringLiteral(
                "<File fileId=\"57\" filename=\"map01/a&b.grle\" relativePath=\"true\"/>"));
        QCOMPARE(::elementText(document.root().child("Files")),
            QStringLiteral("<Files><File fileId=\"57\" filename=\"map01/a&b.grle\" "
                           "relativePath=\"true\"/></Files>"));
    }

    // The blanks between tags are left out of the text held for parsing, also when a run of them,
    // a character or a piece of markup is cut by the end of a piece; blanks inside markup and
    // before other text stay. The document read is the one read with every blank kept.
    void blanksBetweenTags_data()
    {
        // The columns are the bytes of the file and the UTF-8 text the reader should hold for
        // parsing once droppable blanks are gone.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("held"); // empty: the characters have a fault
        // The line feed after the last end tag stays in the held text, because no tag follows it.
        QTest::newRow("indented elements")
            << QByteArray("<a>\n  <b x=\"1\"/>\r\n  <c>t</c>\n</a>\n")
            << QByteArray("<a><b x=\"1\"/><c>t</c></a>\n");
        QTest::newRow("after the declaration") << QByteArray("<?xml version=\"1.0\"?>\r\n\r\n<a/>")
                                               << QByteArray("<?xml version=\"1.0\"?><a/>");
        // Nothing is dropped here: every run of blanks touches x or y on one side, so it belongs
        // to a text that the document keeps.
        QTest::newRow("blanks before other text")
            << QByteArray("<a>  x  <b/>  y\n<c/></a>") << QByteArray("<a>  x  <b/>  y\n<c/></a>");
        // Signs that look like the end of a tag, such as "x >  <y", and the near misses "--" and
        // "->" lie inside the comment. Only after the true "-->" does the run " \n " count as
        // blanks between tags.
        QTest::newRow("comment") << QByteArray("<a><!-- x >  <y -- z -> --> \n <b/></a>")
                                 << QByteArray("<a><!-- x >  <y -- z -> --><b/></a>");
        // The same trap for CDATA: "] ]] ]]>" holds partial end marks before the real one, and the
        // blanks within the section are data that must survive.
        QTest::newRow("CDATA") << QByteArray("<a><![CDATA[ > \n <b/> ] ]] ]]>\n<b/></a>")
                               << QByteArray("<a><![CDATA[ > \n <b/> ] ]] ]]><b/></a>");
        QTest::newRow("processing instruction") << QByteArray("<a><?p x > \n <y ? ?>\n<b/></a>")
                                                << QByteArray("<a><?p x > \n <y ? ?><b/></a>");
        // A ">" within quotes does not end the tag, and each kind of quote may hold the other, so
        // the scan has to know which quote opened the value.
        QTest::newRow("quoted values") << QByteArray("<a x=\"> <\" y='> \n <'>\n<b z=\"'\"/> </a>")
                                       << QByteArray("<a x=\"> <\" y='> \n <'><b z=\"'\"/></a>");
        QTest::newRow("long tags")
            << QByteArray(
                   "<a>\n  <b name=\"a > b, and it's long enough\" other=\"\" x='\"> <\"' "
                   "y=\"1\">\n"
                   "    <c value=\"0123456789abcdef>0123456789abcdef\" more=\">\"/>\n  </b>\n</a>")
            << QByteArray(
                   "<a><b name=\"a > b, and it's long enough\" other=\"\" x='\"> <\"' y=\"1\">"
                   "<c value=\"0123456789abcdef>0123456789abcdef\" more=\">\"/></b></a>");
        // With a document type declaration present, the held text equals the file, even the line
        // feeds between later tags.
        QTest::newRow("document type declaration")
            << QByteArray("<!DOCTYPE a [ <!ENTITY e \"v\"> ]>\n<a>\n<b/></a>")
            << QByteArray("<!DOCTYPE a [ <!ENTITY e \"v\"> ]>\n<a>\n<b/></a>");
        // The held text is already UTF-8, so E9 has become C3 A9, while the declaration still
        // names the old encoding.
        QTest::newRow("ISO-8859-1")
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<a n=\"\xE9\">\n <b/>\n</a>")
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a n=\"\xC3\xA9\"><b/></a>");
        QTest::newRow("UTF-8 characters")
            << QByteArray("<a>\n <b n=\"\xC3\xA9\xE2\x82\xAC\"/>\n</a>")
            << QByteArray("<a><b n=\"\xC3\xA9\xE2\x82\xAC\"/></a>");
        // Blanks at the very start stay, since no tag comes before them; the line feed between the
        // two tags goes.
        QTest::newRow("blanks before the first tag")
            << QByteArray("\n <a>\n</a>") << QByteArray("\n <a></a>");
        QTest::newRow("forbidden character") << QByteArray("<a>\n <b/>\x01</a>") << QByteArray();
        QTest::newRow("broken UTF-8") << QByteArray("<a>\n <b n=\"\xC3\"/></a>") << QByteArray();
    }

    // Checks the held text first, then that dropping blanks changes neither the document nor the
    // fault reported.
    void blanksBetweenTags()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, held);
        // A read size of 1 puts a cut after every byte, so each mark such as "-->" or "]]>" is
        // split at every place; the other small sizes shift the cuts, and 1 MiB takes each of
        // these files in one piece.
        for (const size_t readSize :
            { size_t(1), size_t(2), size_t(3), size_t(5), size_t(7), size_t(1) << 20 })
            QCOMPARE(MapReader::heldText(file, readSize), held);

        // Both ways of holding the text read the same document, or the same fault.
        class Bytes : public MapWriter::Sink {
        public:
            // The writer may deliver its output in several calls, so each piece is appended to
            // those before it.
            void write(const char *data, size_t size) override
            {
                bytes.append(data, qsizetype(size));
            }
            QByteArray bytes;
        };
        // Returns either the written document or the error message, so one comparison serves both
        // kinds of row. For the faulty rows the messages must be equal to the byte, including line
        // and column, although one reader has left blanks out. Each call starts with a fresh
        // document and input.
        auto readAndWrite = [&](bool keepBlanks) {
            pugi::xml_document doc;
            MapReader::BytesInput input(file, QStringLiteral("f.i3d"));
            try {
                if (keepBlanks)
                    MapReader::readKeepingBlanks(doc, input);
                else
                    MapReader::read(doc, input);
            } catch (const PlodexError &error) {
                return error.message().toUtf8();
            }
            Bytes written;
            MapWriter::write(doc, written);
            return written.bytes;
        };
        PLODEX_COMPARE_BYTES(readAndWrite(false), readAndWrite(true));
    }

    // The same document built by the program: attributes added in any order take their place.
    void workedExampleBuiltByProgram()
    {
        // The document starts empty and gets no declaration node, yet the written bytes must equal
        // those of the example read from a file, declaration included.
        MapDocument document;
        pugi::xml_node root = document.doc().append_child("map");
        pugi::xml_node file = root.append_child("Files").append_child("File");
        // Added from longest name to shortest, so each new attribute must go before those already
        // there: fileId has 6 units, filename 8 and relativePath 12.
        setAttributeOrdered(file, "relativePath", "true");
        setAttributeOrdered(file, "filename", "map01/a&b.grle");
        setAttributeOrdered(file, "fileId", "56");
        // Setting a name that is already present replaces its value, here 56 by 57. A second
        // fileId would make the output differ from the stored file.
        setAttributeOrdered(file, "fileId", "57");
        PLODEX_COMPARE_BYTES(document.toBytes(),
            TestSupport::readFile(dataPath(QStringLiteral("worked-example-written.i3d"))));
    }

    // Expected texts pass through crlf, so they read with line feeds here but are compared with CR
    // LF.
    void writtenForm_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");

        // declaration and encoding
        QTest::newRow("iso-8859-1 comment written as UTF-8")
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a><!-- caf\xE9 --></a>")
            << crlf("<?xml version=\"1.0\"?>\n<a>\n  <!-- caf\xC3\xA9 -->\n</a>\n");
        // The literals are split after \xFF and \xE8 where digits or hex letters could follow,
        // because a hex escape takes in every hex digit after it. E9, FF and E8 become C3 A9, C3
        // BF and C3 A8, and the CR LF in the text counts as one line break.
        QTest::newRow("iso-8859-1 text: long ASCII runs with tabs and line breaks")
            << QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                          "<a><b>0123456789\t0123456789\r\n\xE9\xFF"
                          "0123456789abcdef\xE8</b></a>")
            << crlf("<?xml version=\"1.0\"?>\n<a>\n  <b>0123456789\t0123456789\n"
                    "\xC3\xA9\xC3\xBF"
                    "0123456789abcdef\xC3\xA8</b>\n</a>\n");
        QTest::newRow("no declaration")
            << QByteArray("<a/>") << crlf("<?xml version=\"1.0\"?>\n<a/>\n");
        // The version is carried over as it was, 1.1 here, but the output is UTF-8 without saying
        // so, hence no encoding attribute.
        QTest::newRow("version kept, standalone dropped")
            << QByteArray("<?xml version='1.1' encoding='utf-8' standalone='yes'?><a/>")
            << crlf("<?xml version=\"1.1\"?>\n<a/>\n");
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xEF\xBB\xBF<a b=\"\xC5\xA1\"/>")
            << crlf("<?xml version=\"1.0\"?>\n<a b=\"\xC5\xA1\"/>\n");
        // The length 22 must be given, since the array would otherwise end at the first zero byte.
        // It is the 2 bytes of the mark and 10 units of 2 bytes. The unit 61 01 is U+0161, written
        // in UTF-8 as C5 A1.
        QTest::newRow("UTF-16 little-endian with byte-order mark")
            << QByteArray("\xFF\xFE<\0a\0 \0b\0=\0\"\0\x61\x01\"\0/\0>\0", 22)
            << crlf("<?xml version=\"1.0\"?>\n<a b=\"\xC5\xA1\"/>\n");
        QTest::newRow("UTF-16 big-endian with byte-order mark")
            << QByteArray("\xFE\xFF\0<\0a\0/\0>", 10) << crlf("<?xml version=\"1.0\"?>\n<a/>\n");
        // The bytes 9A and E8 mean U+0161 and U+010D in windows-1250; read as ISO-8859-1 they
        // would give other characters, so the row shows that the declared table is used.
        QTest::newRow("windows-1250 declared")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a b=\"\x9A\xE8\"/>")
            << crlf("<?xml version=\"1.0\"?>\n<a b=\"\xC5\xA1\xC4\x8D\"/>\n");
        QTest::newRow("us-ascii declared")
            << QByteArray("<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a/>")
            << crlf("<?xml version=\"1.0\"?>\n<a/>\n");

        // elements, attributes and indentation
        QTest::newRow("empty element, no blank before the slash")
            << QByteArray("<a><b   /></a>") << crlf("<?xml version=\"1.0\"?>\n<a>\n  <b/>\n</a>\n");
        QTest::newRow("comment-only child on three lines")
            << QByteArray("<a><Material><!--c--></Material></a>")
            << crlf("<?xml version=\"1.0\"?>\n<a>\n  <Material>\n    <!--c-->\n  "
                    "</Material>\n</a>\n");
        // Attributes are sorted by the length of their names first: 6, 8, then 12 units, the
        // reverse of the input.
        QTest::newRow("attribute order")
            << QByteArray("<File relativePath=\"true\" filename=\"f\" fileId=\"1\"/>")
            << crlf("<?xml version=\"1.0\"?>\n<File fileId=\"1\" filename=\"f\" "
                    "relativePath=\"true\"/>\n");
        // At equal length the code units decide: b is shortest and leads, then Z (5A) comes before
        // a (61) and b (62). An order that ignores case would put ab before Zb.
        QTest::newRow("equal lengths by code units")
            << QByteArray("<a bb=\"1\" ab=\"2\" Zb=\"3\" b=\"4\"/>")
            << crlf("<?xml version=\"1.0\"?>\n<a b=\"4\" Zb=\"3\" ab=\"2\" bb=\"1\"/>\n");
        // attributX has 9 units and so leads the names of 10. Those share their first 9 units, and
        // only the last one decides: 9 (39), A (41), B (42).
        QTest::newRow("long names of equal length, told apart late")
            << QByteArray("<a attributeB=\"1\" attributeA=\"2\" attribute9=\"3\" attributX=\"4\"/>")
            << crlf("<?xml version=\"1.0\"?>\n<a attributX=\"4\" attribute9=\"3\" attributeA=\"2\" "
                    "attributeB=\"1\"/>\n");
        // Within a value only <, & and the double quote need escaping, because values are always
        // put in double quotes; &apos; and &gt; come out as plain characters.
        QTest::newRow("attribute escapes")
            << QByteArray("<a v='a&lt;b' w='x\"y&apos;z&gt;&amp;'/>")
            << crlf("<?xml version=\"1.0\"?>\n<a v=\"a&lt;b\" w=\"x&quot;y'z>&amp;\"/>\n");
        // A literal tab or line break is read as one blank, a CR LF pair also as one. A character
        // given by reference is kept and must be written as a reference again, or the next reading
        // would turn it into a blank.
        QTest::newRow("white space in values becomes blanks, references stay")
            << QByteArray("<a v=\"x\ty\r\nz\nw\" r=\"&#9;&#10;&#13;\"/>")
            << crlf("<?xml version=\"1.0\"?>\n<a r=\"&#x9;&#xA;&#xD;\" v=\"x y z w\"/>\n");
        QTest::newRow("deep nesting") << QByteArray("<a>\n<b>\n<c>\n<d/>\n</c>\n</b>\n</a>")
                                      << crlf("<?xml version=\"1.0\"?>\n<a>\n  <b>\n    <c>\n      "
                                              "<d/>\n    </c>\n  </b>\n</a>\n");
        QTest::newRow("comments and instructions beside the root")
            << QByteArray("<!--top-->\n<?pi some data?>\n<a/>\n<!--end-->")
            << crlf("<?xml version=\"1.0\"?>\n<!--top-->\n<?pi some data?>\n<a/>\n<!--end-->\n");
        QTest::newRow("line breaks in instructions") << QByteArray(
            "<?a x\r\ny\rz?><b/>") << crlf("<?xml version=\"1.0\"?>\n<?a x\ny\nz?>\n<b/>\n");
        // Even without data the writer puts a blank after the target, giving "<?pi ?>".
        QTest::newRow("instruction inside an element, empty data") << QByteArray(
            "<a><?pi?></a>") << crlf("<?xml version=\"1.0\"?>\n<a>\n  <?pi ?>\n</a>\n");

        // text and CDATA
        QTest::newRow("text inline and escaped")
            << QByteArray("<a><b>x &amp; y &gt; z &lt; w 'q' \"r\"</b></a>")
            << crlf("<?xml version=\"1.0\"?>\n<a>\n  <b>x &amp; y &gt; z &lt; w 'q' "
                    "\"r\"</b>\n</a>\n");
        // Once an element starts with text, its children follow without line breaks or
        // indentation. The end tag still gets its own line, because the last child is not text.
        QTest::newRow("text first: children inline, end tag on its own line") << QByteArray(
            "<a>t<b/><!--c--></a>") << crlf("<?xml version=\"1.0\"?>\n<a>t<b/><!--c-->\n</a>\n");
        // The mirror case: the element opens in the usual indented way, but text as the last child
        // pulls the end tag up to it.
        QTest::newRow("text last: end tag right after it")
            << QByteArray("<a><b/>t</a>") << crlf("<?xml version=\"1.0\"?>\n<a>\n  <b/>t</a>\n");
        QTest::newRow("CDATA first, data unchanged")
            << QByteArray("<a><![CDATA[x<y&z]]><b/></a>")
            << crlf("<?xml version=\"1.0\"?>\n<a><![CDATA[x<y&z]]><b/>\n</a>\n");
        // Unlike plain text, CDATA after an element goes on an indented line of its own; like
        // text, it has the end tag right behind it.
        QTest::newRow("CDATA after an element")
            << QByteArray("<a><b/><![CDATA[z]]></a>")
            << crlf("<?xml version=\"1.0\"?>\n<a>\n  <b/>\n  <![CDATA[z]]></a>\n");
        QTest::newRow("line feeds in text and comments become CR LF")
            << QByteArray("<a><!--x\r\ny\nz--><b>1\n2</b></a>")
            << crlf("<?xml version=\"1.0\"?>\n<a>\n  <!--x\ny\nz-->\n  <b>1\n2</b>\n</a>\n");
        // The blank in b is its only content and is dropped, so b is written as an empty element.
        QTest::newRow("white-space-only text dropped") << QByteArray(
            "<a>\r\n\t <b> </b>\n</a>") << crlf("<?xml version=\"1.0\"?>\n<a>\n  <b/>\n</a>\n");
    }

    void writtenForm()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // The first pass runs with the records allowed, as init left them; the second runs with
        // them off. Both must give the same bytes, so the quicker way can never have a format of
        // its own.
        PLODEX_COMPARE_BYTES(written(input), expected);
        // The same through pugixml's public interface alone.
        NodeRecords::setUsableForTesting(false);
        PLODEX_COMPARE_BYTES(written(input), expected);
    }

    void attributeOrderWithoutRecords()
    {
        // Two elements in one document show that each is sorted for itself. In b the names x and z
        // have one unit and come before yy.
        NodeRecords::setUsableForTesting(false);
        const QByteArray input("<a><File relativePath=\"true\" filename=\"f\" fileId=\"1\"/><b "
                               "z=\"1\" yy=\"2\" x=\"3\"/></a>");
        PLODEX_COMPARE_BYTES(written(input),
            crlf("<?xml version=\"1.0\"?>\n<a>\n  <File fileId=\"1\" filename=\"f\" "
                 "relativePath=\"true\"/>\n"
                 "  <b x=\"3\" z=\"1\" yy=\"2\"/>\n</a>\n"));
    }

    // A map of several megabytes is checked in two parts at once; what it reads and the error it
    // reports must be those of one walk in document order.
    void largeDocument_data()
    {
        QTest::addColumn<int>("firstFault"); // element number, -1 for none
        QTest::addColumn<int>("secondFault");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        QTest::newRow("well-formed") << -1 << -1 << QString() << QString();
        // With two faults, the one earlier in the file must win, even if the part holding the
        // later one is finished sooner. Column 17 is the ampersand in: two blanks, <e bb="10"
        // a="&bad;"/>.
        QTest::newRow("faults in both halves: the first one")
            << 10 << 140000 << "line 13, column 17"
            << "the entity \"&bad;\" is not defined";
        QTest::newRow("fault in the first half only") << 10 << -1 << "line 13, column 17"
                                                      << "the entity \"&bad;\" is not defined";
        // Here column 17 is the second b, the repeat and not the first use, in: two blanks, <e
        // b="140000" b="1"/>.
        QTest::newRow("fault in the second half only") << -1 << 140000 << "line 140003, column 17"
                                                       << "the attribute \"b\" appears twice";
    }

    void largeDocument()
    {
        QFETCH(int, firstFault);
        QFETCH(int, secondFault);
        QFETCH(QString, place);
        QFETCH(QString, reason);
        // At roughly 30 bytes a line, 150000 elements come to about 4.5 million bytes, just over
        // the size that is asserted below.
        constexpr int count = 150000;
        QByteArray input("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<map>\n");
        QByteArray expected("<?xml version=\"1.0\"?>\r\n<map>\r\n");
        for (int i = 0; i < count; ++i) {
            const QByteArray number = QByteArray::number(i);
            if (i == firstFault)
                input += "  <e bb=\"" + number + "\" a=\"&bad;\"/>\n";
            else if (i == secondFault)
                input += "  <e b=\"" + number + "\" b=\"1\"/>\n";
            else
                input += "  <e bb=\"" + number + "\" a=\"&amp;\xE9\"/>\n";
            // Built for every row but compared only for the well-formed one. It has a before bb,
            // as sorted, and E9 as C3 A9.
            expected += "  <e a=\"&amp;\xC3\xA9\" bb=\"" + number + "\"/>\r\n";
        }
        input += "</map>\n";
        expected += "</map>\r\n";
        // Guards the test itself: with a shorter input, the case of a large map would go unchecked
        // without anyone noticing.
        QVERIFY(input.size() > 4 * 1024 * 1024);
        try {
            const MapDocument document = MapDocument::fromBytes(input, QStringLiteral("large.i3d"));
            // An empty reason means the map must be read. Reaching this line with a reason set is
            // a failure, as is landing in the catch block without one.
            QVERIFY2(reason.isEmpty(), "no error raised");
            PLODEX_COMPARE_BYTES(document.toBytes(), expected);
        } catch (const PlodexError &error) {
            QVERIFY2(!reason.isEmpty(), qPrintable(error.message()));
            QVERIFY2(error.message().contains(place), qPrintable(error.message()));
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
        }
    }

    // A large map's text and records outlive its reading: the document moves, changes and is
    // written, and all its memory goes with it, also after a failed read. An ISO-8859-1 text is
    // converted into room for twice its size, and its records follow it in the same region.
    void largeDocumentOutlivesItsReading_data()
    {
        // The root's name is the only text that differs between file and output: E1 is one byte in
        // the file and C3 A1 when written, so the ISO-8859-1 row shows that the converted text is
        // still intact.
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QByteArray>("name"); // of the root, as in the file
        QTest::addColumn<QByteArray>("written"); // the root's name as written
        QTest::newRow("UTF-8") << QByteArray("<?xml version=\"1.0\"?>") << QByteArray("map")
                               << QByteArray("map");
        QTest::newRow("ISO-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>")
                                    << QByteArray("m\xE1p") << QByteArray("m\xC3\xA1p");
    }

    void largeDocumentOutlivesItsReading()
    {
        QFETCH(QByteArray, declaration);
        QFETCH(QByteArray, name);
        // The local variable hides the free function written for the rest of this slot.
        QFETCH(QByteArray, written);
        constexpr int count = 150000;
        QByteArray input(declaration + "\n<" + name + ">\n");
        // The text is written as UTF-8, so the declaration names no other encoding.
        QByteArray expected("<?xml version=\"1.0\"?>\r\n<" + written + ">\r\n");
        // The values the program adds are 40 letters and a number, so no two elements get the same
        // one and a mix-up would show in the output.
        auto added = [](int i) { return QByteArray(40, 'v') + QByteArray::number(i); };
        for (int i = 0; i < count; ++i) {
            const QByteArray number = QByteArray::number(i);
            input += "  <e bb=\"" + number + "\" a=\"a longer value\"/>\n";
            // Only elements with an even number are expected, as the loop below removes the odd
            // ones. The name ccc is longest and so stands after a and bb.
            if (i % 2 == 0)
                expected += "  <e a=\"a longer value\" bb=\"" + number + "\" ccc=\"" + added(i)
                    + "\"/>\r\n";
        }
        input += "</" + name + ">\n";
        expected += "</" + written + ">\r\n";
        QVERIFY(input.size() > 4 * 1024 * 1024);
        // Taken before any document exists. The block below ends the life of all of them, so the
        // count can be compared with this one afterwards.
        const int before = Memory::regionsInUse();
        {
            MapDocument moved;
            {
                // Passes the document through a move construction and a move assignment onto an
                // empty one. The inner block then destroys both moved-from documents while moved
                // is still needed, which would break it if they still held its memory.
                MapDocument read = MapDocument::fromBytes(input, QStringLiteral("large.i3d"));
                MapDocument second = std::move(read);
                moved = std::move(second);
            }
            // Another large map read and dropped meanwhile takes only its own memory.
            QVERIFY_THROWS_EXCEPTION(
                PlodexError, MapDocument::fromBytes(input + "<more/>", QStringLiteral("bad.i3d")));
            (void)MapDocument::fromBytes(input, QStringLiteral("again.i3d"));
#ifdef Q_OS_LINUX
            // The text and the records came from one region.
            QCOMPARE(Memory::regionsInUse(), before + 1);
#endif
            pugi::xml_node map = moved.root();
            int i = 0;
            for (pugi::xml_node e = map.first_child(); e;) {
                // The next sibling is fetched first, because remove_child destroys e and its links
                // with it.
                const pugi::xml_node next = e.next_sibling();
                // The counter i runs over the elements as they were read, removed ones included,
                // so its parity matches the loop that built the expected text.
                if (i % 2 == 1)
                    map.remove_child(e);
                else
                    setAttributeOrdered(e, "ccc", added(i).constData());
                e = next;
                ++i;
            }
            PLODEX_COMPARE_BYTES(moved.toBytes(), expected);
        }
        // Equal counts show that the moved document, the failed read and the dropped map all gave
        // their regions back.
        QCOMPARE(Memory::regionsInUse(), before);
    }

    void manyAttributes_data()
    {
        // Both ways of sorting and of finding repeats have to pass, so each row runs the same test
        // with the records on or off.
        QTest::addColumn<bool>("records");
        QTest::newRow("records") << true;
        QTest::newRow("public interface") << false;
    }

    // Forty attributes in reverse order, so that every one moves; then the same with the last
    // one a copy of the first.
    void manyAttributes()
    {
        QFETCH(bool, records);
        NodeRecords::setUsableForTesting(records);
        QByteArray input("<a");
        QStringList expected;
        // Two digits with a leading zero make the order of the names the order of the numbers: n02
        // comes before n10. All names have three units, so length does not decide.
        for (int i = 0; i < 40; ++i)
            expected << QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
        // Written from n39 down to n00, each with its number as value. The tag is left open so
        // that both readings below can end it in their own way.
        for (int i = 39; i >= 0; --i)
            input += " " + expected[i].toLatin1() + "=\"" + QByteArray::number(i) + "\"";
        const MapDocument document
            = MapDocument::fromBytes(input + "/>", QStringLiteral("many.i3d"));
        QCOMPARE(attributeNames(document.root()), expected);
        // A value must travel with its name: n07 must still hold 7 after the sort.
        QCOMPARE(document.root().attribute("n07").as_int(), 7);
        try {
            // The repeated n39 is the last attribute and its twin the first, so a check that
            // compared only neighbours in the file would miss it.
            MapDocument::fromBytes(input + " n39=\"x\"/>", QStringLiteral("many.i3d"));
            // QFAIL returns from the slot and throws nothing, so the catch block below does not
            // take it for the expected error.
            QFAIL("no error raised");
        } catch (const PlodexError &error) {
            QVERIFY2(
                error.message().contains(QStringLiteral("the attribute \"n39\" appears twice")),
                qPrintable(error.message()));
        }
    }

    void attributeOrderOfLongElements_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("records");
        // Counts just below, at and just above 32, and one far beyond, each sorted with and
        // without the records. The names of the rows hold the count, which keeps them distinct.
        for (const int count : { 31, 32, 33, 300 }) {
            QTest::addRow("%d, records", count) << count << true;
            QTest::addRow("%d, public interface", count) << count << false;
        }
    }

    // Names of several lengths, some outside ASCII and some outside the basic plane, scrambled:
    // however many an element holds, they come out by their number of UTF-16 units, then by the
    // units.
    void attributeOrderOfLongElements()
    {
        QFETCH(int, count);
        QFETCH(bool, records);
        NodeRecords::setUsableForTesting(records);
        QStringList names;
        for (int i = 0; i < count; ++i) {
            // Every 13th name is built from U+10000, which takes two UTF-16 units and four UTF-8
            // bytes; of the others, every fifth uses U+00E9, one unit and two bytes. An order by
            // bytes would therefore differ from the one by units.
            const QString first = i % 13 == 0 ? QString::fromUtf8("\xF0\x90\x80\x80")
                : i % 5 == 0                  ? QStringLiteral("\u00E9")
                                              : QStringLiteral("x");
            // The number at the end keeps the names distinct, so no repeat is reported. For i = 5
            // the name is six times U+00E9 and "5", 7 units; for i = 0 it is U+10000 and "0", 3
            // units.
            names.append(first.repeated(1 + i % 9) + QString::number(i));
        }
        QByteArray input("<a");
        // The visit is complete because no count used here is a multiple of 7919. The value is the
        // place in the file.
        for (int i = 0; i < count; ++i) // 7919 is a prime, so this visits every name once
            input
                += " " + names[(i * 7919) % count].toUtf8() + "=\"" + QByteArray::number(i) + "\"";
        QStringList expected = names;
        // The expected order is worked out here by the plain rule, apart from the code under test:
        // fewer units first, then unit by unit as unsigned numbers.
        std::stable_sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            if (a.size() != b.size())
                return a.size() < b.size();
            return std::lexicographical_compare(
                a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
        });
        const MapDocument document
            = MapDocument::fromBytes(input + "/>", QStringLiteral("long.i3d"));
        QCOMPARE(attributeNames(document.root()), expected);
    }

    void firstRepeatedNameIsNamed_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("records");
        // Both counts are above 7, so n07 and n02 are sure to be among the names already given
        // when the repeats follow.
        for (const int count : { 10, 40 }) {
            QTest::addRow("%d, records", count) << count << true;
            QTest::addRow("%d, public interface", count) << count << false;
        }
    }

    // Of several repeated names, the error names the repeat read first, not the one that sorts
    // first.
    void firstRepeatedNameIsNamed()
    {
        QFETCH(int, count);
        QFETCH(bool, records);
        NodeRecords::setUsableForTesting(records);
        QByteArray input("<a");
        for (int i = count - 1; i >= 0; --i)
            input += " n" + QByteArray::number(i).rightJustified(2, '0') + "=\"1\"";
        // Reading on, n07 is the first name seen a second time, then n02, then n07 again. A search
        // of the sorted list would meet n02 first and name the wrong one.
        input += " n07=\"2\" n02=\"2\" n07=\"3\"/>";
        try {
            MapDocument::fromBytes(input, QStringLiteral("repeats.i3d"));
            QFAIL("no error raised");
        } catch (const PlodexError &error) {
            QVERIFY2(
                error.message().contains(QStringLiteral("the attribute \"n07\" appears twice")),
                qPrintable(error.message()));
        }
    }

    // The input literal is split before the b because that letter is a hex digit and would be
    // drawn into the escape \xBD. The two names starting with a have three units each, so their
    // second unit decides: D800 is below FFFD.
    void attributeOrderByUtf16CodeUnits()
    {
        // U+10000 is two code units, D800 DC00, and so comes before U+FFFD although its code
        // point (and its UTF-8 form) is higher; "\u00E9" is one code unit and comes before "zz"
        // although its UTF-8 form is as long and greater.
        const QByteArray input("<a a\xEF\xBF\xBD"
                               "b=\"1\" a\xF0\x90\x80\x80=\"2\" zz=\"3\" \xC3\xA9=\"4\"/>");
        const MapDocument document = MapDocument::fromBytes(input, QStringLiteral("names.i3d"));
        QCOMPARE(attributeNames(document.root()),
            QStringList({ QStringLiteral("\u00E9"), QStringLiteral("zz"),
                QString::fromUtf8("a\xF0\x90\x80\x80"), QStringLiteral("a\uFFFDb") }));
    }

    void setAttributeOrderedKeepsPlaces()
    {
        MapDocument document
            = MapDocument::fromBytes("<e b=\"1\" dd=\"2\"/>", QStringLiteral("e.i3d"));
        pugi::xml_node element = document.root();
        // Each call tries another place: ccc goes to the end, a to the front, cc between b and dd,
        // eeee to the end again. Setting dd, which exists, changes its value and leaves it where
        // it is.
        setAttributeOrdered(element, "ccc", "3");
        setAttributeOrdered(element, "a", "4");
        setAttributeOrdered(element, "cc", "5");
        setAttributeOrdered(element, "eeee", "6");
        setAttributeOrdered(element, "dd", "changed");
        QCOMPARE(attributeNames(element), QStringList({ "a", "b", "cc", "dd", "ccc", "eeee" }));
        QCOMPARE(QString::fromUtf8(element.attribute("dd").value()), QStringLiteral("changed"));
    }

    // Values that the program sets may hold tab, line feed and carriage return; they survive
    // the written form and a new reading.
    void valuesSetByTheProgram_data()
    {
        // The columns are the element to start from, the raw value to set, and the value as it
        // should appear between the quotes.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("written");
        // A value of 48 characters, so that the rows using it put a shorter one in place of text
        // that came from the file.
        const QByteArray longValue = "<a v=\"" + QByteArray(48, 'o') + "\"/>";
        QTest::newRow("new attribute") << QByteArray("<a/>") << QByteArray("x\ty\nz\r\"<&>'")
                                       << QByteArray("x&#x9;y&#xA;z&#xD;&quot;&lt;&amp;>'");
        // A shorter value takes the place of the one read from the file.
        QTest::newRow("value read from the file replaced")
            << longValue << QByteArray("x\ty\nz\r\"<&>'")
            << QByteArray("x&#x9;y&#xA;z&#xD;&quot;&lt;&amp;>'");
        // The signs to escape follow plain runs of 16, 7 and 10 characters, so a writer that
        // copies in larger steps has to stop in the right place each time.
        QTest::newRow("signs after long plain runs")
            << longValue << QByteArray("0123456789abcdef\"0123456<0123456789&")
            << QByteArray("0123456789abcdef&quot;0123456&lt;0123456789&amp;");
    }

    void valuesSetByTheProgram()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, written);
        MapDocument document = MapDocument::fromBytes(input, QStringLiteral("a.i3d"));
        setAttributeOrdered(document.root(), "v", value.constData());
        const QByteArray bytes = document.toBytes();
        // Tab, line feed and carriage return must appear as references. Written as they are, the
        // reading below would give blanks and the last comparison would fail.
        PLODEX_COMPARE_BYTES(bytes, "<?xml version=\"1.0\"?>\r\n<a v=\"" + written + "\"/>\r\n");
        const MapDocument again = MapDocument::fromBytes(bytes, QStringLiteral("again.i3d"));
        QCOMPARE(QByteArray(again.root().attribute("v").value()), value);
    }

    void elementText_data()
    {
        // The expected text is meant for people, not for parsing: values are unescaped, and
        // children other than elements are shown by kind, without their content.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("maxLength"); // -1: no bound
        QTest::newRow("comment child")
            << QByteArray("<Material name=\"m\" materialId=\"3\"><!--c--></Material>")
            << QStringLiteral("<Material name=\"m\" materialId=\"3\"><#comment/></Material>") << -1;
        QTest::newRow("value unescaped") << QByteArray("<a v=\"a&lt;b&amp;&quot;\"/>")
                                         << QStringLiteral("<a v=\"a<b&\"\"/>") << -1;
        // Text, CDATA and the instruction appear as empty tags with their kind or target as name,
        // while elements are shown in full, grandchildren included.
        QTest::newRow("children of every kind")
            << QByteArray("<a>t<![CDATA[d]]><?go now?><b c=\"1\"><d/></b></a>")
            << QStringLiteral("<a><#text/><#cdata-section/><go/><b c=\"1\"><d/></b></a>") << -1;
        QTest::newRow("non-ASCII kept") << QByteArray("<a v=\"\xC5\xA1\xE2\x82\xAC\"/>")
                                        << QStringLiteral("<a v=\"\u0161\u20AC\"/>") << -1;
        // A bounded text is cut to that many characters (UTF-16 units), the last of them "…".
        QTest::newRow("as long as the bound")
            << QByteArray("<a v=\"12\"/>") << QStringLiteral("<a v=\"12\"/>") << 11;
        // The six characters up to the opening quote, three digits and the "…" make 10.
        QTest::newRow("cut inside a value")
            << QByteArray("<a v=\"0123456789\"/>") << QStringLiteral("<a v=\"012…") << 10;
        // The first 11 characters end with the quote after c's value and the "…" is the twelfth,
        // so the child's tag is left open.
        QTest::newRow("cut in a later child") << QByteArray("<a><b c=\"1\"/><d e=\"2\"/></a>")
                                              << QStringLiteral("<a><b c=\"1\"…") << 12;
        // The bound counts characters, not bytes: 6, one euro sign and the "…" make 8, although
        // the sign takes three bytes in UTF-8.
        QTest::newRow("three bytes a character")
            << QByteArray("<a v=\"" + QByteArray("\xE2\x82\xAC").repeated(20) + "\"/>")
            << QStringLiteral("<a v=\"\u20AC…") << 8;
        // After the first 6 units, a character of two units and the "…" would make 9, over the
        // bound of 8. The character is left out whole, so the result is only 7 long.
        QTest::newRow("a pair of units is not split")
            << QByteArray("<a v=\"" + QByteArray("\xF0\x9F\x98\x80").repeated(20) + "\"/>")
            << QStringLiteral("<a v=\"…") << 8;
        // The prefix of 6, 3993 letters and the "…" make 4000, out of a value of 1048576 letters.
        QTest::newRow("value of a MB")
            << QByteArray("<a v=\"" + QByteArray(1 << 20, 'v') + "\"><b/></a>")
            << QStringLiteral("<a v=\"") + QString(3993, u'v') + u'…' << 4000;
    }

    void elementText()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        QFETCH(int, maxLength);
        const MapDocument document = MapDocument::fromBytes(input, QStringLiteral("text.i3d"));
        // The :: picks the free function, since inside this slot the bare name means the slot
        // itself.
        QCOMPARE(::elementText(document.root(), maxLength), expected);
        // The element text is one line, whatever the file.
        QVERIFY(!::elementText(document.root(), maxLength).contains(QLatin1Char('\n')));
    }

    void brokenFiles_data()
    {
        // The place and the reason are looked for as parts of the message. Lines and columns count
        // from 1, and a place without a column leaves the column open.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");

        // tags
        QTest::newRow("unclosed tag") << QByteArray("<a>\n  <b/>\n") << "line 3, column 1"
                                      << "the file ends before the element \"<a>\" is closed";
        // The place is where the wrong end tag begins: two blanks and "<b>" fill columns 1 to 5,
        // so "</c>" starts in column 6.
        QTest::newRow("mismatched end tag")
            << QByteArray("<a>\n  <b></c>\n</a>") << "line 2, column 6"
            << "the end tag \"</c>\" does not match the start tag \"<b>\"";
        QTest::newRow("truncated file") << QByteArray("<a>\n<b x=\"1") << "line 2"
                                        << "the file ends";
        QTest::newRow("truncated in a tag name") << QByteArray("<a><b") << "line 1"
                                                 << "the file ends";
        QTest::newRow("two roots") << QByteArray("<a/>\n<b/>") << "line 2, column 1"
                                   << "a second root element \"<b>\"";
        QTest::newRow("text after root") << QByteArray("<a/>\nmore") << "line 2, column 1"
                                         << "text after the root element";
        QTest::newRow("text before root") << QByteArray("x<a/>") << "line 1, column 1"
                                          << "text before the root element";
        // Of several faults, the first in the file is named.
        QTest::newRow("text before root, root unclosed")
            << QByteArray("x\n<a>\n  <b/>\n") << "line 1, column 1"
            << "text before the root element";
        QTest::newRow("bad reference, then a mismatched end tag")
            << QByteArray("<a>\n  <b c=\"&foo;\"/>\n  <d></e>\n</a>") << "line 2, column 9"
            << "the entity \"&foo;\" is not defined";
        QTest::newRow("mismatched end tag, then text after root")
            << QByteArray("<a>\n  <b></c>\n</a>\nmore") << "line 2, column 6"
            << "the end tag \"</c>\" does not match the start tag \"<b>\"";
        QTest::newRow("empty file") << QByteArray("") << "line 1, column 1"
                                    << "no root element";
        QTest::newRow("comment only") << QByteArray("<!-- c -->\n") << "line 2, column 1"
                                      << "no root element";
        QTest::newRow("declaration not at the start")
            << QByteArray(" <?xml version=\"1.0\"?><a/>") << "line 1, column 2"
            << "XML declaration";

        // attributes
        QTest::newRow("value without quotes") << QByteArray("<a b=c/>") << "line 1"
                                              << "malformed attribute";
        QTest::newRow("attribute without value") << QByteArray("<a\n b></a>") << "line 2, column 4"
                                                 << "malformed attribute";
        // The place is that of the repeat, column 16, and not of the first x in column 4.
        QTest::newRow("duplicate attribute")
            << QByteArray("<a>\n<b x=\"1\" y=\"2\" x=\"3\"/></a>") << "line 2, column 16"
            << "the attribute \"x\" appears twice in the element \"<b>\"";
        // The names differ only in their last letter between the first and the second, so a
        // comparison of a shorter prefix would wrongly report attributeNamf in column 22.
        QTest::newRow("duplicate long attribute")
            << QByteArray("<a attributeName=\"1\" attributeNamf=\"2\" attributeName=\"3\"/>")
            << "line 1, column 40"
            << "the attribute \"attributeName\" appears twice";
        QTest::newRow("less-than in a value")
            << QByteArray("<a b=\"x\r\ny<z\"/>") << "line 2, column 2"
            << "\"<\" in the value of the attribute \"b\"";

        // references
        QTest::newRow("undefined entity in text")
            << QByteArray("<a>\n  x &nbsp; y</a>") << "line 2, column 5"
            << "the entity \"&nbsp;\" is not defined";
        QTest::newRow("undefined entity in a value")
            << QByteArray("<a b=\"1 &foo;\"/>") << "line 1, column 9"
            << "the entity \"&foo;\" is not defined";
        QTest::newRow("bare ampersand") << QByteArray("<a>fish & chips</a>") << "line 1, column 9"
                                        << "does not begin a reference";
        QTest::newRow("reference to a forbidden character")
            << QByteArray("<a>&#0;</a>") << "line 1, column 4"
            << "\"&#0;\" does not stand for a character";
        QTest::newRow("CDATA end in text") << QByteArray("<a>x]]>y</a>") << "line 1, column 5"
                                           << "\"]]>\" in text";

        // encodings
        QTest::newRow("invalid UTF-8") << QByteArray("<a>\n\xC3\x28</a>") << "line 2, column 1"
                                       << "invalid UTF-8";
        // C0 AF is a two-byte form of a character that fits in one byte, which UTF-8 forbids. The
        // next row holds ED A0 80, the form of the surrogate D800, forbidden likewise.
        QTest::newRow("overlong UTF-8") << QByteArray("<a b=\"\xC0\xAF\"/>") << "line 1, column 7"
                                        << "invalid UTF-8";
        QTest::newRow("UTF-8 surrogate") << QByteArray("<a>\xED\xA0\x80</a>") << "line 1, column 4"
                                         << "invalid UTF-8";
        QTest::newRow("control character") << QByteArray("<a>\x01</a>") << "line 1, column 4"
                                           << "U+0001 is not allowed";
        QTest::newRow("control character after a long run")
            << QByteArray("<a>0123456789abcdef\x1F</a>") << "line 1, column 20"
            << "U+001F is not allowed";
        // The column counts characters, not bytes: E9 is one column although it takes two bytes in
        // UTF-8, so the fault is in column 22.
        QTest::newRow("control character in iso-8859-1") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<a>\xE9 0123456789abcdef\x0B"
            "0123456789</a>") << "line 2, column 22"
                                                         << "U+000B is not allowed";
        // The place is the first letter of the encoding's name, column 31, right after the opening
        // quote.
        QTest::newRow("unsupported encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"koi8-r\"?><a/>") << "line 1, column 31"
            << "the encoding \"koi8-r\" is not supported";
        QTest::newRow("non-ASCII byte in US-ASCII")
            << QByteArray("<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<a>\xE9</a>")
            << "line 2, column 4"
            << "the byte 0xE9 is not a US-ASCII character";
        QTest::newRow("undefined windows-1250 byte")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1250\"?><a>\x98</a>")
            << "line 1, column 49"
            << "0x98 has no character in windows-1250";
        // The 18 bytes are the mark and eight units. D800 is followed by "<" and not by a low
        // surrogate; it is the fourth character, because the byte-order mark takes no column.
        QTest::newRow("lone UTF-16 surrogate")
            << QByteArray("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18) << "line 1, column 4"
            << "high surrogate without a low one";
    }

    void brokenFiles()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, place);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("broken.i3d"));
        TestSupport::writeFile(path, input);
        // Runs once from the file and once from memory. The path is also the name given to
        // fromBytes, so both messages must start alike, and the two ways of reading cannot drift
        // apart in what they report.
        for (int way = 0; way < 2; ++way) {
            try {
                if (way == 0)
                    MapDocument::load(path);
                else
                    MapDocument::fromBytes(input, path);
                QFAIL("no error raised");
            } catch (const PlodexError &error) {
                const QString text = error.message();
                QVERIFY2(text.startsWith(QStringLiteral("Error in file \"%1\", ").arg(path)),
                    qPrintable(text));
                QVERIFY2(text.contains(place), qPrintable(text));
                QVERIFY2(text.contains(reason), qPrintable(text));
            }
        }
    }

    // Each level on a line of its own, below filler lines of flat elements (enough of them put
    // the nesting in the second half of a text that is checked in two parts at once).
    void nestingDepth_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("filler");
        QTest::addColumn<QString>("place"); // empty: the map is read

        QTest::newRow("256 levels") << 256 << 0 << QString();
        QTest::newRow("257 levels") << 257 << 0 << "line 258, column 1";
        // The place is the same as for 257 levels: the error names the first element past the
        // bound, however many follow.
        QTest::newRow("100000 levels") << 100000 << 0 << "line 258, column 1";
        QTest::newRow("256 levels in a large map") << 256 << 150000 << QString();
        QTest::newRow("257 levels in the second half of a large map")
            << 257 << 150000 << "line 150258, column 1";
    }

    void nestingDepth()
    {
        QFETCH(int, depth);
        QFETCH(int, filler);
        QFETCH(QString, place);
        QByteArray input("<?xml version=\"1.0\"?>\n<map>\n");
        for (int i = 0; i < filler; ++i)
            input += "  <e bb=\"" + QByteArray::number(i) + "\" a=\"some value\"/>\n";
        // Starts at 1 because map is the first level, which leaves depth - 1 nested g elements and
        // as many end tags.
        for (int level = 1; level < depth; ++level)
            input += "<g>\n";
        for (int level = 1; level < depth; ++level)
            input += "</g>\n";
        input += "</map>\n";
        try {
            const MapDocument document = MapDocument::fromBytes(input, QStringLiteral("deep.i3d"));
            QVERIFY2(place.isEmpty(), "no error raised");
            // The innermost g holds only a line feed, which is dropped, so it is written as an
            // empty element. At 256 levels it is indented by 510 blanks.
            const QByteArray deepest = "\r\n" + QByteArray(2 * (depth - 1), ' ') + "<g/>\r\n";
            QVERIFY(document.toBytes().contains(deepest));
        } catch (const PlodexError &error) {
            QVERIFY2(!place.isEmpty(), qPrintable(error.message()));
            QCOMPARE(error.message(),
                QStringLiteral("Error in file \"deep.i3d\", %1: elements nested more than 256 "
                               "levels deep; a map nests a few dozen at most")
                    .arg(place));
        }
    }

    void missingFile()
    {
        const QString path = QDir::temp().filePath(QStringLiteral("plodex-no-such-map.i3d"));
        try {
            MapDocument::load(path);
            QFAIL("no error raised");
        } catch (const PlodexError &error) {
            // Only the start of the message is compared, as what follows the path is not fixed
            // here.
            QVERIFY2(
                error.message().startsWith(QStringLiteral("Unable to open file \"%1\"").arg(path)),
                qPrintable(error.message()));
        }
    }

    void realMaps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("farm-a") << QStringLiteral("farm-a-3mb.i3d");
        QTest::newRow("farm-b") << QStringLiteral("farm-b-270kb.i3d");
        QTest::newRow("farm-c") << QStringLiteral("farm-c-stations-450kb.i3d");
    }

    void realMaps()
    {
        QFETCH(QString, name);
        PLODEX_REQUIRE_SHARED(mapsPath(name));
        const MapDocument original = MapDocument::load(mapsPath(name));
        QTemporaryDir folder;
        const QString target = folder.filePath(name);
        // save and toBytes must give the same bytes, so the tests that only look at toBytes speak
        // for saved files too.
        original.save(target);
        const QByteArray bytes = TestSupport::readFile(target);
        PLODEX_COMPARE_BYTES(bytes, original.toBytes());

        QVERIFY(bytes.startsWith("<?xml version=\"1.0\"?>\r\n<i3D "));
        QVERIFY(bytes.endsWith("\r\n</i3D>\r\n"));
        // No blank lines may appear. The two counts after it show that no line feed or carriage
        // return stands alone: each must belong to a CR LF pair.
        QVERIFY(!bytes.contains("\r\n\r\n"));
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));

        // The document read back equals the one read from the game's file, and a second
        // formatting changes nothing.
        const MapDocument reread = MapDocument::load(target);
        QCOMPARE(canonicalDump(reread.doc()), canonicalDump(original.doc()));
        PLODEX_COMPARE_BYTES(reread.toBytes(), bytes);

        // Takes the first child whatever its name; the three attributes have to come out sorted by
        // length, 6, 8 and 12.
        const pugi::xml_node file = original.root().child("Files").first_child();
        QCOMPARE(attributeNames(file), QStringList({ "fileId", "filename", "relativePath" }));
    }

    void saveReplacesTheFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("map01.i3d"));
        // The old contents are longer than the new map, so writing over them without cutting the
        // file would leave a tail behind.
        TestSupport::writeFile(path, "old contents that are longer than the new map");
        MapDocument::fromBytes("<a/>", QStringLiteral("a.i3d")).save(path);
        PLODEX_COMPARE_BYTES(TestSupport::readFile(path), crlf("<?xml version=\"1.0\"?>\n<a/>\n"));
        // Hidden files are listed too, so a temporary file left in the folder by the save would be
        // found.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({ QStringLiteral("map01.i3d") }));
    }

    void saveIntoAMissingFolder()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("gone/map01.i3d"));
        try {
            MapDocument::fromBytes("<a/>", QStringLiteral("a.i3d")).save(path);
            QFAIL("no error raised");
        } catch (const PlodexError &error) {
            // Compared whole, so the message has to name the full target path and nothing else,
            // such as a temporary file.
            QCOMPARE(error.message(), QStringLiteral("Unable to create file \"%1\"").arg(path));
        }
        // The failed save must not have created the folder and the file on its own.
        QVERIFY(!QFileInfo::exists(path));
    }

    void saveOverAReadOnlyTarget_data()
    {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }

    void saveOverAReadOnlyTarget()
    {
        QFETCH(bool, folderReadOnly);
#ifdef Q_OS_UNIX
        // Root may write in spite of the permission bits, so the save would succeed and the test
        // would fail for no fault of the code.
        if (geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
#endif
#ifdef Q_OS_WIN
        if (folderReadOnly)
            QSKIP("QFile::setPermissions only sets a folder's read-only attribute, which Windows "
                  "ignores for folders; only the folder's access list can keep new files out");
#endif
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("map01.i3d"));
        const QByteArray old("<old/>");
        TestSupport::writeFile(path, old);
        QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadUser;
        // The folder keeps its execute bits, since without them the file inside could not be
        // reached at all. In the other row the folder stays writable: on Unix a rename could then
        // replace the read-only file, and save must still refuse.
        if (folderReadOnly)
            QFile::setPermissions(folder.path(), readOnly | QFile::ExeOwner | QFile::ExeUser);
        else
            QFile::setPermissions(path, readOnly);
        try {
            MapDocument::fromBytes("<a/>", QStringLiteral("a.i3d")).save(path);
            QFAIL("no error raised");
        } catch (const PlodexError &error) {
            QCOMPARE(error.message(), QStringLiteral("Unable to create file \"%1\"").arg(path));
        }
        // Gives the owner write access to the folder again, so that QTemporaryDir can delete its
        // contents at the end of the slot.
        QFile::setPermissions(
            folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(TestSupport::readFile(path), old);
    }

#ifdef Q_OS_UNIX
    // A failure in the middle of writing (here the file size limit standing in for a full disk)
    // leaves the old map as it was and names the path.
    void failureWhileWriting()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("map01.i3d"));
        // Written before the limit is lowered, because 200000 bytes are more than the 65536
        // allowed later.
        const QByteArray old(200000, 'o');
        TestSupport::writeFile(path, old);
        PLODEX_REQUIRE_SHARED(mapsPath(QStringLiteral("farm-b-270kb.i3d")));
        const MapDocument document
            = MapDocument::load(mapsPath(QStringLiteral("farm-b-270kb.i3d")));

        // By default this signal ends the process when a write passes the size limit. Ignored, it
        // lets the write fail with an error that save can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the
        // soft one again afterwards.
        limit.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        // The message is kept and checked after the limit is restored. A failed check returns from
        // the slot, and in between it would leave the whole test process with the small limit and
        // the ignored signal.
        QString message;
        try {
            document.save(path);
        } catch (const PlodexError &error) {
            message = error.message();
        }
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY2(message.startsWith(QStringLiteral("Unable to write file \"%1\": ").arg(path)),
            qPrintable(message));
        // Something must follow the colon: a longer message than the bare prefix means that a
        // reason was given.
        QVERIFY(message.size() > QStringLiteral("Unable to write file \"%1\": ").arg(path).size());
        QCOMPARE(TestSupport::readFile(path), old);
        // Besides the untouched old map, no half-written file may remain, hidden ones included.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList({ QStringLiteral("map01.i3d") }));
    }
#endif
};

QTEST_GUILESS_MAIN(TestMapDocument)
#include "tst_mapdocument.moc"
