/*
 * Loads a crop's description under a size limit, picks out the parts the merge needs and says in
 * Czech why it cannot be used. readPackageDescription fills a record from the loaded document
 * without complaining: absent parts stay as null nodes and cleared flags.
 * PackageDescription::problem, or a caller that wants every fault, judges the record afterwards.
 */
#include "merge/PackageDescription.h"

#include "map/MapDocument.h"
#include "merge/SaleStations.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
QString descriptionTooLarge(const QString &path)
{
    // Shifting right by 20 bits turns bytes into whole MB: 16777216 becomes 16.
    return QStringLiteral("popis plodiny \"%1\" má víc než %2 MB, tak velký popis Plodex nenačte")
        .arg(QDir::toNativeSeparators(path))
        .arg(maxDescriptionBytes >> 20);
}
} // namespace

// A file of exactly the limit passes. A missing file has size 0 and passes too, so its absence
// shows only on loading.
QString descriptionSizeProblem(const QString &path)
{
    return QFileInfo(path).size() > maxDescriptionBytes ? descriptionTooLarge(path) : QString();
}

MapDocument loadPackageDescription(const QString &path)
{
    return MapDocument::load(path, maxDescriptionBytes, descriptionTooLarge(path));
}

PackageDescription readPackageDescription(const MapDocument &document)
{
    PackageDescription description;
    description.root = document.doc().child("Plodex");
    if (!description.root)
        return description;
    // An attribute that is present but empty still sets the flag, so it is reported for its value
    // and not as missing.
    if (pugi::xml_attribute name = description.root.attribute("name")) {
        description.hasName = true;
        description.name = QString::fromUtf8(name.value());
    }
    if (pugi::xml_attribute price = description.root.attribute("price")) {
        description.hasPrice = true;
        description.price = QString::fromUtf8(price.value());
    }
    description.files = description.root.child("Files");
    description.materials = description.root.child("Materials");
    description.foliage = description.root.child("FoliageMultiLayer");
    return description;
}

// Returns the first fault only. Presence is tested before content, so an absent name or price gets
// its own message and not the one for a malformed value.
QString PackageDescription::problem() const
{
    if (!root)
        return QStringLiteral("popis plodiny nemá kořenový element Plodex");
    if (!files)
        return QStringLiteral("v popisu plodiny chybí element Files");
    if (!materials)
        return QStringLiteral("v popisu plodiny chybí element Materials");
    if (!foliage)
        return QStringLiteral("v popisu plodiny chybí element FoliageMultiLayer");
    if (!hasName)
        return QStringLiteral("kořenový element Plodex popisu plodiny nemá atribut name");
    if (!hasPrice)
        return QStringLiteral("kořenový element Plodex popisu plodiny nemá atribut price");
    if (const QString problem = nameProblem(name); !problem.isEmpty())
        return problem;
    if (const QString problem = priceProblem(price); !problem.isEmpty())
        return problem;
    return QString();
}

QString nameProblem(const QString &name)
{
    // Any white space counts, including tabs and blanks at the ends, so "winter wheat" and "wheat
    // " are both refused.
    const bool oneWord = !name.isEmpty()
        && std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace(); });
    if (oneWord)
        return QString();
    return QStringLiteral("název plodiny \"%1\" v atributu name není jedno slovo bez mezer")
        .arg(name);
}

QString priceProblem(const QString &price)
{
    if (isDecimalNumber(price))
        return QString();
    return QStringLiteral(
        "cena \"%1\" v atributu price není desetinné číslo (číslice, případně tečka a "
        "další číslice, např. 1.5)")
        .arg(price);
}
