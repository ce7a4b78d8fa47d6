/*
 * Checks how UrlParts takes a URL apart without altering it, and which input it turns down. Each
 * data function fills a table that Qt Test feeds row by row to the slot named without the _data
 * suffix, where QFETCH reads the input and QTEST compares a result with the column it names.
 * Optional columns tell a part that is absent from one that is present but empty. A failed QVERIFY
 * returns from the slot, so a parse result is dereferenced only after parsing succeeded.
 */
#include "UrlParts.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

using Items = QList<UrlParts::QueryItem>;
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<Items>)

class TestUrlParts : public QObject
{
    Q_OBJECT

private slots:
    void splitsWithoutRepair_data();
    void splitsWithoutRepair();
    void refuses_data();
    void refuses();
    void pathSegmentsAreDecodedAfterSplitting();
    void queryItems_data();
    void queryItems();
};

void TestUrlParts::splitsWithoutRepair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("scheme");
    QTest::addColumn<std::optional<QString>>("host");
    QTest::addColumn<std::optional<QString>>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QString>>("query");

    const std::optional<QString> none;
    QTest::newRow("everything") << u"HTTPS://Git.Example:8443/a/B%20c?x=1&y#frag"_s << std::optional(u"HTTPS"_s)
                                << std::optional(u"Git.Example"_s) << std::optional(u"8443"_s) << u"/a/B%20c"_s
                                << std::optional(u"x=1&y"_s);
    QTest::newRow("empty port is a port") << u"https://host:/p"_s << std::optional(u"https"_s)
                                          << std::optional(u"host"_s) << std::optional(u""_s) << u"/p"_s << none;
    QTest::newRow("ipv6 literal") << u"https://[::1]:99/"_s << std::optional(u"https"_s) << std::optional(u"[::1]"_s)
                                  << std::optional(u"99"_s) << u"/"_s << none;
    QTest::newRow("no authority") << u"mailto:someone"_s << std::optional(u"mailto"_s) << none << none << u"someone"_s
                                  << none;
    QTest::newRow("empty host") << u"https:///path"_s << std::optional(u"https"_s) << std::optional(u""_s) << none
                                << u"/path"_s << none;
    QTest::newRow("relative path") << u"deploy/abc?sha=1"_s << none << none << none << u"deploy/abc"_s
                                   << std::optional(u"sha=1"_s);
    // The slash comes before the colon, so "a/b" cannot be a scheme and the whole text is path.
    QTest::newRow("colon after slash is no scheme") << u"a/b:c"_s << none << none << none << u"a/b:c"_s << none;
    // The first "#" starts the fragment, so the "?" behind it opens no query and query() stays
    // unset.
    QTest::newRow("query inside fragment is fragment")
        << u"https://h/p#x?y=1"_s << std::optional(u"https"_s) << std::optional(u"h"_s) << none << u"/p"_s << none;
}

void TestUrlParts::splitsWithoutRepair()
{
    QFETCH(QString, text);
    const auto url = UrlParts::parse(text);
    QVERIFY(url);
    // The input has to come back character for character, including the upper case scheme and the
    // escape of the first row.
    QCOMPARE(url->text(), text);
    QTEST(url->scheme(), "scheme");
    QTEST(url->host(), "host");
    QTEST(url->port(), "port");
    QTEST(url->path(), "path");
    QTEST(url->query(), "query");
}

void TestUrlParts::refuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("space") << u"https://h/a b"_s;
    QTest::newRow("trailing line break") << u"https://h/a\n"_s;
    QTest::newRow("tab") << u"https://h/\ta"_s;
    QTest::newRow("non-ascii") << u"https://h/ä"_s;
    QTest::newRow("non-ascii host") << u"https://exämple.com/"_s;
    // The loop also visits the literal's terminating null, so U+0000 gets a row too, shown as just
    // "forbidden ".
    for (const char16_t c : u"\"<>\\^`{|}") {
        const QString text = u"https://h/a"_s + QChar(c);
        QTest::newRow(qPrintable(u"forbidden "_s + QChar(c))) << text;
    }
    // An escape needs two hex digits: "%zz" has the wrong characters and "%4" ends too early.
    QTest::newRow("bad escape") << u"https://h/%zz"_s;
    QTest::newRow("short escape") << u"https://h/%4"_s;
    QTest::newRow("user") << u"https://user@h/"_s;
    QTest::newRow("user and password") << u"https://user:pw@h/"_s;
    // The "@" alone leads to refusal, even with nothing in front of it.
    QTest::newRow("empty user part") << u"https://@h/"_s;
    QTest::newRow("letters in port") << u"https://h:44x/"_s;
    QTest::newRow("bad scheme") << u"1https://h/"_s;
    QTest::newRow("bracket in host") << u"https://h[1]/"_s;
    QTest::newRow("unclosed ipv6") << u"https://[::1/"_s;
}

void TestUrlParts::refuses()
{
    QFETCH(QString, text);
    QVERIFY(!UrlParts::parse(text));
}

void TestUrlParts::pathSegmentsAreDecodedAfterSplitting()
{
    // Splitting comes first, so the escaped slash in "a%2Fb" stays inside one segment, and empty
    // segments are dropped. decodedPath() keeps every slash, which makes the decoded one
    // indistinguishable from a separator.
    const auto url = UrlParts::parse(u"https://h//Owner/a%2Fb//%41bc/"_s);
    QVERIFY(url);
    QCOMPARE(url->pathSegments(), (QStringList{u"Owner"_s, u"a/b"_s, u"Abc"_s}));
    QCOMPARE(url->decodedPath(), u"//Owner/a/b//Abc/"_s);
}

void TestUrlParts::queryItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Items>>("items");

    QTest::newRow("no query") << u"https://h/p"_s << std::optional<Items>();
    QTest::newRow("empty query") << u"https://h/p?"_s << std::optional(Items{});
    // "b=" has an empty value, whereas "c" has no equals sign and therefore no value at all.
    QTest::newRow("names and values") << u"https://h/p?a=1&b=&c"_s
                                      << std::optional(
                                             Items{{u"a"_s, u"1"_s}, {u"b"_s, u""_s}, {u"c"_s, std::nullopt}});
    QTest::newRow("first equals splits") << u"https://h/p?a=b=c"_s << std::optional(Items{{u"a"_s, u"b=c"_s}});
    // "%42" becomes "B" and "%2F" becomes "/", but "+" is not read as a space.
    QTest::newRow("decoded, plus kept") << u"https://h/p?test%42ranch=x%2Fy+z"_s
                                        << std::optional(Items{{u"testBranch"_s, u"x/y+z"_s}});
    QTest::newRow("fragment excluded") << u"https://h/p?a=1#b=2"_s << std::optional(Items{{u"a"_s, u"1"_s}});
}

void TestUrlParts::queryItems()
{
    QFETCH(QString, text);
    const auto url = UrlParts::parse(text);
    QVERIFY(url);
    QTEST(url->queryItems(), "items");
}

QTEST_APPLESS_MAIN(TestUrlParts)
#include "tst_urlparts.moc"
