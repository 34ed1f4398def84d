#pragma once

#include <QString>
#include <QStringView>

// Names and values from packages and maps can hold control characters (a line break, an escape
// sequence of a terminal). Written as they are, they would start a line of the log that looks like
// one of ours, or drive the terminal; they are shown escaped instead, so that one logged step is
// always one line.
namespace ControlChars {
// The text holds a C0 control character or DEL (or, being UTF-16 text, a C1 control).
bool contains(QStringView text);
// The text with each control character written as "\r", "\n", "\t" or "\xHH" (hexadecimal):
// the result holds no control character.
QString escaped(const QString &text);
} // namespace ControlChars
