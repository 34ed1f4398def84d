#pragma once

#include <QString>
#include <functional>

namespace DiskSpace {
// Where a folder's bytes go: the disk (file system) that holds it, and the bytes a program of
// this user may still write there. A folder that does not exist is looked up through its
// nearest existing parent; unknown gives an empty disk and -1 bytes.
struct Disk {
    QString root;
    qint64 available = -1;
};
Disk diskOf(const QString &folder);

// Test hook: answers diskOf() instead of the system while set; an empty function restores it.
void setProbeForTests(std::function<Disk(const QString &folder)> probe);
} // namespace DiskSpace
