/*
 * Checks how a settings value builds its search query, compares with others, and travels to JSON
 * and back. Most checks are table-driven: a method ending in _data fills typed columns, and Qt
 * Test runs its partner once per row. Most decoding rows start from one complete JSON object and
 * change a single key, so a failing row points at that key. Reading reports trouble by throwing
 * DecodingError, which is turned into an Outcome and compared with the row; writing reports it by
 * returning an empty optional.
 */
#include "DecodingError.h"
#include "WatcherSettings.h"
#include "support/DecodingOutcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// What decoding a piece of JSON should come to.
// A settings object with every key in place; rows replace or remove one.
QJsonObject validObject()
{
    // Built afresh on each call, so a row can insert or remove keys without spoiling the object
    // the next row starts from.
    return {
        {u"scope"_s, u"org:example-org"_s},
        {u"botLogin"_s, u"deploy-bot"_s},
        {u"completionCheck"_s, u"Deploy done"_s},
        {u"interval"_s, 300},
    };
}

QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Test columns carry their values in QVariant, so the type has to be known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(WatcherSettings)

class TestWatcherSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void query_data();
    void query();
    void equality_data();
    void equality();
    void roundTrip_data();
    void roundTrip();
    void writesTheFourKeys();
    void decodes_data();
    void decodes();
    void refusesToWriteNonFiniteInterval_data();
    void refusesToWriteNonFiniteInterval();
};

void TestWatcherSettings::defaults()
{
    const WatcherSettings settings;
    QCOMPARE(settings.scope, u"author:@me"_s);
    QCOMPARE(settings.botLogin, u"quenlar-deploy-preview"_s);
    QCOMPARE(settings.completionCheck, u"Mark Preview Deployments Success"_s);
    QCOMPARE(settings.interval, 120.0);
}

void TestWatcherSettings::query_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("expected");

    // The scope comes from the class while the expected text spells it out, so a changed default
    // scope fails here.
    QTest::newRow("default scope") << WatcherSettings().scope
                                   << u"is:pr is:open label:\"preview changes\" author:@me"_s;
    QTest::newRow("empty scope keeps one trailing space") << u""_s << u"is:pr is:open label:\"preview changes\" "_s;
    // The expected text has three spaces after the label: the one separator and the two the scope
    // begins with.
    QTest::newRow("surrounding spaces kept")
        << u"  repo:example-org/site  "_s << u"is:pr is:open label:\"preview changes\"   repo:example-org/site  "_s;
    QTest::newRow("quotes not escaped")
        << u"label:\"needs review\" -author:app/bot"_s
        << u"is:pr is:open label:\"preview changes\" label:\"needs review\" -author:app/bot"_s;
    QTest::newRow("non-ascii kept") << u"org:ümlaut"_s << u"is:pr is:open label:\"preview changes\" org:ümlaut"_s;
}

void TestWatcherSettings::query()
{
    QFETCH(QString, scope);
    WatcherSettings settings;
    settings.scope = scope;
    QTEST(settings.query(), "expected");
}

void TestWatcherSettings::equality_data()
{
    QTest::addColumn<WatcherSettings>("other");
    QTest::addColumn<bool>("equal");

    QTest::newRow("defaults") << WatcherSettings() << true;
    // One object serves all the rows below: assigning {} restores the defaults before the next
    // field is altered, so each row differs from them in one field only.
    WatcherSettings changed;
    changed.scope = u"author:@Me"_s;
    QTest::newRow("scope differs in case") << changed << false;
    changed = {};
    changed.botLogin += u' ';
    QTest::newRow("bot login with trailing space") << changed << false;
    changed = {};
    changed.completionCheck = changed.completionCheck.toLower();
    QTest::newRow("check name differs in case") << changed << false;
    changed = {};
    changed.interval = 120.5;
    QTest::newRow("interval differs") << changed << false;
}

void TestWatcherSettings::equality()
{
    QFETCH(WatcherSettings, other);
    QFETCH(bool, equal);
    const WatcherSettings defaults;
    QCOMPARE(defaults == other, equal);
    QCOMPARE(other == defaults, equal);
    QCOMPARE(defaults != other, !equal);
}

void TestWatcherSettings::roundTrip_data()
{
    QTest::addColumn<WatcherSettings>("settings");

    QTest::newRow("defaults") << WatcherSettings();
    // Empty strings and zero are values like others here; reading them back must not swap in the
    // defaults.
    QTest::newRow("empty strings, zero interval") << WatcherSettings{u""_s, u""_s, u""_s, 0};
    QTest::newRow("quotes, backslashes, line breaks")
        << WatcherSettings{u"label:\"a b\" repo:x/y\\z"_s, u"bot[bot]\n"_s, u"  Deploy \u2019done\u2019 "_s, 60};
    QTest::newRow("fractional interval") << WatcherSettings{u"author:@me"_s, u"b"_s, u"c"_s, 90.25};
    QTest::newRow("negative interval") << WatcherSettings{u"s"_s, u"b"_s, u"c"_s, -1};
    QTest::newRow("huge interval") << WatcherSettings{u"s"_s, u"b"_s, u"c"_s, 1e300};
    // The smallest positive double: written with too few digits, or through an integer, it would
    // come back as something else.
    QTest::newRow("smallest interval") << WatcherSettings{u"s"_s, u"b"_s, u"c"_s,
                                                          std::numeric_limits<double>::denorm_min()};
}

void TestWatcherSettings::roundTrip()
{
    QFETCH(WatcherSettings, settings);
    const auto bytes = settings.toJson();
    // toJson gives an empty optional when it refuses, and the dereference below needs a value.
    QVERIFY(bytes);
    QCOMPARE(WatcherSettings::fromJson(*bytes), settings);
}

void TestWatcherSettings::writesTheFourKeys()
{
    const WatcherSettings settings{u" org:example-org "_s, u"deploy-bot"_s, u"Deploy done"_s, 90.5};
    const auto bytes = settings.toJson();
    QVERIFY(bytes);
    QJsonParseError error;
    // Parsed with Qt's own parser rather than fromJson, so a key misspelt in both toJson and
    // fromJson would still show.
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isObject());
    const QJsonObject expected{
        {u"scope"_s, u" org:example-org "_s},
        {u"botLogin"_s, u"deploy-bot"_s},
        {u"completionCheck"_s, u"Deploy done"_s},
        {u"interval"_s, 90.5},
    };
    QCOMPARE(document.object(), expected);
}

void TestWatcherSettings::decodes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<WatcherSettings>("expected");

    const WatcherSettings decoded{u"org:example-org"_s, u"deploy-bot"_s, u"Deploy done"_s, 300};
    // Filler for the rows that must not decode: a row supplies every column, but this one is
    // compared only after a successful decode.
    const WatcherSettings none;

    QTest::newRow("all keys") << bytesOf(validObject()) << Outcome::Decodes << decoded;
    QJsonObject object = validObject();
    object.insert(u"theme"_s, u"pink"_s);
    // Key names are case-sensitive: a text under "Interval" must not disturb the number under
    // "interval".
    object.insert(u"Interval"_s, u"not a number"_s);
    QTest::newRow("other keys ignored") << bytesOf(object) << Outcome::Decodes << decoded;
    QTest::newRow("integer interval") << QByteArray(R"({"scope":"org:example-org","botLogin":"deploy-bot",)"
                                                    R"("completionCheck":"Deploy done","interval":300})")
                                      << Outcome::Decodes << decoded;
    QTest::newRow("fractional interval") << QByteArray(
        R"({"scope":"org:example-org","botLogin":"deploy-bot","completionCheck":"Deploy done","interval":90.5})")
                                         << Outcome::Decodes
                                         << WatcherSettings{u"org:example-org"_s, u"deploy-bot"_s, u"Deploy done"_s,
                                                            90.5};
    // In a raw literal \t and \n stay two characters each; the JSON parser makes them a tab and a
    // line break, which must survive.
    QTest::newRow("strings not trimmed") << QByteArray(
        R"({"scope":" a ","botLogin":"\tb","completionCheck":"c\n","interval":1})")
                                         << Outcome::Decodes << WatcherSettings{u" a "_s, u"\tb"_s, u"c\n"_s, 1};

    const QStringList keys{u"scope"_s, u"botLogin"_s, u"completionCheck"_s, u"interval"_s};
    // Two rows for each of the four keys: a key left out and a key set to null both count as
    // Missing, not as Corrupted.
    for (const QString &key : keys) {
        object = validObject();
        object.remove(key);
        QTest::addRow("%ls missing", qUtf16Printable(key)) << bytesOf(object) << Outcome::Missing << none;
        object = validObject();
        object.insert(key, QJsonValue::Null);
        QTest::addRow("%ls null", qUtf16Printable(key)) << bytesOf(object) << Outcome::Missing << none;
    }
    struct WrongType {
        const char *row;
        QString key;
        QJsonValue value;
    };
    // A value of the wrong JSON type is Corrupted and is not converted: the text "120" does not
    // become the number 120.
    const QList<WrongType> wrongTypes{
        {"scope as number", u"scope"_s, 5},
        {"botLogin as boolean", u"botLogin"_s, true},
        {"completionCheck as array", u"completionCheck"_s, QJsonArray{u"Deploy done"_s}},
        {"interval as string", u"interval"_s, u"120"_s},
    };
    for (const WrongType &wrong : wrongTypes) {
        object = validObject();
        object.insert(wrong.key, wrong.value);
        QTest::newRow(wrong.row) << bytesOf(object) << Outcome::Corrupted << none;
    }
    // The text ends after a comma, so it is not JSON at all. That counts as Corrupted, although
    // three keys are absent too.
    QTest::newRow("broken json") << QByteArray(R"({"scope":"org:example-org",)") << Outcome::Corrupted << none;
}

void TestWatcherSettings::decodes()
{
    QFETCH(QByteArray, json);
    QFETCH(Outcome, outcome);
    QFETCH(WatcherSettings, expected);

    // Both ways out check the outcome. A row that expects Missing but decodes fails on the first
    // comparison; a row that expects Decodes but throws fails in the handler.
    try {
        const WatcherSettings settings = WatcherSettings::fromJson(json);
        QCOMPARE(outcome, Outcome::Decodes);
        QCOMPARE(settings, expected);
    } catch (const DecodingError &error) {
        QCOMPARE(outcomeOf(error.kind()), outcome);
    }
}

void TestWatcherSettings::refusesToWriteNonFiniteInterval_data()
{
    // JSON has no way to write these three numbers.
    QTest::addColumn<double>("interval");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
}

void TestWatcherSettings::refusesToWriteNonFiniteInterval()
{
    QFETCH(double, interval);
    WatcherSettings settings;
    settings.interval = interval;
    // The refusal is an empty optional, not an exception and not bytes holding null in place of
    // the number.
    QCOMPARE(settings.toJson(), std::optional<QByteArray>());
}

QTEST_APPLESS_MAIN(TestWatcherSettings)
#include "tst_watchersettings.moc"
