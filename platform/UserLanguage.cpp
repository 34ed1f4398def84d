/*
 * Decides between Czech and English in two functions that depend only on their arguments and are
 * compiled on every platform, while ofUser() fetches the system's own setting and hands it to the
 * matching one.
 */
#include "platform/UserLanguage.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace UserLanguage {

Language fromLocaleVariables(const QString &lcAll, const QString &lcMessages, const QString &lang)
{
    // LANG is the fallback. An empty variable counts as unset, and with all three empty the name
    // stays empty and gives English.
    QString name = lang;
    for (const QString *variable : { &lcAll, &lcMessages }) {
        if (!variable->isEmpty()) {
            name = *variable;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    qsizetype languageEnd = 0;
    while (languageEnd < name.size() && name[languageEnd] != u'_' && name[languageEnd] != u'.'
        && name[languageEnd] != u'@')
        ++languageEnd;
    if (name.left(languageEnd) != QLatin1String("cs"))
        return Language::English;
    if (languageEnd == name.size() || name[languageEnd] != u'_')
        return Language::Czech;
    // The territory: Czech as written in Czechia.
    qsizetype territoryEnd = languageEnd + 1;
    while (territoryEnd < name.size() && name[territoryEnd] != u'.' && name[territoryEnd] != u'@')
        ++territoryEnd;
    // For "cs_CZ.UTF-8" languageEnd is 2 and territoryEnd is 5, so mid(3, 2) yields "CZ"; "cs_SK"
    // ends here as English.
    return name.mid(languageEnd + 1, territoryEnd - languageEnd - 1) == QLatin1String("CZ")
        ? Language::Czech
        : Language::English;
}

Language fromWindowsLanguageId(quint16 languageId)
{
    // PRIMARYLANGID: the low ten bits; LANG_CZECH is 0x05.
    return (languageId & 0x3ff) == 0x05 ? Language::Czech : Language::English;
}

Language ofUser()
{
#ifdef Q_OS_WIN
    return fromWindowsLanguageId(GetUserDefaultUILanguage());
#else
    return fromLocaleVariables(qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
        qEnvironmentVariable("LANG"));
#endif
}

} // namespace UserLanguage
