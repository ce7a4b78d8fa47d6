// What the tray program hands the window program it starts.
#include "WindowLauncher.h"

#include <QProcessEnvironment>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestWindowLauncher : public QObject
{
    Q_OBJECT

private slots:
    void windowEnvironment_data();
    void windowEnvironment();
};

void TestWindowLauncher::windowEnvironment_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("inheritedToken");
    QTest::addColumn<QString>("userTunables");
    QTest::addColumn<QString>("expectedToken");
    QTest::addColumn<QString>("tunablesEnd");

    QTest::newRow("a launch's token") << u"launch-1"_s << QString() << QString() << u"launch-1"_s << u"hugetlb=1"_s;
    // The program's own token went to its first window: none other reuses it.
    QTest::newRow("no token: an inherited one goes")
        << QString() << u"stale"_s << QString() << QString() << u"hugetlb=1"_s;
    QTest::newRow("a token replaces an inherited one")
        << u"launch-2"_s << u"stale"_s << QString() << u"launch-2"_s << u"hugetlb=1"_s;
    // Read left to right, the last setting of a tunable counts.
    QTest::newRow("the user's tunables come last")
        << QString() << QString() << u"glibc.malloc.arena_max=4"_s << QString() << u":glibc.malloc.arena_max=4"_s;
}

void TestWindowLauncher::windowEnvironment()
{
    QFETCH(QString, token);
    QFETCH(QString, inheritedToken);
    QFETCH(QString, userTunables);
    QFETCH(QString, expectedToken);
    QFETCH(QString, tunablesEnd);

    QProcessEnvironment inherited;
    inherited.insert(u"HOME"_s, u"/home/someone"_s);
    for (const QString &name : {u"XDG_ACTIVATION_TOKEN"_s, u"DESKTOP_STARTUP_ID"_s}) {
        if (!inheritedToken.isEmpty())
            inherited.insert(name, inheritedToken);
    }
    if (!userTunables.isEmpty())
        inherited.insert(u"GLIBC_TUNABLES"_s, userTunables);

    const QProcessEnvironment environment = WindowLauncher::windowEnvironment(inherited, token);

    QCOMPARE(environment.value(u"HOME"_s), u"/home/someone"_s);
    for (const QString &name : {u"XDG_ACTIVATION_TOKEN"_s, u"DESKTOP_STARTUP_ID"_s}) {
        QCOMPARE(environment.contains(name), !expectedToken.isEmpty());
        QCOMPARE(environment.value(name), expectedToken);
    }
    const QString tunables = environment.value(u"GLIBC_TUNABLES"_s);
    QVERIFY2(tunables.startsWith(u"glibc.malloc.arena_max=1:"_s), qPrintable(tunables));
    QVERIFY2(tunables.endsWith(tunablesEnd), qPrintable(tunables));
    // Every entry is a name=value pair of glibc's malloc: one glibc does not
    // know is ignored without a word.
    for (const QString &entry : tunables.split(u':')) {
        QVERIFY2(entry.startsWith(u"glibc.malloc."_s) && entry.count(u'=') == 1, qPrintable(entry));
    }
}

QTEST_GUILESS_MAIN(TestWindowLauncher)
#include "tst_windowlauncher.moc"
