/*
 * Picks the parts of a crop description out of its document and says whether they are complete.
 * readPackageDescription() records what it finds without complaint; problem() judges the result
 * afterwards.
 */
#include "import/PackageDescription.h"

#include "import/MapDocument.h"

PackageDescription readPackageDescription(const MapDocument &document)
{
    PackageDescription description;
    description.root = document.doc().child("Plodex");
    if (!description.root)
        return description;
    // The flag records that the attribute exists, so name="" still sets hasName and leaves the
    // name empty.
    if (pugi::xml_attribute name = description.root.attribute("name")) {
        description.hasName = true;
        description.name = QString::fromUtf8(name.value());
    }
    if (pugi::xml_attribute price = description.root.attribute("price")) {
        description.hasPrice = true;
        description.price = QString::fromUtf8(price.value());
    }
    // child() gives a null node when there is no such element, which problem() and checkPackage()
    // test for.
    description.files = description.root.child("Files");
    description.materials = description.root.child("Materials");
    description.foliage = description.root.child("FoliageMultiLayer");
    return description;
}

QString PackageDescription::problem() const
{
    // The root comes first because without it the other parts are missing as well; one reason is
    // returned even when several apply.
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
    return QString();
}
