// The strict reader every record decodes through, on its own: what counts as
// missing, what counts as the wrong type, how whole documents and gh's page
// streams are read, how many objects and arrays they may hold, and the two
// texts a failed decoding shows. The record tests rely on these rules and
// only list which keys each record requires.
#include "DecodingError.h"
#include "Json.h"
#include "support/DecodingOutcome.h"
#include "support/QtJsonForm.h"

#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A record with every key optional, for objects nested in a value.
struct Nothing {
    // Ignoring the object means that any JSON object decodes as this record, so the only question
    // left is whether the value is an object at all. The samples {} and {"v":1} both count on
    // that; a required key here would turn the {} rows into failures.
    static Nothing fromJson(const Json::Object &) { return {}; }
};

// A record with one required text, for lists whose elements are records.
struct Named {
    QString name;
    // A missing or null name makes required throw, and the exception leaves through the list or
    // stream being decoded. That is how {} serves as the element or page that gets refused in the
    // tables below.
    static Named fromJson(const Json::Object &object) { return {.name = object.required<QString>("name"_L1)}; }
};

// The value types a record may ask the reader for.
enum class Kind {
    // A new enumerator also needs a case in read and in nameOf, an entry in kinds, and a look at
    // every accepting list in samples. Without the entry in kinds the tables skip it silently.
    Text,
    Boolean,
    Number,
    Integer,
    TextList,
    Record,
};

// Reads key "v" of `bytes` as `kind`, required or optional; whether a value came back.
bool read(const QByteArray &bytes, Kind kind, bool required)
{
    // The document is a named local, so it lives until the read is over, and the object made from
    // its root does not outlive it.
    const Json::Document document = Json::parse(bytes);
    const Json::Object object(document.root());
    // T appears in no parameter, so it cannot be deduced from a call. Each case therefore names it
    // by calling operator() explicitly.
    const auto get = [&]<typename T>() -> bool {
        // A required read has no false result: it either throws DecodingError or reaches the
        // return. Only an optional read gives false, for a key that is missing or null, and it
        // still throws when the value has the wrong type.
        if (required) {
            (void)object.required<T>("v"_L1);
            return true;
        }
        return object.optional<T>("v"_L1).has_value();
    };
    switch (kind) {
    case Kind::Text:
        return get.template operator()<QString>();
    case Kind::Boolean:
        return get.template operator()<bool>();
    case Kind::Number:
        return get.template operator()<double>();
    case Kind::Integer:
        return get.template operator()<qint64>();
    case Kind::TextList:
        return get.template operator()<QList<QString>>();
    case Kind::Record:
        return get.template operator()<Nothing>();
    }
    // Reached only with a value outside the enumerators, since each case returns. The switch has
    // no default, so a compiler that warns about unhandled enumerators can point at a forgotten
    // case.
    return false;
}

// The text becomes the first half of a row name, as in "integer: 1.5", so two kinds sharing a text
// would give rows that cannot be told apart in the test output.
const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return "text";
    case Kind::Boolean:
        return "boolean";
    case Kind::Number:
        return "number";
    case Kind::Integer:
        return "integer";
    case Kind::TextList:
        return "list of texts";
    case Kind::Record:
        return "record";
    }
    return "?";
}

// One JSON value of each type, and the kinds that take it as it is.
struct Sample {
    // Spliced unchanged into a larger JSON text and also used as the second half of a row name, so
    // it has to be one complete JSON value.
    const char *json;
    // A kind that is not listed here is expected to be refused as Corrupted, so leaving one out is
    // a claim as well. 0 and 1 list both Number and Integer, while 1.5 lists Number alone because
    // it has a fraction.
    QList<Kind> accepting;
};
// The texts "7" and "true" look like a number and a boolean but accept only Text, and 0 and 1 do
// not accept Boolean. These are the pairs where a lenient reader would convert one type into
// another.
const QList<Sample> samples{
    {"\"7\"", {Kind::Text}},
    {"\"\"", {Kind::Text}},
    {"\"true\"", {Kind::Text}},
    {"true", {Kind::Boolean}},
    {"false", {Kind::Boolean}},
    {"0", {Kind::Number, Kind::Integer}},
    {"1", {Kind::Number, Kind::Integer}},
    {"1.5", {Kind::Number}},
    {"[]", {Kind::TextList}},
    {"[\"a\"]", {Kind::TextList}},
    {"{}", {Kind::Record}},
    {"{\"v\":1}", {Kind::Record}},
};
// Both key tables loop over this list, so a kind has to be here to be tested at all.
const QList<Kind> kinds{Kind::Text, Kind::Boolean, Kind::Number, Kind::Integer, Kind::TextList, Kind::Record};

} // namespace

// Test data columns store their values through Qt's meta-type system, which has to know these
// types. The macro specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(DecodingError::Kind)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestJson : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, except that one whose name ends in _data is run
    // first to fill the table for the slot it is named after. Renaming one of a pair without the
    // other leaves the test without its rows.
    void requiredKey_data();
    void requiredKey();
    void optionalKey_data();
    void optionalKey();
    void integers_data();
    void integers();
    void lists_data();
    void lists();
    void documents_data();
    void documents();
    void sameAsQtParser_data();
    void sameAsQtParser();
    void repeatedNames_data();
    void repeatedNames();
    void readingsOfAnotherType_data();
    void readingsOfAnotherType();
    void pageStreams_data();
    void pageStreams();
    void refusalsInAPageStream_data();
    void refusalsInAPageStream();
    void sizeLimits_data();
    void sizeLimits();
    void errorTexts_data();
    void errorTexts();
};

// Each kind gets three rows for an absent value and one for each of the twelve samples: 15 rows
// for a kind, 90 for the six kinds.
void TestJson::requiredKey_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Outcome>("outcome");

    for (const Kind kind : kinds) {
        QTest::addRow("%s: missing", nameOf(kind)) << QByteArray("{}") << kind << Outcome::Missing;
        QTest::addRow("%s: null", nameOf(kind)) << QByteArray(R"({"v":null})") << kind << Outcome::Missing;
        // The value 1 would be the wrong type for a text or a list, yet the outcome is Missing for
        // every kind. That can only hold if "V" is not taken for "v" and its value is not looked
        // at.
        QTest::addRow("%s: key in another case", nameOf(kind)) << QByteArray(R"({"V":1})") << kind << Outcome::Missing;
        // No coercion: a value of any other JSON type is the wrong format.
        for (const Sample &sample : samples) {
            // For Integer and the sample 1.5 the text is {"v":1.5,"other":null} and the outcome is
            // Corrupted, because only Number accepts 1.5. The null under another key must not make
            // "v" count as missing.
            QTest::addRow("%s: %s", nameOf(kind), sample.json)
                << R"({"v":)" + QByteArray(sample.json) + R"(,"other":null})" << kind
                << (sample.accepting.contains(kind) ? Outcome::Decodes : Outcome::Corrupted);
        }
    }
}

void TestJson::requiredKey()
{
    QFETCH(QByteArray, json);
    QFETCH(Kind, kind);
    QFETCH(Outcome, outcome);
    try {
        // When a failure is expected but the read succeeds, this line passes and the comparison
        // after it fails the row. Both ways out of read are therefore checked against the same
        // column.
        QVERIFY(read(json, kind, true));
        QCOMPARE(outcome, Outcome::Decodes);
    } catch (const DecodingError &error) {
        QCOMPARE(outcomeOf(error.kind()), outcome);
    }
}

void TestJson::optionalKey_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Kind>("kind");
    // The column has three states: true for a value that is read, false for a key that is missing
    // or null, and no value for one that must be refused. A plain bool could not tell the last two
    // apart.
    QTest::addColumn<std::optional<bool>>("present"); // none: the wrong format

    for (const Kind kind : kinds) {
        QTest::addRow("%s: missing", nameOf(kind)) << QByteArray(R"({"other":1})") << kind << std::optional(false);
        QTest::addRow("%s: null", nameOf(kind)) << QByteArray(R"({"v":null})") << kind << std::optional(false);
        for (const Sample &sample : samples) {
            // Text with the sample true gives {"v":true} and expects a refusal. An optional key
            // may be absent, but a value that is there must still have the right type.
            QTest::addRow("%s: %s", nameOf(kind), sample.json)
                << R"({"v":)" + QByteArray(sample.json) + "}" << kind
                << (sample.accepting.contains(kind) ? std::optional(true) : std::nullopt);
        }
    }
}

void TestJson::optionalKey()
{
    QFETCH(QByteArray, json);
    QFETCH(Kind, kind);
    QFETCH(std::optional<bool>, present);
    try {
        const bool got = read(json, kind, false);
        // This asks whether the optional holds anything, not whether it holds true, so a row
        // expecting false passes. It also has to come before *present, because reading an empty
        // optional is undefined.
        QVERIFY2(present, "a value of the wrong type was read");
        QCOMPARE(got, *present);
    } catch (const DecodingError &error) {
        QVERIFY2(!present, "a value of the right type, or none, was refused");
        // Missing is never a valid failure here: an absent optional key is an ordinary result, so
        // the only error left is the wrong format.
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

// What counts is the value and not the spelling: 3.0 is 3 and 3e2 is 300, while 3.000001 and 5e-1,
// which is 0.5, are not whole.
void TestJson::integers_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<std::optional<qint64>>("expected");

    const std::optional<qint64> refused;
    QTest::newRow("plain") << QByteArray("3") << std::optional<qint64>(3);
    QTest::newRow("whole number with a fraction part") << QByteArray("3.0") << std::optional<qint64>(3);
    QTest::newRow("exponent") << QByteArray("3e2") << std::optional<qint64>(300);
    QTest::newRow("negative") << QByteArray("-12") << std::optional<qint64>(-12);
    // A double cannot hold this number; the nearest one is 9223372036854775808, one higher. A
    // reader that went through double could not tell this row from "beyond 64 bits", which must be
    // refused.
    QTest::newRow("largest") << QByteArray("9223372036854775807")
                             << std::optional<qint64>(std::numeric_limits<qint64>::max());
    // The 64-bit range reaches one further below zero than above it. Reading the digits as a
    // positive number first and negating afterwards would overflow on this row.
    QTest::newRow("smallest") << QByteArray("-9223372036854775808")
                              << std::optional<qint64>(std::numeric_limits<qint64>::min());
    QTest::newRow("a fraction") << QByteArray("1.5") << refused;
    QTest::newRow("small fraction") << QByteArray("3.000001") << refused;
    QTest::newRow("negative exponent") << QByteArray("5e-1") << refused;
    QTest::newRow("beyond 64 bits") << QByteArray("9223372036854775808") << refused;
    QTest::newRow("far beyond 64 bits") << QByteArray("1e300") << refused;
}

void TestJson::integers()
{
    QFETCH(QByteArray, number);
    QFETCH(std::optional<qint64>, expected);
    try {
        // The number is spliced in as raw text, so its spelling reaches the reader unchanged.
        // Passing it as a C++ number would lose the difference between 3, 3.0 and 3e2.
        const Json::Document document = Json::parse(R"({"v":)" + number + "}");
        const qint64 value = Json::Object(document.root()).required<qint64>("v"_L1);
        QVERIFY2(expected, "a number that is not a whole 64-bit number was read");
        QCOMPARE(value, *expected);
    } catch (const DecodingError &error) {
        QVERIFY2(!expected, "a whole number was refused");
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

void TestJson::lists_data()
{
    // One bad element fails the whole list, wherever it is.
    QTest::addColumn<QByteArray>("json");
    // The names are compared only when decoding succeeds, so the empty lists in the failing rows
    // are fillers and not an expected result.
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty") << QByteArray("[]") << Outcome::Decodes << QStringList();
    // The list keeps its order and its duplicates: b, a, b comes back as it was written, neither
    // sorted nor merged. The unknown key "other" is passed over.
    QTest::newRow("in order") << QByteArray(R"([{"name":"b"},{"name":"a","other":1},{"name":"b"}])") << Outcome::Decodes
                              << QStringList{u"b"_s, u"a"_s, u"b"_s};
    // A null element is Missing and not Corrupted, the same rule as for a key whose value is null.
    QTest::newRow("null element") << QByteArray(R"([{"name":"a"},null])") << Outcome::Missing << QStringList();
    QTest::newRow("element without its key") << QByteArray(R"([{"name":"a"},{}])") << Outcome::Missing << QStringList();
    QTest::newRow("text element") << QByteArray(R"([{"name":"a"},"b"])") << Outcome::Corrupted << QStringList();
    // The bad element comes first here and last in the rows above, so neither place lets the good
    // element through.
    QTest::newRow("number element") << QByteArray(R"([1,{"name":"a"}])") << Outcome::Corrupted << QStringList();
    QTest::newRow("nested list") << QByteArray(R"([[{"name":"a"}]])") << Outcome::Corrupted << QStringList();
    QTest::newRow("object instead of list") << QByteArray(R"({"name":"a"})") << Outcome::Corrupted << QStringList();
}

void TestJson::lists()
{
    QFETCH(QByteArray, json);
    QFETCH(Outcome, outcome);
    try {
        QStringList names;
        for (const Named &named : Json::decode<QList<Named>>(json))
            names.append(named.name);
        QCOMPARE(outcome, Outcome::Decodes);
        // QTEST compares with the column of that name in the current row, which is why names is
        // not fetched at the top. It is reached only when the whole list has decoded.
        QTEST(names, "names");
    } catch (const DecodingError &error) {
        QCOMPARE(outcomeOf(error.kind()), outcome);
    }
}

void TestJson::documents_data()
{
    // Anything but one whole JSON object or array is the wrong format, and
    // a record refuses an array.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");

    const QByteArray object = R"({"name":"Tidy the footer \u2014 narrow windows","other":[1,2,{"x":null}]})";
    QTest::newRow("an object") << object << true;
    QTest::newRow("with white space around") << " \n" + object + "\n" << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("white space") << QByteArray(" \n\t") << false;
    // The text is 73 bytes long, so the cut at 36 falls inside the string of "name", after the
    // escape. What is left has neither a closing quote nor a closing brace.
    QTest::newRow("cut short") << object.left(object.size() / 2) << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"name":"a",})") << false;
    QTest::newRow("trailing junk") << object + "\nx" << false;
    QTest::newRow("two documents") << QByteArray(R"({"name":"a"}{"name":"a"})") << false;
    QTest::newRow("single quotes") << QByteArray("{'name':'a'}") << false;
    QTest::newRow("bare null") << QByteArray("null") << false;
    QTest::newRow("bare string") << QByteArray(R"("OPEN")") << false;
    QTest::newRow("bare number") << QByteArray("123") << false;
    // This is well-formed JSON, so it is the record that refuses it and not the parser. The
    // outcome is still Corrupted.
    QTest::newRow("array instead of object") << QByteArray(R"([{"name":"a"}])") << false;
    QTest::newRow("invalid utf-8") << QByteArray("{\"name\":\"\xff\xfe\"}") << false;
    QTest::newRow("gh error text") << QByteArray("Could not resolve to a PullRequest with the number of 999.") << false;

    // Nested past what the parser takes: refused, not a crash.
    constexpr qsizetype depth = 100000;
    QTest::newRow("deep arrays") << QByteArray(depth, '[') + QByteArray(depth, ']') << false;
    // The braces balance, so the syntax gives no ground for refusing this text; what is left is
    // its depth and the number of its objects. The last row of this group leaves the arrays open
    // instead.
    QTest::newRow("deep objects") << QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}') << false;
    QTest::newRow("deep arrays inside a field")
        << R"({"name":"a","other":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}" << false;
    QTest::newRow("unclosed arrays") << QByteArray(depth, '[') << false;
}

void TestJson::documents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    try {
        // Unreadable input throws inside decode, before any comparison. The check of readable
        // after it matters only for a row that was expected to fail and yet gave this very name.
        QCOMPARE(Json::decode<Named>(bytes).name, u"Tidy the footer \u2014 narrow windows"_s);
        QVERIFY2(readable, "unreadable input was read");
    } catch (const DecodingError &error) {
        QVERIFY2(!readable, "a readable document was refused");
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

// The rows carry no expected result: the test asks Qt's own parser at run time. A row name
// therefore only describes the text and does not say whether it is accepted.
void TestJson::sameAsQtParser_data()
{
    // The reader accepts exactly the texts QJsonDocument accepts and reads
    // the same values from them: replies and stored files that were read
    // before read the same, and those refused stay refused.
    QTest::addColumn<QByteArray>("bytes");

    // A plain literal converts to QByteArray only up to its first NUL. Rows with a NUL inside
    // build the array with an explicit length instead.
    const auto row = [](const char *name, const QByteArray &bytes) { QTest::newRow(name) << bytes; };
    // A bare string, number or literal is refused as a document, so a value on its own would say
    // nothing about how it is read. Wrapped, 0 becomes [0], and "1e+2,1e-2" becomes an array of
    // two numbers.
    const auto inArray = [&row](const char *name, const QByteArray &value) { row(name, "[" + value + "]"); };

    // clang-format off
    row("every type", R"({"s":"a","n":-1.5e3,"i":42,"t":true,"f":false,"z":null,"a":[1,[2,{}]],"o":{"k":[]}})");
    row("white space everywhere", " \t\r\n{ \"a\" :\n[ 1 ,\t2 ] , \"b\" : { } }\r\n ");
    row("form feed is not white space", "\f{}");
    row("byte-order mark", "\xEF\xBB\xBF{\"a\":1}");
    row("byte-order mark then white space", "\xEF\xBB\xBF \n[]");
    row("byte-order mark after white space", " \xEF\xBB\xBF{}");
    row("byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF{}");
    row("byte-order mark alone", "\xEF\xBB\xBF");
    row("half a byte-order mark", "\xEF\xBB{}");
    row("empty object", "{}");
    row("empty array", "[ ]");
    row("nested empties", "[[],{},[[]],[{}]]");

    inArray("plain escapes", R"("\" \\ \/ \b \f \n \r \t")");
    inArray("unicode escapes", R"("\u0041\u00e9\u20AC\uFFFF")");
    inArray("escaped surrogate pair", R"("\ud83d\ude00")");
    inArray("lone high surrogate", R"("a\ud800b")");
    inArray("lone low surrogate", R"("\udc00")");
    inArray("surrogates the wrong way round", R"("\ude00\ud83d")");
    inArray("unknown escape", R"("\x\q\'")");
    inArray("escaped non-ASCII byte then ASCII", "\"\\\x80z\"");
    inArray("escaped lead byte of a sequence", "\"\\\xC3\xA9\"");
    // The four bytes are quote, backslash, NUL and quote. Without the length the text would end
    // after the backslash and the row would test a cut string instead.
    inArray("escaped NUL", QByteArray("\"\\\0\"", 4));
    inArray("short unicode escape", R"("\u12")");
    inArray("unicode escape that is not hexadecimal", R"("\uGGGG")");
    inArray("unicode escape cut by the quote", R"("\u00"")");
    row("backslash at the end of the text", R"(["\)");
    row("unicode escape at the end of the text", R"(["\u00)");
    inArray("escaped quote only", R"("\"")");
    inArray("raw control characters", "\"\x01\x1f\x7f\t\"");
    inArray("raw NUL", QByteArray("\"a\0b\"", 5));
    inArray("raw line break", "\"a\nb\"");
    inArray("long plain text", "\"" + QByteArray(1000, 'x') + "\"");
    inArray("long text with an escape at the end", "\"" + QByteArray(1000, 'x') + "\\n\"");
    // The escapes start at offsets 1, 4, 7 and so on. Steps of three share no factor with 8 or 16,
    // so over 40 repeats an escape begins at every position within a block of either size.
    inArray("escapes at every offset", "\"" + QByteArray("a\\n").repeated(40) + "\"");
    // The strings are one to seven bytes long, so each ends at a different distance from its
    // start.
    inArray("many strings", QByteArray(R"("a","bc","def","ghij","klmno","pqrstu","vwxyzab")"));

    inArray("two-byte sequence", "\"\xC3\xA9\"");
    inArray("three-byte sequence", "\"\xE2\x82\xAC\"");
    inArray("four-byte sequence", "\"\xF0\x9F\x98\x80\"");
    inArray("highest code point", "\"\xF4\x8F\xBF\xBF\"");
    inArray("noncharacter", "\"\xEF\xBF\xBF\xEF\xBF\xBE\"");
    // The two-byte sequence begins at offset 8 of the string, directly after one full eight-byte
    // word of ASCII. A scanner that takes eight bytes at a time has to switch over exactly here.
    inArray("non-ASCII after eight ASCII bytes", "\"abcdefgh\xC3\xA9\"");
    inArray("overlong two bytes", "\"\xC0\x80\"");
    inArray("overlong C1", "\"\xC1\xBF\"");
    inArray("overlong three bytes", "\"\xE0\x80\x80\"");
    inArray("overlong four bytes", "\"\xF0\x80\x80\x80\"");
    inArray("encoded surrogate", "\"\xED\xA0\x80\"");
    inArray("past the highest code point", "\"\xF4\x90\x80\x80\"");
    inArray("F5 lead byte", "\"\xF5\x80\x80\x80\"");
    inArray("FF byte", "\"\xFF\"");
    inArray("lone continuation byte", "\"a\x80\"");
    inArray("sequence cut by the quote", "\"\xE2\x82\"");
    inArray("sequence with an ASCII byte inside", "\"\xE2\x41\xAC\"");
    row("sequence cut by the end of the text", "[\"\xF0\x9F\x98");
    inArray("non-ASCII key", "{\"\xC3\xA9\":1}");
    // The literal is split before the first a because that letter is a hexadecimal digit: written
    // together, the compiler would read it as part of the \xBF escape.
    inArray("byte-order mark inside a string", "\"\xEF\xBB\xBF" "a\",\"a\xEF\xBB\xBF\",\"\xEF\xBB\xBF\\n\"");
    inArray("byte-order mark starting a key", "{\"\xEF\xBB\xBF\xC3\xA9\":1,\"\":0}");

    inArray("zero", "0");
    inArray("negative zero", "-0");
    inArray("negative zero with a fraction", "-0.0");
    inArray("fraction", "1.5");
    inArray("fraction without an integer part", ".5");
    inArray("negative fraction without an integer part", "-.5");
    inArray("integer part without a fraction", "5.");
    inArray("point then exponent", "1.e5");
    inArray("whole fraction", "3.000");
    inArray("whole exponent", "3.0e0");
    inArray("capital exponent", "1E2");
    inArray("signed exponents", "1e+2,1e-2");
    inArray("exponent without digits", "1e");
    inArray("exponent sign without digits", "1e+");
    inArray("exponent alone", "e5");
    inArray("minus alone", "-");
    inArray("point alone", ".");
    inArray("plus sign", "+1");
    inArray("leading zero", "01");
    inArray("hexadecimal", "0x10");
    inArray("largest integer", "9223372036854775807");
    inArray("one past the largest integer", "9223372036854775808");
    inArray("smallest integer", "-9223372036854775808");
    inArray("one below the smallest integer", "-9223372036854775809");
    // Any eighteen-digit number fits in 64 bits, but nineteen digits may not: 1234567890123456789
    // fits and 9223372036854775808 does not. A shortcut that skips the overflow check can go by
    // length only up to eighteen.
    inArray("eighteen digits", "123456789012345678,-999999999999999999");
    inArray("nineteen digits", "1234567890123456789,-1234567890123456789");
    inArray("thirty digits", "123456789012345678901234567890");
    // There are more digits here than a double can hold, and the nearest double is exactly 1. The
    // text has a fraction but the number read from it has none.
    inArray("long whole fraction", "1.00000000000000000000001");
    // The largest double is about 1.8e308, so this number has no finite value. The next row is the
    // opposite case, closer to zero than the smallest denormal.
    inArray("too large", "1e309");
    inArray("too small", "1e-400");
    inArray("smallest denormal", "4.9e-324");
    inArray("zero with a huge exponent", "0e999999");
    inArray("infinity", "Infinity");
    inArray("not a number", "NaN");
    inArray("two numbers without a comma", "1 2");
    row("number at the end of the text", "[1");

    inArray("literals", "true,false,null");
    inArray("cut literal", "nul");
    inArray("misspelt literal", "tru");
    inArray("literal run on", "nulll");
    inArray("capital literal", "True");
    row("literal at the end of the text", "[true");
    row("literal cut by the end of the text", "[fals");

    row("trailing comma in an object", R"({"a":1,})");
    row("trailing comma in an array", "[1,]");
    row("leading comma", "[,1]");
    row("comma alone in an object", "{,}");
    row("missing colon", R"({"a" 1})");
    row("missing value", R"({"a":})");
    row("comma for a value", R"({"a":,})");
    row("missing comma between members", R"({"a":1 "b":2})");
    row("number as a key", "{1:2}");
    row("extra closing brace", R"({"a":1}})");
    row("extra closing bracket", "[[]]]");
    row("mismatched brackets", "[}");
    row("unclosed object", R"({"a":1)");
    row("unclosed array", "[1,2");
    row("string at the end of the text", R"(["a")");
    row("garbage after", "{}x");
    row("two documents", "{}{}");
    row("bare string", R"("a")");
    row("bare number", "1");
    row("bare literal", "true");
    row("empty", "");
    row("white space only", " \n");

    row("repeated name", R"({"a":1,"a":2})");
    row("repeated name, once escaped", R"({"a":1,"\u0061":2})");
    row("repeated name, containers", R"({"a":{"b":1},"a":[2],"b":0})");
    row("names that sort apart", R"({"b":1,"a":2,"B":3,"":4,"\u00e9":5,"\ud800":6})");

    row("nested 1024 deep", QByteArray(1024, '[') + QByteArray(1024, ']'));
    row("nested 1025 deep", QByteArray(1025, '[') + QByteArray(1025, ']'));
    // 1023 objects around an innermost {} make 1024 levels, and the row after it makes 1025. The
    // pair shows a reader that counts its levels one off from QJsonDocument.
    row("objects nested 1024 deep", QByteArray(R"({"a":)").repeated(1023) + "{}" + QByteArray(1023, '}'));
    row("objects nested 1025 deep", QByteArray(R"({"a":)").repeated(1024) + "{}" + QByteArray(1024, '}'));
    // clang-format on
}

void TestJson::sameAsQtParser()
{
    QFETCH(QByteArray, bytes);
    const std::optional<QJsonValue> expected = qtJsonRead(bytes);
    try {
        const Json::Document document = Json::parse(bytes);
        // This has to come before *expected below, which has no value when Qt refused the text.
        QVERIFY2(expected, "text that QJsonDocument refuses was read");
        QCOMPARE(qtJsonForm(document.root()), qtAsRead(*expected));
    } catch (const DecodingError &error) {
        QVERIFY2(!expected, "text that QJsonDocument reads was refused");
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

void TestJson::repeatedNames_data()
{
    // Of members with one name, a record reads the last, as QJsonDocument
    // keeps it, however the name is written.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<qint64>>("expected"); // none: missing

    QTest::newRow("once") << QByteArray(R"({"v":1})") << std::optional<qint64>(1);
    QTest::newRow("twice") << QByteArray(R"({"v":1,"v":2})") << std::optional<qint64>(2);
    QTest::newRow("three times") << QByteArray(R"({"v":1,"w":0,"v":2,"v":3})") << std::optional<qint64>(3);
    QTest::newRow("escaped last") << QByteArray(R"({"v":1,"\u0076":2})") << std::optional<qint64>(2);
    QTest::newRow("escaped first") << QByteArray(R"({"\u0076":1,"v":2})") << std::optional<qint64>(2);
    // The last member is chosen first and only then judged, so its null makes the key missing. The
    // reader must not fall back to the earlier 1.
    QTest::newRow("null last") << QByteArray(R"({"v":1,"v":null})") << std::optional<qint64>();
    QTest::newRow("null first") << QByteArray(R"({"v":null,"v":1})") << std::optional<qint64>(1);
    QTest::newRow("other case") << QByteArray(R"({"v":1,"V":2})") << std::optional<qint64>(1);
    QTest::newRow("longer name") << QByteArray(R"({"v":1,"vv":2})") << std::optional<qint64>(1);
    // The decoded name is v followed by a NUL, two characters long. A comparison that stops at the
    // NUL would take it for "v" and read 2.
    QTest::newRow("name with a NUL") << QByteArray(R"({"v":1,"v\u0000":2})") << std::optional<qint64>(1);
    QTest::newRow("nested member") << QByteArray(R"({"v":1,"w":{"v":2}})") << std::optional<qint64>(1);
    QTest::newRow("byte-order mark before the name")
        << QByteArray("{\"v\":1,\"\xEF\xBB\xBFv\":2}") << std::optional<qint64>(1);
    QTest::newRow("byte-order mark alone before the name")
        << QByteArray("{\"\xEF\xBB\xBFv\":2}") << std::optional<qint64>();
    QTest::newRow("escaped byte-order mark before the name")
        << QByteArray(R"({"v":1,"\ufeffv":2})") << std::optional<qint64>(1);
}

// There is no try here, so every row has to be text that both parsers read. The refused texts
// belong to the tables above.
void TestJson::repeatedNames()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<qint64>, expected);
    const Json::Document document = Json::parse(json);
    const std::optional<qint64> read = Json::Object(document.root()).optional<qint64>("v"_L1);
    QCOMPARE(read, expected);
    // The expected value is also checked against Qt, so a mistaken row fails even if the reader
    // agrees with it. Null and undefined both become no value, because the reader treats a null
    // key like a missing one.
    const QJsonValue qtRead = qtJsonRead(json)->toObject().value("v"_L1);
    QCOMPARE(qtRead.isNull() || qtRead.isUndefined() ? std::nullopt : std::optional<qint64>(qtRead.toInteger()),
             expected);
}

void TestJson::readingsOfAnotherType_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("array") << QByteArray(R"([1,"x",true,{"v":1},[2]])");
    QTest::newRow("object") << QByteArray(R"({"v":1,"w":[1,2],"x":"y"})");
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("empty object") << QByteArray("{}");
}

// Every reading of every value, whatever its type, reads only what is
// there: the wrong ones give nothing, as QJsonValue's did.
void TestJson::readingsOfAnotherType()
{
    QFETCH(QByteArray, json);
    const Json::Document document = Json::parse(json);
    const QJsonValue qtRoot = *qtJsonRead(json);
    // A lambda cannot refer to itself by name in its own initialiser, so it is handed in as self
    // and passed on at each level. A failed QCOMPARE returns from the current call only, and the
    // calls around it go on.
    const auto check = [](const Json::Value &value, const QJsonValue &qt, const auto &self) -> void {
        QCOMPARE(value.toBool(), qt.toBool());
        QCOMPARE(value.toString(), qt.toString());
        QCOMPARE(value.toDouble(), qt.toDouble());
        // Numbers are left out because toWhole may rightly give a value for them; the integers
        // table covers that. For any other type it must give none.
        if (!qt.isDouble())
            QCOMPARE(value.toWhole(), std::nullopt);
        // Qt turns a value that is not an object into an empty object, so the expected answer for
        // an array, text or number is false, and the expected member count below is zero.
        QCOMPARE(value.member("v"_L1).has_value(), qt.toObject().contains("v"_L1));
        const QList<std::pair<QString, Json::Value>> members = value.members();
        QCOMPARE(members.size(), qt.toObject().size());
        for (const auto &[name, member] : members)
            self(member, qt.toObject().value(name), self);
        // The index pairs each element with Qt's and counts the elements as well. An extra element
        // would be compared with an undefined value, and one too few shows in the size check after
        // the loop.
        qsizetype index = 0;
        for (const Json::Value element : value.elements())
            self(element, qt.toArray().at(index++), self);
        QCOMPARE(index, qt.toArray().size());
    };
    check(document.root(), qtRoot, check);
}

void TestJson::pageStreams_data()
{
    // gh --paginate prints its pages back to back; newer releases can wrap
    // them in one array.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("sizes"); // keys of each value; empty: the input is refused

    const QByteArray one = R"({"a":1})";
    // The first string holds }{ and an escaped quote, then ] and an escaped backslash just before
    // its closing quote. Splitting pages by counting brackets without following strings and
    // escapes would cut this value in the wrong place. It has two keys, b and c.
    const QByteArray tricky = R"({"b":"}{ \"]\\","c":2})";
    const QByteArray empty = "{}";
    QTest::newRow("one value") << one << QList<int>{1};
    QTest::newRow("glued values") << one + tricky + empty << QList<int>{1, 2, 0};
    QTest::newRow("white space between and after") << " " + one + "\n\t" + empty + "\r\n" << QList<int>{1, 0};
    // The wrapping array arrives as one value of size 2 and is not unpacked into two pages.
    // Opening it is left to the caller.
    QTest::newRow("one array") << "[" + one + "," + tricky + "]" << QList<int>{2};
    QTest::newRow("array then object") << "[]" + one << QList<int>{0, 1};
    QTest::newRow("nothing") << QByteArray() << QList<int>();
    QTest::newRow("only white space") << QByteArray(" \n") << QList<int>();
    QTest::newRow("trailing junk") << one + "x" << QList<int>();
    QTest::newRow("unfinished value") << one + R"({"a":[)" << QList<int>();
    QTest::newRow("a number") << QByteArray("42") << QList<int>();
    QTest::newRow("comma between values") << one + "," + one << QList<int>();
    QTest::newRow("mismatched brackets") << QByteArray(R"({"a":[}])") << QList<int>();
}

void TestJson::pageStreams()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, sizes);
    try {
        QList<int> found;
        QList<bool> only;
        Json::parseSequence(bytes, [&](const Json::Value &value, bool alone) {
            found.append(int(value.size()));
            only.append(alone);
        });
        QCOMPARE(found, sizes);
        // The flag must be true exactly when the stream holds a single value: one value gives
        // [true], three give three times false. The first of several values must already come with
        // false, so the reader has to know that more text follows before it hands that value over.
        QCOMPARE(only, QList<bool>(sizes.size(), sizes.size() == 1));
    } catch (const DecodingError &error) {
        QVERIFY2(sizes.isEmpty(), "a good stream was refused");
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

void TestJson::refusalsInAPageStream_data()
{
    // Once the caller refuses a value it is handed no more, but the rest of
    // the stream is still read, and broken text anywhere is what is reported.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("taken"); // values handed over

    const QByteArray good = R"({"name":"a"})";
    const QByteArray refused = "{}";
    QTest::newRow("all taken") << good + good << Outcome::Decodes << 2;
    QTest::newRow("refused first") << refused + good << Outcome::Missing << 1;
    QTest::newRow("refused last") << good + refused << Outcome::Missing << 2;
    // The first value is refused as Missing, the second is read but not handed over, and the
    // trailing x then makes the whole stream Corrupted. The count stays at 1 although two complete
    // values came before the x.
    QTest::newRow("refused, then broken") << refused + good + "x" << Outcome::Corrupted << 1;
    QTest::newRow("refused, then unfinished") << refused + R"({"name":)" << Outcome::Corrupted << 1;
}

void TestJson::refusalsInAPageStream()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Outcome, outcome);
    int taken = 0;
    try {
        // Throwing from the callback is how the caller refuses a value. The count goes up before
        // the decoding, so a refused value is counted too, and it lives outside the try so that it
        // can still be checked after a failure.
        Json::parseSequence(bytes, [&taken](const Json::Value &value, bool) {
            ++taken;
            (void)Json::Decoder<Named>::from(value);
        });
        QCOMPARE(outcome, Outcome::Decodes);
    } catch (const DecodingError &error) {
        QCOMPARE(outcomeOf(error.kind()), outcome);
    }
    QTEST(taken, "taken");
}

void TestJson::sizeLimits_data()
{
    // Objects and arrays cost the parser far more than the text that writes
    // them, so text holding more than any real reply is refused as it is
    // read, whether one document or a stream of pages, and however the
    // containers are spread or nested. Brackets inside strings are text.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stream");
    QTest::addColumn<bool>("readable");

    constexpr qsizetype limit = Json::containerLimit;
    // An array holding `count` copies of `element`.
    const auto array = [](const QByteArray &element, qsizetype count) {
        return "[" + (element + ",").repeated(count - 1) + element + "]";
    };
    // One more bracket than the limit allows, so a reader that counted brackets inside strings
    // would refuse each row that puts these in a string and expects it to be read.
    const QByteArray brackets(limit + 1, '[');

    // limit - 1 inner arrays and the outer one make exactly limit. The row also contains limit - 2
    // commas, so it can be read only while elementLimit is not below that.
    QTest::newRow("empty arrays in an array, at the limit") << array("[]", limit - 1) << false << true;
    QTest::newRow("empty arrays in an array, one over") << array("[]", limit) << false << false;
    // limit - 1 empty objects, the array around them and the outer object add up to limit + 1.
    QTest::newRow("empty objects in an object, one over")
        << R"({"a":)" + array("{}", limit - 1) + "}" << false << false;
    QTest::newRow("objects holding a number, one over") << array(R"({"a":0})", limit) << false << false;
    QTest::newRow("brackets inside a string") << R"({"name":")" + brackets + R"("})" << false << true;
    QTest::newRow("brackets after an escaped quote") << R"({"name":"\")" + brackets + R"("})" << false << true;
    // The two backslashes are one escaped backslash, so the quote after them ends the string and
    // the arrays that follow are real ones. Taking that quote as escaped would hide them from the
    // count.
    QTest::newRow("arrays after a string that ends in a backslash")
        << R"([" \\",)" + array("[]", limit) + "]" << false << false;
    QTest::newRow("pages at the limit") << QByteArray("{}").repeated(limit) << true << true;
    QTest::newRow("pages, one over") << QByteArray("{}").repeated(limit + 1) << true << false;
    QTest::newRow("pages of empty arrays, one over") << QByteArray("[] ").repeated(limit + 1) << true << false;
    // Each page holds limit / 2 + 1 containers and would pass alone. Together they go over, so the
    // count has to run on from page to page and not start again.
    QTest::newRow("two pages, over the limit together")
        << array("[]", limit / 2) + "\n" + array("[]", limit / 2) << true << false;
    QTest::newRow("one array of pages, one over") << array("{}", limit) << true << false;
    QTest::newRow("brackets inside a string of a page") << R"({"name":")" + brackets + R"("}{})" << true << true;

    // Values and keys cost the parser a node each too, far more than the text.
    constexpr qsizetype elements = Json::elementLimit;
    // The numbers fit a limit counted in commas and colons: elements + 1 numbers need exactly
    // elements commas. One more number, in the next row, goes over.
    QTest::newRow("numbers in an array, at the limit") << array("0", elements + 1) << false << true;
    QTest::newRow("numbers in an array, one over") << array("0", elements + 2) << false << false;
    // Each repeated member brings a colon and a comma, and the last one a colon only. With an even
    // limit of 10 that is 5 times 2 plus 1, which is 11.
    QTest::newRow("members of an object, one over")
        << "{" + QByteArray(R"("a":0,)").repeated(elements / 2) + R"("a":0})" << false << false;
    QTest::newRow("commas and colons inside a string")
        << R"(["a","b",")" + QByteArray(elements, ',') + QByteArray(elements, ':') + R"("])" << false << true;
    QTest::newRow("pages of numbers, one over")
        << array("0", elements / 2 + 2) + array("0", elements / 2 + 2) << true << false;

    // A quote ends a string only after an even run of backslashes, however
    // long the run and wherever the string's other escapes are.
    for (int backslashes = 0; backslashes <= 5; ++backslashes) {
        const QByteArray run(backslashes, '\\');
        // With two backslashes the pair is an escaped backslash and the quote ends the string.
        // With three, the last one escapes the quote and the string goes on.
        const bool quoteEndsString = backslashes % 2 == 0;
        // When the quote does not end the string, the string runs on to the quote before other.
        // That word then stands bare outside any string, and the brackets after it are outside
        // too, so the text is refused.
        QTest::addRow("brackets after %d backslashes and a quote", backslashes)
            << R"({"name":"a)" + run + R"(", "other":")" + brackets + R"("})" << false << quoteEndsString;
        QTest::addRow("brackets after an escape, %d backslashes and a quote", backslashes)
            << R"({"name":"\n)" + run + R"(", "other":")" + brackets + R"("})" << false << quoteEndsString;
        // The expectation is the reverse of the other rows. If the quote ends the string, the
        // arrays after it are real and over the limit; if it does not, they are text up to the
        // last quote, and the document is an array holding one string.
        QTest::addRow("arrays after %d backslashes and a quote", backslashes)
            << R"([" )" + run + R"(",)" + array("[]", limit) + R"(,"])" << false << !quoteEndsString;
        QTest::addRow("commas after %d backslashes and a quote in a page", backslashes)
            << R"({"name":")" + run + R"(", "other":")" + QByteArray(elements, ',') + R"("})" << true
            << quoteEndsString;
    }
    // Refused although the brackets are only text, because the string and the object are never
    // closed.
    QTest::newRow("brackets in a string that never ends") << R"({"name":")" + brackets << false << false;
}

void TestJson::sizeLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, stream);
    QFETCH(bool, readable);
    try {
        // The callback does nothing, so a refusal in a stream can come only from the reading
        // itself. For single documents parse is called without decoding a record, for the same
        // reason.
        if (stream)
            Json::parseSequence(bytes, [](const Json::Value &, bool) {});
        else
            (void)Json::parse(bytes);
        QVERIFY2(readable, "text past a limit was read");
    } catch (const DecodingError &error) {
        QVERIFY2(!readable, "text within the limit was refused");
        QCOMPARE(error.kind(), DecodingError::Kind::Corrupted);
    }
}

void TestJson::errorTexts_data()
{
    QTest::addColumn<DecodingError::Kind>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("missing") << DecodingError::Kind::Missing
                             << u"The data couldn\u2019t be read because it is missing."_s;
    QTest::newRow("corrupted") << DecodingError::Kind::Corrupted
                               << u"The data couldn\u2019t be read because it isn\u2019t in the correct format."_s;
}

void TestJson::errorTexts()
{
    QFETCH(DecodingError::Kind, kind);
    QFETCH(QString, text);
    const DecodingError error(kind);
    QCOMPARE(error.kind(), kind);
    QCOMPARE(error.description(), text);
    QCOMPARE(QString::fromUtf8(error.what()), text);
}

// This main creates no application object, so these tests cannot use anything that needs one, such
// as an event loop. The moc file is included below because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_APPLESS_MAIN(TestJson)
#include "tst_json.moc"
