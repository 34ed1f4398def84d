#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <pugixml.hpp>

class LogSink;

// The ids handed out for the numbered placeholders of one merge ("?n" declares, "#n" refers).
class PlaceholderTable {
public:
    static constexpr int size = 1000;

    // Records the id for entry n; numbers that name no entry (0, above 1000) record nothing.
    void declare(quint16 n, qint64 id);
    // The id recorded for entry n, or nothing when the entry is free or does not exist.
    std::optional<qint64> lookup(quint16 n) const;
    void clear();

private:
    struct Entry {
        bool taken = false;
        qint64 id = 0;
    };
    std::array<Entry, size> m_entries {};
};

// The counters and named ids of one merge; the insertion reads and advances them. The counters
// are 64-bit so that they never wrap; the merge refuses a new id the game cannot hold before it
// inserts anything (largestId).
struct MergeState {
    qint64 fileIdCounter = 0;
    qint64 materialIdCounter = 0;
    qint64 typeIndexCounter = 0;
    std::optional<qint32> wheatFoliageShaderId;
    std::optional<qint32> cuttedWheatFoliageShaderId;
    PlaceholderTable placeholders;
};

// The game reads ids and numbers as signed 32-bit integers.
constexpr qint64 largestId = 2147483647;

// How many new ids a container declares: its values, and those of everything below it, that
// begin with "?" and have a character after it.
qint64 countDeclarations(pugi::xml_node container);

// Resolves one attribute value. mapValue is the value of the map element's attribute of the same
// name (empty when it has none, and always for values below the container). Values that are no
// placeholder come back unchanged.
QString resolvePlaceholder(
    const QString &value, const QString &mapValue, qint64 &counter, MergeState &state);

// Copies the children of a description container into a map element: the container's own
// attributes give new values to the map element's attributes of the same name, every value below
// the container is resolved in document order, and each appended child is logged.
void insertElements(pugi::xml_node container, pugi::xml_node target, qint64 &counter,
    MergeState &state, LogSink &log);
