// A pipe planted as the user's picture cache (or a link to one): the pictures are drawn and the
// window appears, as with no cache at all. A watchdog ends the test when reading the cache hangs.

#include "app/PictureCache.h"
#include "tests/app/window/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
// Ends the process when the case has not reached its end within the time.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                std::fputs("FAIL: hangs on the picture cache\n", stderr);
                std::_Exit(1);
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}
} // namespace

class TestPlantedCache : public QObject {
    Q_OBJECT

private slots:
    void pipeIsDrawnOver_data();
    void pipeIsDrawnOver();
    void windowAppearsOverAPipeCache();
};

void TestPlantedCache::pipeIsDrawnOver_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("pipe") << false;
    QTest::newRow("link to a pipe") << true;
}

void TestPlantedCache::pipeIsDrawnOver()
{
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pictures.cache"));
    const QString pipe = throughLink ? dir.filePath(QStringLiteral("elsewhere")) : path;
    QVERIFY(makePipe(pipe));
    if (throughLink)
        QVERIFY(QFile::link(pipe, path));
    int draws = 0;
    const QList<PictureCache::Picture> set { { QStringLiteral("dot"), QSize(2, 2), [&draws] {
                                                  ++draws;
                                                  QImage image(2, 2, QImage::Format_RGB32);
                                                  image.fill(Qt::green);
                                                  return image;
                                              } } };
    Watchdog watchdog(std::chrono::seconds(20));
    bool fromFile = true;
    const QList<QImage> images = PictureCache::load(path, "key", set, &fromFile);
    QVERIFY(!fromFile);
    QCOMPARE(draws, 1);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images.first().size(), QSize(2, 2));
}

// The window's own cache in the user's cache folder is a pipe: the window still shows.
void TestPlantedCache::windowAppearsOverAPipeCache()
{
    WindowFixture world;
    QTemporaryDir cache;
    QVERIFY(QDir().mkpath(cache.filePath(QStringLiteral("plodex"))));
    QVERIFY(makePipe(cache.filePath(QStringLiteral("plodex/pictures.cache"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    Watchdog watchdog(std::chrono::seconds(30));
    const std::unique_ptr<WizardWindow> window = world.createWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->isVisible());
    world.dialogs.answerAll(true);
    window->close();
}

QTEST_MAIN(TestPlantedCache)
#include "tst_plantedcache.moc"
