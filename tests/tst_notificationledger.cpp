/*
 * Checks the ledger that decides whether a pull request's preview earns an alert and remembers
 * what was announced. The readyRecord helper builds a record that qualifies, and the tests vary
 * its state, commit, link or address to see what changes the answer. The ledger's state is a set
 * of url|commit keys: shouldNotify reads it, record adds to it, and toJson and fromJson carry it
 * to bytes and back. Each test function makes its own ledger, so nothing depends on the order they
 * run in.
 */
#include "DecodingError.h"
#include "NotificationLedger.h"
#include "support/DecodingOutcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString prURL = u"https://github.com/example-org/site/pull/42"_s;
const QString firstCommit = u"1111111111111111111111111111111111111111"_s;
const QString secondCommit = u"2222222222222222222222222222222222222222"_s;

// Fields are filled by position, so this list must follow the member order of WatchedPR. An empty
// headSHA still leaves the preview link set, so the row with an empty commit is turned down for
// the commit and not for a missing link.
WatchedPR readyRecord(const QString &url = prURL, const QString &headSHA = firstCommit)
{
    const QString preview = u"https://preview.example.com/commit/"_s + headSHA + u'/';
    return {
        u"Tidy the footer"_s,
        url,
        42,
        u"example-org/site"_s,
        headSHA,
        PreviewState::ready,
        u"The preview of the latest commit is ready."_s,
        u"Open preview"_s,
        preview,
        preview,
        QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC),
        std::nullopt,
        std::nullopt,
    };
}

} // namespace

// QTest carries column values through Qt's meta-type system, so the types used in addColumn and
// QFETCH are declared to it.
Q_DECLARE_METATYPE(PreviewState::Value)
Q_DECLARE_METATYPE(QSet<QString>)

class TestNotificationLedger : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty();
    void shouldNotify_data();
    void shouldNotify();
    void recordingSilencesTheSameCommit();
    void newCommitNotifiesAgain();
    void recordsWhateverTheState();
    void urlsDifferingInCaseAreDifferentKeys();
    void writesCompactJson();
    void roundTrip_data();
    void roundTrip();
    void reads_data();
    void reads();
};

void TestNotificationLedger::startsEmpty()
{
    const NotificationLedger ledger;
    QVERIFY(ledger.delivered.isEmpty());
    QVERIFY(ledger.shouldNotify(readyRecord()));
}

// The first row is the one case that expects an alert; every later row changes just one of its
// conditions: the link, the commit or the state.
void TestNotificationLedger::shouldNotify_data()
{
    QTest::addColumn<PreviewState::Value>("state");
    QTest::addColumn<QString>("headSHA");
    QTest::addColumn<bool>("hasPreviewURL");
    QTest::addColumn<bool>("expected");

    QTest::newRow("ready, link, new key") << PreviewState::ready << firstCommit << true << true;
    QTest::newRow("ready without link") << PreviewState::ready << firstCommit << false << false;
    QTest::newRow("ready with empty commit") << PreviewState::ready << u""_s << true << false;
    // The states are listed by hand, so a newly added state is not covered until it is put here.
    for (const PreviewState::Value state :
         {PreviewState::building, PreviewState::failed, PreviewState::waiting, PreviewState::unverified,
          PreviewState::draft, PreviewState::closed, PreviewState::unavailable}) {
        // A link that should not be there must not earn an alert either.
        QTest::addRow("%ls with link", qUtf16Printable(PreviewState(state).rawValue()))
            << state << firstCommit << true << false;
    }
}

void TestNotificationLedger::shouldNotify()
{
    QFETCH(PreviewState::Value, state);
    QFETCH(QString, headSHA);
    QFETCH(bool, hasPreviewURL);
    QFETCH(bool, expected);

    WatchedPR record = readyRecord(prURL, headSHA);
    record.state = state;
    if (!hasPreviewURL)
        record.previewURL.reset();

    NotificationLedger ledger;
    // Seeds two near misses: the same commit under another pull request, and this address with no
    // commit. A match on either part alone would wrongly silence the first row.
    ledger.delivered = {u"https://github.com/example-org/site/pull/7|"_s + firstCommit, prURL};
    QCOMPARE(ledger.shouldNotify(record), expected);

    // A known key never earns an alert, whatever else holds.
    ledger.delivered.insert(record.notificationKey());
    // In the first row this turns the answer from true to false; in the others it stays false.
    QVERIFY(!ledger.shouldNotify(record));
}

void TestNotificationLedger::recordingSilencesTheSameCommit()
{
    NotificationLedger ledger;
    const WatchedPR record = readyRecord();
    QVERIFY(ledger.shouldNotify(record));

    ledger.record(record);
    // Pins the key format, the address, a bar, then the commit. Stored keys are compared as whole
    // strings, so a changed format would no longer match keys saved earlier.
    QCOMPARE(ledger.delivered, QSet<QString>{prURL + u'|' + firstCommit});
    QVERIFY(!ledger.shouldNotify(record));

    // Recording twice is harmless because the set holds one copy of a key.
    ledger.record(record);
    QCOMPARE(ledger.delivered.size(), 1);
    // A separately built record with equal fields is silenced too, so the key counts and not the
    // object.
    QVERIFY(!ledger.shouldNotify(readyRecord()));
}

void TestNotificationLedger::newCommitNotifiesAgain()
{
    NotificationLedger ledger;
    ledger.record(readyRecord(prURL, firstCommit));

    const WatchedPR pushedAgain = readyRecord(prURL, secondCommit);
    QVERIFY(ledger.shouldNotify(pushedAgain));
    ledger.record(pushedAgain);
    QVERIFY(!ledger.shouldNotify(pushedAgain));
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    QCOMPARE(ledger.delivered, (QSet<QString>{prURL + u'|' + firstCommit, prURL + u'|' + secondCommit}));

    // Going back to an announced commit stays silent.
    QVERIFY(!ledger.shouldNotify(readyRecord(prURL, firstCommit)));
}

void TestNotificationLedger::recordsWhateverTheState()
{
    NotificationLedger ledger;
    // This record could not earn an alert itself, with a failed state and no link, which shows
    // that record stores the key without asking shouldNotify first.
    WatchedPR failed = readyRecord();
    failed.state = PreviewState::failed;
    failed.previewURL.reset();
    ledger.record(failed);
    QCOMPARE(ledger.delivered, QSet<QString>{failed.notificationKey()});

    // The key is shared with the ready record of the same commit.
    QVERIFY(!ledger.shouldNotify(readyRecord()));
}

void TestNotificationLedger::urlsDifferingInCaseAreDifferentKeys()
{
    NotificationLedger ledger;
    ledger.record(readyRecord(u"https://github.com/example-org/site/pull/42"_s));

    // The commit is the same, so the keys differ only in letter case, and the set grows from one
    // to two.
    const WatchedPR otherCase = readyRecord(u"https://github.com/Example-Org/Site/pull/42"_s);
    QVERIFY(ledger.shouldNotify(otherCase));
    ledger.record(otherCase);
    QCOMPARE(ledger.delivered.size(), 2);
}

void TestNotificationLedger::writesCompactJson()
{
    // An empty ledger still writes its array, because fromJson reports an object without it as
    // missing data.
    QCOMPARE(NotificationLedger().toJson(), QByteArray(R"({"delivered":[]})"));

    NotificationLedger ledger;
    ledger.record(readyRecord(prURL, firstCommit));
    ledger.record(readyRecord(prURL, secondCommit));
    ledger.record(readyRecord(u"https://github.com/example-org/docs/pull/3"_s, firstCommit));

    const QByteArray bytes = ledger.toJson();
    // None of the recorded keys contains white space, so any found here would come from the
    // formatting.
    QVERIFY2(!bytes.contains(' ') && !bytes.contains('\n') && !bytes.contains('\t'), bytes.constData());
    QVERIFY2(bytes.startsWith("{\"delivered\":[\""), bytes.constData());

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.object().keys(), QStringList{u"delivered"_s});
    // QSet has no fixed order, so the keys are compared as a set. The size is checked first
    // because turning the list into a set would hide a key written twice.
    const QStringList keys = document.object().value(u"delivered"_s).toVariant().toStringList();
    QCOMPARE(keys.size(), 3);
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()), ledger.delivered);
}

void TestNotificationLedger::roundTrip_data()
{
    QTest::addColumn<QSet<QString>>("keys");

    QTest::newRow("empty") << QSet<QString>();
    QTest::newRow("one") << QSet<QString>{prURL + u'|' + firstCommit};
    QTest::newRow("several, with an empty commit") << QSet<QString>{
        prURL + u'|' + firstCommit,
        prURL + u'|' + secondCommit,
        u"https://github.com/example-org/site/pull/7|"_s,
        u"https://github.com/Example-Org/Site/pull/42|"_s + firstCommit,
    };
    // Covers quotes, a backslash, a line break, a character beyond 16 bits and an empty key, which
    // must all survive escaping and UTF-8.
    QTest::newRow("characters that need escaping") << QSet<QString>{
        u"https://github.com/a/b/pull/1|\"quoted\"\\"_s,
        u"line\nbreak|\u2019\U0001F680"_s,
        u""_s,
    };
}

void TestNotificationLedger::roundTrip()
{
    QFETCH(QSet<QString>, keys);
    const NotificationLedger ledger{keys};
    const NotificationLedger read = NotificationLedger::fromJson(ledger.toJson());
    QCOMPARE(read.delivered, keys);
}

// Rows that decode give the expected keys; rows that fail pass an empty set that is never
// compared.
void TestNotificationLedger::reads_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QSet<QString>>("expected");

    const QSet<QString> none;
    QTest::newRow("empty array") << QByteArray(R"({"delivered":[]})") << Outcome::Decodes << none;
    QTest::newRow("keys") << QByteArray(R"({"delivered":["a|1","b|2"]})") << Outcome::Decodes
                          << QSet<QString>{u"a|1"_s, u"b|2"_s};
    QTest::newRow("repeated keys collapse")
        << QByteArray(R"({"delivered":["a|1","b|2","a|1"]})") << Outcome::Decodes << QSet<QString>{u"a|1"_s, u"b|2"_s};
    QTest::newRow("other keys ignored") << QByteArray(R"({"version":2,"delivered":["a|1"],"muted":null})")
                                        << Outcome::Decodes << QSet<QString>{u"a|1"_s};
    QTest::newRow("written with spaces and line breaks")
        << QByteArray("{\n  \"delivered\" : [\n    \"a|1\"\n  ]\n}\n") << Outcome::Decodes << QSet<QString>{u"a|1"_s};
    QTest::newRow("keys not trimmed or folded")
        << QByteArray(R"({"delivered":[" A|1","a|1 "]})") << Outcome::Decodes << QSet<QString>{u" A|1"_s, u"a|1 "_s};

    QTest::newRow("empty object") << QByteArray("{}") << Outcome::Missing << none;
    // A null array counts as missing, like an absent one, while a value of the wrong type counts
    // as corrupted.
    QTest::newRow("null") << QByteArray(R"({"delivered":null})") << Outcome::Missing << none;
    QTest::newRow("string instead of array") << QByteArray(R"({"delivered":"a|1"})") << Outcome::Corrupted << none;
    // No bytes at all is an error and not an empty ledger, so a caller must handle a blank file
    // itself.
    QTest::newRow("empty file") << QByteArray() << Outcome::Corrupted << none;
    QTest::newRow("cut short") << QByteArray(R"({"delivered":["a|1")") << Outcome::Corrupted << none;
}

void TestNotificationLedger::reads()
{
    QFETCH(QByteArray, json);
    QFETCH(Outcome, outcome);
    QFETCH(QSet<QString>, expected);

    // Both paths end in a check. If a row expected to fail decodes, the first comparison stops it
    // before the keys are looked at; if one expected to decode throws, the catch block compares
    // the error's outcome with Decodes.
    try {
        const NotificationLedger ledger = NotificationLedger::fromJson(json);
        QCOMPARE(outcome, Outcome::Decodes);
        QCOMPARE(ledger.delivered, expected);
    } catch (const DecodingError &error) {
        QCOMPARE(outcomeOf(error.kind()), outcome);
    }
}

QTEST_APPLESS_MAIN(TestNotificationLedger)
#include "tst_notificationledger.moc"
