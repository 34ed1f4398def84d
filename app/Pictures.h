#pragma once

#include "app/PictureCache.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's pictures, drawn in code so that no binary asset is needed. The window's pictures
// are drawn once and kept in the user's cache folder (PictureCache); a start reads them from there.
namespace Pictures {
QPixmap banner(); // 700 x 150
QPixmap books(int size); // a stack of books held by a belt (ZIP archive mode)
QPixmap folder(int size); // a folder (folder mode)
QPixmap gearPlus(int size); // a grey gear with a green plus sign (package mode)
QPixmap arrowLeft(int size); // green arrow for "Zpět"
QPixmap arrowRight(int size); // green arrow for "Další"
QPixmap cancel(int size); // the cancel picture for "Storno"
QPixmap ok(int size); // the OK picture for "Potvrdit"
QPixmap undo(int size); // a green arrow bending back, for "Vrátit import"
QIcon appIcon(); // 16, 32 and 48 pixels
QPixmap appIconPicture(int size); // the same picture at any size, for the desktop icon theme

// The pictures kept in the cache (the window's, at the sizes it shows them) and the key their
// file is kept under: for the tests of the cache.
QList<PictureCache::Picture> cachedSet();
QByteArray cacheKey();
} // namespace Pictures

// The same pictures drawn every time they are asked for (app/Pictures.cpp): what the cache keeps,
// and what the build's icon tool draws.
namespace PictureDrawing {
QImage banner();
QImage books(int size);
QImage folder(int size);
QImage gearPlus(int size);
QImage arrowRight(int size);
QImage arrowLeft(int size);
QImage cancel(int size);
QImage ok(int size);
QImage undo(int size);
QImage appIcon(int size);
} // namespace PictureDrawing
