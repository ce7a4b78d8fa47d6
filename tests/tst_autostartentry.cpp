// The login entry: a program path of any characters comes back from its
// Exec line as exactly one argument, followed by --background, and whole
// from its TryExec line; the desktop
// writes it into the autostart folder only when asked, and removes it.
#include "AutostartEntry.h"
#include "FixedValues.h"
#include "SystemDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A desktop entry string's own escapes, as a reader of the file undoes them.
QString unescapedString(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        out += next == u'n' ? u'\n' : next == u'r' ? u'\r' : next == u't' ? u'\t' : next == u's' ? u' ' : next;
    }
    return out;
}

// The Exec value split into arguments as a launcher does: quoted arguments
// with their backslash escapes, "%%" as "%". Null on a field code or a
// malformed line.
std::optional<QStringList> execArguments(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            const bool escaped = c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1]);
            const bool percent = c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%';
            if (escaped || percent)
                current += exec[++i];
            else if (c == u'"')
                quoted = false;
            else if (c == u'%')
                return std::nullopt;
            else
                current += c;
        } else if (c == u'"') {
            quoted = any = true;
        } else if (c == u' ') {
            if (any)
                arguments.append(current);
            current.clear();
            any = false;
        } else if (c == u'%') {
            if (i + 1 < exec.size() && exec[i + 1] == u'%') {
                current += exec[++i];
                any = true;
            } else {
                return std::nullopt;
            }
        } else {
            current += c;
            any = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (any)
        arguments.append(current);
    return arguments;
}

} // namespace

class TestAutostartEntry : public QObject
{
    Q_OBJECT

private slots:
    void programComesBackWhole_data();
    void programComesBackWhole();
    void turnedOffByTheDesktop_data();
    void turnedOffByTheDesktop();
    void desktopWritesAndRemovesTheEntry();
};

void TestAutostartEntry::programComesBackWhole_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("installed") << u"/usr/bin/tovrin"_s;
    QTest::newRow("space") << u"/home/a user/bin/tovrin"_s;
    QTest::newRow("shell characters") << u"/opt/$HOME/`id`/\"q\"/tovrin"_s;
    QTest::newRow("backslash") << u"/opt/back\\slash/tovrin"_s;
    QTest::newRow("field code") << u"/opt/100%u/%f/tovrin"_s;
    QTest::newRow("line break") << u"/opt/two\nlines/tovrin"_s;
    QTest::newRow("tab and return") << u"/opt/tab\there/cr\rhere/tovrin"_s;
    QTest::newRow("not ASCII") << u"/home/zoë/Программы/tovrin"_s;
}

void TestAutostartEntry::programComesBackWhole()
{
    QFETCH(QString, program);
    const QString entry = AutostartEntry::text(program, u"dev.tovrin.Tovrin"_s);
    const QStringList lines = entry.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), u"[Desktop Entry]"_s);
    // Nothing in the path starts a line of its own.
    for (const QString &line : lines.mid(1))
        QVERIFY2(line.contains(u'='), qPrintable(line));
    const QStringList execs = lines.filter(QRegularExpression(u"^Exec="_s));
    QCOMPARE(execs.size(), 1);
    const auto arguments = execArguments(unescapedString(execs.first().mid(5)));
    QVERIFY(arguments);
    QCOMPARE(*arguments, (QStringList{program, u"--background"_s}));
    // What the desktop looks for before it starts the entry.
    const QStringList tryExecs = lines.filter(QRegularExpression(u"^TryExec="_s));
    QCOMPARE(tryExecs.size(), 1);
    QCOMPARE(unescapedString(tryExecs.first().mid(8)), program);
    QVERIFY(lines.contains(u"Type=Application"_s));
    QVERIFY(lines.contains(u"Icon=dev.tovrin.Tovrin"_s));
}

void TestAutostartEntry::turnedOffByTheDesktop_data()
{
    QTest::addColumn<QString>("added"); // lines after the entry Tovrin writes
    QTest::addColumn<bool>("enabled");
    QTest::newRow("as written") << QString() << true;
    QTest::newRow("hidden") << u"Hidden=true\n"_s << false;
    QTest::newRow("hidden, spaced") << u"  Hidden = true\n"_s << false;
    QTest::newRow("not hidden") << u"Hidden=false\n"_s << true;
    QTest::newRow("turned off in GNOME's way") << u"X-GNOME-Autostart-enabled=false\n"_s << false;
    QTest::newRow("turned on in GNOME's way") << u"X-GNOME-Autostart-enabled=true\n"_s << true;
    QTest::newRow("in another group") << u"[Desktop Action other]\nHidden=true\n"_s << true;
    QTest::newRow("a comment") << u"# Hidden=true\n"_s << true;
}

void TestAutostartEntry::turnedOffByTheDesktop()
{
    QFETCH(QString, added);
    QFETCH(bool, enabled);
    QCOMPARE(AutostartEntry::isEnabled(AutostartEntry::text(u"/usr/bin/tovrin"_s, u"dev.tovrin.Tovrin"_s) + added),
             enabled);
}

void TestAutostartEntry::desktopWritesAndRemovesTheEntry()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    SystemDesktop desktop;
    const QString entry = config.filePath(u"autostart/"_s + FixedValues::applicationId + u".desktop"_s);
    QCOMPARE(SystemDesktop::autostartEntryPath(), entry);
    QVERIFY(!desktop.startsAtLogin());
    // Turning off what is off writes nothing, not even the folder.
    QVERIFY(desktop.setStartsAtLogin(false));
    QVERIFY(!QFile::exists(config.filePath(u"autostart"_s)));

    QVERIFY(desktop.setStartsAtLogin(true));
    QVERIFY(desktop.startsAtLogin());
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The entry runs the program users start, not this one (here, a test
    // with no launcher beside it: where the installed launcher would be).
    const QString launcher = SystemDesktop::launcherPath();
    QVERIFY2(launcher.endsWith(u"/tovrin"_s) && QDir::isAbsolutePath(launcher), qPrintable(launcher));
    QVERIFY(launcher != QCoreApplication::applicationFilePath());
    QCOMPARE(QString::fromUtf8(file.readAll()), AutostartEntry::text(launcher, FixedValues::applicationId));
    file.close();

    // Turned off in the desktop's session settings: off here too, and on
    // again when turned on here.
    QVERIFY(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    QVERIFY(!desktop.startsAtLogin());
    QVERIFY(desktop.setStartsAtLogin(true));
    QVERIFY(desktop.startsAtLogin());

    QVERIFY(desktop.setStartsAtLogin(false));
    QVERIFY(!desktop.startsAtLogin());
    QVERIFY(!QFile::exists(entry));
}

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostartentry.moc"
