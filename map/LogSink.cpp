#include "map/LogSink.h"

QString shortenedText(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype keep = std::max<qsizetype>(0, maxLength - 1);
    // A character outside the basic plane is not split in two.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}
