/*
 * Examines an unpacked crop package and collects what it sees in a PackageReport: findings for
 * problems, notes for information. checkPackage() sorts the folder's files by extension, loads the
 * crop description and tests its root, attributes and parts. PlaceholderCheck then walks the parts
 * and matches "#" references with "?" declarations. The check stops early when there is no
 * description to go on; other findings let it continue, so one report can hold several.
 */
#include "import/PackageCheck.h"

#include "import/ElementInsertion.h"
#include "import/MapDocument.h"
#include "import/NumberReader.h"
#include "import/PackageDescription.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QMap>
#include <cstring>

namespace {
// "/Plodex/Materials/Material[2]": each step with its place among siblings of the same name.
QString elementPath(pugi::xml_node node)
{
    QString path;
    // The walk goes up to the document node, which is not an element and ends it; steps are
    // therefore prepended.
    for (; node && node.type() == pugi::node_element; node = node.parent()) {
        int index = 1;
        int count = 0;
        for (pugi::xml_node sibling = node.parent().child(node.name()); sibling;
             sibling = sibling.next_sibling(node.name())) {
            ++count;
            if (sibling == node)
                index = count;
        }
        QString step = QString::fromUtf8(node.name());
        // A name that occurs once gets no index. With two Material siblings the paths end in
        // Material[1] and Material[2], while a lone Materials stays as it is.
        if (count > 1)
            step += QStringLiteral("[%1]").arg(index);
        path.prepend(u'/' + step);
    }
    return path;
}

// Follows placeholders through the containers in the order they are passed in. "?7" declares
// number 7 and "#7" refers to it. One instance must serve the whole package, because the
// declarations gathered in one container count in the next.
class PlaceholderCheck {
public:
    explicit PlaceholderCheck(PackageReport &report) : m_report(report) {}

    void container(pugi::xml_node container)
    {
        // Only the container's own attributes are marked as such; everything below goes through
        // subtree(), where a "#+" value is reported as having no effect.
        for (pugi::xml_attribute attribute : container.attributes())
            value(container, attribute, true);
        for (pugi::xml_node child : container.children())
            subtree(child);
    }

private:
    void subtree(pugi::xml_node node)
    {
        if (node.type() != pugi::node_element)
            return;
        for (pugi::xml_attribute attribute : node.attributes())
            value(node, attribute, false);
        for (pugi::xml_node child : node.children())
            subtree(child);
    }

    void finding(pugi::xml_node node, pugi::xml_attribute attribute, const QString &text)
    {
        m_report.findings << elementPath(node) + QStringLiteral("/@") + QString::fromUtf8(attribute.name())
                + QStringLiteral(": ") + text;
    }

    void value(pugi::xml_node node, pugi::xml_attribute attribute, bool onContainer)
    {
        const QString text = QString::fromUtf8(attribute.value());
        // A lone "?" or "#" has nothing after the marker and is taken as ordinary text.
        if (text.size() < 2 || (text[0] != u'?' && text[0] != u'#'))
            return;
        const quint16 number = NumberReader::readPlaceholderNumber(QStringView(text).mid(1));
        const bool inTable = number >= 1 && number <= PlaceholderTable::size;
        if (text[0] == u'?') {
            if (!inTable)
                finding(node, attribute, QStringLiteral("deklarace \"%1\" nemá číslo od 1 do 1000").arg(text));
            else if (m_declared.contains(number))
                finding(node, attribute, QStringLiteral("číslo %1 je už deklarováno v %2").arg(number).arg(m_declared[number]));
            // Recorded after the duplicate test, or each declaration would be reported as its own
            // duplicate. The first place is kept, so a third "?7" is also reported against the
            // first one.
            if (inTable && !m_declared.contains(number))
                m_declared.insert(number, elementPath(node));
            return;
        }
        if (text[1] == u'+') {
            if (!onContainer)
                finding(node, attribute, QStringLiteral("\"%1\" zde nemá účinek (platí jen pro atributy kontejneru)").arg(text));
            return;
        }
        // These two names start with "#" but are not numbered references, so they have to be
        // caught before the number is judged. The match is exact, including letter case.
        if (text == QLatin1String("#WheatFoliageShader") || text == QLatin1String("#CuttedWheatFoliageShader")) {
            m_report.notes << elementPath(node) + QStringLiteral("/@") + QString::fromUtf8(attribute.name())
                    + QStringLiteral(": používá ") + text;
            return;
        }
        // A declaration counts only if it was met earlier in the walk: "#7" before "?7" is a
        // finding even though the number is declared later on.
        if (!inTable)
            finding(node, attribute, QStringLiteral("odkaz \"%1\" nemá číslo od 1 do 1000").arg(text));
        else if (!m_declared.contains(number))
            finding(node, attribute, QStringLiteral("odkaz \"%1\" nemá předchozí deklaraci \"?%2\"").arg(text).arg(number));
    }

    PackageReport &m_report;
    QMap<quint16, QString> m_declared;
};
} // namespace

PackageReport checkPackage(const QString &folder)
{
    PackageReport report;
    QStringList descriptions;
    const QString base = Paths::withSeparator(folder);
    for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
        if (entry.isFolder)
            continue;
        // The extension is compared in upper case, so "crop.i3d" and "crop.I3D" are both
        // descriptions. Files with other extensions leave no trace in the report.
        const QString extension = Paths::upperExtension(entry.name);
        if (extension == QLatin1String(".DDS"))
            report.notes << QStringLiteral("textura: ") + entry.name;
        else if (extension == QLatin1String(".XML"))
            report.notes << QStringLiteral("shader: ") + entry.name;
        else if (extension == QLatin1String(".ZIP"))
            report.notes << QStringLiteral("MOD: ") + entry.name;
        else if (extension == QLatin1String(".I3D"))
            descriptions << entry.name;
    }
    if (descriptions.isEmpty()) {
        report.findings << QStringLiteral("/: chybí popis plodiny (soubor .i3d)");
        return report;
    }
    // Several descriptions are reported but do not stop the check; the last one in listing order
    // is examined.
    if (descriptions.size() > 1)
        report.findings << QStringLiteral("/: více popisů plodiny (%1), použije se jen poslední").arg(descriptions.join(u", "));
    const QString file = descriptions.last();
    // Declared outside the try block because the description's nodes point into this document
    // until the last container has been checked.
    MapDocument document;
    try {
        document = MapDocument::load(base + file);
    } catch (const PlodexError &error) {
        report.findings << file + QStringLiteral(": ") + error.message();
        return report;
    }
    const PackageDescription description = readPackageDescription(document);
    if (!description.root) {
        const QString root = QString::fromUtf8(document.root().name());
        report.findings << QStringLiteral("/%1: kořenový element musí být Plodex").arg(root);
        return report;
    }
    if (!description.hasName)
        report.findings << QStringLiteral("/Plodex: chybí atribut name");
    if (!description.hasPrice)
        report.findings << QStringLiteral("/Plodex: chybí atribut price");
    // Tested only when the attribute exists, so a missing name gives one finding and not two. An
    // attribute that is present but empty does reach nameProblem().
    if (description.hasName && !nameProblem(description.name).isEmpty())
        report.findings << QStringLiteral("/Plodex/@name: ") + nameProblem(description.name);
    if (description.hasPrice && !priceProblem(description.price).isEmpty())
        report.findings << QStringLiteral("/Plodex/@price: ") + priceProblem(description.price);
    // Each missing part gets its own finding, whereas PackageDescription::problem() names just the
    // first.
    for (const char *name : {"Files", "Materials", "FoliageMultiLayer"}) {
        if (!description.root.child(name))
            report.findings << QStringLiteral("/Plodex: chybí element %1").arg(QLatin1String(name));
    }
    PlaceholderCheck check(report);
    // The order matters: a number declared in Files can be used in Materials and
    // FoliageMultiLayer, but not the other way round. Missing parts are null nodes and are
    // skipped.
    for (pugi::xml_node container : {description.files, description.materials, description.foliage}) {
        if (container)
            check.container(container);
    }
    return report;
}
