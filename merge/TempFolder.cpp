#include "merge/TempFolder.h"

#include "platform/CheckedFile.h"
#include "platform/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace TempFolder {

namespace {
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

bool mark(const QString &folder)
{
    const QString marker = QDir(folder).filePath(markerName());
    if (QFileInfo(marker).isFile())
        return true;
    // What a run killed while marking left (see refusal()) goes first.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        if (CheckedFile::temporaryKind(name) == CheckedFile::Temporary::OfEndedWriter
            && CheckedFile::targetOf(name) == markerName())
            QFile::remove(QDir(folder).filePath(name));
    }
    CheckedFile file(marker);
    return file.open() && file.write(QByteArrayLiteral("Plodex\r\n")) && file.commit();
}

// The path with every link resolved; the part that does not exist yet is kept as written.
QString resolved(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList missing;
    // Climbs to the nearest ancestor that exists, keeping the missing names. If /tmp links to
    // /private/tmp and holds no "a", then "/tmp/a/b" gives "/private/tmp/a/b". A dangling link
    // does not exist but must stop the climb too, or it would pass for a missing name.
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.absolutePath();
        // The top folder is its own parent; without this test a missing drive would loop forever.
        if (parent == info.absoluteFilePath())
            break;
        missing.prepend(info.fileName());
        info = QFileInfo(parent);
    }
    // Empty for a dangling link or a missing drive, in which case the path is used as written.
    QString base = info.canonicalFilePath();
    if (base.isEmpty())
        base = info.absoluteFilePath();
    for (const QString &part : std::as_const(missing))
        base = QDir(base).filePath(part);
    return QDir::cleanPath(base);
}

} // namespace

QString markerName()
{
    return QStringLiteral(".plodex-temp");
}

QString refusal(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return QString();
    if (!info.isDir())
        return QStringLiteral("\"%1\" is not a folder").arg(native(folder));
    if (QFileInfo(QDir(folder).filePath(markerName())).isFile())
        return QString();
    // A run killed while it marked the folder leaves the marker's temporary file: that folder is
    // ours all the same, and the marking goes on.
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const bool isEmpty = std::all_of(entries.cbegin(), entries.cend(), [](const QString &name) {
        return CheckedFile::temporaryKind(name) == CheckedFile::Temporary::OfEndedWriter
            && CheckedFile::targetOf(name) == markerName();
    });
    if (!isEmpty)
        return QStringLiteral(
            "the folder \"%1\" holds files that Plodex did not put there; it is emptied "
            "before use, so give a new or empty folder")
            .arg(native(folder));
    return QString();
}

// Does not ask refusal first: a folder with files of its own would be marked, and refusal would
// accept it from then on.
QString adopt(const QString &folder)
{
    if (!FileOps::createFolderPath(folder, true))
        return QStringLiteral("dočasnou složku \"%1\" nelze vytvořit").arg(native(folder));
    if (!mark(folder))
        return QStringLiteral("do dočasné složky \"%1\" nelze zapisovat").arg(native(folder));
    return QString();
}

QString empty(const QString &folder)
{
    if (!FileOps::emptyFolder(folder, { markerName() }))
        return QStringLiteral("dočasnou složku \"%1\" nelze vyprázdnit").arg(native(folder));
    return QString();
}

QString overlapProblem(const QString &folder, const QList<Kept> &kept)
{
    const QString temp = resolved(folder);
    for (const Kept &item : kept) {
        if (item.path.isEmpty())
            continue;
        const QString other = resolved(item.path);
        if (FileOps::isWithin(other, temp))
            return QStringLiteral("the temporary folder \"%1\" holds \"%2\"")
                .arg(native(folder), native(item.path));
        // Only a kept folder is tested this way round. With /work/tmp as the temporary folder, a
        // kept file /work/map.i3d is fine but a kept folder /work is not.
        if (item.isFolder && FileOps::isWithin(temp, other))
            return QStringLiteral("the temporary folder \"%1\" lies inside \"%2\"")
                .arg(native(folder), native(item.path));
    }
    return QString();
}

QString fileOverlapProblem(const QString &file, const QString &what, const QList<Kept> &kept)
{
    const QString target = resolved(file);
    for (const Kept &item : kept) {
        if (item.path.isEmpty())
            continue;
        const QString other = resolved(item.path);
        // Nothing can lie inside a file, so for a kept file a match means the same path, hence the
        // different wording.
        if (FileOps::isWithin(target, other))
            return (item.isFolder ? QStringLiteral("%1 \"%2\" lies inside \"%3\"")
                                  : QStringLiteral("%1 \"%2\" is \"%3\""))
                .arg(what, native(file), native(item.path));
    }
    return QString();
}

} // namespace TempFolder
