#pragma once

#include "DecodingError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A small strict reader over QJsonDocument. Every record decodes through it, so
// the rules hold everywhere alike: required keys must be present and not null,
// values must have exactly the JSON type asked for (no coercion), an integer
// refuses a fraction, unknown keys are ignored, and one bad element fails the
// whole document.
namespace Json {

template<typename T>
struct Decoder;

// The keys of one JSON object, read with the rules above.
class Object
{
public:
    // Anything but an object is a type mismatch.
    explicit Object(const QJsonValue &value);

    template<typename T>
    [[nodiscard]] T required(QLatin1StringView key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            throw DecodingError(DecodingError::Kind::Missing);
        return Decoder<T>::from(value);
    }

    template<typename T>
    [[nodiscard]] std::optional<T> optional(QLatin1StringView key) const
    {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return Decoder<T>::from(value);
    }

private:
    QJsonObject m_object;
};

// Records decode themselves through `static T fromJson(const Json::Object &)`.
template<typename T>
struct Decoder {
    static T from(const QJsonValue &value) { return T::fromJson(Object(value)); }
};

template<>
struct Decoder<QString> {
    static QString from(const QJsonValue &value);
};

template<>
struct Decoder<bool> {
    static bool from(const QJsonValue &value);
};

// Any JSON number.
template<>
struct Decoder<double> {
    static double from(const QJsonValue &value);
};

// A whole number within 64 bits; 3.0 and 3e2 are whole, 3.5 is not.
template<>
struct Decoder<qint64> {
    static qint64 from(const QJsonValue &value);
};

template<typename T>
struct Decoder<QList<T>> {
    static QList<T> from(const QJsonValue &value)
    {
        if (!value.isArray())
            throw DecodingError(DecodingError::Kind::Corrupted);
        const QJsonArray array = value.toArray();
        QList<T> result;
        result.reserve(array.size());
        for (const QJsonValue element : array) {
            if (element.isNull())
                throw DecodingError(DecodingError::Kind::Missing);
            result.append(Decoder<T>::from(element));
        }
        return result;
    }
};

// Qt's parser spends a hundred bytes and more on each object or array, so
// text of little else (`{}{}{}…`, or an array of a million `[0]`) would grow
// some fifty-fold, to gigabytes within gh's 64 MiB of output. No real reply
// comes near this many: a search page holds 25 items of about a dozen each,
// check runs come 100 to a page at about a dozen each, and a pull request's
// view holds up to twenty for each comment, so even ten thousand comments
// fit. Text holding more is a format error, found by a count before anything
// is parsed.
inline constexpr qsizetype containerLimit = 250'000;
// The same for the values and keys in them, at some sixteen bytes each:
// 64 MiB of `[0,0,0…` would grow to half a gigabyte. Counted as the commas
// and colons between them; a real reply holds a tenth of this.
inline constexpr qsizetype elementLimit = 2'000'000;

// Parses one whole JSON document (an object or an array). Broken or empty
// input is a format error.
[[nodiscard]] QJsonValue parse(const QByteArray &bytes);

// Parses JSON objects or arrays written back to back, white space allowed
// between them, as `gh api --paginate` prints its pages, and hands each to
// `take` as soon as it is read, with whether it is the only one, so that one
// parsed value is held at a time. No value at all, or anything else between or
// after them, is a format error; it wins over a DecodingError that `take`
// threw for an earlier value, as it would if everything were parsed first.
void parseSequence(const QByteArray &bytes, const std::function<void(const QJsonValue &value, bool only)> &take);

template<typename T>
[[nodiscard]] T decode(const QByteArray &bytes)
{
    return Decoder<T>::from(parse(bytes));
}

} // namespace Json
