// The window as the tray program holds it: started when asked for, and
// followed to its end, whatever becomes of its program, so that the tray
// program goes on watching without it.
#include "WindowLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int patience = 30'000;

} // namespace

class TestWindowLauncher : public QObject
{
    Q_OBJECT

private slots:
    void aWindowThatCannotStartIsHeardOf_data();
    void aWindowThatCannotStartIsHeardOf();
};

void TestWindowLauncher::aWindowThatCannotStartIsHeardOf_data()
{
    QTest::addColumn<bool>("there"); // as a file that is not executable

    // A broken install.
    QTest::newRow("missing") << false;
    QTest::newRow("not executable") << true;
}

void TestWindowLauncher::aWindowThatCannotStartIsHeardOf()
{
    QFETCH(bool, there);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"tovrin-window"_s);
    if (there) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }

    // As the tray program does: it asks for its first window before it has
    // made what listens for the window's end.
    WindowLauncher launcher(path);
    launcher.show();
    QSignalSpy ended(&launcher, &WindowLauncher::windowEnded);
    QVERIFY(ended.wait(patience));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!launcher.isOpen());

    // Asked again later, the same.
    launcher.show();
    QVERIFY(ended.wait(patience));
    QCOMPARE(ended.count(), 2);
}

QTEST_GUILESS_MAIN(TestWindowLauncher)
#include "tst_windowlauncher.moc"
