#pragma once

#include <QFile>
#include <QString>

// What the benchmarks print beside their figures.

// The system's load average over 1, 5 and 15 minutes ("0.52 0.61 0.70"), "unknown" where the
// system does not tell.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

// Bytes in MB (2^20 bytes).
inline double mb(qint64 bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}
