#pragma once

#include <QString>

// The language the user reads: Czech or English. The command line speaks Czech to a Czech user
// and English to everyone else.
namespace UserLanguage {

enum class Language { English, Czech };

// On Linux the first of LC_ALL, LC_MESSAGES and LANG that is set decides, as the C library's
// messages do: "cs" and "cs_CZ" (with any ".codeset" or "@modifier") are Czech, anything else,
// "C" and "POSIX" among them, is English.
Language fromLocaleVariables(const QString &lcAll, const QString &lcMessages, const QString &lang);

// On Windows the user's interface language, a LANGID: Czech when its primary language is.
Language fromWindowsLanguageId(quint16 languageId);

// The running user's language, by the rule of the system.
Language ofUser();

} // namespace UserLanguage
