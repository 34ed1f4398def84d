/*
 * Turns the placeholders of a crop description into numbers and copies its elements into the map.
 * insertElements() settles the container's own attributes first, then each child subtree, and
 * every value goes through resolvePlaceholder() with the caller's counter and the shared
 * MergeState. Declarations fill the placeholder table as they are met, so a reference finds its id
 * only when the declaration came earlier, in this container or in one inserted before with the
 * same state.
 */
#include "merge/ElementInsertion.h"

#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "map/NumberReader.h"

namespace {
const QString wheatShaderForm = QStringLiteral("#WheatFoliageShader");
const QString cuttedWheatShaderForm = QStringLiteral("#CuttedWheatFoliageShader");

bool declares(const char *value)
{
    // A lone "?" is no declaration. resolvePlaceholder() leaves it alone too, so the number
    // counted beforehand equals the number of steps the counter later takes.
    return value[0] == '?' && value[1] != '\0';
}

void resolveAttributes(pugi::xml_node element, qint64 &counter, MergeState &state)
{
    for (pugi::xml_attribute attribute : element.attributes()) {
        const QString value = QString::fromUtf8(attribute.value());
        // With no map value to add to, a "#+" below the container stays as written.
        const QString resolved = resolvePlaceholder(value, QString(), counter, state);
        if (resolved != value)
            attribute.set_value(resolved.toUtf8().constData());
    }
}

void resolveSubtree(pugi::xml_node node, qint64 &counter, MergeState &state)
{
    if (node.type() != pugi::node_element)
        return;
    resolveAttributes(node, counter, state);
    for (pugi::xml_node child : node.children())
        resolveSubtree(child, counter, state);
}
} // namespace

qint64 countDeclarations(pugi::xml_node container)
{
    qint64 count = 0;
    for (pugi::xml_attribute attribute : container.attributes())
        count += declares(attribute.value()) ? 1 : 0;
    for (pugi::xml_node child : container.children()) {
        if (child.type() == pugi::node_element)
            count += countDeclarations(child);
    }
    return count;
}

void PlaceholderTable::declare(quint16 n, qint64 id)
{
    if (n < 1 || n > size)
        return;
    // Entry n sits at index n - 1, so 1000 uses the last slot. Declaring a number again replaces
    // its id, and later references get the newer one.
    m_entries[n - 1] = { true, id };
}

std::optional<qint64> PlaceholderTable::lookup(quint16 n) const
{
    if (n < 1 || n > size || !m_entries[n - 1].taken)
        return std::nullopt;
    return m_entries[n - 1].id;
}

void PlaceholderTable::clear()
{
    m_entries.fill({});
}

QString resolvePlaceholder(
    const QString &value, const QString &mapValue, qint64 &counter, MergeState &state)
{
    if (value.size() < 2)
        return value;
    if (value.front() == u'?') {
        // The counter holds the last id in use, so it is raised before it is handed out: at 41,
        // "?3" becomes "42" and "#3" then gives "42" as well. A number the table has no entry for
        // still uses up an id, but nothing can refer to it.
        ++counter;
        state.placeholders.declare(
            NumberReader::readPlaceholderNumber(QStringView(value).mid(1)), counter);
        return QString::number(counter);
    }
    if (value.front() != u'#')
        return value;
    // Tried before the numbered form, as it also begins with "#". A map value of "7" gives "8";
    // the sum is made in 64 bits so that the largest 32-bit value does not overflow.
    if (value[1] == u'+') {
        if (mapValue.isEmpty())
            return value;
        return QString::number(qint64(NumberReader::readInt(mapValue)) + 1);
    }
    // A named form whose shader file the map lacks stays as written.
    if (value == wheatShaderForm)
        return state.wheatFoliageShaderId ? QString::number(*state.wheatFoliageShaderId) : value;
    if (value == cuttedWheatShaderForm)
        return state.cuttedWheatFoliageShaderId ? QString::number(*state.cuttedWheatFoliageShaderId)
                                                : value;
    const auto id
        = state.placeholders.lookup(NumberReader::readPlaceholderNumber(QStringView(value).mid(1)));
    return id ? QString::number(*id) : value;
}

void insertElements(pugi::xml_node container, pugi::xml_node target, qint64 &counter,
    MergeState &state, LogSink &log)
{
    for (pugi::xml_attribute attribute : container.attributes()) {
        // Only attributes the map element already has are changed; one that it lacks is not added
        // to it.
        pugi::xml_attribute mapAttribute = target.attribute(attribute.name());
        const QString mapValue = mapAttribute ? QString::fromUtf8(mapAttribute.value()) : QString();
        const QString value = QString::fromUtf8(attribute.value());
        const QString resolved = resolvePlaceholder(value, mapValue, counter, state);
        const QByteArray resolvedUtf8 = resolved.toUtf8();
        if (resolved != value)
            attribute.set_value(resolvedUtf8.constData());
        if (mapAttribute)
            mapAttribute.set_value(resolvedUtf8.constData());
    }
    const QString prefix = QStringLiteral("Přidán tag do mapy [") + QString::fromUtf8(target.name())
        + QStringLiteral("]:");
    for (pugi::xml_node child : container.children()) {
        // Resolved in the description itself before copying, so the copy and the log line both
        // carry the final numbers. Afterwards the description no longer holds the placeholders
        // that were resolved.
        resolveSubtree(child, counter, state);
        const QString text = elementText(child, maxLogLineLength);
        target.append_copy(child);
        log.addLog(prefix + text);
    }
}
