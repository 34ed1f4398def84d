#pragma once

#include <QStringView>
#include <QtGlobal>

// The one way the merge reads numbers out of attribute values.
namespace NumberReader {
// A signed 32-bit number: leading blanks and tabs, one sign, then "$", "x", "X", "0x" or "0X" for
// base 16, "%" for base 2, "&" for base 8, base 10 otherwise. Anything else (no digits, a trailing
// character, a value outside the signed 32-bit range) gives 0.
qint32 readInt(QStringView text);

// The number of a placeholder: read as an unsigned 32-bit number by the same rules (a minus sign
// gives 0) and taken modulo 65536, as the placeholder table is indexed by 16 bits.
quint16 readPlaceholderNumber(QStringView text);
} // namespace NumberReader
