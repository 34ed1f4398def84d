#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSupport {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

QString describeDifference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return {};
    qsizetype offset = 0;
    while (offset < actual.size() && offset < expected.size() && actual[offset] == expected[offset])
        ++offset;
    auto around = [offset](const QByteArray &bytes) {
        const qsizetype from = qMax<qsizetype>(0, offset - 16);
        return QString::fromLatin1(bytes.mid(from, 48).toPercentEncoding(" <>/=\"?!-_.:[]()"));
    };
    return QStringLiteral("bytes differ at offset %1 (actual size %2, expected size %3)\n"
                          "  actual:   %4\n  expected: %5")
        .arg(offset)
        .arg(actual.size())
        .arg(expected.size())
        .arg(around(actual), around(expected));
}

} // namespace TestSupport
