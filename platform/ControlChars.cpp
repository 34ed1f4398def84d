/*
 * Finds control characters in UTF-16 text and rewrites them as visible escapes; both functions
 * share one test of what counts as a control character.
 */
#include "platform/ControlChars.h"

namespace ControlChars {

namespace {
bool isControl(char16_t c)
{
    // The second range ends at 0x9F, so the no-break space 0xA0 passes, as do surrogates.
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
} // namespace

bool contains(QStringView text)
{
    for (const QChar c : text) {
        if (isControl(c.unicode()))
            return true;
    }
    return false;
}

QString escaped(const QString &text)
{
    if (!contains(text))
        return text;
    QString result;
    result.reserve(text.size() + 16);
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (!isControl(code)) {
            result += c;
            continue;
        }
        switch (code) {
        case u'\r':
            result += QLatin1String("\\r");
            break;
        case u'\n':
            result += QLatin1String("\\n");
            break;
        case u'\t':
            result += QLatin1String("\\t");
            break;
        default:
            // Padding keeps two digits: 0x07 gives "\x07" and 0x1B gives "\x1B".
            result += QLatin1String("\\x")
                + QString::number(int(code), 16).toUpper().rightJustified(2, u'0');
            break;
        }
    }
    return result;
}

} // namespace ControlChars
