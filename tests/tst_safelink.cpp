#include "FixedValues.h"
#include "SafeLink.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(std::optional<QString>)

class TestSafeLink : public QObject
{
    Q_OBJECT

private slots:
    void https_data();
    void https();
    void canonicalPR_data();
    void canonicalPR();
    void repository_data();
    void repository();
};

namespace {

const QString host = FixedValues::gitHubWebHost;

QString onGitHub(const QString &path)
{
    return u"https://"_s + host + path;
}

} // namespace

void TestSafeLink::https_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("port, path, query, fragment") << u"https://example.com:8443/a/b?c=d#e"_s << true;
    QTest::newRow("upper-case scheme") << u"HTTPS://example.com"_s << true;
    QTest::newRow("mixed-case host") << u"https://Example.COM/"_s << true;
    QTest::newRow("plain http") << u"http://example.com"_s << false;
    QTest::newRow("no scheme") << u"example.com/path"_s << false;
    QTest::newRow("protocol-relative") << u"//example.com/path"_s << false;
    QTest::newRow("mail address") << u"mailto:someone@example.com"_s << false;
    QTest::newRow("no host") << u"https:///path"_s << false;
    QTest::newRow("scheme only") << u"https:"_s << false;
    QTest::newRow("user name") << u"https://user@example.com"_s << false;
    QTest::newRow("user and password") << u"https://user:secret@example.com"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    QTest::newRow("surrounding space is not trimmed") << u" https://example.com"_s << false;
}

void TestSafeLink::https()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const auto url = SafeLink::https(text);
    QCOMPARE(url.has_value(), accepted);
    if (url)
        QCOMPARE(url->text(), text);
}

void TestSafeLink::canonicalPR_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("canonical");

    const std::optional<QString> expected = onGitHub(u"/my-org/my.repo/pull/42"_s);
    const std::optional<QString> none;

    QTest::newRow("pasted with extras") << u"  \n HTTPS://"_s + host.toUpper()
                                               + u"/My-Org/My.Repo/pull/42?tab=files#top \n"_s
                                        << expected;
    QTest::newRow("trailing slash") << onGitHub(u"/my-org/my.repo/pull/42/"_s) << expected;
    QTest::newRow("leading zeros") << onGitHub(u"/o/r/pull/007"_s) << std::optional(onGitHub(u"/o/r/pull/7"_s));
    QTest::newRow("plus sign") << onGitHub(u"/o/r/pull/+7"_s) << std::optional(onGitHub(u"/o/r/pull/7"_s));
    QTest::newRow("largest number") << onGitHub(u"/o/r/pull/9223372036854775807"_s)
                                    << std::optional(onGitHub(u"/o/r/pull/9223372036854775807"_s));
    QTest::newRow("underscore owner") << onGitHub(u"/o_1/r_2/pull/1"_s)
                                      << std::optional(onGitHub(u"/o_1/r_2/pull/1"_s));

    QTest::newRow("plain http") << u"http://"_s + host + u"/o/r/pull/1"_s << none;
    QTest::newRow("user name") << u"https://me@"_s + host + u"/o/r/pull/1"_s << none;
    QTest::newRow("explicit port") << u"https://"_s + host + u":443/o/r/pull/1"_s << none;
    QTest::newRow("empty port") << u"https://"_s + host + u":/o/r/pull/1"_s << none;
    QTest::newRow("issue") << onGitHub(u"/o/r/issues/1"_s) << none;
    QTest::newRow("Pull capitalised") << onGitHub(u"/o/r/Pull/1"_s) << none;
    QTest::newRow("sub-page") << onGitHub(u"/o/r/pull/1/files"_s) << none;
    QTest::newRow("too short") << onGitHub(u"/o/pull/1"_s) << none;
    QTest::newRow("number zero") << onGitHub(u"/o/r/pull/0"_s) << none;
    QTest::newRow("negative") << onGitHub(u"/o/r/pull/-3"_s) << none;
    QTest::newRow("letters in number") << onGitHub(u"/o/r/pull/12a"_s) << none;
    QTest::newRow("sign only") << onGitHub(u"/o/r/pull/+"_s) << none;
    QTest::newRow("beyond 64 bits") << onGitHub(u"/o/r/pull/9223372036854775808"_s) << none;
    QTest::newRow("dot in owner") << onGitHub(u"/my.org/r/pull/1"_s) << none;
    QTest::newRow("encoded slash in owner") << onGitHub(u"/a%2Fb/r/pull/1"_s) << none;
    QTest::newRow("other host") << u"https://gitlab.com/o/r/pull/1"_s << none;
    QTest::newRow("sub-domain") << u"https://www."_s + host + u"/o/r/pull/1"_s << none;
    QTest::newRow("look-alike suffix") << u"https://"_s + host + u".evil.example/o/r/pull/1"_s << none;
    QTest::newRow("not a link") << u"o/r#1"_s << none;
}

void TestSafeLink::canonicalPR()
{
    QFETCH(QString, text);
    QTEST(SafeLink::canonicalPR(text), "canonical");
}

void TestSafeLink::repository_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("repository");

    const std::optional<QString> none;
    QTest::newRow("case kept") << onGitHub(u"/My-Org/My.Repo/pull/5"_s) << std::optional(u"My-Org/My.Repo"_s);
    QTest::newRow("number zero") << onGitHub(u"/o/r/pull/0"_s) << std::optional(u"o/r"_s);
    QTest::newRow("negative number") << onGitHub(u"/o/r/pull/-1"_s) << std::optional(u"o/r"_s);
    QTest::newRow("port allowed") << u"https://"_s + host + u":8443/o/r/pull/1"_s << std::optional(u"o/r"_s);
    QTest::newRow("host in capitals") << u"https://"_s + host.toUpper() + u"/o/r/pull/1"_s << none;
    QTest::newRow("not trimmed") << onGitHub(u"/o/r/pull/1 "_s) << none;
    QTest::newRow("issue") << onGitHub(u"/o/r/issues/1"_s) << none;
    QTest::newRow("letters in number") << onGitHub(u"/o/r/pull/x"_s) << none;
    QTest::newRow("other host") << u"https://example.com/o/r/pull/1"_s << none;
}

void TestSafeLink::repository()
{
    QFETCH(QString, text);
    QTEST(SafeLink::repository(text), "repository");
}

QTEST_APPLESS_MAIN(TestSafeLink)
#include "tst_safelink.moc"
