#pragma once

#include <QString>

#include <array>

// The kind of item a file is imported as on the file selector page. The numbers are fixed: the
// item-kind chooser lists the captions in this order, so an entry's index is its kind.
enum TItemKind {
    ikDoNotImport = 0,
    ikMod = 1,
    ikTexture = 2,
    ikModPart = 3,
    ikReadMe = 4,
};

inline constexpr int ItemKindCount = 5;

// Captions of the kinds, indexed by kind.
extern const std::array<QString, ItemKindCount> ItemKindCaptions;

// The kind a file gets before the user chooses one, from the extension of its name.
TItemKind defaultItemKind(const QString &fileName);
