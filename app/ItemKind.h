#pragma once

#include <QString>

#include <array>

// The kind of item a file is imported as on the file selector page. The numbers are fixed: the
// item-kind chooser lists the captions in this order, so an entry's index is its kind.
enum class ItemKind {
    DoNotImport = 0,
    Mod = 1,
    Texture = 2,
    ModPart = 3,
    ReadMe = 4,
};

inline constexpr int ItemKindCount = 5;

// Captions of the kinds, indexed by kind.
extern const std::array<QString, ItemKindCount> ItemKindCaptions;

inline const QString &itemKindCaption(ItemKind kind)
{
    return ItemKindCaptions[static_cast<int>(kind)];
}

// The kind a file gets before the user chooses one, from the extension of its name.
ItemKind defaultItemKind(const QString &fileName);
