/*
 * Lists a map's sale stations as rows and adds a crop with its price multiplier to the chosen
 * ones. listStations builds the rows, defaultChoices makes one choice for each, and applyStations
 * takes both lists, matches them by index and edits the document through the node handles in the
 * rows. The map must therefore outlive the rows, and neither list may be reordered or filtered
 * alone.
 */
#include "merge/SaleStations.h"

#include "map/LogSink.h"
#include "map/MapDocument.h"

#include <QRegularExpression>

#include <cstring>

pugi::xml_node stationAttribute(pugi::xml_node station, const char *name)
{
    // An Attribute without a value is passed over, so a later one of the same name can still be
    // found; the first complete match wins. If there is none, the result is a null node.
    for (pugi::xml_node child : station.children("Attribute")) {
        const pugi::xml_attribute attributeName = child.attribute("name");
        if (attributeName && child.attribute("value")
            && std::strcmp(attributeName.value(), name) == 0)
            return child;
    }
    return {};
}

namespace {
void appendToValue(pugi::xml_node attributeElement, const QString &text)
{
    pugi::xml_attribute value = attributeElement.attribute("value");
    // The old content stays and the new word follows after one blank. An empty value ends up with
    // a leading blank, which buysCrop ignores when it splits.
    const QString joined = QString::fromUtf8(value.value()) + u' ' + text;
    value.set_value(joined.toUtf8().constData());
}
} // namespace

bool isDecimalNumber(const QString &text)
{
    // \A and \z bind the whole text, where $ would let a final line break through. "2" and "1.5"
    // match; ".5", "1." and "1,5" do not.
    static const QRegularExpression decimal(QStringLiteral("\\A[0-9]+(\\.[0-9]+)?\\z"));
    return decimal.match(text).hasMatch();
}

std::optional<QString> typedMultiplier(const QString &text)
{
    static const QRegularExpression typed(QStringLiteral("\\A[0-9]+([.,][0-9]+)?\\z"));
    QString number = text.trimmed();
    if (!typed.match(number).hasMatch())
        return std::nullopt;
    // The pattern admits at most one comma, so " 1,5 " becomes "1.5", a form that isDecimalNumber
    // accepts.
    return number.replace(u',', u'.');
}

QString multiplierProblem(const QString &text)
{
    if (typedMultiplier(text))
        return QString();
    return QStringLiteral(
        "násobek ceny \"%1\" není desetinné číslo (číslice, případně desetinná čárka nebo "
        "tečka a další číslice, např. 1,5)")
        .arg(text);
}

bool buysCrop(const QString &fruitTypes, const QString &cropName)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Whole words are compared, with letter case, so "oat" is not found in "oatmeal wheat".
    return fruitTypes.split(blanks, Qt::SkipEmptyParts).contains(cropName);
}

QString stationDisplayName(const QString &identifier)
{
    if (identifier == QLatin1String("StationPort"))
        return QStringLiteral("Přístav");
    if (identifier == QLatin1String("StationMill"))
        return QStringLiteral("Mlýn");
    if (identifier == QLatin1String("StationBrewery"))
        return QStringLiteral("Pivovar");
    return identifier;
}

QList<StationRow> listStations(pugi::xml_node mapRoot, const QString &defaultMultiplier)
{
    QList<StationRow> rows;
    pugi::xml_node userAttributes = mapRoot.child("UserAttributes");
    for (pugi::xml_node station : userAttributes.children()) {
        // One visit of the station's children finds its rows and the two lists they share.
        const qsizetype firstRow = rows.size();
        pugi::xml_node fruitTypes;
        pugi::xml_node multipliers;
        for (pugi::xml_node child : station.children("Attribute")) {
            pugi::xml_attribute name = child.attribute("name");
            pugi::xml_attribute value = child.attribute("value");
            if (!name || !value)
                continue;
            if (!fruitTypes && std::strcmp(name.value(), "fruitTypes") == 0)
                fruitTypes = child;
            if (!multipliers && std::strcmp(name.value(), "priceMultipliers") == 0)
                multipliers = child;
            if (std::strcmp(name.value(), "stationName") != 0)
                continue;
            const QString identifier = QString::fromUtf8(value.value());
            rows.append(
                { identifier, stationDisplayName(identifier), defaultMultiplier, station, {}, {} });
        }
        // The lists may stand after stationName among the children, so the rows get them only once
        // all children were seen. Rows from firstRow on belong to this station and receive the
        // same handles; a station without a stationName has added none.
        for (qsizetype i = firstRow; i < rows.size(); ++i) {
            rows[i].fruitTypes = fruitTypes;
            rows[i].multipliers = multipliers;
        }
    }
    return rows;
}

void applyStations(const QList<StationRow> &rows, const QList<StationChoice> &choices,
    const QString &cropName, LogSink &log)
{
    for (qsizetype i = 0; i < rows.size() && i < choices.size(); ++i) {
        const StationChoice &choice = choices[i];
        if (!choice.ticked)
            continue;
        log.addLog(QStringLiteral("Přidání plodiny ") + cropName + QStringLiteral(" do výkupu ")
            + choice.displayText + u':');
        const StationRow &row = rows[i];
        pugi::xml_node fruitTypes = row.fruitTypes;
        // The value is read from the document at this moment. If two ticked rows share a station,
        // the first one's append makes the second skip here, so the crop enters once, with the
        // first row's multiplier.
        if (!fruitTypes
            || buysCrop(QString::fromUtf8(fruitTypes.attribute("value").value()), cropName))
            continue;
        appendToValue(fruitTypes, cropName);
        // The game pairs the two lists by position, so the multiplier follows the crop name
        // wherever priceMultipliers stands among the station's children.
        pugi::xml_node multipliers = row.multipliers;
        if (!multipliers)
            continue;
        // With "wheat barley" and "1 2", adding oat at 1.5 gives "wheat barley oat" and "1 2 1.5",
        // so the new multiplier stands at the new crop's position.
        appendToValue(multipliers, choice.multiplierText);
        log.addLog(QStringLiteral("    ") + elementText(row.station, maxLogLineLength));
    }
}

QList<StationChoice> defaultChoices(const QList<StationRow> &rows)
{
    QList<StationChoice> choices;
    for (const StationRow &row : rows)
        choices.append({ true, row.displayName, row.defaultMultiplier, row.identifier });
    return choices;
}
