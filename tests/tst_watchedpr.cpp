/*
 * Pins down the texts, identity, ordering and JSON form of WatchedPR and its PreviewState. The
 * helpers in the unnamed namespace build records and JSON objects, and the data functions vary one
 * aspect of them per row before the matching slot runs. Records pass through toJson() and
 * fromJson() both together and separately, so a mistake mirrored in the two directions still shows
 * up against literal values. Rejected JSON is expected to throw DecodingError, whose kind tells an
 * absent required value from an unusable one.
 */
#include "DecodingError.h"
#include "WatchedPR.h"
#include "support/DecodingOutcome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString sha = u"0123456789abcdef0123456789abcdef01234567"_s;
const QString prURL = u"https://github.com/example-org/site/pull/123"_s;

// Milliseconds are a separate argument because several tests depend on fractions of a second
// surviving conversion and comparison.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

// Fills every field by position, so the values must follow the declaration order of WatchedPR. The
// curly quotes, the bar in the title and the milliseconds give the round trip something to lose.
// Tests copy this record and change only the fields they are about.
WatchedPR readyRecord()
{
    const QString preview = u"https://preview.example.com/commit/0123456789abcdef0123456789abcdef01234567/"_s;
    return {
        u"Fix \u201Cnav\u201D | spacing"_s,
        prURL,
        123,
        u"example-org/site"_s,
        sha,
        PreviewState::ready,
        u"The preview of the latest commit is ready."_s,
        u"Open preview"_s,
        preview,
        preview,
        utc(2024, 5, 1, 12, 34, 56, 789),
        utc(2024, 4, 30, 8, 0, 0),
        utc(2024, 5, 1, 12, 0, 1, 5),
    };
}

// Sets just the two fields that the ordering tests vary; the rest keep their defaults.
WatchedPR dated(const QString &url, const std::optional<QDateTime> &createdAt)
{
    WatchedPR record;
    record.url = url;
    record.createdAt = createdAt;
    return record;
}

// The number ends the URL, which lets the ordering tests tell text order from numeric order: as
// text, 10 comes before 9.
QString pull(int number)
{
    return u"https://github.com/example-org/site/pull/"_s + QString::number(number);
}

// Every required key of the JSON form, without the optional ones.
QJsonObject minimalObject()
{
    // The zero in checkedAt is a real date, 2001-01-01 00:00 UTC, because dates are counted in
    // seconds from that moment.
    return {
        {u"title"_s, u"Add search"_s},
        {u"url"_s, prURL},
        {u"number"_s, 123},
        {u"repository"_s, u"example-org/site"_s},
        {u"headSHA"_s, sha},
        {u"state"_s, u"waiting"_s},
        {u"explanation"_s, u"No preview check has run yet."_s},
        {u"actionTitle"_s, u"Open pull request"_s},
        {u"actionURL"_s, prURL},
        {u"checkedAt"_s, 0},
    };
}

QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Anything that is not a JSON object yields an empty one. Lookups in it then give undefined
// values, so the caller's comparisons fail rather than this helper.
QJsonObject objectOf(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

} // namespace

Q_DECLARE_METATYPE(PreviewState::Value)
Q_DECLARE_METATYPE(WatchedPR)
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class TestWatchedPR : public QObject
{
    Q_OBJECT

private slots:
    void stateTexts_data();
    void stateTexts();
    void unknownRawValues_data();
    void unknownRawValues();
    void identity();
    void cappedText_data();
    void cappedText();
    void notificationKey_data();
    void notificationKey();
    void order_data();
    void order();
    void sortsAList();
    void roundTrip_data();
    void roundTrip();
    void writesDatesAsSecondsSinceReference();
    void leavesOutAbsentOptionals();
    void decodes_data();
    void decodes();
};

void TestWatchedPR::stateTexts_data()
{
    QTest::addColumn<PreviewState::Value>("state");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");

    QTest::newRow("ready") << PreviewState::ready << u"ready"_s << u"Ready to review"_s << u"checkmark.circle.fill"_s;
    QTest::newRow("building") << PreviewState::building << u"building"_s << u"Preview building"_s
                              << u"arrow.triangle.2.circlepath"_s;
    QTest::newRow("failed") << PreviewState::failed << u"failed"_s << u"Preview build failed"_s
                            << u"exclamationmark.circle.fill"_s;
    QTest::newRow("waiting") << PreviewState::waiting << u"waiting"_s << u"Waiting for preview"_s << u"clock"_s;
    QTest::newRow("unverified") << PreviewState::unverified << u"unverified"_s << u"Latest build needs verification"_s
                                << u"questionmark.circle"_s;
    QTest::newRow("draft") << PreviewState::draft << u"draft"_s << u"Draft pull request"_s << u"clock"_s;
    QTest::newRow("closed") << PreviewState::closed << u"closed"_s << u"Pull request closed"_s << u"archivebox"_s;
    QTest::newRow("unavailable") << PreviewState::unavailable << u"unavailable"_s << u"Couldn\u2019t check this PR"_s
                                 << u"questionmark.circle"_s;
}

// Goes from the enum value to its raw text and back, so two states sharing a raw text could not
// both pass.
void TestWatchedPR::stateTexts()
{
    QFETCH(PreviewState::Value, state);
    QFETCH(QString, raw);

    const PreviewState preview(state);
    QCOMPARE(preview.rawValue(), raw);
    QTEST(preview.title(), "title");
    QTEST(preview.symbol(), "symbol");
    const auto decoded = PreviewState::fromRawValue(raw);
    QVERIFY(decoded);
    QCOMPARE(PreviewState::Value(*decoded), state);
}

// Raw values match exactly: neither case nor surrounding spaces are forgiven, and the displayed
// title is not accepted in place of the raw text.
void TestWatchedPR::unknownRawValues_data()
{
    QTest::addColumn<QString>("raw");
    QTest::newRow("capitalised") << u"Ready"_s;
    QTest::newRow("upper case") << u"UNAVAILABLE"_s;
    QTest::newRow("title instead of raw") << u"Ready to review"_s;
    QTest::newRow("leading space") << u" ready"_s;
    QTest::newRow("trailing space") << u"ready "_s;
    QTest::newRow("empty") << u""_s;
    QTest::newRow("unknown word") << u"pending"_s;
}

void TestWatchedPR::unknownRawValues()
{
    QFETCH(QString, raw);
    QVERIFY(!PreviewState::fromRawValue(raw));

    // The same text is tried inside an otherwise valid record, so the state is the only possible
    // reason for the failure. Even an empty state counts as corrupted, not as missing, because the
    // key is there.
    QJsonObject object = minimalObject();
    object.insert(u"state"_s, raw);
    try {
        WatchedPR::fromJson(bytesOf(object));
        QFAIL("a record with an unknown state decoded");
    } catch (const DecodingError &error) {
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

void TestWatchedPR::identity()
{
    const WatchedPR record = readyRecord();
    QCOMPARE(record.id(), prURL);

    // Everything but the URL differs from the full record, which shows that no other field feeds
    // into id().
    WatchedPR sameURL;
    sameURL.url = prURL;
    QCOMPARE(sameURL.id(), record.id());
}

void TestWatchedPR::cappedText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("capped");

    // This emoji takes two UTF-16 units, a high and a low surrogate, and QString sizes count units
    // rather than visible characters.
    const QString emoji = u"😀"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << u"Fix <b>footer</b>"_s << u"Fix <b>footer</b>"_s;
    QTest::newRow("exactly the limit") << QString(256, u'a') << QString(256, u'a');
    // The ellipsis counts towards the limit: 257 units become 255 plus the ellipsis, 256 in total.
    QTest::newRow("one over") << QString(257, u'a') << QString(255, u'a') + u'…';
    // Keeping 255 units would include the high surrogate at index 254 without its partner. The cut
    // moves back by one instead, leaving 254 units plus the ellipsis, 255 in total.
    QTest::newRow("emoji across the cut") << QString(254, u'a') + emoji + u"tail"_s << QString(254, u'a') + u'…';
    // Here the pair fills indexes 253 and 254, so it fits whole: 253 + 2 + 1 makes exactly 256.
    QTest::newRow("emoji just before the cut")
        << QString(253, u'a') + emoji + u"tail"_s << QString(253, u'a') + emoji + u'…';
    // 254 + 2 is exactly 256, so nothing is cut and no ellipsis is added.
    QTest::newRow("emoji that ends at the limit") << QString(254, u'a') + emoji << QString(254, u'a') + emoji;
    QTest::newRow("1 MB") << QString(1 << 20, u'x') << QString(255, u'x') + u'…';
}

void TestWatchedPR::cappedText()
{
    QFETCH(QString, title);
    const QString capped = WatchedPR::capped(title);
    QTEST(capped, "capped");
    QVERIFY(capped.size() <= WatchedPR::textLimit);
    // A high surrogate at the end would be half a character. The empty check comes first because
    // back() must not be called on an empty string.
    QVERIFY(capped.isEmpty() || !capped.back().isHighSurrogate());
}

void TestWatchedPR::notificationKey_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("headSHA");
    QTest::addColumn<QString>("key");

    QTest::newRow("url and commit") << prURL << sha << prURL + u'|' + sha;
    QTest::newRow("empty commit ends with the bar")
        << prURL << u""_s << u"https://github.com/example-org/site/pull/123|"_s;
    // The key joins both parts verbatim: upper case letters and the trailing slash stay, so
    // differently written URLs give different keys.
    QTest::newRow("taken as given") << u"https://GitHub.com/Example-Org/Site/pull/123/"_s << u"ABCDEF"_s
                                    << u"https://GitHub.com/Example-Org/Site/pull/123/|ABCDEF"_s;
}

void TestWatchedPR::notificationKey()
{
    QFETCH(QString, url);
    QFETCH(QString, headSHA);
    WatchedPR record = readyRecord();
    record.url = url;
    record.headSHA = headSHA;
    QTEST(record.notificationKey(), "key");
}

// Each row states whether a precedes b under both orders. Two true values mean that a goes first
// whichever way dates run, as happens with URL ties and undated records; two false values mean
// that b goes first both ways or that the two are equal.
void TestWatchedPR::order_data()
{
    QTest::addColumn<std::optional<QDateTime>>("aCreated");
    QTest::addColumn<QString>("aURL");
    QTest::addColumn<std::optional<QDateTime>>("bCreated");
    QTest::addColumn<QString>("bURL");
    QTest::addColumn<bool>("aFirstWhenNewestFirst");
    QTest::addColumn<bool>("aFirstWhenOldestFirst");

    const std::optional<QDateTime> undated;
    const std::optional<QDateTime> may(utc(2024, 5, 1, 12));
    const std::optional<QDateTime> june(utc(2024, 6, 1));

    QTest::newRow("a newer") << june << pull(1) << may << pull(2) << true << false;
    QTest::newRow("a older") << may << pull(1) << june << pull(2) << false << true;
    // The URLs would put b first, so this passes only if the date is compared before the URL and
    // to the millisecond.
    QTest::newRow("one millisecond apart")
        << std::optional(may->addMSecs(1)) << pull(2) << may << pull(1) << true << false;
    // With equal dates the URL decides as text, in the same direction for both orders: "10"
    // precedes "9" because "1" sorts before "9".
    QTest::newRow("same time, url decides by text") << may << pull(10) << may << pull(9) << true << true;
    QTest::newRow("same time, url decides by text, swapped") << may << pull(9) << may << pull(10) << false << false;
    // 14:00 at two hours east of UTC is the same instant as 12:00 UTC, so the dates tie and the
    // URL decides.
    QTest::newRow("same instant in other zones")
        << std::optional(may->toOffsetFromUtc(7200)) << pull(10) << may << pull(9) << true << true;
    QTest::newRow("undated a goes last") << undated << pull(1) << may << pull(2) << false << false;
    QTest::newRow("dated a goes first") << may << pull(2) << undated << pull(1) << true << true;
    // Together with the next row this rules out treating a missing date as some extreme date:
    // undated records go last in both orders, even against the years 1 and 9999.
    QTest::newRow("very old dated a still before undated")
        << std::optional(utc(1, 1, 1)) << pull(2) << undated << pull(1) << true << true;
    QTest::newRow("far future dated a still before undated")
        << std::optional(utc(9999, 12, 31)) << pull(2) << undated << pull(1) << true << true;
    QTest::newRow("both undated, url decides") << undated << pull(10) << undated << pull(9) << true << true;
    QTest::newRow("both undated, url decides, swapped") << undated << pull(9) << undated << pull(10) << false << false;
    // A record must not precede itself; std::sort requires this of its comparison function.
    QTest::newRow("same record") << may << pull(1) << may << pull(1) << false << false;
    QTest::newRow("same undated record") << undated << pull(1) << undated << pull(1) << false << false;
}

void TestWatchedPR::order()
{
    QFETCH(std::optional<QDateTime>, aCreated);
    QFETCH(QString, aURL);
    QFETCH(std::optional<QDateTime>, bCreated);
    QFETCH(QString, bURL);

    const WatchedPR a = dated(aURL, aCreated);
    const WatchedPR b = dated(bURL, bCreated);
    QTEST(WatchedPR::newestFirst(a, b), "aFirstWhenNewestFirst");
    QTEST(WatchedPR::oldestFirst(a, b), "aFirstWhenOldestFirst");
}

void TestWatchedPR::sortsAList()
{
    // Two records share the date 1 May and two have none, so both kinds of tie must be settled by
    // URL.
    const QList<WatchedPR> records{
        dated(pull(2), std::nullopt),  dated(pull(1), utc(2024, 3, 1)),  dated(pull(9), utc(2024, 5, 1)),
        dated(pull(11), std::nullopt), dated(pull(10), utc(2024, 5, 1)), dated(pull(3), utc(2024, 1, 1)),
    };
    // Section -1 is the text after the last slash, which reduces each URL to its number for a
    // readable comparison.
    const auto urls = [](const QList<WatchedPR> &list) {
        QStringList result;
        for (const WatchedPR &record : list)
            result.append(record.url.section(u'/', -1));
        return result;
    };
    // 10 and 9 tie on the newest date and 11 and 2 are undated; both pairs are in text order, here
    // and in the oldest-first list.
    const QStringList newest{u"10"_s, u"9"_s, u"1"_s, u"3"_s, u"11"_s, u"2"_s};
    const QStringList oldest{u"3"_s, u"1"_s, u"10"_s, u"9"_s, u"11"_s, u"2"_s};

    // The result must not depend on where the records started.
    for (qsizetype start = 0; start < records.size(); ++start) {
        // Rotates the list by start places: with start 2 the numbers 2, 1, 9, 11, 10, 3 become 9,
        // 11, 10, 3, 2, 1.
        QList<WatchedPR> list = records.mid(start) + records.first(start);
        std::sort(list.begin(), list.end(), WatchedPR::newestFirst);
        QCOMPARE(urls(list), newest);
        // Reversing puts the tied pairs the wrong way round before the second sort, so the right
        // result cannot be left over from the first.
        std::reverse(list.begin(), list.end());
        std::sort(list.begin(), list.end(), WatchedPR::oldestFirst);
        QCOMPARE(urls(list), oldest);
    }
}

void TestWatchedPR::roundTrip_data()
{
    QTest::addColumn<WatchedPR>("record");

    QTest::newRow("ready with every field") << readyRecord();

    WatchedPR record = readyRecord();
    record.state = PreviewState::unavailable;
    record.previewURL.reset();
    record.createdAt.reset();
    record.updatedAt.reset();
    // headSHA is a required key, so an empty commit has to be written as an empty string; leaving
    // it out would make the record undecodable.
    record.headSHA.clear();
    record.actionURL = prURL;
    QTest::newRow("no optionals, empty commit") << record;

    record = readyRecord();
    record.state = PreviewState::building;
    record.previewURL.reset();
    // This lies before the reference date and has a fraction, giving -31622400.999 seconds.
    // Negative values must keep their milliseconds too.
    record.checkedAt = utc(1999, 12, 31, 23, 59, 59, 1);
    record.createdAt = utc(1970, 1, 1);
    QTest::newRow("dates before the reference") << record;

    // These five states complete the eight, as ready, unavailable and building have rows above.
    for (const PreviewState::Value state : {PreviewState::failed, PreviewState::waiting, PreviewState::unverified,
                                            PreviewState::draft, PreviewState::closed}) {
        record = readyRecord();
        record.state = state;
        record.previewURL.reset();
        QTest::addRow("state %ls", qUtf16Printable(PreviewState(state).rawValue())) << record;
    }
}

void TestWatchedPR::roundTrip()
{
    QFETCH(WatchedPR, record);
    // Compares whole records, so a field lost or altered on the way makes the row fail, as does a
    // date that is off by a millisecond.
    QCOMPARE(WatchedPR::fromJson(record.toJson()), record);
}

void TestWatchedPR::writesDatesAsSecondsSinceReference()
{
    WatchedPR record = readyRecord();
    // The expected numbers count seconds from 2001-01-01 00:00 UTC. This date is 8521 days and
    // 45296 seconds later: 8521 * 86400 + 45296 = 736259696. One second before the reference gives
    // -1, and one minute 40.5 seconds after it gives 100.5.
    record.checkedAt = utc(2024, 5, 1, 12, 34, 56);
    record.createdAt = utc(2000, 12, 31, 23, 59, 59);
    record.updatedAt = utc(2001, 1, 1, 0, 1, 40, 500);

    const QJsonObject object = objectOf(record.toJson());
    QCOMPARE(object.value(u"checkedAt"_s).toDouble(), 736259696.0);
    QCOMPARE(object.value(u"createdAt"_s).toDouble(), -1.0);
    QCOMPARE(object.value(u"updatedAt"_s).toDouble(), 100.5);
    QCOMPARE(object.value(u"state"_s), QJsonValue(u"ready"_s));
    QCOMPARE(object.value(u"number"_s), QJsonValue(123));
    QCOMPARE(object.value(u"headSHA"_s), QJsonValue(sha));
    QCOMPARE(object.value(u"previewURL"_s), QJsonValue(*record.previewURL));
}

void TestWatchedPR::leavesOutAbsentOptionals()
{
    WatchedPR record = readyRecord();
    record.state = PreviewState::waiting;
    record.previewURL.reset();
    record.createdAt.reset();
    record.updatedAt.reset();

    const QJsonObject object = objectOf(record.toJson());
    QStringList keys = object.keys();
    keys.sort();
    // These are exactly the ten required keys. Unset optionals must vanish from the object rather
    // than appear as null, although decoding accepts both.
    QCOMPARE(keys, (QStringList{u"actionTitle"_s, u"actionURL"_s, u"checkedAt"_s, u"explanation"_s, u"headSHA"_s,
                                u"number"_s, u"repository"_s, u"state"_s, u"title"_s, u"url"_s}));
}

void TestWatchedPR::decodes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<WatchedPR>("expected");

    const WatchedPR minimal{
        u"Add search"_s,
        prURL,
        123,
        u"example-org/site"_s,
        sha,
        PreviewState::waiting,
        u"No preview check has run yet."_s,
        u"Open pull request"_s,
        prURL,
        std::nullopt,
        utc(2001, 1, 1),
        std::nullopt,
        std::nullopt,
    };
    // Fills the expected column for rows that should throw. It is never compared, because
    // decodes() checks the outcome first and stops there if such a row decodes after all.
    const WatchedPR none;

    QTest::newRow("optionals missing") << bytesOf(minimalObject()) << Outcome::Decodes << minimal;

    QJsonObject object = minimalObject();
    // For an optional key, null means the same as absence, and an unknown key is ignored, so the
    // result equals the minimal record.
    object.insert(u"previewURL"_s, QJsonValue::Null);
    object.insert(u"createdAt"_s, QJsonValue::Null);
    object.insert(u"updatedAt"_s, QJsonValue::Null);
    object.insert(u"somethingElse"_s, 1);
    QTest::newRow("optionals null, other keys") << bytesOf(object) << Outcome::Decodes << minimal;

    object = minimalObject();
    object.insert(u"state"_s, u"ready"_s);
    object.insert(u"previewURL"_s, u"https://preview.example.com/x"_s);
    // A double cannot hold .789 exactly, so the decoder has to arrive at 789 milliseconds despite
    // a tiny error in the number.
    object.insert(u"checkedAt"_s, 736259696.789);
    object.insert(u"createdAt"_s, -1);
    object.insert(u"updatedAt"_s, 100.5);
    WatchedPR full = minimal;
    full.state = PreviewState::ready;
    full.previewURL = u"https://preview.example.com/x"_s;
    full.checkedAt = utc(2024, 5, 1, 12, 34, 56, 789);
    full.createdAt = utc(2000, 12, 31, 23, 59, 59);
    full.updatedAt = utc(2001, 1, 1, 0, 1, 40, 500);
    QTest::newRow("optionals present, dates as seconds") << bytesOf(object) << Outcome::Decodes << full;

    const QStringList required{u"title"_s, u"url"_s,         u"number"_s,      u"repository"_s, u"headSHA"_s,
                               u"state"_s, u"explanation"_s, u"actionTitle"_s, u"actionURL"_s,  u"checkedAt"_s};
    // Two rows per key, twenty in all: a required key that is null is reported as missing, just
    // like one that is not there.
    for (const QString &key : required) {
        object = minimalObject();
        object.remove(key);
        QTest::addRow("%ls missing", qUtf16Printable(key)) << bytesOf(object) << Outcome::Missing << none;
        object = minimalObject();
        object.insert(key, QJsonValue::Null);
        QTest::addRow("%ls null", qUtf16Printable(key)) << bytesOf(object) << Outcome::Missing << none;
    }

    struct WrongType {
        const char *row;
        QString key;
        QJsonValue value;
    };
    // A value of the wrong type is corrupted, not missing, and this holds for optional keys as
    // well: only null or absence leaves them unset. Dates are accepted as numbers alone, and 123.5
    // is no valid pull request number.
    const QList<WrongType> wrongTypes{
        {"title as number", u"title"_s, 1},
        {"number with a fraction", u"number"_s, 123.5},
        {"state as number", u"state"_s, 0},
        {"checkedAt as date text", u"checkedAt"_s, u"2024-05-01T12:34:56Z"_s},
        {"createdAt as date text", u"createdAt"_s, u"2024-05-01T12:34:56Z"_s},
        {"updatedAt as boolean", u"updatedAt"_s, true},
        {"previewURL as number", u"previewURL"_s, 5},
    };
    for (const WrongType &wrong : wrongTypes) {
        object = minimalObject();
        object.insert(wrong.key, wrong.value);
        QTest::newRow(wrong.row) << bytesOf(object) << Outcome::Corrupted << none;
    }
    // Without any JSON there is no object in which a key could be missing, so empty input counts
    // as corrupted.
    QTest::newRow("empty input") << QByteArray() << Outcome::Corrupted << none;
}

void TestWatchedPR::decodes()
{
    QFETCH(QByteArray, json);
    QFETCH(Outcome, outcome);
    QFETCH(WatchedPR, expected);

    // One slot serves both kinds of row. If decoding returns, the row must have expected that
    // before the records are compared; if it throws, the error kind is translated to an Outcome
    // and checked against the row.
    try {
        const WatchedPR record = WatchedPR::fromJson(json);
        QCOMPARE(outcome, Outcome::Decodes);
        QCOMPARE(record, expected);
    } catch (const DecodingError &error) {
        QCOMPARE(outcomeOf(error.kind()), outcome);
    }
}

// The tests run without an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestWatchedPR)
#include "tst_watchedpr.moc"
