#include "Json.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace Json {

namespace {

[[noreturn]] void mismatch()
{
    throw DecodingError(DecodingError::Kind::Corrupted);
}

// Where a string whose text starts at `from` ends: just past its closing
// quote, or at the end of the text. A backslash escapes the byte after it,
// so a quote closes the string only after an even run of backslashes. Most
// of a reply is string text; memchr skips it far faster than a byte loop.
qsizetype pastString(QByteArrayView text, qsizetype from)
{
    for (qsizetype searchFrom = from; searchFrom < text.size();) {
        const auto *found = static_cast<const char *>(
            std::memchr(text.data() + searchFrom, '"', static_cast<std::size_t>(text.size() - searchFrom)));
        if (!found)
            break;
        const qsizetype quote = found - text.data();
        qsizetype backslashes = 0;
        while (quote - backslashes > from && text[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote + 1;
        searchFrom = quote + 1;
    }
    return text.size();
}

// Hands `take` each character of `text` from `from` on that lies outside
// strings, as the parser reads them (an escaped quote does not end a
// string), until `take` returns false. Returns where it stopped: just past
// that character, or the end.
template<typename Take>
qsizetype scanOutsideStrings(QByteArrayView text, qsizetype from, Take &&take)
{
    for (qsizetype i = from; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            i = pastString(text, i + 1);
            continue;
        }
        if (!take(c))
            return i + 1;
        ++i;
    }
    return text.size();
}

// Counts the objects and arrays, and the commas and colons between values,
// and stops at the first past its limit. Beyond a point where the parser
// would stop, the counts may differ, but such text is refused either way.
bool withinSizeLimits(QByteArrayView text)
{
    qsizetype containers = 0;
    qsizetype elements = 0;
    bool within = true;
    scanOutsideStrings(text, 0, [&](char c) {
        if (c == '{' || c == '[')
            ++containers;
        else if (c == ',' || c == ':')
            ++elements;
        within = containers <= containerLimit && elements <= elementLimit;
        return within;
    });
    return within;
}

// Parses text whose size has been counted.
QJsonValue parseCounted(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        mismatch();
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    mismatch();
}

} // namespace

Object::Object(const QJsonValue &value)
{
    if (!value.isObject())
        mismatch();
    m_object = value.toObject();
}

QString Decoder<QString>::from(const QJsonValue &value)
{
    if (!value.isString())
        mismatch();
    return value.toString();
}

bool Decoder<bool>::from(const QJsonValue &value)
{
    if (!value.isBool())
        mismatch();
    return value.toBool();
}

double Decoder<double>::from(const QJsonValue &value)
{
    if (!value.isDouble())
        mismatch();
    return value.toDouble();
}

qint64 Decoder<qint64>::from(const QJsonValue &value)
{
    // QJsonValue reports every number as a double; its CBOR form still tells
    // whether the parser kept it as an exact integer.
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (number.isInteger())
        return number.toInteger();
    if (!number.isDouble())
        mismatch();
    const double d = number.toDouble();
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(d) || std::trunc(d) != d || d < -limit || d >= limit)
        mismatch();
    return static_cast<qint64>(d);
}

QJsonValue parse(const QByteArray &bytes)
{
    if (!withinSizeLimits(bytes))
        mismatch();
    return parseCounted(bytes);
}

void parseSequence(const QByteArray &bytes, const std::function<void(const QJsonValue &value, bool only)> &take)
{
    if (!withinSizeLimits(bytes))
        mismatch();
    const auto isWhiteSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    const auto skipWhiteSpace = [&] {
        while (i < size && isWhiteSpace(bytes[i]))
            ++i;
    };
    bool any = false;
    std::optional<DecodingError> refused;
    skipWhiteSpace();
    while (i < size) {
        if (bytes[i] != '{' && bytes[i] != '[')
            mismatch();
        // Find where this value ends; the parser checks everything in between.
        const qsizetype start = i;
        int depth = 0;
        bool closed = false;
        i = scanOutsideStrings(bytes, i, [&](char c) {
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                closed = --depth == 0;
            return !closed;
        });
        if (!closed)
            mismatch();
        const QJsonValue value = parseCounted(bytes.sliced(start, i - start));
        skipWhiteSpace();
        const bool only = !any && i == size;
        any = true;
        if (refused)
            continue;
        try {
            take(value, only);
        } catch (const DecodingError &error) {
            refused = error;
        }
    }
    if (!any)
        mismatch();
    if (refused)
        throw *refused;
}

} // namespace Json
