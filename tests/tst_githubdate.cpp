/*
 * Checks GitHubDate::parse against two tables of timestamps, one it must turn into a date and one
 * it must refuse. QtTest runs each _data slot before the slot of the same name, then runs that
 * slot once per row, passing the columns through QFETCH. Accepted rows are compared with moments
 * built by utc(). Refused rows must give back an empty optional, so a bad text is an ordinary
 * result here and not an exception.
 */
#include "GitHubDate.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// QtTest keeps row values by their meta-type, so a type used as a column has to be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Builds the expected moment in UTC; for rows with an offset the caller does the conversion by
// hand.
QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC);
}

} // namespace

class TestGitHubDate : public QObject
{
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void refuses_data();
    void refuses();
};

void TestGitHubDate::accepts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("utc") << u"2024-05-01T12:34:56Z"_s << utc(2024, 5, 1, 12, 34, 56);
    QTest::newRow("offset east") << u"2024-05-01T12:34:56+02:00"_s << utc(2024, 5, 1, 10, 34, 56);
    // UTC is local time minus the offset, so a western offset is added: 12:34:56 plus 5:30 is
    // 18:04:56.
    QTest::newRow("offset west with minutes") << u"2024-05-01T12:34:56-05:30"_s << utc(2024, 5, 1, 18, 4, 56);
    QTest::newRow("zero offset") << u"2024-05-01T12:34:56+00:00"_s << utc(2024, 5, 1, 12, 34, 56);
    QTest::newRow("offset moves to the previous year") << u"2024-01-01T01:00:00+02:00"_s << utc(2023, 12, 31, 23, 0, 0);
    QTest::newRow("milliseconds") << u"2024-05-01T12:34:56.789Z"_s << utc(2024, 5, 1, 12, 34, 56, 789);
    // The fraction is a decimal part of a second, not a count of milliseconds: .5 means 500 ms,
    // not 5.
    QTest::newRow("one fraction digit") << u"2024-05-01T12:34:56.5Z"_s << utc(2024, 5, 1, 12, 34, 56, 500);
    QTest::newRow("microseconds kept to the millisecond")
        << u"2024-05-01T12:34:56.123456Z"_s << utc(2024, 5, 1, 12, 34, 56, 123);
    QTest::newRow("fraction with offset") << u"2024-05-01T12:34:56.250+02:00"_s << utc(2024, 5, 1, 10, 34, 56, 250);
    QTest::newRow("leap day") << u"2024-02-29T00:00:00Z"_s << utc(2024, 2, 29, 0, 0, 0);
    QTest::newRow("last second of the day") << u"2023-12-31T23:59:59Z"_s << utc(2023, 12, 31, 23, 59, 59);
}

void TestGitHubDate::accepts()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const auto date = GitHubDate::parse(text);
    // QVERIFY returns from the slot on an empty optional, so the dereferences below are reached
    // only with a value.
    QVERIFY(date);
    QCOMPARE(date->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    // Callers compare and show these values; they must not carry the offset along.
    QCOMPARE(date->timeSpec(), Qt::UTC);
}

void TestGitHubDate::refuses_data()
{
    // The column is optional because parse also takes an absent text, which must lead to an absent
    // date.
    QTest::addColumn<std::optional<QString>>("text");

    QTest::newRow("no text") << std::optional<QString>();
    QTest::newRow("empty") << std::optional(u""_s);
    QTest::newRow("date alone") << std::optional(u"2024-05-01"_s);
    QTest::newRow("no zone") << std::optional(u"2024-05-01T12:34:56"_s);
    QTest::newRow("lowercase t") << std::optional(u"2024-05-01t12:34:56Z"_s);
    QTest::newRow("lowercase z") << std::optional(u"2024-05-01T12:34:56z"_s);
    QTest::newRow("space instead of T") << std::optional(u"2024-05-01 12:34:56Z"_s);
    QTest::newRow("missing seconds") << std::optional(u"2024-05-01T12:34Z"_s);
    QTest::newRow("single-digit month") << std::optional(u"2024-5-01T12:34:56Z"_s);
    QTest::newRow("two-digit year") << std::optional(u"24-05-01T12:34:56Z"_s);
    QTest::newRow("month 13") << std::optional(u"2024-13-01T12:34:56Z"_s);
    QTest::newRow("month 0") << std::optional(u"2024-00-01T12:34:56Z"_s);
    QTest::newRow("day 0") << std::optional(u"2024-05-00T12:34:56Z"_s);
    // The day is within 1 to 31, so only a check against the length of the month refuses it.
    QTest::newRow("april 31") << std::optional(u"2024-04-31T12:34:56Z"_s);
    QTest::newRow("february 29 of a common year") << std::optional(u"2023-02-29T12:34:56Z"_s);
    QTest::newRow("hour 25") << std::optional(u"2024-05-01T25:00:00Z"_s);
    QTest::newRow("minute 60") << std::optional(u"2024-05-01T12:60:00Z"_s);
    QTest::newRow("offset without colon") << std::optional(u"2024-05-01T12:34:56+0200"_s);
    QTest::newRow("offset hours only") << std::optional(u"2024-05-01T12:34:56+02"_s);
    QTest::newRow("dot without digits") << std::optional(u"2024-05-01T12:34:56.Z"_s);
    QTest::newRow("trailing junk") << std::optional(u"2024-05-01T12:34:56Zjunk"_s);
    QTest::newRow("trailing space") << std::optional(u"2024-05-01T12:34:56Z "_s);
    QTest::newRow("leading space") << std::optional(u" 2024-05-01T12:34:56Z"_s);
    QTest::newRow("two zones") << std::optional(u"2024-05-01T12:34:56Z+02:00"_s);
    QTest::newRow("words") << std::optional(u"yesterday"_s);
}

void TestGitHubDate::refuses()
{
    QFETCH(std::optional<QString>, text);
    QCOMPARE(GitHubDate::parse(text), std::optional<QDateTime>());
}

// Runs the slots without creating an application object. The .moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestGitHubDate)
#include "tst_githubdate.moc"
