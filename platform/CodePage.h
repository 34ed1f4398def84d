#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 1250, the code page of a Czech Windows system. The log file is written in it
// on every system; a character that the code page lacks becomes "?".
namespace CodePage {
QByteArray toCp1250(const QString &text);
QString fromCp1250(const QByteArray &bytes);
} // namespace CodePage
