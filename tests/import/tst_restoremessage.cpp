/*
 * Checks the Czech sentence and warning flag that restoreMessage builds from a restore's result,
 * the backup's name and the teller, which chooses between the wording of the restore dialog and
 * that of undoing an import. Each data row carries the inputs together with the complete expected
 * text, so a change of wording has to be made in the row as well. The test function fills a
 * MapRestoreResult from the row and compares both parts of the message; no map or backup is
 * touched.
 */
#include "import/MapRestore.h"
#include "tests/support/TestSupport.h"

#include <QTest>

// QTest keeps column values in QVariant, so both enums must be declared as metatypes before
// addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(RestoreTeller)
Q_DECLARE_METATYPE(MapRestoreResult::Outcome)

class TestRestoreMessage : public QObject {
    Q_OBJECT
private slots:
    void messageOfOutcome_data();
    void messageOfOutcome();
};

void TestRestoreMessage::messageOfOutcome_data()
{
    // The values of each row are streamed in this column order, and QFETCH finds them by these
    // names and types.
    QTest::addColumn<RestoreTeller>("teller");
    QTest::addColumn<MapRestoreResult::Outcome>("outcome");
    QTest::addColumn<QString>("savedAs");
    QTest::addColumn<QString>("logProblem");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warning");

    using Outcome = MapRestoreResult::Outcome;
    const RestoreTeller dialog = RestoreTeller::RestoreDialog;
    const RestoreTeller undo = RestoreTeller::UndoImport;
    const QString saved = QStringLiteral("/hra/map01.i3d.15122009_100000");
    const QString noLog = QStringLiteral("disk je plný");

    // The flag is false just for a restore whose log line was written; a saved map adds a sentence
    // but raises no warning.
    QTest::newRow("dialog: restored")
        << dialog << Outcome::Restored << QString() << QString()
        << QStringLiteral("Mapa byla obnovena ze zálohy /z%1.") << false;
    QTest::newRow("dialog: restored, the map saved, no log line")
        << dialog << Outcome::Restored << saved << noLog
        << QStringLiteral("Mapa byla obnovena ze zálohy /z%1. Mapa, kterou záloha nahradila, je "
                          "uložena jako /hra/map01.i3d.15122009_100000. Do protokolu to zapsat "
                          "nešlo: disk je plný")
        << true;
    // The reason in this text has no column: messageOfOutcome sets the same words for outcomes
    // other than Restored, so the two must stay equal.
    QTest::newRow("dialog: refused")
        << dialog << Outcome::Refused << QString() << QString()
        << QStringLiteral("Mapu teď nelze obnovit: mapu používá jiný běh. Nic nebylo změněno.")
        << true;
    QTest::newRow("dialog: failed")
        << dialog << Outcome::Failed << QString() << QString()
        << QStringLiteral(
               "Mapu se nepodařilo obnovit: mapu používá jiný běh. Mapa zůstala, jaká byla.")
        << true;
    QTest::newRow("undo: restored, the map saved")
        << undo << Outcome::Restored << saved << QString()
        << QStringLiteral("Import byl vrácen: mapa je opět taková, jaká byla před importem (záloha "
                          "/z%1). Mapa s plodinou je uložena jako /hra/map01.i3d.15122009_100000.")
        << false;
    QTest::newRow("undo: restored, no log line")
        << undo << Outcome::Restored << QString() << noLog
        << QStringLiteral("Import byl vrácen: mapa je opět taková, jaká byla před importem (záloha "
                          "/z%1). Do protokolu to zapsat nešlo: disk je plný")
        << true;
    QTest::newRow("undo: refused")
        << undo << Outcome::Refused << QString() << QString()
        << QStringLiteral("Import teď nelze vrátit: mapu používá jiný běh. Nic nebylo změněno.")
        << true;
    QTest::newRow("undo: failed")
        << undo << Outcome::Failed << QString() << QString()
        << QStringLiteral(
               "Import se nepodařilo vrátit: mapu používá jiný běh. Mapa zůstala, jaká byla.")
        << true;
}

// The backup's name holds "%1": it is put in whole and takes no later number.
void TestRestoreMessage::messageOfOutcome()
{
    QFETCH(RestoreTeller, teller);
    QFETCH(MapRestoreResult::Outcome, outcome);
    QFETCH(QString, savedAs);
    QFETCH(QString, logProblem);
    QFETCH(QString, text);
    QFETCH(bool, warning);

    MapRestoreResult result;
    result.outcome = outcome;
    // A restored result keeps its default reason, as none of the Restored texts gives one.
    if (outcome != MapRestoreResult::Outcome::Restored)
        result.reason = QStringLiteral("mapu používá jiný běh");
    result.savedAs = savedAs;
    result.logProblem = logProblem;
    const RestoreMessage message = restoreMessage(result, QStringLiteral("/z%1"), teller);
    // A failed QCOMPARE returns at once, so the flag is compared only when the text matches.
    QCOMPARE(message.text, text);
    QCOMPARE(message.warning, warning);
}

QTEST_GUILESS_MAIN(TestRestoreMessage)
#include "tst_restoremessage.moc"
