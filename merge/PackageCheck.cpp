/*
 * Checks an extracted package folder and collects what is wrong as Czech findings, with notes
 * beside them, without changing the package. checkPackage looks through the folder tree for
 * unusable names, lists the top level, loads the description and hands it on with the file names;
 * checkDescription joins at that last stage for callers that already hold a document. A fault is
 * recorded and the check goes on, except when there is no description, it cannot be loaded or its
 * root is wrong, because the later steps need it.
 */
#include "merge/PackageCheck.h"

#include "map/MapDocument.h"
#include "map/NumberReader.h"
#include "merge/ElementInsertion.h"
#include "merge/PackageDescription.h"
#include "platform/ControlChars.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {
// "/Plodex/Materials/Material[2]": each step with its place among siblings of the same name.
// A package may hold any number of siblings, so the places of a parent's children are counted
// in one pass the first time one of them is asked for, not once a finding.
class ElementPaths {
public:
    // Climbs from the element and prepends one step for each level; the document node above the
    // root is not an element and ends the loop. The second of two Material elements has place 2 of
    // 2 and becomes "Material[2]", while a lone Materials gets no number.
    QString of(pugi::xml_node node)
    {
        QString path;
        for (; node && node.type() == pugi::node_element; node = node.parent()) {
            const Place place = placeOf(node);
            QString step = QString::fromUtf8(node.name());
            if (place.count > 1)
                step += QStringLiteral("[%1]").arg(place.index);
            path.prepend(u'/' + step);
        }
        return path;
    }

private:
    struct Place {
        qsizetype index = 1; // from 1, among the children of the same name
        qsizetype count = 0; // children of that name
    };

    // The first question about a child records the places of all its element siblings, and later
    // ones are answered from the hash. Both members are keyed by node address, so the tree must
    // not change while this object is in use.
    Place placeOf(pugi::xml_node node)
    {
        const pugi::xml_node parent = node.parent();
        if (!m_counted.contains(parent.internal_object())) {
            m_counted.insert(parent.internal_object());
            // Every kind of child counts under its name, as a search by name among them finds it.
            QHash<QByteArray, qsizetype> seen;
            // The totals are known only after all siblings were seen, hence two passes. Two
            // Material children get {1, 0} and {2, 0} here, then {1, 2} and {2, 2} in the second
            // loop.
            for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element)
                    m_places.insert(
                        child.internal_object(), Place { ++seen[QByteArray(child.name())], 0 });
                else if (*child.name())
                    ++seen[QByteArray(child.name())];
            }
            for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
                if (child.type() == pugi::node_element)
                    m_places[child.internal_object()].count = seen.value(QByteArray(child.name()));
            }
        }
        return m_places.value(node.internal_object());
    }

    QSet<pugi::xml_node_struct *> m_counted;
    QHash<pugi::xml_node_struct *, Place> m_places;
};

// "?5" declares number 5 and "#5" refers to it, and a reference counts only after its declaration.
// The declared numbers are kept from one container call to the next, so a reference in Materials
// finds a declaration in Files when Files is passed first. The report is held by reference and
// must outlive this object.
class PlaceholderCheck {
public:
    explicit PlaceholderCheck(PackageReport &report)
        : m_report(report)
    {
    }

    void container(pugi::xml_node container)
    {
        for (pugi::xml_attribute attribute : container.attributes())
            value(container, attribute, true);
        for (pugi::xml_node child : container.children())
            subtree(child);
    }

private:
    // Goes depth first in document order, an element's attributes before its children, so a child
    // may refer to a number its parent declared. Text and comments are passed over.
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
        m_report.findings << m_paths.of(node) + QStringLiteral("/@")
                + QString::fromUtf8(attribute.name()) + QStringLiteral(": ") + text;
    }

    void value(pugi::xml_node node, pugi::xml_attribute attribute, bool onContainer)
    {
        const QString text = QString::fromUtf8(attribute.value());
        // Anything without a leading "?" or "#" is an ordinary value, and so is either sign alone.
        // The length test also makes reading text[1] below valid.
        if (text.size() < 2 || (text[0] != u'?' && text[0] != u'#'))
            return;
        const quint16 number = NumberReader::readPlaceholderNumber(QStringView(text).mid(1));
        const bool inTable = number >= 1 && number <= PlaceholderTable::size;
        if (text[0] == u'?') {
            if (!inTable)
                finding(node, attribute,
                    QStringLiteral("deklarace \"%1\" nemá číslo od 1 do 1000").arg(text));
            else if (m_declared.contains(number))
                finding(node, attribute,
                    QStringLiteral("číslo %1 je už deklarováno v %2")
                        .arg(number)
                        .arg(m_declared[number]));
            // The first declaration of a number is kept, so with "?5" on three elements the second
            // and third are both reported against the first one's path.
            if (inTable && !m_declared.contains(number))
                m_declared.insert(number, m_paths.of(node));
            return;
        }
        if (text[1] == u'+') {
            if (!onContainer)
                finding(node, attribute,
                    QStringLiteral("\"%1\" zde nemá účinek (platí jen pro atributy kontejneru)")
                        .arg(text));
            return;
        }
        // These are names, not numbers, and no "?" declares them, so they have to be recognised
        // before the check of numbered references. They give a note, not a finding.
        if (text == QLatin1String("#WheatFoliageShader")
            || text == QLatin1String("#CuttedWheatFoliageShader")) {
            m_report.notes << m_paths.of(node) + QStringLiteral("/@")
                    + QString::fromUtf8(attribute.name()) + QStringLiteral(": používá ") + text;
            return;
        }
        if (!inTable)
            finding(
                node, attribute, QStringLiteral("odkaz \"%1\" nemá číslo od 1 do 1000").arg(text));
        else if (!m_declared.contains(number))
            finding(node, attribute,
                QStringLiteral("odkaz \"%1\" nemá předchozí deklaraci \"?%2\"")
                    .arg(text)
                    .arg(number));
    }

    PackageReport &m_report;
    ElementPaths m_paths;
    QMap<quint16, QString> m_declared;
};

NameProblem windowsNameProblemBelow(const QString &folder, const QString &relative)
{
    for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
        const QFileInfo info(Paths::withSeparator(folder) + entry.name);
        // QFileInfo looks through a link in isDir and isFile, so links are ruled out by their own
        // test; descending into one could leave the folder or run in a circle.
        if (info.isSymLink() || (!info.isDir() && !info.isFile()))
            continue;
        const QString path = relative.isEmpty() ? entry.name : relative + u'/' + entry.name;
        // A folder's own name is tested before its content, so the outer problem is the one
        // returned. The path is escaped only in the result; the recursion passes it on unescaped.
        if (QString reason = Paths::windowsNameProblem(entry.name); !reason.isEmpty())
            return { ControlChars::escaped(path), reason };
        if (info.isDir()) {
            if (NameProblem below = windowsNameProblemBelow(info.filePath(), path);
                !below.reason.isEmpty())
                return below;
        }
    }
    return {};
}
} // namespace

NameProblem windowsNameProblemIn(const QString &folder)
{
    return windowsNameProblemBelow(folder, QString());
}

namespace {
// Every file that the description's Files name must come with the package: the import copies
// the package's textures and shaders, and nothing else brings the crop's files into the game.
void checkNamedFiles(pugi::xml_node files, const QStringList &packageFiles, PackageReport &report)
{
    ElementPaths paths;
    for (pugi::xml_node file : files.children()) {
        const pugi::xml_attribute fileName = file.attribute("filename");
        if (file.type() != pugi::node_element || !fileName)
            continue;
        QString name = QString::fromUtf8(fileName.value());
        // Keeps what follows the last separator of either kind. In "textures\wheat.dds" that
        // separator is at 8, so mid(9) leaves "wheat.dds"; without one both searches give -1 and
        // mid(0) keeps the whole name.
        name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
        // The game finds its files without regard to letter case.
        const auto sameName = [&](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) == 0;
        };
        const auto found = std::find_if(packageFiles.cbegin(), packageFiles.cend(),
            [&](const QString &packageFile) { return sameName(packageFile, name); });
        QString problem;
        if (found != packageFiles.cend()) {
            const QString extension = Paths::upperExtension(*found);
            if (extension != QLatin1String(".DDS") && extension != QLatin1String(".XML"))
                problem = QStringLiteral(
                    "soubor \"%1\" balíček má, ale import kopíruje jen textury (.dds) a shadery "
                    "(.xml)")
                              .arg(*found);
        } else {
            // Reached only when no name matched as written. Composing both sides, such as c with a
            // combining caron into one letter, merely chooses the wording; the file is a finding
            // either way.
            const QString composed = name.normalized(QString::NormalizationForm_C);
            const bool otherForm
                = std::any_of(packageFiles.cbegin(), packageFiles.cend(), [&](const QString &f) {
                      return sameName(f.normalized(QString::NormalizationForm_C), composed);
                  });
            problem = otherForm
                ? QStringLiteral("soubor \"%1\" má balíček jen v jiném tvaru Unicode (stejná "
                                 "písmena zapsaná jinými znaky)")
                      .arg(name)
                : QStringLiteral("soubor \"%1\" v balíčku chybí").arg(name);
        }
        if (!problem.isEmpty())
            report.findings << paths.of(file) + QStringLiteral("/@filename: ") + problem;
    }
}

void checkDescriptionInto(
    const MapDocument &document, const QStringList &packageFiles, PackageReport &report)
{
    const PackageDescription description = readPackageDescription(document);
    // All later checks start from the root, so without it they would only add findings that follow
    // from this one.
    if (!description.root) {
        const QString root = QString::fromUtf8(document.root().name());
        report.findings << QStringLiteral("/%1: kořenový element musí být Plodex").arg(root);
        return;
    }
    if (!description.hasName)
        report.findings << QStringLiteral("/Plodex: chybí atribut name");
    if (!description.hasPrice)
        report.findings << QStringLiteral("/Plodex: chybí atribut price");
    // The hasName test keeps a missing attribute from being reported a second time as an unusable
    // name; price is handled the same way.
    if (description.hasName && !nameProblem(description.name).isEmpty())
        report.findings << QStringLiteral("/Plodex/@name: ") + nameProblem(description.name);
    if (description.hasPrice && !priceProblem(description.price).isEmpty())
        report.findings << QStringLiteral("/Plodex/@price: ") + priceProblem(description.price);
    for (const char *name : { "Files", "Materials", "FoliageMultiLayer" }) {
        if (!description.root.child(name))
            report.findings << QStringLiteral("/Plodex: chybí element %1").arg(QLatin1String(name));
    }
    // One object serves all three containers so that they share the declared numbers, and the
    // order of the list decides which references come after their declarations. A missing
    // container is a null node here and was reported above.
    PlaceholderCheck check(report);
    for (pugi::xml_node container :
        { description.files, description.materials, description.foliage }) {
        if (container)
            check.container(container);
    }
    if (description.files)
        checkNamedFiles(description.files, packageFiles, report);
}
} // namespace

QStringList checkDescription(const MapDocument &document, const QStringList &packageFiles)
{
    // The notes gathered along the way are dropped here; only the findings are returned.
    PackageReport report;
    checkDescriptionInto(document, packageFiles, report);
    return report.findings;
}

PackageReport checkPackage(const QString &folder)
{
    PackageReport report;
    if (const NameProblem name = windowsNameProblemIn(folder); !name.reason.isEmpty())
        report.findings << name.path + QStringLiteral(": ") + name.reason;
    QStringList descriptions;
    QStringList files;
    const QString base = Paths::withSeparator(folder);
    for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
        if (entry.isFolder)
            continue;
        // Every top-level file is recorded, not just textures and shaders, so that checkNamedFiles
        // can tell a file the import does not copy from one that is absent.
        files << entry.name;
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
    if (descriptions.size() > 1)
        report.findings << QStringLiteral("/: více popisů plodiny (%1), použije se jen poslední")
                               .arg(descriptions.join(u", "));
    // Several descriptions do not stop the check: the last in listing order is examined, the same
    // one the finding above says is used.
    const QString file = descriptions.last();
    MapDocument document;
    try {
        document = loadPackageDescription(base + file);
    } catch (const PlodexError &error) {
        // A description that cannot be loaded, for instance because it is above the size limit,
        // becomes a finding instead of an exception for the caller.
        report.findings << file + QStringLiteral(": ") + error.message();
        return report;
    }
    checkDescriptionInto(document, files, report);
    return report;
}
