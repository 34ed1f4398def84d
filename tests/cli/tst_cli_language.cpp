// The command line in the user's language: the choice of Czech or English, every text of the
// program in both, and the translations complete.
#include "cli/Commands.h"
#include "platform/UserLanguage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QtTest>

using UserLanguage::Language;

namespace {
using Run = TestSupport::ProgramRun;

// runCli in this process, speaking language.
Run runInProcess(Language language, const QStringList &args)
{
    // The language is a setting of the whole process, since runCli takes no language argument. It
    // has to be chosen before the call, because the texts are looked up while runCli works.
    useLanguage(language);
    // The two streams write straight into run.out and run.err. They are declared after run, so
    // they are destroyed before it, and a caller gets the finished strings without a flush.
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.exitCode = runCli(args, out, err);
    // Put back to English so that a test that runs later does not inherit Czech from this one.
    useLanguage(Language::English);
    return run;
}

// Serves the debug line of programSpeaksTheUsersLanguage. A value other than Czech counts as
// English.
const char *languageName(Language language)
{
    return language == Language::Czech ? "Czech" : "English";
}

// A package for the import: the rye crop of the merge tests, as a folder.
struct ImportFixture {
    // Has to stay the first member: the paths below are built from dir.path() in their
    // initialisers, and members are initialised in the order of their declaration. Its destructor
    // removes the folder with everything the import wrote there.
    QTemporaryDir dir;
    QString game = dir.path() + QStringLiteral("/game");
    QString package = dir.path() + QStringLiteral("/package");
    QString mods = dir.path() + QStringLiteral("/mods");
    QString temp = dir.path() + QStringLiteral("/temp");
    QString log = dir.path() + QStringLiteral("/plodex.log");

    // Lays out a game, a package and a mods folder under dir. The map is copied because the import
    // writes into the game's map, and the file passed in must stay as it is for the next row.
    explicit ImportFixture(const QString &map)
    {
        const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);
        TestSupport::writeFile(
            game + QStringLiteral("/data/maps/map01.i3d"), TestSupport::readFile(map));
        TestSupport::writeFile(package + QStringLiteral("/rye.i3d"),
            TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d")));
        TestSupport::writeFile(package + QStringLiteral("/rye_diffuse.dds"), "dds");
        TestSupport::writeFile(package + QStringLiteral("/ryeFoliageShader.xml"), "<Shader/>");
        QDir().mkpath(game + QStringLiteral("/data/maps/textures/foliage"));
        QDir().mkpath(game + QStringLiteral("/data/maps/shaders"));
        // Has two uses: args() passes it as --temp, and the failing extract of
        // programSpeaksTheUsersLanguage names it as its target folder.
        QDir().mkpath(temp);
        // A folder where the price-display mod would go: its copy fails, the crop is added.
        QDir().mkpath(mods + QStringLiteral("/PriceMod.zip"));
    }
    QStringList args() const
    {
        // The paths given here lie under dir, so the import works on the fixture's copies, and its
        // log goes there too. With --no-backup the replaced map is not kept beside the new one.
        return { QStringLiteral("import"), package, QStringLiteral("--game"), game,
            QStringLiteral("--mods"), mods, QStringLiteral("--temp"), temp, QStringLiteral("--log"),
            log, QStringLiteral("--no-backup") };
    }
};

// The placeholders of a text, "%1" to "%99", sorted.
[[maybe_unused]] QStringList placeholders(const QString &text)
{
    // The second digit is optional and taken greedily, so "%12" is one placeholder and not "%1"
    // followed by a 2. "%0" and "%%" do not match. The expression is static, so it is compiled
    // once for the many texts that translationsComplete compares.
    static const QRegularExpression placeholder(QStringLiteral("%[1-9][0-9]?"));
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    // A translation may put its placeholders in another order, so "%2: %1" has to equal "%1: %2".
    // Repeats are kept, so "%1 %1" still differs from "%1". The order is that of text, "%10"
    // before "%2", which does no harm as both sides are sorted alike.
    found.sort();
    return found;
}
} // namespace

// Lets Language be a column type: addColumn and QFETCH identify a value by its meta type. The
// macro specialises a Qt template, so it stands outside the unnamed namespace and ahead of the
// first use.
Q_DECLARE_METATYPE(UserLanguage::Language)

class TestCliLanguage : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs slots by name: it calls localeVariables_data first and then localeVariables
    // once for each row that it added. Renaming one of a pair without the other breaks the link.
    void localeVariables_data();
    void localeVariables();
    void windowsLanguageIds_data();
    void windowsLanguageIds();
    void textsInEitherLanguage_data();
    void textsInEitherLanguage();
    void everyVerbSpeaksCzech();
    void programSpeaksTheUsersLanguage_data();
    void programSpeaksTheUsersLanguage();
    void translationsComplete();
};

// The rows fix two rules. The variables are asked in the order LC_ALL, LC_MESSAGES, LANG, and the
// first that is not empty decides alone. Its value means Czech when it is "cs" or "cs_CZ", with or
// without a part after a dot or an at sign; the other values listed mean English.
void TestCliLanguage::localeVariables_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<Language>("expected");
    const Language cs = Language::Czech;
    const Language en = Language::English;
    // With the three variables empty there is nothing to go by, and English is the default.
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << "" << en;
    QTest::newRow("LANG cs_CZ.UTF-8") << ""
                                      << ""
                                      << "cs_CZ.UTF-8" << cs;
    QTest::newRow("LANG cs_CZ") << ""
                                << ""
                                << "cs_CZ" << cs;
    QTest::newRow("LANG cs") << ""
                             << ""
                             << "cs" << cs;
    QTest::newRow("LANG cs.UTF-8") << ""
                                   << ""
                                   << "cs.UTF-8" << cs;
    // The encoding named after the dot has no say in the choice of language, so an older Czech
    // locale counts like the UTF-8 one.
    QTest::newRow("LANG cs_CZ.ISO-8859-2") << ""
                                           << ""
                                           << "cs_CZ.ISO-8859-2" << cs;
    QTest::newRow("LANG cs_CZ@euro") << ""
                                     << ""
                                     << "cs_CZ@euro" << cs;
    QTest::newRow("LANG C") << ""
                            << ""
                            << "C" << en;
    QTest::newRow("LANG C.UTF-8") << ""
                                  << ""
                                  << "C.UTF-8" << en;
    QTest::newRow("LANG POSIX") << ""
                                << ""
                                << "POSIX" << en;
    QTest::newRow("LANG en_US.UTF-8") << ""
                                      << ""
                                      << "en_US.UTF-8" << en;
    // Slovak is close to Czech but has a code of its own, and gets English like other languages.
    QTest::newRow("LANG sk_SK.UTF-8") << ""
                                      << ""
                                      << "sk_SK.UTF-8" << en;
    // The country is compared too: "cs" may stand alone, but when a country follows it has to be
    // CZ.
    QTest::newRow("LANG cs_SK: Czech of another land") << ""
                                                       << ""
                                                       << "cs_SK.UTF-8" << en;
    // Guards against a test for the first two letters alone: "csb" begins with "cs" and is another
    // language.
    QTest::newRow("LANG csb_PL: Kashubian") << ""
                                            << ""
                                            << "csb_PL.UTF-8" << en;
    QTest::newRow("LANG CS_CZ: letter case counts") << ""
                                                    << ""
                                                    << "CS_CZ.UTF-8" << en;
    QTest::newRow("LC_MESSAGES before LANG") << ""
                                             << "cs_CZ.UTF-8"
                                             << "en_US.UTF-8" << cs;
    // A variable that is set ends the search even when its value is not Czech. LC_MESSAGES is "C"
    // here, so the Czech LANG after it is not looked at.
    QTest::newRow("LC_MESSAGES C before LANG cs") << ""
                                                  << "C"
                                                  << "cs_CZ.UTF-8" << en;
    QTest::newRow("LC_ALL before both") << "cs_CZ.UTF-8"
                                        << "en_US.UTF-8"
                                        << "en_US.UTF-8" << cs;
    QTest::newRow("LC_ALL C before both") << "C"
                                          << "cs_CZ.UTF-8"
                                          << "cs_CZ.UTF-8" << en;
    // "C.UTF-8" outranks LANG just as plain "C" does, so a child process started with it speaks
    // English on a Czech machine as well.
    QTest::newRow("LC_ALL C.UTF-8 as the tests set it") << "C.UTF-8"
                                                        << ""
                                                        << "cs_CZ.UTF-8" << en;
}

void TestCliLanguage::localeVariables()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(Language, expected);
    // The function gets the three values as arguments, so the rows need not change this process's
    // environment and run the same on each platform.
    QCOMPARE(UserLanguage::fromLocaleVariables(lcAll, lcMessages, lang), expected);
}

// A Windows language id holds the primary language in its low ten bits and the sublanguage in the
// six above. 0x0405 splits into primary 0x05 and sublanguage 1, and 0x0809 into primary 0x09 and
// sublanguage 2. The rows expect Czech for primary 0x05 whatever the sublanguage.
void TestCliLanguage::windowsLanguageIds_data()
{
    QTest::addColumn<int>("languageId");
    QTest::addColumn<Language>("expected");
    QTest::newRow("cs-CZ 0x0405") << 0x0405 << Language::Czech;
    QTest::newRow("Czech, neutral 0x0005") << 0x0005 << Language::Czech;
    QTest::newRow("en-US 0x0409") << 0x0409 << Language::English;
    QTest::newRow("en-GB 0x0809") << 0x0809 << Language::English;
    QTest::newRow("sk-SK 0x041b") << 0x041b << Language::English;
    QTest::newRow("de-DE 0x0407") << 0x0407 << Language::English;
    // A sublanguage whose bits would make 0x05 of another primary language if read wrongly.
    QTest::newRow("0x1405 is Czech by its primary language") << 0x1405 << Language::Czech;
    // Its low ten bits are 0x025. A mask that kept just the last four bits would see 5 and take it
    // for Czech.
    QTest::newRow("0x0425 (Estonian)") << 0x0425 << Language::English;
    QTest::newRow("neutral 0x0000") << 0x0000 << Language::English;
}

void TestCliLanguage::windowsLanguageIds()
{
    QFETCH(int, languageId);
    QFETCH(Language, expected);
    // The column is an int because the literals in the rows are; the cast brings the value to the
    // sixteen bits of a Windows id.
    QCOMPARE(UserLanguage::fromWindowsLanguageId(quint16(languageId)), expected);
}

// Help, usage errors and failures, in this process: the Czech texts come from the translations
// built into the program, the English ones are the texts as they always were.
void TestCliLanguage::textsInEitherLanguage_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QStringList>("args");
    // The rows show the scheme of the exit codes: 0 for help, 2 for arguments the program cannot
    // accept, 1 for a command that was understood and then failed.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the start of standard output; empty: none
    QTest::addColumn<QString>(
        "err"); // the whole of standard error, "@FILE@" for a file that is no archive
    const Language cs = Language::Czech;
    const Language en = Language::English;
    QTest::newRow("help, English") << en << QStringList { "--help" } << 0
                                   << "Usage: plodex-cli COMMAND [ARGUMENTS]\n"
                                      "       plodex-cli COMMAND --help\n"
                                      "       plodex-cli --help | --version\n\n"
                                      "Adds a crop type to an Agrimont 2009 map without the "
                                      "wizard's window"
                                   << "";
    // The program name, COMMAND and the option names are the same in both languages. The
    // continuation lines are indented by nine spaces here and by seven in English, the width of
    // "Použití: " and of "Usage: ", so the indentation belongs to the translation.
    QTest::newRow("help, Czech") << cs << QStringList { "--help" } << 0
                                 << "Použití: plodex-cli COMMAND [ARGUMENTS]\n"
                                    "         plodex-cli COMMAND --help\n"
                                    "         plodex-cli --help | --version\n\n"
                                    "Přidá druh plodiny do mapy hry Agrimont 2009 bez okna "
                                    "průvodce"
                                 << "";
    QTest::newRow("verb help, English")
        << en << QStringList { "restore", "--help" } << 0
        << "Usage: plodex-cli restore [--game DIR] [--log FILE] [BACKUP]\n\n"
           "Put a backup back as the map.\n\n"
           "Options:\n"
           "  --game DIR     the game folder (default: the one start-up finds)\n"
        << "";
    QTest::newRow("verb help, Czech")
        << cs << QStringList { "restore", "--help" } << 0
        << "Použití: plodex-cli restore [--game DIR] [--log FILE] [BACKUP]\n\n"
           "Vrátí zálohu jako mapu.\n\n"
           "Volby:\n"
           "  --game DIR     složka hry (výchozí: ta, kterou najde spuštění)\n"
        << "";
    // A usage error is three lines on standard error: the complaint, the synopsis and a pointer to
    // the help. Standard output stays empty.
    QTest::newRow("unknown command, English") << en << QStringList { "frob" } << 2 << ""
                                              << "plodex-cli: unknown command \"frob\"\n"
                                                 "Usage: plodex-cli COMMAND [ARGUMENTS]\n"
                                                 "Try 'plodex-cli --help' for more information.\n";
    // The Czech text brings its own quotation marks, „ and “, around the user's word and around
    // the suggested command, so the marks have to be part of the translated text.
    QTest::newRow("unknown command, Czech") << cs << QStringList { "frob" } << 2 << ""
                                            << "plodex-cli: neznámý příkaz „frob“\n"
                                               "Použití: plodex-cli COMMAND [ARGUMENTS]\n"
                                               "Víc řekne „plodex-cli --help“.\n";
    // Once the verb is known, the complaint is headed by "plodex-cli extract" and the synopsis and
    // the hint are those of the verb. Compare the unknown command above, which gets the general
    // ones.
    QTest::newRow("usage error of a verb, English")
        << en << QStringList { "extract", "--frob" } << 2 << ""
        << "plodex-cli extract: unknown option \"--frob\"\n"
           "Usage: plodex-cli extract [--log FILE] [--max-unpacked SIZE] ARCHIVE DIR\n"
           "Try 'plodex-cli extract --help' for more information.\n";
    QTest::newRow("usage error of a verb, Czech")
        << cs << QStringList { "extract", "--frob" } << 2 << ""
        << "plodex-cli extract: neznámá volba „--frob“\n"
           "Použití: plodex-cli extract [--log FILE] [--max-unpacked SIZE] ARCHIVE DIR\n"
           "Víc řekne „plodex-cli extract --help“.\n";
    // A failure is a single line, without synopsis or hint, since the arguments were in order.
    QTest::newRow("failure, English")
        << en << QStringList { "check", "@FILE@" } << 1 << ""
        << "plodex-cli check: \"@FILE@\" is not a package archive (.pkx, .zip) or a folder\n";
    QTest::newRow("failure, Czech")
        << cs << QStringList { "check", "@FILE@" } << 1 << ""
        << "plodex-cli check: „@FILE@“ není archiv balíčku (.pkx, .zip) "
           "ani složka\n";
}

void TestCliLanguage::textsInEitherLanguage()
{
    QFETCH(Language, language);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QTemporaryDir dir;
    // The messages show paths with the platform's separators. The same native string goes into the
    // arguments and into the expected text, so the comparison holds on Windows too.
    const QString file = QDir::toNativeSeparators(dir.filePath(QStringLiteral("no-package.txt")));
    // The file has to exist: the failure under test is about what it holds, and a missing file
    // might be reported otherwise.
    TestSupport::writeFile(file, "no archive");
    // Replaces the mark inside each argument in place. Rows without "@FILE@" go through unchanged.
    args.replaceInStrings(QStringLiteral("@FILE@"), file);
    err.replace(QStringLiteral("@FILE@"), file);
    const Run run = runInProcess(language, args);
    QCOMPARE(run.exitCode, exitCode);
    // An empty column means that nothing at all may be printed. It needs a branch of its own,
    // because startsWith of an empty string is true for whatever output there is.
    if (out.isEmpty())
        QCOMPARE(run.out, QString());
    else
        QVERIFY2(run.out.startsWith(out), qPrintable(run.out));
    QCOMPARE(run.err, err);
}

// Each verb's texts are translated in the context of its class: a verb whose texts lupdate
// filed under another class than the one tr() looks in would stay English.
void TestCliLanguage::everyVerbSpeaksCzech()
{
    // The verbs come from the program's own list, so a verb added there is checked here without a
    // change to this test.
    const auto commands = makeCommands();
    for (const auto &command : commands) {
        const QString verb = command->name();
        const QString english = runInProcess(Language::English, { verb, "--help" }).out;
        const QString czech = runInProcess(Language::Czech, { verb, "--help" }).out;
        // Every line of text differs but for the synopsis' continuations and the option names;
        // compared by paragraph: the summary, the options' descriptions and the notes.
        const QStringList englishLines = english.split(u'\n');
        const QStringList czechLines = czech.split(u'\n');
        // The first line has to be the translated synopsis, with the verb's name left as it is
        // typed.
        QVERIFY2(
            czech.startsWith(QStringLiteral("Použití: plodex-cli ") + verb), qPrintable(czech));
        QVERIFY2(czech.contains(QStringLiteral("\nVolby:\n")), qPrintable(czech));
        // Every option's description and the notes after them are Czech.
        for (const QString &line : englishLines) {
            // Leaves out lines that may rightly be equal in both languages or are checked
            // elsewhere: blank and short ones, the synopsis, and lines indented by seven spaces or
            // more, such as its continuations. "Options:" has eight characters and is skipped
            // here; its Czech form was checked above. "  --game DIR     the game folder" begins
            // with two spaces and is compared.
            if (line.size() < 12 || line.startsWith(QStringLiteral("Usage: "))
                || line.startsWith(QStringLiteral("       ")))
                continue;
            // Looks for the English line anywhere in the Czech help, as the two texts need not
            // have the same number of lines. A description left untranslated appears in both word
            // for word and is caught.
            QVERIFY2(!czechLines.contains(line),
                qPrintable(QStringLiteral("%1: English line in Czech help: %2").arg(verb, line)));
        }
    }
}

// plodex-cli itself, started with the locale variables of a user: its help, a usage error, a
// failure, its progress lines and a warning in that user's language.
void TestCliLanguage::programSpeaksTheUsersLanguage_data()
{
    // There is no column for LC_MESSAGES: the test takes that variable out of the child's
    // environment, and its rank is covered by localeVariables.
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<Language>("language");
    QTest::newRow("LANG=cs_CZ.UTF-8") << ""
                                      << "cs_CZ.UTF-8" << Language::Czech;
    QTest::newRow("LANG=C") << ""
                            << "C" << Language::English;
    // The Czech LANG is present but outranked, which shows that the started program follows the
    // same order as fromLocaleVariables.
    QTest::newRow("LC_ALL=C over LANG=cs_CZ.UTF-8") << "C"
                                                    << "cs_CZ.UTF-8" << Language::English;
}

void TestCliLanguage::programSpeaksTheUsersLanguage()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lang);
    QFETCH(Language, language);
#ifdef Q_OS_WIN
    // Windows takes the user's interface language, which the variables do not set: the child
    // speaks as this process's user does.
    language = UserLanguage::ofUser();
#endif
    // Read after the Windows branch, which may have replaced the row's language. The expectations
    // below go by this flag and not by the row.
    const bool czech = language == Language::Czech;
    const QString map
        = TestSupport::sharedPath(QStringLiteral("fixtures/maps/farm-c-stations-450kb.i3d"));
    // Stands before the fixture, whose constructor reads this map.
    PLODEX_REQUIRE_SHARED(map);
    // Made anew for each row, so each language imports into a map that does not have the crop yet.
    ImportFixture f(map);
    QProcessEnvironment environment = TestSupport::isolatedEnvironment(f.dir.path());
    // Both variables outrank LANG, so a value left in the environment would decide in place of the
    // row. LC_ALL comes back just for the row that sets it.
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.remove(QStringLiteral("LC_ALL"));
    if (!lcAll.isEmpty())
        environment.insert(QStringLiteral("LC_ALL"), lcAll);
    environment.insert(QStringLiteral("LANG"), lang);
    // Holds the environment by reference, so it is used after the variables above are final.
    const auto cli = [&](const QStringList &args) {
        return TestSupport::runProgram(QStringLiteral(PLODEX_CLI), args, environment);
    };
    // Tells in the test's output which language is expected, which on Windows the row's name does
    // not.
    qDebug("speaking %s", languageName(language));

    const Run help = cli({ QStringLiteral("--help") });
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.startsWith(czech ? "Použití: plodex-cli " : "Usage: plodex-cli "),
        qPrintable(help.out));
    // The line breaks on both sides make sure that the words are a heading on a line of their own.
    QVERIFY2(
        help.out.contains(czech ? "\nNávratový kód:\n" : "\nExit status:\n"), qPrintable(help.out));

    // Gives the game but no package, so the one thing to complain about is the missing SOURCE.
    const Run usage = cli({ QStringLiteral("import"), QStringLiteral("--game"), f.game });
    QCOMPARE(usage.exitCode, 2);
    // section with 0 and 0 takes the first line, the complaint; the lines after it are left to
    // textsInEitherLanguage.
    QCOMPARE(usage.err.section(u'\n', 0, 0),
        czech ? QStringLiteral("plodex-cli import: chybí SOURCE")
              : QStringLiteral("plodex-cli import: SOURCE is missing"));

    const QString nothing = f.dir.path() + QStringLiteral("/nothing.txt");
    TestSupport::writeFile(nothing, "no archive");
    const Run failed = cli({ QStringLiteral("extract"), nothing, f.temp });
    QCOMPARE(failed.exitCode, 1);
    const QString shown = QDir::toNativeSeparators(nothing);
    // The whole of standard error is compared, so a second line would fail the test. The path is
    // put into the chosen text alone, as arg belongs to the parenthesis and not to the prefix
    // before it.
    QCOMPARE(failed.err,
        QStringLiteral("plodex-cli extract: ")
            + (czech ? QStringLiteral("%1 není archiv ZIP\n")
                     : QStringLiteral("%1 is not a ZIP archive\n"))
                  .arg(shown));

    // The crop is added, the price-display mod is not: progress lines and a warning. The
    // warning's reason is the log's own text, in Czech in either language.
    const Run imported = cli(f.args());
    // 3 sets this outcome apart from success and from failure: the map was written, but with a
    // warning.
    QCOMPARE(imported.exitCode, 3);
    const QString written
        = QDir::toNativeSeparators(f.game + QStringLiteral("/data/maps/map01.i3d"));
    // The text begins with a line break and two spaces, so the message must be an indented line
    // with another line before it. Progress goes to standard error.
    QVERIFY2(imported.err.contains((czech ? QStringLiteral("\n  mapa zapsána: ")
                                          : QStringLiteral("\n  map written: "))
                 + written + u'\n'),
        qPrintable(imported.err));
    // The prefix follows the user's language while the reason after it is Czech in both cases. The
    // test stops at the colon and leaves out the detail that follows.
    QVERIFY2(imported.err.contains((czech ? QStringLiteral("\nplodex-cli import: varování: ")
                                          : QStringLiteral("\nplodex-cli import: warning: "))
                 + QStringLiteral("MOD pro zobrazení cen plodin nebyl nainstalován: ")),
        qPrintable(imported.err));
}

// Every text of cli/ has its Czech translation: lupdate run over the sources now finds no text
// without one, and each translation keeps its text's placeholders.
void TestCliLanguage::translationsComplete()
{
#ifndef PLODEX_LUPDATE
    // Taken when the build did not define PLODEX_LUPDATE, the path of the tool. The result is then
    // a skip and not a pass.
    QSKIP("lupdate runs on the build machine only");
#else
    const QString source = QStringLiteral(PLODEX_SOURCE_DIR);
    const QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("plodex-cli_cs.ts"));
    // lupdate rewrites the file it is given, so it works on a copy and the source tree stays as it
    // is.
    QVERIFY(QFile::copy(source + QStringLiteral("/cli/translations/plodex-cli_cs.ts"), ts));
    // QFile::copy carries the permissions over, so the copy of a read-only source file would be
    // read-only, and lupdate could not update it.
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    // Puts standard error into the same stream, so that the one readAll below gets the complaints
    // as well. It has to be set before start to take effect.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // -I lets lupdate find headers included by their path from the source folder. -no-obsolete
    // drops entries whose text is gone from the sources; otherwise they would stay in the file
    // with a type and be counted as faults below.
    lupdate.start(QStringLiteral(PLODEX_LUPDATE),
        { QStringLiteral("-I"), source, QStringLiteral("-locations"), QStringLiteral("none"),
            QStringLiteral("-no-obsolete"), QStringLiteral("-source-language"),
            QStringLiteral("en"), QStringLiteral("-target-language"), QStringLiteral("cs_CZ"),
            source + QStringLiteral("/cli"), QStringLiteral("-ts"), ts });
    // Also false when lupdate could not be started, so a wrong path ends the test here. The limit
    // is two minutes.
    QVERIFY(lupdate.waitForFinished(120000));
    const QString said = QString::fromUtf8(lupdate.readAll());
    QVERIFY2(
        lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, qPrintable(said));
    // lupdate's complaints (a tr() it cannot place, a class it does not know) are faults too.
    for (const QString &line : said.split(u'\n')) {
        // A complaint has the form "place: message", so a line with a colon and a space counts as
        // one. Exempt are the lines of normal progress: the indented summary and those that begin
        // with "Updating" or "Scanning", which may contain a path.
        QVERIFY2(!line.contains(QStringLiteral(": ")) || line.startsWith(QStringLiteral("    "))
                || line.startsWith(QStringLiteral("Updating"))
                || line.startsWith(QStringLiteral("Scanning")),
            qPrintable(line));
    }

    // Opens the copy as lupdate left it: a text new in the sources now stands there as an
    // unfinished entry.
    QFile file(ts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    // Carry the last context and source text seen. In a .ts file a context's name comes before its
    // messages and a source before its translation, so both are current when a translation is
    // reached.
    QString context, text;
    qsizetype messages = 0;
    // Collected and reported together at the end, so one run lists the texts that need work and
    // does not stop at the first.
    QStringList faults;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            text = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            // The attributes have to be read before readElementText, which moves the reader on to
            // the end of the element.
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            const QString translation = xml.readElementText();
            // A finished translation has no type attribute; an unfinished one is marked by it.
            // This is asked first because an unfinished entry is often empty too, and is then
            // reported once, with its type.
            if (!type.isEmpty())
                faults.append(QStringLiteral("%1: %2 \"%3\"").arg(context, type, text));
            else if (translation.isEmpty())
                faults.append(QStringLiteral("%1: empty \"%2\"").arg(context, text));
            else if (placeholders(translation) != placeholders(text))
                faults.append(QStringLiteral("%1: placeholders of \"%2\"").arg(context, text));
        }
    }
    // atEnd is also true after an error, so a damaged file would end the loop early and look
    // complete. Child elements inside a text count as an error too, as readElementText does not
    // accept them by default.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Without a single message the list of faults would be empty as well, and the test would pass
    // for a file with nothing in it.
    QVERIFY(messages > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
#endif
}

// Supplies main with a QCoreApplication, so the tests need no display. The moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestCliLanguage)
#include "tst_cli_language.moc"
