// The message that ends a launch's feedback on X11: the launcher's id comes
// back as one value, whatever it holds, and an id no launcher gives sends
// nothing.
#include "StartupNotification.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestStartupNotification : public QObject
{
    Q_OBJECT

private slots:
    void removeMessage_data();
    void removeMessage();
};

void TestStartupNotification::removeMessage_data()
{
    QTest::addColumn<QString>("id");
    // The optional keeps "send nothing" apart from a message that merely has little in it.
    QTest::addColumn<std::optional<QByteArray>>("message");

    QTest::newRow("a launcher's id") << u"plasmashell-1234-gamma-tovrin-0_TIME5678"_s
                                     << std::optional<QByteArray>(
                                            "remove: ID=plasmashell-1234-gamma-tovrin-0_TIME5678");
    // Unquoted, the value would end at the first space and NAME=other would read as a second key;
    // in quotes the whole id stays the value of ID.
    QTest::newRow("a space would start another key")
        << u"launch 1 NAME=other"_s << std::optional<QByteArray>("remove: ID=\"launch 1 NAME=other\"");
    // The id is the five characters a"b\c: the quote and the backslash each gain a backslash in
    // front, and the result is wrapped in quotes.
    QTest::newRow("quotes and backslashes escaped")
        << u"a\"b\\c"_s << std::optional<QByteArray>("remove: ID=\"a\\\"b\\\\c\"");
    QTest::newRow("beyond ASCII, as UTF-8") << u"lancé"_s << std::optional<QByteArray>("remove: ID=lanc\xc3\xa9");
    QTest::newRow("empty") << QString() << std::optional<QByteArray>();
    // The literal operator is given its length by the compiler, so the NUL sits inside a
    // three-character string instead of cutting it to "a".
    QTest::newRow("a NUL would end the message") << u"a\0b"_s << std::optional<QByteArray>();
    QTest::newRow("a line break") << u"a\nb"_s << std::optional<QByteArray>();
}

void TestStartupNotification::removeMessage()
{
    QFETCH(QString, id);
    QFETCH(std::optional<QByteArray>, message);
    QCOMPARE(StartupNotification::removeMessage(id), message);
}

QTEST_GUILESS_MAIN(TestStartupNotification)
#include "tst_startupnotification.moc"
