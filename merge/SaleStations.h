#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <pugixml.hpp>

class LogSink;

// The display name of a station identifier; identifiers outside the table stay as they are.
QString stationDisplayName(const QString &identifier);

// One sale station as offered to the user.
struct StationRow {
    QString identifier; // the stationName value
    QString displayName; // stationDisplayName of the identifier
    QString defaultMultiplier; // the description's price
    pugi::xml_node station; // the element holding the stationName Attribute; valid while the map
                            // document lives
    // The station's fruitTypes and priceMultipliers Attributes (stationAttribute), found in the
    // same visit of its children as its stationName: a station may have thousands of children
    // and a row for each of its stationNames. Null when the station has none.
    pugi::xml_node fruitTypes;
    pugi::xml_node multipliers;
};

// One station of a planned merge as the front end shows it and the user decides it; the rows
// of a plan start as every station ticked at the description's price (defaultChoices()).
struct StationChoice {
    bool ticked = true;
    QString displayText; // the display name; may have been edited; goes into the log line only
    QString multiplierText; // as typed (typedMultiplier()); the map gets it with a dot
    QString identifier; // the stationName value, as the row's
};

// Every row ticked at the description's price, as when the user confirms the grid unchanged.
QList<StationChoice> defaultChoices(const QList<StationRow> &rows);

// A price multiplier as the game reads it: digits, optionally a dot and more digits ("1", "0.75").
bool isDecimalNumber(const QString &text);
// A price multiplier as the user types it: a decimal number with a dot or a decimal comma ("1.3",
// "1,3"), blanks around it left out. Returned as the map writes its numbers ("1.3"); nothing when
// the text is no such number.
std::optional<QString> typedMultiplier(const QString &text);
// Why a typed multiplier cannot be used (Czech), or empty when typedMultiplier() takes it.
QString multiplierProblem(const QString &text);

// Whether a station's fruitTypes value (crop names separated by blanks) holds the crop as one of
// its words; "barley" does not hold "ley".
bool buysCrop(const QString &fruitTypes, const QString &cropName);

// The station's first Attribute child that carries the given name and a value; one without a
// name or a value is passed over. A null node when there is none.
pugi::xml_node stationAttribute(pugi::xml_node station, const char *name);

// Every stationName Attribute (with a value) of every child of the map's UserAttributes, in
// document order; empty when the map has no UserAttributes.
QList<StationRow> listStations(pugi::xml_node mapRoot, const QString &defaultMultiplier);

// Appends the crop to the ticked stations' fruitTypes and, when it was appended, the row's
// multiplier to their priceMultipliers; logs each ticked station. The multipliers of the ticked
// rows must be decimal numbers, or the two lists would no longer pair up.
void applyStations(const QList<StationRow> &rows, const QList<StationChoice> &choices,
    const QString &cropName, LogSink &log);
