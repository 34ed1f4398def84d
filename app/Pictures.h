#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn in code so that no binary asset is needed.
namespace Pictures {
QPixmap banner(); // 700 x 150
QPixmap books(int size); // a stack of books held by a belt (ZIP archive mode)
QPixmap folder(int size); // a folder (folder mode)
QPixmap gearPlus(int size); // a grey gear with a green plus sign (package mode)
QPixmap arrowLeft(int size); // green arrow for "Zpět"
QPixmap arrowRight(int size); // green arrow for "Další"
QPixmap cancel(int size); // the cancel picture for "Storno"
QPixmap ok(int size); // the OK picture for "Potvrdit"
QIcon appIcon(); // 16, 32 and 48 pixels
QPixmap appIconPicture(int size); // the same picture at any size, for the desktop icon theme
} // namespace Pictures
