#include "merge/DensityMap.h"

#include "map/LogSink.h"
#include "merge/MapBackups.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/OpenForReading.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

#include <zlib.h>

namespace {
// Where the extension of a path begins, or -1: a "." counts only when no folder separator
// follows it, so "map.v2/wheat" has none.
qsizetype extensionDot(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return -1;
    const qsizetype separator = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return separator > dot ? -1 : dot;
}

QString withExtension(const QString &path, const QString &extension)
{
    const qsizetype dot = extensionDot(path);
    return (dot < 0 ? path : path.left(dot)) + extension;
}

// A name written with "/" between folders, under the game's map folder, found as the game finds
// it: without regard to letter case.
QString underMapFolder(const QString &gameFolder, const QString &relative)
{
    return FileOps::resolvedBelow(gameFolder, QStringLiteral("data/maps/") + relative);
}

constexpr int fallbackWidth = 4096;

// The width a PNG file declares in its header chunk, read without decoding the picture: the
// eight signature bytes, then IHDR's length, type, width, height and the rest of its thirteen
// bytes, and its CRC. Raises with the reason when the file is no PNG or its header is damaged.
int pngWidth(const QString &path)
{
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    QFile file(path);
    QString reason;
    if (!openForReading(file, path, anySize, &reason))
        throw PlodexError(QStringLiteral("Chyba při čtení obrázku %1: %2").arg(path, reason));
    const QByteArray head = file.read(33);
    auto fail = [&](const QString &reason) {
        return PlodexError(QStringLiteral("Chyba při čtení obrázku %1: %2").arg(path, reason));
    };
    if (head.size() < 8 || std::memcmp(head.constData(), signature, 8) != 0)
        throw fail(QStringLiteral("soubor není obrázek PNG"));
    const auto *u = reinterpret_cast<const uchar *>(head.constData());
    if (head.size() < 33 || qFromBigEndian<quint32>(u + 8) != 13
        || std::memcmp(u + 12, "IHDR", 4) != 0
        || qFromBigEndian<quint32>(u + 29) != crc32(crc32(0, nullptr, 0), u + 12, 17))
        throw fail(QStringLiteral("hlavička obrázku PNG je poškozená"));
    const quint32 width = qFromBigEndian<quint32>(u + 16);
    const quint32 height = qFromBigEndian<quint32>(u + 20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        throw fail(
            QStringLiteral("obrázek PNG má neplatné rozměry %1 x %2").arg(width).arg(height));
    return static_cast<int>(width);
}
} // namespace

DensityMapNames densityMapNames(const QString &fileName, qint64 newId, const QString &gameFolder)
{
    DensityMapNames names;
    const qsizetype dot = extensionDot(fileName);
    names.newName = (dot < 0 ? fileName : fileName.left(dot)) + u'_' + QString::number(newId)
        + QStringLiteral(".png");
    names.oldPath = underMapFolder(gameFolder, fileName);
    names.oldGrlePath
        = underMapFolder(gameFolder, withExtension(fileName, QStringLiteral(".grle")));
    names.oldPngPath = underMapFolder(gameFolder, withExtension(fileName, QStringLiteral(".png")));
    names.newPath = underMapFolder(gameFolder, names.newName);
    return names;
}

QStringList densityMapCandidates(const QString &fileName)
{
    return { fileName, withExtension(fileName, QStringLiteral(".grle")),
        withExtension(fileName, QStringLiteral(".png")) };
}

bool densityMapStaysInMapFolder(const QString &fileName, qint64 newId)
{
    // Both names are taken below the map folder with either separator between folders.
    auto inside = [](QString relative) {
        relative.replace(u'\\', u'/');
        const QString cleaned = QDir::cleanPath(QStringLiteral("maps/") + relative);
        return cleaned == QLatin1String("maps") || cleaned.startsWith(QLatin1String("maps/"));
    };
    return inside(fileName) && inside(densityMapNames(fileName, newId, QString()).newName);
}

int densityMapWidth(const DensityMapNames &names)
{
    if (FileOps::fileExists(names.oldPngPath))
        return pngWidth(names.oldPngPath);
    QFile grle(names.oldGrlePath);
    QString reason;
    const auto unreadable = [&](const QString &why) {
        return PlodexError(
            QStringLiteral("Chyba při čtení souboru %1: %2").arg(names.oldGrlePath, why));
    };
    if (!openForReading(grle, names.oldGrlePath, anySize, &reason)) {
        // Only a density map that is not there takes the usual width: one that is there but
        // cannot be read (or is no file, such as a pipe) would give a new density map of the
        // wrong size.
        // (a link that leads nowhere is not there either).
        if (!QFileInfo::exists(names.oldGrlePath))
            return fallbackWidth;
        throw unreadable(reason);
    }
    // A file shorter than a header has none. One long enough that gives less, or fails, when
    // read is not taken for one without a header: its width is not known.
    constexpr qint64 headerBytes = 11;
    if (grle.size() < headerBytes)
        return fallbackWidth;
    char header[headerBytes];
    qint64 got = 0;
    while (got < headerBytes) {
        const qint64 count = grle.read(header + got, headerBytes - got);
        if (count < 0)
            throw unreadable(grle.errorString());
        if (count == 0)
            throw unreadable(
                QStringLiteral("soubor skončil po %1 bajtech ze %2").arg(got).arg(grle.size()));
        got += count;
    }
    if (std::memcmp(header, "GRLE", 4) != 0)
        return fallbackWidth;
    return static_cast<quint8>(header[5]) | (static_cast<quint8>(header[6]) << 8);
}

bool isTemplateWidth(int width)
{
    for (int size = 128; size <= 8192; size *= 2) {
        if (width == size)
            return true;
    }
    return false;
}

QString densityMapTemplate(const QString &dataFolder, int width)
{
    return Paths::withSeparator(dataFolder) + QStringLiteral(".grle") + Paths::separator()
        + QString::number(width) + QStringLiteral(".grle");
}

QString createDensityMap(const QString &fileName, qint64 newId, const QString &gameFolder,
    const QString &dataFolder, const QString &stamp, LogSink &log, QString *failure)
{
    const DensityMapNames names = densityMapNames(fileName, newId, gameFolder);
    const int width = densityMapWidth(names);
    const QString templatePath = densityMapTemplate(dataFolder, width);
    // Only the seven shipped sizes are copied, even if a file of another width lies there.
    QString error = QStringLiteral("no template of the width %1").arg(width);
    bool copied = false;
    if (FileOps::leadsOutOf(Paths::folderPart(names.newPath), gameFolder)) {
        // A folder on the way that is a link out of the game: nothing is written through it.
        error = QStringLiteral("složka vede odkazem mimo složku hry \"%1\"").arg(gameFolder);
    } else if (isTemplateWidth(width)) {
        // A file at the new name (a density map of the user's, an earlier import's, a link) is
        // kept, so that the import can be undone completely; a name the system cannot tell
        // about is not written over at all.
        const FileOps::PathStatus status = FileOps::pathStatus(names.newPath);
        if (!status.known()) {
            if (failure)
                *failure = FileOps::unknownStatusReason(names.newPath, status);
            return names.newName;
        }
        if (status.kind == FileOps::PathStatus::Kind::Link
            || (status.kind == FileOps::PathStatus::Kind::File
                && !FileOps::sameContent(templatePath, names.newPath))) {
            if (const QString problem = keepReplacedFile(names.newPath, stamp, log);
                !problem.isEmpty()) {
                if (failure)
                    *failure = problem;
                return names.newName;
            }
        }
        copied = FileOps::copyFile(templatePath, names.newPath, &error);
    }
    log.addLog(QStringLiteral("Kopírování souboru výskytu plodin ") + templatePath
        + QStringLiteral(" do souboru ") + names.newPath
        + (copied ? QStringLiteral(" ... OK") : QStringLiteral(" ... CHYBA")));
    if (!copied && failure)
        *failure = QStringLiteral("soubor výskytu plodin \"%1\" nelze vytvořit: %2")
                       .arg(names.newPath, error);
    return names.newName;
}
