#include "app/Application.h"
#include "platform/Error.h"

#include <QTest>
#include <QWidget>

#include <stdexcept>

namespace {
// A widget whose key handler fails with the error it is given.
class FailingWidget : public QWidget {
public:
    std::function<void()> fail;
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override
    {
        ++keys;
        if (fail)
            fail();
    }
};
} // namespace

// An error that leaves an event handler is shown once and the program goes on.
class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void uncaughtErrorIsShownOnce_data();
    void uncaughtErrorIsShownOnce();
};

void TestApplication::uncaughtErrorIsShownOnce_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("program error")
        << 0 << QStringLiteral("Chyba v souboru map01.i3d, řádek 3, sloupec 7");
    QTest::newRow("standard error") << 1 << QStringLiteral("bad allocation");
}

void TestApplication::uncaughtErrorIsShownOnce()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QStringList shown;
    Application::setErrorReporter([&](const QString &message) { shown.append(message); });

    FailingWidget widget;
    widget.fail = [kind, text] {
        if (kind == 0)
            throw PlodexError(text);
        throw std::runtime_error(text.toStdString());
    };
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTest::keyClick(&widget, Qt::Key_A);
    QCOMPARE(shown, QStringList { text });

    // The program goes on handling events.
    widget.fail = nullptr;
    QTest::keyClick(&widget, Qt::Key_B);
    QCOMPARE(widget.keys, 2);
    QCOMPARE(shown.size(), 1);
    Application::setErrorReporter(nullptr);
}

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
