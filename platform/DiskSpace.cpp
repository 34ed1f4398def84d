/*
 * Finds the file system behind a folder and its free bytes, unless an installed probe answers
 * instead.
 */
#include "platform/DiskSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace DiskSpace {

namespace {
std::function<Disk(const QString &)> &probe()
{
    static std::function<Disk(const QString &)> current;
    return current;
}
} // namespace

Disk diskOf(const QString &folder)
{
    if (probe())
        return probe()(folder);
    QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    // With only "/a" existing, "/a/b/c" is looked up as "/a/b" and then "/a".
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // A root is its own parent; without this test a missing root would loop forever.
        if (parent == info.absoluteFilePath())
            return {};
        info = QFileInfo(parent);
    }
    const QStorageInfo storage(info.absoluteFilePath());
    if (!storage.isValid() || !storage.isReady())
        return {};
    return { storage.rootPath(), storage.bytesAvailable() };
}

void setProbeForTests(std::function<Disk(const QString &folder)> probe_)
{
    probe() = std::move(probe_);
}

} // namespace DiskSpace
