#include "import/ImportSession.h"
#include "import/ImportState.h"
#include "merge/SaleStations.h"
#include "merge/TempFolder.h"
#include "platform/Error.h"
#include "tests/support/GameFolder.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
class NoProgress : public ImportProgress {
public:
    void setAction(const QString &) override { }
    void setPercent(int) override { }
};

// A game with its map, a temporary folder and a package folder; a session's record filled in as
// a front end fills it before the first step.
struct Game : GameFolder {
    const QString &mapFolder = maps;

    Game()
    {
        writeMap("<i3D name=\"map01\"><Scene/></i3D>");
        addPackage(QStringLiteral("rye"),
            { "<Plodex name=\"rye\" price=\"1\"><Files/><Materials/><FoliageMultiLayer/></Plodex>",
                "DDS ", {} });
    }

    ImportState record(const QString &temp) const
    {
        ImportState state;
        state.gameFolder = game;
        state.modsFolder = mods;
        state.tempFolder = temp;
        state.mode = ImportMode::Package;
        state.sourcePath = package;
        return state;
    }
    BasicSetupInput setup() const
    {
        return { package, mapFolder, mapFolder + QStringLiteral("/textures"), false, false };
    }
    // The files in a folder other than its marker.
    static QStringList filesIn(const QString &folder)
    {
        QStringList names = QDir(folder).entryList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        names.removeAll(TempFolder::markerName());
        return names;
    }
};

const auto ignoreLeftOut = [](const QString &) {};
} // namespace

class TestImportSession : public QObject {
    Q_OBJECT

private slots:
    void secondSessionRefused_data();
    void secondSessionRefused();
    void endsCleanWhenTheRunFails();
    void copyLeavesOutLinks();
};

void TestImportSession::secondSessionRefused_data()
{
    QTest::addColumn<bool>("sameTemp"); // else the same map through another temporary folder
    QTest::newRow("the same temporary folder") << true;
    QTest::newRow("the same map") << false;
}

// While one session holds its locks, a second on the same temporary folder or map is refused and
// ends without touching the first one's package; once the first ends, its folder is empty and
// its locks are free.
void TestImportSession::secondSessionRefused()
{
    QFETCH(bool, sameTemp);
    Game g;
    const QString temp = g.dir.path() + QStringLiteral("/temp");
    const QString otherTemp = sameTemp ? temp : g.dir.path() + QStringLiteral("/temp2");
    const QString busy
        = QStringLiteral("běží jiný import (proces %1)").arg(QCoreApplication::applicationPid());
    ListLog log;
    ImportState first = g.record(temp);
    {
        ImportSession session(first, QString(), log);
        QCOMPARE(ImportSession::startProblem(g.map, temp), QString());
        QCOMPARE(session.lockTempFolder(), QString());
        QCOMPARE(session.lockMap(g.map), QString());
        session.setUp(g.setup());
        QCOMPARE(int(session.copyFolder({}, ignoreLeftOut).outcome),
            int(ImportSession::Placed::Outcome::Done));
        const QStringList placed = Game::filesIn(temp);
        QCOMPARE(
            placed, (QStringList { QStringLiteral("rye.i3d"), QStringLiteral("rye_diffuse.dds") }));

        ImportState second = g.record(otherTemp);
        {
            ImportSession other(second, QString(), log);
            QCOMPARE(ImportSession::startProblem(g.map, otherTemp), QString());
            QCOMPARE(other.lockTempFolder(), sameTemp ? busy : QString());
            if (!sameTemp)
                QCOMPARE(other.lockMap(g.map), busy);
        }
        QCOMPARE(Game::filesIn(temp), placed);
        // Taking a lock the session holds already is no refusal.
        QCOMPARE(session.lockMap(g.map), QString());
    }
    QCOMPARE(Game::filesIn(temp), QStringList());
    ImportState again = g.record(otherTemp);
    ImportSession next(again, QString(), log);
    QCOMPARE(next.lockTempFolder(), QString());
    QCOMPARE(next.lockMap(g.map), QString());
}

// A run that ends by an error (a map that does not read) still empties its folder and frees its
// locks as the error passes out of the session.
void TestImportSession::endsCleanWhenTheRunFails()
{
    Game g;
    TestSupport::writeFile(g.map, "not a map");
    const QString temp = g.dir.path() + QStringLiteral("/temp");
    ListLog log;
    ImportState state = g.record(temp);
    NoProgress progress;
    bool thrown = false;
    try {
        ImportSession session(state, QString(), log);
        QCOMPARE(session.lockTempFolder(), QString());
        QCOMPARE(session.lockMap(g.map), QString());
        session.setUp(g.setup());
        QCOMPARE(int(session.copyFolder({}, ignoreLeftOut).outcome),
            int(ImportSession::Placed::Outcome::Done));
        const FixedClock clock(QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7)));
        ImportSession::CropsRequest request;
        request.packages = { { g.package, false } };
        request.leftOut = ignoreLeftOut;
        request.clock = &clock;
        request.progress = &progress;
        session.runCrops(request);
    } catch (const PlodexError &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QCOMPARE(Game::filesIn(temp), QStringList());
    QCOMPARE(TestSupport::readFile(g.map), QByteArray("not a map"));
    ImportState again = g.record(temp);
    ImportSession next(again, QString(), log);
    QCOMPARE(next.lockTempFolder(), QString());
    QCOMPARE(next.lockMap(g.map), QString());
}

// A package folder is copied as an archive would be unpacked: a link (to a file or a folder out
// of the package) is named and left out, never followed.
void TestImportSession::copyLeavesOutLinks()
{
#ifdef Q_OS_UNIX
    Game g;
    const QString outside = g.dir.path() + QStringLiteral("/private");
    TestSupport::writeFile(outside + QStringLiteral("/secret.dds"), "secret");
    QVERIFY(QFile::link(
        outside + QStringLiteral("/secret.dds"), g.package + QStringLiteral("/linked.dds")));
    QVERIFY(QFile::link(outside, g.package + QStringLiteral("/linkedFolder")));
    TestSupport::writeFile(g.package + QStringLiteral("/sub/inner.dds"), "inner");
    const QString temp = g.dir.path() + QStringLiteral("/temp");
    ListLog log;
    ImportState state = g.record(temp);
    ImportSession session(state, QString(), log);
    session.setUp(g.setup());
    QStringList leftOut;
    const ImportSession::Placed placed
        = session.copyFolder({}, [&](const QString &path) { leftOut << path; });
    QCOMPARE(int(placed.outcome), int(ImportSession::Placed::Outcome::Done));
    leftOut.sort();
    QCOMPARE(leftOut,
        (QStringList { g.package + QStringLiteral("/linked.dds"),
            g.package + QStringLiteral("/linkedFolder") }));
    QCOMPARE(Game::filesIn(temp),
        (QStringList {
            QStringLiteral("rye.i3d"), QStringLiteral("rye_diffuse.dds"), QStringLiteral("sub") }));
    QCOMPARE(TestSupport::readFile(temp + QStringLiteral("/sub/inner.dds")), QByteArray("inner"));
#else
    QSKIP("symbolic links are made on Unix only here");
#endif
}

QTEST_GUILESS_MAIN(TestImportSession)
#include "tst_importsession.moc"
