/*
 * Gives each item kind its caption for the screen and guesses a file's starting kind from the
 * extension of its name.
 */
#include "app/ItemKind.h"

#include "platform/Paths.h"

const std::array<QString, ItemKindCount> ItemKindCaptions = {
    QStringLiteral("neimportovat"),
    QStringLiteral("importovat jako MOD"),
    QStringLiteral("importovat jako texturu"),
    QStringLiteral("importovat jako část MODu"),
    QStringLiteral("soubor čti mě"),
};

ItemKind defaultItemKind(const QString &fileName)
{
    const QString extension = Paths::upperExtension(fileName);
    // The extension is compared in upper case with its dot, so "field.dds" has to arrive here as
    // ".DDS" to count as a texture.
    if (extension == QLatin1String(".ZIP"))
        return ItemKind::Mod;
    if (extension == QLatin1String(".DDS"))
        return ItemKind::Texture;
    if (extension == QLatin1String(".XML") || extension == QLatin1String(".LUA")
        || extension == QLatin1String(".PNG"))
        return ItemKind::ModPart;
    if (extension == QLatin1String(".TXT"))
        return ItemKind::ReadMe;
    return ItemKind::DoNotImport;
}
