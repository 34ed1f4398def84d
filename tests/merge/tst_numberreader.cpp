/*
 * Fixes how text is read as a number, with one table of texts and results for each of two
 * functions. readInt takes leading blanks, one sign, an optional base prefix and digits, and gives
 * 0 when the rest does not fit or the value leaves the signed 32-bit range. readPlaceholderNumber
 * shares these forms in the rows below, but keeps only the value modulo 65536 and has no negative
 * results.
 */
#include "map/NumberReader.h"

#include <QtTest>

class TestNumberReader : public QObject {
    Q_OBJECT
private slots:
    void readInt_data();
    void readInt();
    void placeholderNumber_data();
    void placeholderNumber();
};

// Rejected texts give 0 and no error, so a caller cannot see from the result that a text was bad.
void TestNumberReader::readInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // decimal
    QTest::newRow("plain") << "57" << 57;
    QTest::newRow("leading zeros") << "0057" << 57;
    QTest::newRow("blanks and tabs") << " \t 12" << 12;
    QTest::newRow("plus") << "+12" << 12;
    QTest::newRow("minus") << "-12" << -12;
    QTest::newRow("blank after sign") << "- 12" << 0;
    QTest::newRow("two signs") << "--12" << 0;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // Written as a subtraction because 2147483648 alone does not fit an int.
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("overflow") << "2147483648" << 0;
    QTest::newRow("underflow") << "-2147483649" << 0;
    QTest::newRow("huge") << "99999999999999999999999" << 0;
    // other bases
    QTest::newRow("dollar hex") << "$1F" << 31;
    QTest::newRow("x hex") << "x1f" << 31;
    QTest::newRow("X hex") << "X10" << 16;
    QTest::newRow("0x hex") << "0x10" << 16;
    QTest::newRow("0X hex") << "0XfF" << 255;
    QTest::newRow("negative hex") << "-$10" << -16;
    // This is 2147483648, one above the largest int. It must not wrap round to the smallest one.
    QTest::newRow("hex overflow") << "$80000000" << 0;
    QTest::newRow("binary") << "%101" << 5;
    QTest::newRow("binary digit 2") << "%102" << 0;
    QTest::newRow("octal") << "&17" << 15;
    QTest::newRow("octal digit 8") << "&18" << 0;
    QTest::newRow("hex in decimal") << "1F" << 0;
    // not numbers
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks only") << "   " << 0;
    QTest::newRow("sign only") << "-" << 0;
    QTest::newRow("prefix only") << "$" << 0;
    QTest::newRow("0x only") << "0x" << 0;
    QTest::newRow("trailing blank") << "12 " << 0;
    QTest::newRow("trailing letter") << "12a" << 0;
    QTest::newRow("decimal point") << "1.5" << 0;
    QTest::newRow("word") << "abc" << 0;
    QTest::newRow("line feed before") << "\n12" << 0;
    // Unicode counts this character as a digit, so a test such as QChar::isDigit would accept it.
    // Only 0 to 9 may pass.
    QTest::newRow("full-width digit") << QString::fromUtf8("\xef\xbc\x91") << 0;
}

void TestNumberReader::readInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(NumberReader::readInt(text), expected);
}

void TestNumberReader::placeholderNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "21" << 21;
    QTest::newRow("blank before") << " 7" << 7;
    QTest::newRow("plus") << "+7" << 7;
    // Reduced modulo 65536, -7 would be 65529. The minus is rejected instead.
    QTest::newRow("minus gives 0") << "-7" << 0;
    QTest::newRow("hex") << "$A" << 10;
    QTest::newRow("modulo 65536") << "65537" << 1;
    QTest::newRow("65536 is 0") << "65536" << 0;
    // 65535 * 65536 + 1, so 1 remains. It is too large for readInt but must be read here.
    QTest::newRow("above signed range") << "4294901761" << 1;
    QTest::newRow("above 32 bits") << "4294967296" << 0;
    QTest::newRow("word") << "WheatFoliageShader" << 0;
    QTest::newRow("trailing letter") << "7a" << 0;
}

void TestNumberReader::placeholderNumber()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // QCOMPARE wants the same type on both sides, hence the cast.
    QCOMPARE(int(NumberReader::readPlaceholderNumber(text)), expected);
}

QTEST_GUILESS_MAIN(TestNumberReader)
#include "tst_numberreader.moc"
