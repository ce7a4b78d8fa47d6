/*
 * Checks how preview links are found in comment text and how a found link is judged. One group of
 * tests covers previewLinks, first against fixed lists and then against referenceLinks, a second
 * search built on QRegularExpression. The others cover matching a bot's login, reading a branch or
 * commit out of a link, and isTiedToHead, which must give the same answer as containsHeadSHA and
 * quenlarBranch combined. The rows share appHost, sha and appLink, so app links are spelled the
 * same way throughout.
 */
#include "FixedValues.h"
#include "PreviewResolver.h"
#include "SafeLink.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Lets optional strings be used as test columns, where an empty optional stands for no login or no
// branch.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestPreviewLinks : public QObject
{
    Q_OBJECT

private slots:
    void previewLinks_data();
    void previewLinks();
    void matchesBacktrackingEngine_data();
    void matchesBacktrackingEngine();
    void isTrustedBot_data();
    void isTrustedBot();
    void quenlarBranch_data();
    void quenlarBranch();
    void containsHeadSHA_data();
    void containsHeadSHA();
    void isTiedToHead_data();
    void isTiedToHead();
};

namespace {

// App links in the rows are built from this constant, so a changed host needs no edits below.
const QString appHost = FixedValues::previewAppHost;
// Forty hex digits, including letters, so that toUpper gives a different string and the letter
// case rows test something.
const QString sha = u"0123456789abcdef0123456789abcdef01234567"_s;

// The query is inserted as given, with no encoding, so rows can pass escaped, repeated or
// malformed items.
QString appLink(const QString &query)
{
    return u"https://"_s + appHost + u"/set-test-manifest?"_s + query;
}

// The link search as first written, run on PCRE2: the reference the linear
// engine's translation must agree with on ordinary text.
QStringList referenceLinks(QString text)
{
    // The order matters: decoding the ampersand first turns &amp;quot; into &quot;, which the
    // second step turns into a quote. Swapped, the text would stop at &quot;.
    text.replace(u"&amp;"_s, u"&"_s).replace(u"&quot;"_s, u"\""_s);
    // The group does not capture, which keeps the link as group 1 in the patterns that include
    // this label.
    const QString label = uR"((?:Production(?:\s+Preview)?|Preview(?:\s+Deployment)?|Open\s+Preview))"_s;
    // An unescaped dot would match any character and let a similar host through.
    QString escapedHost = appHost;
    escapedHost.replace(u"."_s, uR"(\.)"_s);
    // The order of the patterns sets the order of the results: anchors, then Markdown links, then
    // bare app links. The first two ignore letter case; the last has no such flag, so it needs a
    // lower-case scheme.
    const QStringList patterns{
        uR"((?is)<a\b[^>]*href\s*=\s*["']([^"']+)["'][^>]*>\s*(?:<[^>]+>\s*)*)"_s + label
            + uR"(\s*(?:</[^>]+>\s*)*</a>)"_s,
        uR"((?i)\[)"_s + label + uR"(\]\((https://[^\s)]+)\))"_s,
        u"(https://"_s + escapedHost + uR"(/set-test-manifest[^\s<>"')]+))"_s,
    };
    QStringList links;
    for (const QString &pattern : patterns) {
        // With Unicode properties on, \s also matches a no-break space and \b treats é as a
        // letter. Without the option the reference would differ on such text.
        const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
        Q_ASSERT(expression.isValid());
        for (auto it = expression.globalMatch(text); it.hasNext();) {
            const QString candidate = it.next().captured(1);
            // The anchor pattern accepts any address in href, so this check is what drops plain
            // http. Duplicates are compared as exact text, and the first one found keeps its
            // place.
            if (SafeLink::https(candidate) && !links.contains(candidate))
                links.append(candidate);
        }
    }
    return links;
}

} // namespace

void TestPreviewLinks::previewLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("no links") << u"Looks good to me."_s << QStringList();
    // The Markdown link comes first in the text, yet the anchor is listed first because its
    // pattern runs first.
    QTest::newRow("pattern order, not text order")
        << u"[Open Preview](https://md.example/a)\n<a href=\"https://html.example/b\">Preview</a>"_s
        << QStringList{u"https://html.example/b"_s, u"https://md.example/a"_s};
    // The address is found twice, once as the href and once as bare text that ends at the quote,
    // and then a third time after the anchor. All three are the same string, so one remains.
    QTest::newRow("anchor and bare app link listed once")
        << u"<a href='"_s + appLink(u"testBranch=x"_s) + u"'>Preview</a> or "_s + appLink(u"testBranch=x"_s)
        << QStringList{appLink(u"testBranch=x"_s)};
    QTest::newRow("anchor with attributes and wrapping tags")
        << u"<a class=\"btn\" href = \"https://p.example/1\" target=_blank>\n  <strong> Production  Preview </strong>\n</a>"_s
        << QStringList{u"https://p.example/1"_s};
    QTest::newRow("anchor in capitals") << u"<A HREF='https://p.example/2'>PREVIEW DEPLOYMENT</A>"_s
                                        << QStringList{u"https://p.example/2"_s};
    QTest::newRow("anchor over lines") << u"<a\nhref='https://p.example/3'\n>\nOpen\nPreview\n</a>"_s
                                       << QStringList{u"https://p.example/3"_s};
    // The next rows each break one condition: the scheme, a user name in the address, the label,
    // and the tag name.
    QTest::newRow("anchor to plain http") << u"<a href='http://p.example/'>Preview</a>"_s << QStringList();
    QTest::newRow("anchor with user name") << u"<a href='https://me@p.example/'>Preview</a>"_s << QStringList();
    QTest::newRow("anchor with other text") << u"<a href='https://p.example/'>Deploy preview</a>"_s << QStringList();
    QTest::newRow("abbr is not an anchor") << u"<abbr href='https://p.example/'>Preview</abbr>"_s << QStringList();
    QTest::newRow("markdown lower case") << u"[preview](https://p.example/4)"_s
                                         << QStringList{u"https://p.example/4"_s};
    QTest::newRow("markdown two spaces") << u"[Preview  Deployment](https://p.example/5)"_s
                                         << QStringList{u"https://p.example/5"_s};
    QTest::newRow("markdown no-break space")
        << u"[Open\u00A0Preview](https://p.example/6)"_s << QStringList{u"https://p.example/6"_s};
    QTest::newRow("markdown Deploy Preview") << u"[Deploy Preview](https://p.example/7)"_s << QStringList();
    QTest::newRow("markdown http") << u"[Preview](http://p.example/7)"_s << QStringList();
    // The scheme is accepted in any letter case, but the result keeps the capitals because links
    // are returned as captured.
    QTest::newRow("markdown scheme in capitals")
        << u"[Preview](HTTPS://p.example/8)"_s << QStringList{u"HTTPS://p.example/8"_s};
    // The ampersand is decoded before the search, so the link holds a plain & between its two
    // items.
    QTest::newRow("encoded ampersand kept as query")
        << u"<a href=\"https://"_s + appHost + u"/set-test-manifest?testBranch=a&amp;x=1\">Preview</a>"_s
        << QStringList{appLink(u"testBranch=a&x=1"_s)};
    // Two rounds of decoding produce the quotes that the anchor pattern needs around the address.
    QTest::newRow("&amp;quot; ends as a quote")
        << u"<a href=&amp;quot;https://p.example/9&amp;quot;>Preview</a>"_s << QStringList{u"https://p.example/9"_s};
    // The first link ends before the closing bracket and the second before the quote; within one
    // pattern, links keep their text order.
    QTest::newRow("bare app link stops at quote and bracket")
        << u"see ("_s + appLink(u"testSha="_s + sha) + u") and '"_s + appLink(u"testBranch=b"_s) + u"'"_s
        << QStringList{appLink(u"testSha="_s + sha), appLink(u"testBranch=b"_s)};
    QTest::newRow("bare link to another host") << u"https://other.example/set-test-manifest?x=1"_s << QStringList();
    QTest::newRow("bare app link is case-sensitive")
        << u"HTTPS://"_s + appHost + u"/set-test-manifest?x=1"_s << QStringList();
    QTest::newRow("captured text kept as written")
        << u"[Preview](https://p.example/a%20b?x=1#Frag)"_s << QStringList{u"https://p.example/a%20b?x=1#Frag"_s};
    QTest::newRow("duplicates dropped") << u"[Preview](https://p.example/1) [Production](https://p.example/1)"_s
                                        << QStringList{u"https://p.example/1"_s};
}

void TestPreviewLinks::previewLinks()
{
    QFETCH(QString, text);
    QTEST(PreviewResolver::previewLinks(text), "links");
}

void TestPreviewLinks::matchesBacktrackingEngine_data()
{
    // Reuses every row above. The lists in the rows added below are only fillers for the second
    // column, which matchesBacktrackingEngine does not read, so an empty list does not mean that
    // no link is found.
    previewLinks_data();
    QTest::newRow("tab and form feed") << u"<a\thref=\f'https://p.example/t'>Open\tPreview</a>"_s << QStringList();
    QTest::newRow("next line and em space")
        << u"[Open\u0085Preview](https://p.example/n) [Open\u2003Preview](https://p.example/e)"_s << QStringList();
    QTest::newRow("line separator") << u"<a href='https://p.example/l'>Preview\u2028Deployment</a>"_s << QStringList();
    QTest::newRow("word after a") << u"<ab href='https://p.example/w'>Preview</ab>"_s << QStringList();
    // The accented letter continues the tag name, so there is no word boundary after the a and the
    // reference finds no anchor.
    QTest::newRow("letter after a") << u"<aé href='https://p.example/w'>Preview</a>"_s << QStringList();
    QTest::newRow("anchor at end") << u"<a"_s << QStringList();
    // The reference starts at the outer anchor and skips the inner one as a wrapping tag, so it
    // yields the link ending in 1 and nothing else.
    QTest::newRow("nested anchors") << u"<a href='https://x.example/1'><a href='https://x.example/2'>Preview</a></a>"_s
                                    << QStringList();
    // Here no > separates the two tags, so the greedy part before href runs on to the last one and
    // the reference yields the link ending in 2.
    QTest::newRow("unclosed then closed")
        << u"<a href='https://x.example/1' <a href='https://x.example/2'>Preview</a>"_s << QStringList();
    QTest::newRow("markdown with space in link") << u"[Preview](https://x.example/a b)"_s << QStringList();
    QTest::newRow("markdown nested brackets")
        << u"[[Preview](https://x.example/n)](https://x.example/o)"_s << QStringList();
    QTest::newRow("many links")
        << u"[Preview](https://a.example/1)\n<a href=\"https://b.example/2\"><em>Production Preview</em></a>\n"_s
               + appLink(u"testBranch=main&x=%20"_s) + u" [Open Preview](https://c.example/3)"_s
        << QStringList();
}

void TestPreviewLinks::matchesBacktrackingEngine()
{
    QFETCH(QString, text);
    // Compares the whole list, so order and duplicates must agree as well as the links found.
    QCOMPARE(PreviewResolver::previewLinks(text), referenceLinks(text));
}

void TestPreviewLinks::isTrustedBot_data()
{
    QTest::addColumn<std::optional<QString>>("login");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("trusted");

    const QString bot = u"quenlar-deploy-preview"_s;
    QTest::newRow("exact") << std::optional(bot) << bot << true;
    QTest::newRow("with [bot]") << std::optional(bot + u"[bot]"_s) << bot << true;
    QTest::newRow("letter case") << std::optional(u"Quenlar-Deploy-Preview[BOT]"_s) << bot << true;
    // The suffix may be on either side: a plain login also matches a configured name that carries
    // it.
    QTest::newRow("configured with [bot]") << std::optional(bot) << bot + u"[bot]"_s << true;
    QTest::newRow("other login") << std::optional(u"someone"_s) << bot << false;
    QTest::newRow("prefix only") << std::optional(u"quenlar-deploy"_s) << bot << false;
    QTest::newRow("space not trimmed") << std::optional(bot + u" "_s) << bot << false;
    QTest::newRow("no login") << std::optional<QString>() << bot << false;
    // A missing login must not be treated as an empty string, or it would equal the empty
    // configured name here.
    QTest::newRow("no login, empty configured") << std::optional<QString>() << QString() << false;
}

void TestPreviewLinks::isTrustedBot()
{
    QFETCH(std::optional<QString>, login);
    QFETCH(QString, configured);
    QTEST(PreviewResolver::isTrustedBot(login, configured), "trusted");
}

void TestPreviewLinks::quenlarBranch_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<std::optional<QString>>("branch");

    const std::optional<QString> none;
    QTest::newRow("branch") << appLink(u"testBranch=feature-x"_s) << std::optional(u"feature-x"_s);
    QTest::newRow("with other items") << appLink(u"env=qa&testBranch=Fix_1"_s) << std::optional(u"Fix_1"_s);
    // Item names are decoded before they are compared: %42 is B, so this reads as testBranch.
    QTest::newRow("encoded name") << appLink(u"test%42ranch=b"_s) << std::optional(u"b"_s);
    // This row and the next fix the limit: 200 characters are accepted and 201 are not.
    QTest::newRow("200 characters") << appLink(u"testBranch="_s + QString(200, u'a'))
                                    << std::optional(QString(200, u'a'));
    QTest::newRow("201 characters") << appLink(u"testBranch="_s + QString(201, u'a')) << none;
    QTest::newRow("slash") << appLink(u"testBranch=feature/x"_s) << none;
    QTest::newRow("encoded slash") << appLink(u"testBranch=feature%2Fx"_s) << none;
    QTest::newRow("dot") << appLink(u"testBranch=v1.2"_s) << none;
    QTest::newRow("empty value") << appLink(u"testBranch="_s) << none;
    QTest::newRow("no value") << appLink(u"testBranch"_s) << none;
    // A link that names two branches, or a branch and a commit, is ambiguous and gives no branch
    // at all.
    QTest::newRow("two branches") << appLink(u"testBranch=a&testBranch=b"_s) << none;
    QTest::newRow("commit too") << appLink(u"testBranch=a&testSha="_s + sha) << none;
    QTest::newRow("name in other case") << appLink(u"testbranch=a"_s) << none;
    QTest::newRow("no query") << u"https://"_s + appHost + u"/set-test-manifest"_s << none;
    QTest::newRow("other host") << u"https://other.example/set-test-manifest?testBranch=a"_s << none;
    // Unlike the commit value in containsHeadSHA, the host is not matched here when written in
    // capitals.
    QTest::newRow("host in capitals") << u"https://"_s + appHost.toUpper() + u"/set-test-manifest?testBranch=a"_s
                                      << none;
    QTest::newRow("other path") << u"https://"_s + appHost + u"/set-test-manifest/x?testBranch=a"_s << none;
    QTest::newRow("plain http") << u"http://"_s + appHost + u"/set-test-manifest?testBranch=a"_s << none;
}

void TestPreviewLinks::quenlarBranch()
{
    QFETCH(QString, link);
    QTEST(PreviewResolver::quenlarBranch(link), "branch");
}

void TestPreviewLinks::containsHeadSHA_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("sha");
    QTest::addColumn<bool>("contains");

    QTest::newRow("path segment in capitals") << u"https://p.example/builds/"_s + sha.toUpper() + u"/"_s << sha << true;
    QTest::newRow("commit item") << u"https://p.example/?commit="_s + sha << sha << true;
    QTest::newRow("item names ignore case") << u"https://p.example/?HeadSha="_s + sha.toUpper() << sha << true;
    QTest::newRow("unknown item name") << u"https://p.example/?rev="_s + sha << sha << false;
    // The commit stands where the item name belongs and has no value, so it does not count.
    QTest::newRow("item without value") << u"https://p.example/?"_s + sha << sha << false;
    QTest::newRow("prefix of a segment") << u"https://p.example/"_s + sha + u"x"_s << sha << false;
    QTest::newRow("relative link") << u"builds/"_s + sha << sha << true;
    // The link holds exactly the text asked for, but anything other than 40 characters is refused.
    // The next row does the same with one character too many.
    QTest::newRow("39 characters") << u"https://p.example/"_s + sha.left(39) << sha.left(39) << false;
    QTest::newRow("41 characters") << u"https://p.example/"_s + sha + u"0"_s << sha + u"0"_s << false;
    QTest::newRow("unparsable") << u"https://p.example/"_s + sha + u" x"_s << sha << false;
    QTest::newRow("app link with testSha") << appLink(u"testSha="_s + sha) << sha << true;
    // Adding a branch spoils the match, just as adding a commit does in quenlarBranch, so a link
    // with both satisfies neither.
    QTest::newRow("app link with branch too") << appLink(u"testSha="_s + sha + u"&testBranch=a"_s) << sha << false;
    QTest::newRow("app link ignores path")
        << u"https://"_s + appHost + u"/set-test-manifest?x="_s + sha << sha << false;
    // The special handling belongs to the manifest path; elsewhere on the same host a path segment
    // can still name the commit.
    QTest::newRow("other app path uses segments") << u"https://"_s + appHost + u"/p/"_s + sha << sha << true;
}

void TestPreviewLinks::containsHeadSHA()
{
    QFETCH(QString, link);
    QFETCH(QString, sha);
    QTEST(PreviewResolver::containsHeadSHA(link, sha), "contains");
}

void TestPreviewLinks::isTiedToHead_data()
{
    // A link names the head commit, or asks for a branch that the app last
    // deployed at the head; the same answer as asking containsHeadSHA, then
    // quenlarBranch.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("head");
    QTest::addColumn<bool>("tied");

    const QString other = u"fedcba9876543210fedcba9876543210fedcba98"_s;
    QTest::newRow("app link naming the head") << appLink(u"testSha="_s + sha) << sha << true;
    QTest::newRow("app link naming another commit") << appLink(u"testSha="_s + other) << sha << false;
    QTest::newRow("branch deployed at the head") << appLink(u"testBranch=at-head"_s) << sha << true;
    QTest::newRow("branch deployed elsewhere") << appLink(u"testBranch=elsewhere"_s) << sha << false;
    QTest::newRow("branch never deployed") << appLink(u"testBranch=unknown"_s) << sha << false;
    QTest::newRow("branch and commit") << appLink(u"testBranch=at-head&testSha="_s + sha) << sha << false;
    QTest::newRow("branch over plain http")
        << u"http://"_s + appHost + u"/set-test-manifest?testBranch=at-head"_s << sha << false;
    // Naming the commit works over plain http, while the branch form in the row above requires
    // https.
    QTest::newRow("commit over plain http") << u"http://p.example/builds/"_s + sha << sha << true;
    QTest::newRow("relative link naming the head") << u"builds/"_s + sha << sha << true;
    // A branch is tied by comparing its deployed commit with the head, whatever the length. The
    // commit form in the next row needs all 40 characters, so the same short head fails there.
    QTest::newRow("branch with a short head") << appLink(u"testBranch=short"_s) << sha.left(7) << true;
    QTest::newRow("commit with a short head") << appLink(u"testSha="_s + sha.left(7)) << sha.left(7) << false;
    QTest::newRow("unparsable") << appLink(u"testBranch=at-head x"_s) << sha << false;
    QTest::newRow("empty") << QString() << sha << false;
}

void TestPreviewLinks::isTiedToHead()
{
    QFETCH(QString, link);
    QFETCH(QString, head);
    QFETCH(bool, tied);
    // Two entries follow the head of the row, and one holds a fixed different commit. The name
    // unknown is left out on purpose, to cover a branch with no deployment.
    const PreviewResolver::DeployedBranches deployed{
        {u"at-head"_s, head}, {u"elsewhere"_s, u"fedcba9876543210fedcba9876543210fedcba98"_s}, {u"short"_s, head}};
    QCOMPARE(PreviewResolver::isTiedToHead(link, head, deployed), tied);
    const auto branch = PreviewResolver::quenlarBranch(link);
    // Works out the answer again from the two separate functions, so isTiedToHead cannot drift
    // away from them. The check on branch must come before it is dereferenced, because many rows
    // give none.
    QCOMPARE(PreviewResolver::containsHeadSHA(link, head) || (branch && deployed.value(*branch) == head), tied);
}

QTEST_APPLESS_MAIN(TestPreviewLinks)
#include "tst_previewlinks.moc"
