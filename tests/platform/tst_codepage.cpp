/*
 * Checks the conversion between QString and the bytes of Windows-1250 in both directions. The
 * table fixes exact bytes for letters the code page has and "?" for those it lacks; the way back
 * is tested with fixed bytes and with a round trip.
 */
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"

#include <QTest>

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void toCp1250_data();
    void toCp1250();
    void fromCp1250();
};

void TestCodePage::toCp1250_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Czech letters of the code page
    QTest::newRow("č ř ů ě") << QStringLiteral("čřůě") << QByteArray("\xE8\xF8\xF9\xEC");
    QTest::newRow("Ž š") << QStringLiteral("Žš") << QByteArray("\x8E\x9A");
    QTest::newRow("ascii kept") << QStringLiteral("AG_Backup = ANO") << QByteArray("AG_Backup = ANO");
    QTest::newRow("Polish ł") << QStringLiteral("ł") << QByteArray("\xB3");
    QTest::newRow("euro sign") << QStringLiteral("€") << QByteArray("\x80");
    // characters the code page lacks become "?", never a similar letter
    QTest::newRow("CJK") << QStringLiteral("a中b") << QByteArray("a?b");
    // Windows-1250 has no À, and a plain "A" would be a wrong answer.
    QTest::newRow("A grave") << QStringLiteral("À") << QByteArray("?");
    // The emoji takes two UTF-16 units in the QString but must give one "?", not two.
    QTest::newRow("emoji is one character") << QStringLiteral("x😀y") << QByteArray("x?y");
    QTest::newRow("lone surrogate") << (QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"))
                                    << QByteArray("x?y");
    // 1A is a substitute character in some conversions. Here a real one in the text must stay
    // while the missing letter beside it becomes "?".
    QTest::newRow("real control 1A kept") << (QStringLiteral("a") + QChar(0x1A) + QStringLiteral("中"))
                                          << QByteArray("a\x1A?");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCodePage::toCp1250()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    PLODEX_COMPARE_BYTES(CodePage::toCp1250(text), bytes);
}

void TestCodePage::fromCp1250()
{
    QCOMPARE(CodePage::fromCp1250("\xE8\xF8\xF9\xEC\x8E\x9A\xB3"), QStringLiteral("čřůěŽšł"));
    const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");
    // The round trip is lossless because the code page has every letter of this sentence.
    QCOMPARE(CodePage::fromCp1250(CodePage::toCp1250(czech)), czech);
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
