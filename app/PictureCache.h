#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A set of pictures drawn once and kept in one file of the user's cache folder, so that the
// window's start reads them instead of drawing them again. The file names the set's key (the
// version of the drawing code and of the toolkit that drew it) and ends with a checksum of
// everything before it. A file that is missing, damaged, cut short, of another key or holding
// pictures of another size than the set asks for is never used: the set is drawn and the file
// written anew through a temporary file and one rename. When it cannot be written the pictures
// are simply drawn at every start.
namespace PictureCache {

struct Picture {
    QString name;
    QSize size;
    std::function<QImage()> draw; // returns an image of size, in RGB32 or ARGB32_Premultiplied
};

// The pictures read from the file, in the order of the set; nothing when the file does not hold
// exactly the set (by name and size) under key, or fails any of its checks.
std::optional<QList<QImage>> read(
    const QString &path, const QByteArray &key, const QList<Picture> &set);

// Writes the pictures (in the order of the set) with the key; false when the file could not be
// written, the old file then stays as it was.
bool write(const QString &path, const QByteArray &key, const QList<Picture> &set,
    const QList<QImage> &images);

// The set's pictures: from the file when it holds them, else drawn and the file written.
// fromFile (when given) tells which it was.
QList<QImage> load(const QString &path, const QByteArray &key, const QList<Picture> &set,
    bool *fromFile = nullptr);

// The file in the user's cache folder (…/plodex/pictures.cache); empty when there is no such
// folder (load() then only draws).
QString defaultPath();

} // namespace PictureCache
