/*
 * Exercises the adding of a crop to the sale stations of a map. XML text becomes a MapDocument,
 * listStations makes rows from it, and applyStations takes the rows together with one choice per
 * row, edits the stations and writes to a ListLog. The rows refer to nodes of the parsed document,
 * so the document has to outlive them, and the tests read the result back through the same nodes.
 * Beside that path stand checks of the number format for multipliers and of the names shown for
 * stations.
 */
#include "map/MapDocument.h"
#include "merge/MapSummary.h"
#include "merge/SaleStations.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

namespace {
// The document is built from the given bytes; "map.i3d" is just the name passed with them.
MapDocument parse(const char *xml)
{
    return MapDocument::fromBytes(QByteArray(xml), QStringLiteral("map.i3d"));
}

QString valueOf(pugi::xml_node station, const char *name)
{
    for (pugi::xml_node child : station.children("Attribute")) {
        // The test on attribute("value") asks whether the attribute exists, not whether it holds
        // text: value="" counts, while an Attribute without value is passed over and the search
        // goes on.
        if (QByteArray(child.attribute("name").value()) == name && child.attribute("value"))
            return QString::fromUtf8(child.attribute("value").value());
    }
    return QStringLiteral("<none>");
}

// The expected lists of apply() and rowsOfOneStationShareItsLists() rest on these choices having
// every row ticked and carrying the default multiplier given to listStations.
QList<StationChoice> tickAll(const QList<StationRow> &rows)
{
    return defaultChoices(rows);
}
} // namespace

// QtTest runs the private slots as tests and calls a slot ending in _data first, to fill the table
// for the test of the same name. A new test has to be declared here to run.
class TestSaleStations : public QObject {
    Q_OBJECT
private slots:
    void displayName_data();
    void displayName();
    void listing();
    void apply_data();
    void apply();
    void untickedAndEditedRows();
    void rowsOfOneStationShareItsLists();
    void decimalNumbers_data();
    void decimalNumbers();
};

// Each text gets two verdicts. The form held in the map is strict: ASCII digits, with a dot only
// between digits. Typed input is looser: surrounding blanks are dropped and a single decimal comma
// becomes a dot, so " 1,5" followed by a tab is no decimal number but is taken as "1.5".
void TestSaleStations::decimalNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("decimal"); // as the map holds numbers
    QTest::addColumn<QString>("typed"); // typedMultiplier(); null: no multiplier
    QTest::newRow("whole") << "1" << true << "1";
    QTest::newRow("with a fraction") << "0.75" << true << "0.75";
    // The digits are kept as text, trailing zeros included; a way through a floating-point number
    // would give back 12.05.
    QTest::newRow("many digits") << "12.0500" << true << "12.0500";
    QTest::newRow("empty") << "" << false << QString();
    QTest::newRow("two numbers") << "1 2" << false << QString();
    QTest::newRow("words") << "abc" << false << QString();
    QTest::newRow("decimal comma") << "1,5" << false << "1.5";
    QTest::newRow("decimal comma, many digits") << "12,0500" << false << "12.0500";
    QTest::newRow("two decimal commas") << "1,2,3" << false << QString();
    // A comma is only read as a decimal sign when no dot is there as well, so this is not taken
    // for a grouped number.
    QTest::newRow("comma and dot") << "1,2.3" << false << QString();
    QTest::newRow("comma without fraction") << "1," << false << QString();
    QTest::newRow("comma without whole part") << ",5" << false << QString();
    QTest::newRow("leading blank") << " 1" << false << "1";
    QTest::newRow("trailing blank") << "1 " << false << "1";
    QTest::newRow("blanks around a decimal comma") << " 1,5\t" << false << "1.5";
    QTest::newRow("dot without fraction") << "1." << false << QString();
    QTest::newRow("dot without whole part") << ".5" << false << QString();
    QTest::newRow("two dots") << "1.2.3" << false << QString();
    QTest::newRow("sign") << "-1" << false << QString();
    QTest::newRow("exponent") << "1e3" << false << QString();
    // U+0661 is a digit to QChar::isDigit(), so a check built on that function would accept it.
    QTest::newRow("Arabic-Indic digit") << QString(QChar(0x0661)) << false << QString();
    // A line break inside the text is not a blank that trimming removes, so the whole text is
    // refused.
    QTest::newRow("line break") << "1\n2" << false << QString();
}

void TestSaleStations::decimalNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, decimal);
    QFETCH(QString, typed);
    QCOMPARE(isDecimalNumber(text), decimal);
    // A null expected string stands for "no multiplier" and is turned into an empty optional
    // before comparing.
    QCOMPARE(typedMultiplier(text), typed.isNull() ? std::nullopt : std::optional(typed));
    // A problem is reported exactly for those texts from which typedMultiplier() gets nothing, so
    // the two functions have to change together.
    QCOMPARE(multiplierProblem(text).isEmpty(), !typed.isNull());
}

void TestSaleStations::displayName_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("expected");
    QTest::newRow("port") << "StationPort"
                          << "Přístav";
    QTest::newRow("mill") << "StationMill"
                          << "Mlýn";
    QTest::newRow("brewery") << "StationBrewery"
                             << "Pivovar";
    // An identifier without a Czech name is shown as it is. The lookup heeds letter case, so
    // "stationport" below is unknown too.
    QTest::newRow("unknown") << "StationFarm"
                             << "StationFarm";
    QTest::newRow("small letters") << "stationport"
                                   << "stationport";
}

void TestSaleStations::displayName()
{
    QFETCH(QString, identifier);
    QFETCH(QString, expected);
    QCOMPARE(stationDisplayName(identifier), expected);
}

// A row comes from each Attribute that is a direct child of a station, is named stationName and
// has a value. Nodes 1 and 4 give one and two rows, in document order. Node 2 has no such name,
// node 3 has the name and the value on different elements, and in node 5 the attribute lies one
// level too deep.
void TestSaleStations::listing()
{
    MapDocument map = parse(R"(<i3D><UserAttributes>
  <UserAttribute nodeId="1"><Attribute name="stationName" type="string" value="StationPort"/></UserAttribute>
  <UserAttribute nodeId="2"><Attribute name="other" value="x"/></UserAttribute>
  <UserAttribute nodeId="3"><Attribute name="stationName"/><Attribute value="StationMill"/></UserAttribute>
  <UserAttribute nodeId="4"><!-- c --><Attribute name="stationName" value="StationFarm"/><Attribute name="stationName" value="Second"/></UserAttribute>
  <UserAttribute nodeId="5"><Deep><Attribute name="stationName" value="TooDeep"/></Deep></UserAttribute>
</UserAttributes></i3D>)");
    const QList<StationRow> rows = listStations(map.root(), QStringLiteral("1.5"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].identifier, QStringLiteral("StationPort"));
    QCOMPARE(rows[0].displayName, QStringLiteral("Přístav"));
    QCOMPARE(rows[0].defaultMultiplier, QStringLiteral("1.5"));
    QCOMPARE(QByteArray(rows[0].station.attribute("nodeId").value()), QByteArray("1"));
    QCOMPARE(rows[1].displayName, QStringLiteral("StationFarm"));
    QCOMPARE(rows[2].identifier, QStringLiteral("Second"));
    // Comparing pugi nodes compares which element they point to, not their content: both rows of
    // node 4 refer to one element.
    QCOMPARE(rows[1].station, rows[2].station);

    // A map without UserAttributes gives no rows. The temporary document is gone after this
    // statement, so nothing but the emptiness of the list is looked at.
    QVERIFY(listStations(parse("<i3D/>").root(), QStringLiteral("1")).isEmpty());
}

// The first column is XML placed inside a station, the second the crop to add; the next two are
// the lists expected afterwards. With the default multiplier 1.5, a new crop is appended to
// fruitTypes and 1.5 to priceMultipliers, so that the words of both lists keep pairing up by
// position. The last column tells whether the changed element follows the heading in the log.
void TestSaleStations::apply_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("crop");
    QTest::addColumn<QString>("fruitTypes");
    QTest::addColumn<QString>("priceMultipliers");
    QTest::addColumn<bool>("elementLogged");
    QTest::newRow("worked example")
        << R"(<Attribute name="fruitTypes" value="wheat barley"/><Attribute name="priceMultipliers" value="1 1.2"/>)"
        << "rape"
        << "wheat barley rape"
        << "1 1.2 1.5" << true;
    QTest::newRow("already there")
        << R"(<Attribute name="fruitTypes" value="wheat rape"/><Attribute name="priceMultipliers" value="1 1.2"/>)"
        << "rape"
        << "wheat rape"
        << "1 1.2" << false;
    // "already buys" is a whole word of fruitTypes, not a part of one
    QTest::newRow("crop is the start of a word")
        << R"(<Attribute name="fruitTypes" value="ryegrass"/><Attribute name="priceMultipliers" value="1"/>)"
        << "rye"
        << "ryegrass rye"
        << "1 1.5" << true;
    // "ley" occurs inside "barley", so a plain substring search would wrongly find it.
    QTest::newRow("crop is the end of a word")
        << R"(<Attribute name="fruitTypes" value="wheat barley"/><Attribute name="priceMultipliers" value="1 1.2"/>)"
        << "ley"
        << "wheat barley ley"
        << "1 1.2 1.5" << true;
    // Without its blank "oat wheat" reads "oatwheat", which contains "twh"; the blank has to count
    // as a border.
    QTest::newRow("crop spans two words")
        << R"(<Attribute name="fruitTypes" value="oat wheat"/><Attribute name="priceMultipliers" value="1 1"/>)"
        << "twh"
        << "oat wheat twh"
        << "1 1 1.5" << true;
    QTest::newRow("crop as a middle word")
        << R"(<Attribute name="fruitTypes" value="wheat rye barley"/><Attribute name="priceMultipliers" value="1 1 1"/>)"
        << "rye"
        << "wheat rye barley"
        << "1 1 1" << false;
    // Doubled blanks do not hide a word, and a list that is left alone keeps them.
    QTest::newRow("crop between doubled blanks")
        << R"(<Attribute name="fruitTypes" value="wheat  rye"/><Attribute name="priceMultipliers" value="1 1"/>)"
        << "rye"
        << "wheat  rye"
        << "1 1" << false;
    QTest::newRow("letter case counts")
        << R"(<Attribute name="fruitTypes" value="Rape"/><Attribute name="priceMultipliers" value="1"/>)"
        << "rape"
        << "Rape rape"
        << "1 1.5" << true;
    // The blank goes in front of the new word even when the list is empty, hence " rye" and "
    // 1.5".
    QTest::newRow("empty lists")
        << R"(<Attribute name="fruitTypes" value=""/><Attribute name="priceMultipliers" value=""/>)"
        << "rye"
        << " rye"
        << " 1.5" << true;
    // With no fruitTypes to extend, priceMultipliers stays as it is too; an extra 1.5 would belong
    // to no crop.
    QTest::newRow("no fruitTypes") << R"(<Attribute name="priceMultipliers" value="1"/>)"
                                   << "rye"
                                   << "<none>"
                                   << "1" << false;
    // The crop is added although there is no multiplier list, and the log then holds the heading
    // alone.
    QTest::newRow("no priceMultipliers") << R"(<Attribute name="fruitTypes" value="wheat"/>)"
                                         << "rye"
                                         << "wheat rye"
                                         << "<none>" << false;
    // The two lists are found by name, whatever their order and whatever stands between them.
    QTest::newRow("priceMultipliers first")
        << R"(<Attribute name="priceMultipliers" value="1"/><Attribute name="other" value="x"/><Attribute name="fruitTypes" value="wheat"/>)"
        << "rye"
        << "wheat rye"
        << "1 1.5" << true;
    QTest::newRow("fruitTypes without value passed over")
        << R"(<Attribute name="fruitTypes"/><Attribute name="fruitTypes" value="wheat"/><Attribute name="priceMultipliers" value="1"/>)"
        << "rye"
        << "wheat rye"
        << "1 1.5" << true;
}

void TestSaleStations::apply()
{
    QFETCH(QString, attributes);
    QFETCH(QString, crop);
    QFETCH(QString, fruitTypes);
    QFETCH(QString, priceMultipliers);
    QFETCH(bool, elementLogged);
    const QByteArray xml = "<i3D><UserAttributes><UserAttribute nodeId=\"7\">"
                           "<Attribute name=\"stationName\" value=\"StationMill\"/>"
        + attributes.toUtf8() + "</UserAttribute></UserAttributes></i3D>";
    MapDocument map = MapDocument::fromBytes(xml, QStringLiteral("map.i3d"));
    const QList<StationRow> rows = listStations(map.root(), QStringLiteral("1.5"));
    QCOMPARE(rows.size(), 1);
    ListLog log;
    applyStations(rows, tickAll(rows), crop, log);
    QCOMPARE(valueOf(rows[0].station, "fruitTypes"), fruitTypes);
    QCOMPARE(valueOf(rows[0].station, "priceMultipliers"), priceMultipliers);
    // The heading is expected in every case, also when the station already buys the crop or has no
    // list to extend.
    QStringList expected { QStringLiteral("Přidání plodiny %1 do výkupu Mlýn:").arg(crop) };
    // elementText() is called after applyStations(), so the logged line must show the element with
    // its new values.
    if (elementLogged)
        expected << QStringLiteral("    ") + elementText(rows[0].station);
    QCOMPARE(log.lines, expected);
}

void TestSaleStations::untickedAndEditedRows()
{
    // The stations are called A and B here: a row depends on the stationName child, not on the
    // name of the element around it.
    MapDocument map = parse(R"(<i3D><UserAttributes>
  <A><Attribute name="stationName" value="StationPort"/><Attribute name="fruitTypes" value="wheat"/><Attribute name="priceMultipliers" value="1"/></A>
  <B><Attribute name="stationName" value="StationMill"/><Attribute name="fruitTypes" value="wheat"/><Attribute name="priceMultipliers" value="1"/></B>
</UserAttributes></i3D>)");
    const QList<StationRow> rows = listStations(map.root(), QStringLiteral("1.5"));
    ListLog log;
    // Choices belong to rows by position. The first is not ticked, so its multiplier 9 must turn
    // up nowhere. The second carries an edited name and multiplier: the name goes into the heading
    // in place of "Mlýn", and 2 is appended instead of the default 1.5.
    applyStations(rows,
        { { false, rows[0].displayName, QStringLiteral("9"), rows[0].identifier },
            { true, QStringLiteral("Můj mlýn"), QStringLiteral("2"), rows[1].identifier } },
        QStringLiteral("rye"), log);
    QCOMPARE(valueOf(rows[0].station, "fruitTypes"), QStringLiteral("wheat"));
    QCOMPARE(valueOf(rows[1].station, "fruitTypes"), QStringLiteral("wheat rye"));
    QCOMPARE(valueOf(rows[1].station, "priceMultipliers"), QStringLiteral("1 2"));
    QCOMPARE(log.lines.value(0), QStringLiteral("Přidání plodiny rye do výkupu Můj mlýn:"));
    QCOMPARE(log.lines.value(1),
        QStringLiteral("    <B><Attribute name=\"stationName\" value=\"StationMill\"/>"
                       "<Attribute name=\"fruitTypes\" value=\"wheat rye\"/>"
                       "<Attribute name=\"priceMultipliers\" value=\"1 2\"/></B>"));

    // With no row ticked the log stays empty, without even a heading.
    ListLog none;
    applyStations(
        rows, { { false, {}, {}, {} }, { false, {}, {}, {} } }, QStringLiteral("oat"), none);
    QVERIFY(none.lines.isEmpty());
}

// A station with two names gets two rows, both on its lists: the first fruitTypes and
// priceMultipliers with a value, wherever they stand among its names. The crop goes in once.
void TestSaleStations::rowsOfOneStationShareItsLists()
{
    // Station A has three fruitTypes: one without value, then "wheat", then "oat". The middle one
    // is the list in use, and "oat" must stay untouched.
    MapDocument map = parse(R"(<i3D><UserAttributes>
  <A><Attribute name="stationName" value="StationPort"/><Attribute name="fruitTypes"/><Attribute name="fruitTypes" value="wheat"/><Attribute name="stationName" value="StationMill"/><Attribute name="priceMultipliers" value="1"/><Attribute name="fruitTypes" value="oat"/></A>
  <B><Attribute name="stationName" value="StationBrewery"/></B>
</UserAttributes></i3D>)");
    // The summary is taken before the crop is added, so both rows of A still show "wheat 1".
    const MapSummary summary = summarizeMap(map);
    const QString text = summary.toText();
    QCOMPARE(text.mid(text.indexOf(QStringLiteral("Sale stations"))),
        QStringLiteral("Sale stations: 3\n  StationPort (Přístav)\n    wheat 1\n  StationMill "
                       "(Mlýn)\n    wheat 1\n"
                       "  StationBrewery (Pivovar)\nHighest file id: 0\nHighest material id: 0\n"));

    const QList<StationRow> rows = listStations(map.root(), QStringLiteral("1.5"));
    QCOMPARE(rows.size(), 3);
    ListLog log;
    // The Přístav row appends rye and 1.5. The Mlýn row then finds rye in the same list and adds
    // nothing, so it logs a heading only, as does the brewery, which has no lists.
    applyStations(rows, tickAll(rows), QStringLiteral("rye"), log);
    QCOMPARE(elementText(rows[0].station),
        QStringLiteral("<A><Attribute name=\"stationName\" value=\"StationPort\"/>"
                       "<Attribute name=\"fruitTypes\"/>"
                       "<Attribute name=\"fruitTypes\" value=\"wheat rye\"/>"
                       "<Attribute name=\"stationName\" value=\"StationMill\"/>"
                       "<Attribute name=\"priceMultipliers\" value=\"1 1.5\"/>"
                       "<Attribute name=\"fruitTypes\" value=\"oat\"/></A>"));
    QCOMPARE(log.lines,
        QStringList({ QStringLiteral("Přidání plodiny rye do výkupu Přístav:"),
            QStringLiteral("    ") + elementText(rows[0].station),
            QStringLiteral("Přidání plodiny rye do výkupu Mlýn:"),
            QStringLiteral("Přidání plodiny rye do výkupu Pivovar:") }));
}

// The tests run with a QCoreApplication and need no display. The .moc include below is required
// because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSaleStations)
#include "tst_salestations.moc"
