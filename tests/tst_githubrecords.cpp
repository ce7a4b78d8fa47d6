/*
 * Checks how the JSON replies of GitHub searches, pull request views and check runs become
 * SearchPage, PRDetail and CheckPage. Fixture files give one full reply of each kind, and the
 * first tests compare the decoded fields with known values. Later tests load a fixture, alter one
 * value by its path through changed(), turn the result back into bytes and decode those. A refusal
 * arrives as a DecodingError, whose kind tells a missing value from a corrupted one, so the tests
 * check the kind as well as the failure. Large replies are built in memory instead of being read
 * from disk.
 */
#include "CheckPage.h"
#include "DecodingError.h"
#include "Json.h"
#include "PRDetail.h"
#include "SearchPage.h"
#include "support/DecodingOutcome.h"
#include "support/GhReplies.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// These names do two jobs: they locate the files, and decodeAs() compares them to choose the
// record. A new fixture used in requiredKeys() therefore needs a branch there too.
const QString searchFixture = u"search-issues.json"_s;
const QString viewFixture = u"pr-view.json"_s;
const QString checksFixture = u"check-runs.json"_s;
// Must match the commit id written in the fixture files, where it also appears inside comment and
// output texts.
const QString headSHA = u"0123456789abcdef0123456789abcdef01234567"_s;

// TOVRIN_TEST_DATA has to be defined by the build as a string literal holding the directory. An
// unreadable file ends the whole run through qFatal, since no test could say anything useful
// without it.
QByteArray fixtureBytes(const QString &name)
{
    QFile file(QStringLiteral(TOVRIN_TEST_DATA) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s", qPrintable(name));
    return file.readAll();
}

QJsonValue fixture(const QString &name)
{
    const QJsonDocument document = QJsonDocument::fromJson(fixtureBytes(name));
    if (document.isArray())
        return document.array();
    return document.object();
}

// Replaces the value at a slash-separated path such as "comments/1/author", or
// removes it when no replacement is given. Containers on the way must exist, so
// that a mistyped path cannot turn a row into a test of nothing; `found` says
// whether they did (and, for a removal, whether the value itself did).
QJsonValue changed(const QJsonValue &at, QStringView path, const std::optional<QJsonValue> &replacement, bool &found)
{
    // Takes one step off the path per call: "comments/1/author" gives head "comments" and rest
    // "1/author", and the last step is reached when rest is empty.
    const qsizetype slash = path.indexOf(u'/');
    const QString head = (slash < 0 ? path : path.left(slash)).toString();
    const QStringView rest = slash < 0 ? QStringView() : path.mid(slash + 1);

    if (at.isArray()) {
        QJsonArray array = at.toArray();
        bool isIndex = false;
        const int index = head.toInt(&isIndex);
        // An array step must be an existing index even when a replacement is given, so a row
        // cannot append an element. The check also keeps the element access below in range.
        if (!isIndex || index < 0 || index >= array.size()) {
            found = false;
            return at;
        }
        // The array is a copy, so the caller's value stays as it was. Each level puts the changed
        // child into its own copy and returns that, which is how an edit deep in the document
        // reaches the root.
        if (!rest.isEmpty())
            array[index] = changed(array[index], rest, replacement, found);
        else if (replacement)
            array[index] = *replacement;
        else
            array.removeAt(index);
        return array;
    }
    // The path goes on but the value is a text, number, bool, null or undefined, so there is
    // nothing to step into.
    if (!at.isObject()) {
        found = false;
        return at;
    }
    QJsonObject object = at.toObject();
    if (!rest.isEmpty()) {
        if (!object.contains(head)) {
            found = false;
            return at;
        }
        object.insert(head, changed(object.value(head), rest, replacement, found));
    } else if (replacement) {
        // Unlike an array index, a final key need not exist: it is added and `found` is left
        // alone. The rows for "comments/0/updatedAt" depend on this, as the fixture has no such
        // key.
        object.insert(head, *replacement);
    } else {
        // Has to be evaluated before the removal, which would make the key absent in any case.
        found = found && object.contains(head);
        object.remove(head);
    }
    return object;
}

// QJsonDocument takes an array or an object at the top, so any other value would come out as an
// empty object. The callers pass whole documents.
QByteArray bytesOf(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson() : QJsonDocument(value.toObject()).toJson();
}

// One JSON value written as text, so that rows read like the replies they mimic.
QJsonValue valueOf(const QByteArray &text)
{
    // The brackets make a lone value such as null or 7.5 into a document that can be parsed; the
    // value is then taken back out as the first element.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in a test row: %s", text.constData());
    return document.array().first();
}

// Decodes `bytes` as the record the fixture stands for.
void decodeAs(const QString &fixtureName, const QByteArray &bytes)
{
    // The decoded record is dropped because the caller only wants to know whether a DecodingError
    // gets out, and of which kind.
    if (fixtureName == searchFixture)
        SearchPage::fromJson(bytes);
    else if (fixtureName == viewFixture)
        PRDetail::fromJson(bytes);
    else if (fixtureName == checksFixture)
        CheckPage::fromJson(bytes);
    else
        qFatal("no record for %s", qPrintable(fixtureName));
}

using Decode = void (*)(const QByteArray &);
// The lambdas capture nothing, so they convert to plain function pointers and the list can hold
// the three record types side by side.
const QList<std::pair<const char *, Decode>> decoders{
    {"search page", [](const QByteArray &bytes) { SearchPage::fromJson(bytes); }},
    {"pull request view", [](const QByteArray &bytes) { PRDetail::fromJson(bytes); }},
    {"check page", [](const QByteArray &bytes) { CheckPage::fromJson(bytes); }},
};

// Fails the running test unless every record refuses `bytes` with a format error.
void expectFormatErrorFromEveryRecord(const QByteArray &bytes)
{
    // QFAIL and QCOMPARE leave by returning from this function, not from the test that called it.
    // The first record that fails ends the loop, and the caller would carry on with its next
    // statement, so the call belongs at the end of a test.
    for (const auto &[name, decode] : decoders) {
        try {
            decode(bytes);
            QFAIL(qPrintable(u"%1 decoded"_s.arg(QLatin1StringView(name))));
        } catch (const DecodingError &error) {
            QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
        }
    }
}

// Decodes the view fixture with one value replaced by the given JSON text, or removed for nullopt.
// A wrong path stops the run with qFatal because QtTest's checking macros return without a value
// and cannot be used in a function that returns one. A DecodingError is passed on to the caller.
PRDetail viewWith(const QString &path, const std::optional<QByteArray> &replacement)
{
    bool found = true;
    const QJsonValue value =
        changed(fixture(viewFixture), path, replacement ? std::optional(valueOf(*replacement)) : std::nullopt, found);
    if (!found)
        qFatal("no such path in the view fixture: %s", qPrintable(path));
    return PRDetail::fromJson(bytesOf(value));
}

// The counterpart of viewWith() for the check runs fixture, with the same rules for the
// replacement and the path.
CheckPage checksWith(const QString &path, const std::optional<QByteArray> &replacement)
{
    bool found = true;
    const QJsonValue value =
        changed(fixture(checksFixture), path, replacement ? std::optional(valueOf(*replacement)) : std::nullopt, found);
    if (!found)
        qFatal("no such path in the checks fixture: %s", qPrintable(path));
    return CheckPage::fromJson(bytesOf(value));
}

} // namespace

// Needed for the optional columns in the tables below, where an empty optional and one holding the
// text "null" are different inputs.
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestGitHubRecords : public QObject
{
    Q_OBJECT

private slots:
    void searchPage();
    void emptySearchPage();
    void pullRequestView();
    void checkPage();
    void checkPagesOfAPaginatedReply();
    void pageStream_data();
    void pageStream();
    void requiredKeys_data();
    void requiredKeys();
    void commentAuthor_data();
    void commentAuthor();
    void checkRunOutput_data();
    void checkRunOutput();
    void optionalTexts();
    void unreadableInput_data();
    void unreadableInput();
    void largeDocuments();
};

void TestGitHubRecords::searchPage()
{
    const SearchPage page = SearchPage::fromJson(fixtureBytes(searchFixture));
    // The total is read from the reply and not counted from the items: it is 7 here although the
    // page lists two.
    QCOMPARE(page.total_count, 7);
    QCOMPARE(page.incomplete_results, false);
    // The first title ends in a space and holds typographic quotes and a dash, so trimming or a
    // wrong text encoding would show up as a difference.
    const QList<SearchPage::Item> expected{
        {u"Tidy the footer \u2014 \u201Cnarrow\u201D windows "_s, u"https://github.com/example-org/site/pull/123"_s,
         123, u"2024-04-30T08:59:59Z"_s, u"2024-05-01T12:34:56Z"_s},
        {u"Draft: new \"Getting started\" page"_s, u"https://github.com/example-org/docs/pull/9"_s, 9,
         u"2024-04-29T17:02:00Z"_s, u"2024-04-29T17:02:00Z"_s},
    };
    QCOMPARE(page.items, expected);
}

void TestGitHubRecords::emptySearchPage()
{
    // Sets the incomplete flag to true, the opposite of the fixture, so a record that left the
    // flag at false would fail in one of the two tests.
    const SearchPage page = SearchPage::fromJson(GhReplies::compact(GhReplies::searchPage({}, 0, true)));
    QCOMPARE(page.total_count, 0);
    QCOMPARE(page.incomplete_results, true);
    QVERIFY(page.items.isEmpty());
}

void TestGitHubRecords::pullRequestView()
{
    const PRDetail view = PRDetail::fromJson(fixtureBytes(viewFixture));
    QCOMPARE(view.title, u"Tidy the footer \u2014 \u201Cnarrow\u201D windows "_s);
    QCOMPARE(view.url, u"https://github.com/example-org/site/pull/123"_s);
    QCOMPARE(view.number, 123);
    QCOMPARE(view.headRefOid, headSHA);
    QCOMPARE(view.state, u"OPEN"_s);
    QCOMPARE(view.isDraft, false);
    QCOMPARE(view.createdAt, std::optional(u"2024-04-30T08:59:59Z"_s));
    QCOMPARE(view.updatedAt, std::optional(u"2024-05-01T12:34:56Z"_s));

    QCOMPARE(view.comments.size(), 2);
    const PRComment &question = view.comments.at(0);
    // The author is optional, so it is checked before it is dereferenced; a failed QVERIFY leaves
    // the test at this point.
    QVERIFY(question.author);
    QCOMPARE(question.author->login, u"site-reviewer"_s);
    // Carriage returns and the blank line must survive decoding unchanged.
    QCOMPARE(question.body, u"Could you check the footer on a narrow window?\r\n\r\nThe links wrap oddly."_s);
    QCOMPARE(question.updatedAt, std::optional<QString>());

    const PRComment &bot = view.comments.at(1);
    QVERIFY(bot.author);
    QCOMPARE(bot.author->login, u"quenlar-deploy-preview"_s);
    // Only the two ends of this long body are compared. The end contains the head commit id, so a
    // body that was cut short would not match.
    QVERIFY(bot.body.startsWith(u"<!-- quenlar-preview -->\n| Name | Link |"_s));
    QVERIFY(bot.body.endsWith(u"[Visit preview](https://preview.quenlar.example/commit/"_s + headSHA + u"/) |"_s));
}

void TestGitHubRecords::checkPage()
{
    const CheckPage page = CheckPage::fromJson(fixtureBytes(checksFixture));
    QCOMPARE(page.check_runs.size(), 3);

    const CheckRun &done = page.check_runs.at(0);
    // This id is above 4294967295, so it would not fit in 32 bits; the field has to keep 64-bit
    // values exact.
    QCOMPARE(done.id, Q_INT64_C(24417364952));
    QCOMPARE(done.name, u"Mark Preview Deployments Success"_s);
    QCOMPARE(done.head_sha, headSHA);
    QCOMPARE(done.status, u"completed"_s);
    QCOMPARE(done.conclusion, std::optional(u"success"_s));
    QCOMPARE(done.html_url,
             std::optional(u"https://github.com/example-org/site/actions/runs/8912345678/job/24417364952"_s));
    QCOMPARE(done.started_at, std::optional(u"2024-05-01T12:30:11Z"_s));
    QVERIFY(done.output);
    QCOMPARE(done.output->summary,
             std::optional(u"Preview: https://preview.quenlar.example/commit/"_s + headSHA + u'/'));
    QCOMPARE(done.output->text, std::optional(u"Deployed "_s + headSHA + u".\n"_s));

    const CheckRun &running = page.check_runs.at(1);
    QCOMPARE(running.id, Q_INT64_C(24417360001));
    QCOMPARE(running.status, u"in_progress"_s);
    QCOMPARE(running.conclusion, std::optional<QString>());
    // The output object is present while both of its texts are absent. The queued run below has no
    // output at all, and the two cases must stay distinguishable.
    QVERIFY(running.output);
    QCOMPARE(running.output->summary, std::optional<QString>());
    QCOMPARE(running.output->text, std::optional<QString>());

    const CheckRun &queued = page.check_runs.at(2);
    QCOMPARE(queued.name, u"lint"_s);
    QCOMPARE(queued.conclusion, std::optional<QString>());
    QCOMPARE(queued.html_url, std::optional<QString>());
    QCOMPARE(queued.started_at, std::optional<QString>());
    QVERIFY(!queued.output);
}

void TestGitHubRecords::pageStream_data()
{
    // gh --paginate prints the pages back to back; newer releases can wrap
    // them in one array. How such a stream is split is the reader's rule
    // (tst_json); here, that each part must be a page, or the one part an
    // array of pages.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<int>>("runsPerPage"); // empty: the reply must fail

    const QByteArray one = R"({"check_runs":[{"id":1,"name":"a","head_sha":"s","status":"queued"}]})";
    const QByteArray tricky = R"({"check_runs":[{"id":2,"name":"}{ \"]\\","head_sha":"s","status":"queued"}]})";
    const QByteArray empty = R"({"total_count":0,"check_runs":[]})";
    QTest::newRow("one page") << one << QList<int>{1};
    // The last page has no runs but still counts as a page, hence the 0 at the end of the expected
    // list.
    QTest::newRow("glued pages") << one + tricky + empty << QList<int>{1, 1, 0};
    QTest::newRow("one array of pages") << "[" + one + "," + tricky + "]" << QList<int>{1, 1};
    // An empty reply has to be refused; it does not stand for a list of no pages.
    QTest::newRow("nothing") << QByteArray() << QList<int>();
    QTest::newRow("trailing junk") << one + "x" << QList<int>();
    // An array is accepted only as the sole part of the stream, so the page that follows makes the
    // whole reply invalid.
    QTest::newRow("array then page") << "[]" + one << QList<int>();
    // Broken text is what is reported, even after a page that is not one.
    QTest::newRow("page without runs, then junk") << R"({"total_count":0})" + one + "x" << QList<int>();
}

void TestGitHubRecords::pageStream()
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<int>, runsPerPage);
    // One body serves both kinds of row. A good reply must give the expected counts without
    // throwing. For a row that should fail, pages that come back anyway do not match the empty
    // list, and an exception is accepted only because that list is empty.
    try {
        QList<int> counts;
        for (const CheckPage &page : CheckPage::pagesFromJson(reply))
            counts.append(int(page.check_runs.size()));
        QCOMPARE(counts, runsPerPage);
    } catch (const DecodingError &error) {
        QVERIFY2(runsPerPage.isEmpty(), "a good reply was refused");
        // The refused rows share one kind. In the last of them the first page lacks its runs,
        // which alone would be Missing, so Corrupted shows that the broken text took precedence.
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

void TestGitHubRecords::checkPagesOfAPaginatedReply()
{
    const QByteArray page = fixtureBytes(checksFixture);
    // Decodes the list directly through Json::decode, without pagesFromJson and its splitting,
    // from the fixture and a page with no runs joined into one array.
    const auto pages = Json::decode<QList<CheckPage>>("[" + page + R"(,{"total_count":3,"check_runs":[]}])");
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0).check_runs.size(), 3);
    QVERIFY(pages.at(1).check_runs.isEmpty());

    // One bad page refuses the whole list: the good page before it is not returned, and the kind
    // still names the missing key.
    try {
        (void)Json::decode<QList<CheckPage>>("[" + page + R"(,{"total_count":3}])");
        QFAIL("a reply with a page without check runs decoded");
    } catch (const DecodingError &error) {
        QCOMPARE(error.kind(), DecodingError::Kind::Missing);
    }
}

void TestGitHubRecords::requiredKeys_data()
{
    // Which keys each record requires and which it may leave out, and a
    // value of a type other than the one the record reads (for a whole
    // number, one with a fraction). What the reader makes of a missing key, a
    // null or a wrong type is its own rule, tested in tst_json.
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QByteArray>>("replacement"); // none removes the value
    QTest::addColumn<Outcome>("outcome");

    // One line of the table below. Each becomes up to three rows: the value removed, set to null,
    // and replaced by otherType.
    struct Key {
        QString path;
        bool required;
        const char *otherType;
        bool inFixture = true; // if not, the fixture itself is the "missing" case
    };
    // Required is meant relative to the parent: a comment may lack its author, but an author that
    // is present must have a login. Several paths use index 1, so that elements after the first
    // are checked too.
    const QList<std::pair<QString, QList<Key>>> records{
        {searchFixture,
         {
             {u"total_count"_s, true, "7.5"},
             {u"incomplete_results"_s, true, "0"},
             {u"items"_s, true, "{}"},
             {u"items/1/title"_s, true, "9"},
             {u"items/1/html_url"_s, true, R"(["https://github.com/example-org/docs/pull/9"])"},
             {u"items/1/number"_s, true, "9.5"},
             {u"items/0/created_at"_s, false, "1714467599"},
             {u"items/0/updated_at"_s, false, "{}"},
         }},
        {viewFixture,
         {
             {u"title"_s, true, "123"},
             {u"url"_s, true, R"(["https://github.com/example-org/site/pull/123"])"},
             {u"number"_s, true, "1.5"},
             {u"headRefOid"_s, true, "123456"},
             {u"state"_s, true, "true"},
             {u"isDraft"_s, true, "1"},
             {u"comments"_s, true, R"({"nodes":[]})"},
             {u"createdAt"_s, false, "1714467599"},
             {u"updatedAt"_s, false, "false"},
             {u"comments/1/body"_s, true, "0"},
             {u"comments/1/author"_s, false, R"("quenlar-deploy-preview")"},
             {u"comments/1/author/login"_s, true, "42"},
             {u"comments/0/updatedAt"_s, false, "1", false},
         }},
        {checksFixture,
         {
             {u"check_runs"_s, true, "{}"},
             {u"check_runs/0/id"_s, true, "24417364952.5"},
             {u"check_runs/0/name"_s, true, "1"},
             {u"check_runs/0/head_sha"_s, true, "{}"},
             {u"check_runs/0/status"_s, true, "true"},
             {u"check_runs/0/conclusion"_s, false, "false"},
             {u"check_runs/0/html_url"_s, false, "0"},
             {u"check_runs/0/started_at"_s, false, "1714566611"},
             {u"check_runs/0/output"_s, false, R"("Preview deployed")"},
             {u"check_runs/0/output/summary"_s, false, "3"},
             {u"check_runs/0/output/text"_s, false, R"(["x"])"},
         }},
    };
    for (const auto &[fixtureName, keys] : records) {
        // Drops the file extension, so that a row is called "pr-view: title missing".
        const QString record = fixtureName.section(u'.', 0, 0);
        for (const Key &key : keys) {
            // Null is expected to act like a missing key, so both rows share this outcome: an
            // error for a required key, a successful decode for an optional one.
            const Outcome absent = key.required ? Outcome::Missing : Outcome::Decodes;
            // Removing a key that is not there makes changed() report a bad path, so the row is
            // left out for such keys. Their null row still works, because a replacement adds the
            // key.
            if (key.inFixture)
                QTest::addRow("%ls: %ls missing", qUtf16Printable(record), qUtf16Printable(key.path))
                    << fixtureName << key.path << std::optional<QByteArray>() << absent;
            QTest::addRow("%ls: %ls null", qUtf16Printable(record), qUtf16Printable(key.path))
                << fixtureName << key.path << std::optional(QByteArray("null")) << absent;
            // A value of the wrong type is expected to be refused even for an optional key; being
            // optional excuses absence only.
            QTest::addRow("%ls: %ls as %s", qUtf16Printable(record), qUtf16Printable(key.path), key.otherType)
                << fixtureName << key.path << std::optional(QByteArray(key.otherType)) << Outcome::Corrupted;
        }
    }
}

void TestGitHubRecords::requiredKeys()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, path);
    QFETCH(std::optional<QByteArray>, replacement);
    QFETCH(Outcome, outcome);

    bool found = true;
    const QJsonValue document =
        changed(fixture(fixtureName), path, replacement ? std::optional(valueOf(*replacement)) : std::nullopt, found);
    // Without this check a mistyped path would leave the fixture unchanged, and a row that expects
    // Decodes would pass while testing nothing. Here a bad path fails its row and the other rows
    // still run.
    QVERIFY2(found, qPrintable(u"no such path in the fixture: "_s + path));

    try {
        decodeAs(fixtureName, bytesOf(document));
        // Reached only when nothing was thrown, so a row that expects an error fails here. A
        // thrown kind is translated by outcomeOf() and compared with the same column.
        QCOMPARE(outcome, Outcome::Decodes);
    } catch (const DecodingError &error) {
        QCOMPARE(outcomeOf(error.kind()), outcome);
    }
}

void TestGitHubRecords::commentAuthor_data()
{
    QTest::addColumn<std::optional<QByteArray>>("author"); // none removes the key
    QTest::addColumn<std::optional<QString>>("login");

    QTest::newRow("null") << std::optional(QByteArray("null")) << std::optional<QString>();
    QTest::newRow("missing") << std::optional<QByteArray>() << std::optional<QString>();
    // The login is expected as it stands in the reply; removing the suffix is not part of
    // decoding.
    QTest::newRow("bot suffix kept") << std::optional(QByteArray(R"({"login":"quenlar-deploy-preview[bot]"})"))
                                     << std::optional(u"quenlar-deploy-preview[bot]"_s);
    QTest::newRow("other author keys ignored")
        << std::optional(QByteArray(R"({"id":"MDM6Qm90NDk2OTkzMzM=","is_bot":true,"login":"Helper-Bot","name":null})"))
        << std::optional(u"Helper-Bot"_s);
    QTest::newRow("login taken as given")
        << std::optional(QByteArray(R"({"login":" ghost "})")) << std::optional(u" ghost "_s);
}

void TestGitHubRecords::commentAuthor()
{
    QFETCH(std::optional<QByteArray>, author);
    QFETCH(std::optional<QString>, login);

    // Edits the second comment, whose author exists in the fixture; the row that removes the key
    // needs that to be found.
    const PRDetail view = viewWith(u"comments/1/author"_s, author);
    QCOMPARE(view.comments.size(), 2);
    const auto &decoded = view.comments.at(1).author;
    // Comparing presence first makes the dereference of `login` below valid: if `decoded` has a
    // value, so does `login`.
    QCOMPARE(decoded.has_value(), login.has_value());
    if (decoded)
        QCOMPARE(decoded->login, *login);
    // The neighbour keeps its own author.
    QCOMPARE(view.comments.at(0).author->login, u"site-reviewer"_s);
}

void TestGitHubRecords::checkRunOutput_data()
{
    QTest::addColumn<std::optional<QByteArray>>("output"); // none removes the key
    QTest::addColumn<bool>("present");
    QTest::addColumn<std::optional<QString>>("summary");
    QTest::addColumn<std::optional<QString>>("text");

    const std::optional<QString> none;
    QTest::newRow("missing") << std::optional<QByteArray>() << false << none << none;
    QTest::newRow("null") << std::optional(QByteArray("null")) << false << none << none;
    // An empty object is still an output, only with both texts absent, whereas null or no key
    // means no output.
    QTest::newRow("empty object") << std::optional(QByteArray("{}")) << true << none << none;
    QTest::newRow("summary only") << std::optional(QByteArray(R"({"title":"t","summary":"s","text":null})")) << true
                                  << std::optional(u"s"_s) << none;
    // In the raw literal \n is a JSON escape that becomes a line feed when the row is parsed. The
    // leading spaces and that line feed must be kept.
    QTest::newRow("text only") << std::optional(QByteArray(R"({"text":"  line\n"})")) << true << none
                               << std::optional(u"  line\n"_s);
    QTest::newRow("empty texts stay texts") << std::optional(QByteArray(R"({"summary":"","text":""})")) << true
                                            << std::optional(u""_s) << std::optional(u""_s);
}

void TestGitHubRecords::checkRunOutput()
{
    QFETCH(std::optional<QByteArray>, output);
    QFETCH(bool, present);

    const CheckPage page = checksWith(u"check_runs/0/output"_s, output);
    const CheckRun &run = page.check_runs.at(0);
    QCOMPARE(run.output.has_value(), present);
    if (run.output) {
        // QTEST fetches the named column itself, which is why summary and text have no QFETCH
        // above. In rows without an output these two columns are only fillers and are not
        // compared.
        QTEST(run.output->summary, "summary");
        QTEST(run.output->text, "text");
    }
}

void TestGitHubRecords::optionalTexts()
{
    // Null and missing both mean absent; a present text is kept exactly.
    const CheckPage page = checksWith(u"check_runs/0/conclusion"_s, QByteArray("null"));
    QCOMPARE(page.check_runs.at(0).conclusion, std::optional<QString>());
    QCOMPARE(page.check_runs.at(0).status, u"completed"_s);

    // The replacement is JSON text, so a string needs its own quotes inside the raw literal. The
    // fixture has no such key in this comment, so it is added, and the check on the other comment
    // shows that the edit stayed local.
    const PRDetail edited = viewWith(u"comments/0/updatedAt"_s, QByteArray(R"("2024-04-30T09:16:00Z")"));
    QCOMPARE(edited.comments.at(0).updatedAt, std::optional(u"2024-04-30T09:16:00Z"_s));
    QCOMPARE(edited.comments.at(1).updatedAt, std::optional<QString>());

    const PRDetail undated = viewWith(u"createdAt"_s, QByteArray("null"));
    // Clearing one date must leave the other one in place.
    QCOMPARE(undated.createdAt, std::optional<QString>());
    QCOMPARE(undated.updatedAt, std::optional(u"2024-05-01T12:34:56Z"_s));

    // Times are never parsed here, so a text that is no date still decodes.
    const PRDetail odd = viewWith(u"updatedAt"_s, QByteArray(R"("yesterday")"));
    QCOMPARE(odd.updatedAt, std::optional(u"yesterday"_s));
}

void TestGitHubRecords::unreadableInput_data()
{
    // What the reader refuses is its own rule (tst_json); each record reads
    // its bytes through it.
    QTest::addColumn<QByteArray>("bytes");

    // Half of a JSON object has no closing brace, so the text cannot be parsed, whichever record
    // is asked to read it.
    const QByteArray view = fixtureBytes(viewFixture);
    QTest::newRow("cut short") << view.left(view.size() / 2);
    // This is valid JSON of the wrong shape. An array of pages is fine for
    // CheckPage::pagesFromJson, but fromJson reads a single page and must refuse it.
    QTest::newRow("array instead of object") << QByteArray(R"([{"check_runs":[]}])");
    QTest::newRow("gh error text") << QByteArray("Could not resolve to a PullRequest with the number of 999.");
}

void TestGitHubRecords::unreadableInput()
{
    QFETCH(QByteArray, bytes);
    expectFormatErrorFromEveryRecord(bytes);
}

void TestGitHubRecords::largeDocuments()
{
    // Many items.
    constexpr int count = 50000;
    // Numbering starts at 1, so the last item has number 50000, equal to the size of the list.
    // Checking that item shows that the order was kept to the end.
    QJsonArray items;
    for (int i = 1; i <= count; ++i) {
        QJsonObject item = GhReplies::searchItem(
            {.title = u"PR %1"_s.arg(i), .url = u"https://github.com/example-org/site/pull/%1"_s.arg(i), .number = i});
        item.insert(u"score"_s, 1.0);
        items.append(item);
    }
    const SearchPage page = SearchPage::fromJson(GhReplies::compact(GhReplies::searchPage(items)));
    QCOMPARE(page.items.size(), count);
    QCOMPARE(page.items.last().number, count);
    QCOMPARE(page.items.last().html_url, u"https://github.com/example-org/site/pull/50000"_s);

    // The same, with only the very last item broken.
    items.append(QJsonObject{{u"title"_s, u"late"_s}, {u"number"_s, 1}});
    try {
        SearchPage::fromJson(GhReplies::compact(GhReplies::searchPage(items, count)));
        QFAIL("a page whose last item has no link decoded");
    } catch (const DecodingError &error) {
        QCOMPARE(error.kind(), DecodingError::Kind::Missing);
    }

    // One very long text.
    const QString body = u"preview \u2192 "_s.repeated(1 << 20);
    QJsonObject view = fixture(viewFixture).toObject();
    QJsonArray comments = view.value(u"comments"_s).toArray();
    QJsonObject comment = comments.at(1).toObject();
    comment.insert(u"body"_s, body);
    // The Qt JSON containers are values, and toArray() and toObject() return copies. The edited
    // comment therefore has to be put back into the array, and the array into the view, or the
    // long body would never reach the decoder.
    comments.replace(1, comment);
    view.insert(u"comments"_s, comments);
    const PRDetail detail = PRDetail::fromJson(QJsonDocument(view).toJson(QJsonDocument::Compact));
    // The size is compared first, so a shortened text is reported as two numbers before the long
    // strings are compared.
    QCOMPARE(detail.comments.at(1).body.size(), body.size());
    QCOMPARE(detail.comments.at(1).body, body);
}

// As in the date tests, no application object is created; reading files and parsing JSON do not
// need one.
QTEST_APPLESS_MAIN(TestGitHubRecords)
#include "tst_githubrecords.moc"
