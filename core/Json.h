#pragma once

#include "DecodingError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A small strict reader. Every record decodes through it, so the rules hold
// everywhere alike: required keys must be present and not null, values must
// have exactly the JSON type asked for (no coercion), an integer refuses a
// fraction, unknown keys are ignored, and one bad element fails the whole
// document.
//
// It parses the text itself rather than through QJsonDocument, which copies
// every string it meets, one character at a time when it holds an escape,
// and sorts every object's keys: half of a busy pull request's refresh went
// there. Here the text is checked once and kept; only the values a record
// asks for are decoded. What it accepts is exactly what QJsonDocument
// accepts, oddities included (a leading UTF-8 byte-order mark, control
// characters inside strings, a backslash before any other byte standing for
// that byte, lone surrogates written as \u escapes, numbers such as ".5" or
// "1.", a nesting limit of 1024), and it reads the same values from it, so
// no reply or stored file reads differently. tst_json and the fuzz harness
// `json` hold it to that.
namespace Json {

template<typename T>
struct Decoder;

enum class Type : quint8 { Null, Boolean, Number, String, Array, Object };

// One value of a parsed document, in the order the text writes them: a
// container's elements, or its members as key and value, follow it.
struct Node {
    // Where a string's or number's text lies in the document (a string's
    // without its quotes).
    struct Text {
        qsizetype start;
        qsizetype size;
    };
    // The nodes inside a container, at every depth, and its elements or
    // members.
    struct Extent {
        qsizetype nodes;
        qsizetype children;
    };

    Type type = Type::Null;
    bool truth = false; // a Boolean's value
    bool escaped = false; // a String holding a backslash escape
    union {
        Text text{};
        Extent extent;
    };
};

class Value;

// The elements of an array, in order.
class Elements
{
public:
    class Iterator
    {
    public:
        Iterator(const Node *node, const char *text)
            : m_node(node)
            , m_text(text)
        {
        }
        [[nodiscard]] Value operator*() const;
        Iterator &operator++();
        friend bool operator==(const Iterator &a, const Iterator &b) { return a.m_node == b.m_node; }

    private:
        const Node *m_node;
        const char *m_text;
    };

    Elements(const Node *array, const char *text);
    [[nodiscard]] Iterator begin() const { return m_begin; }
    [[nodiscard]] Iterator end() const { return m_end; }

private:
    Iterator m_begin;
    Iterator m_end;
};

// One value of a Document, which must outlive it.
class Value
{
public:
    [[nodiscard]] Type type() const { return m_node->type; }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isArray() const { return type() == Type::Array; }
    [[nodiscard]] bool isObject() const { return type() == Type::Object; }
    // An array's elements or an object's members, as written; 0 for others.
    [[nodiscard]] qsizetype size() const { return isArray() || isObject() ? m_node->extent.children : 0; }

    // A reading of a value of another type gives nothing, as QJsonValue's
    // do: false, an empty text, 0, no whole number, no elements or members.
    // The nodes of other types hold other things where these look.
    [[nodiscard]] bool toBool() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] double toDouble() const;
    // The number when it is whole and within 64 bits: 3, 3.0 or 3e2, not 3.5.
    [[nodiscard]] std::optional<qint64> toWhole() const;
    [[nodiscard]] Elements elements() const;
    // An object's members as written, in order, repeated names included.
    [[nodiscard]] QList<std::pair<QString, Value>> members() const;
    // An object's member by an ASCII name, as every record's keys are; of
    // members with one name, the last counts.
    [[nodiscard]] std::optional<Value> member(QLatin1StringView key) const;

private:
    friend class Document;
    friend class Elements;

    Value(const Node *node, const char *text)
        : m_node(node)
        , m_text(text)
    {
    }

    const Node *m_node;
    const char *m_text;
};

// Each parsed value takes a node of 24 bytes, a dozen times the text that
// writes `{}` or `0,`, so text of little else (`{}{}{}…`, or an array of a
// million `[0]`) would grow to most of a gigabyte within gh's 64 MiB of
// output. No real reply comes near this many objects and arrays: a search
// page holds 25 items of about a dozen each, check runs come 100 to a page
// at about a dozen each, and a pull request's view holds up to twenty for
// each comment, so even ten thousand comments fit. Text holding more is a
// format error, found as the reader counts them, long before the parsed
// form could grow that far.
inline constexpr qsizetype containerLimit = 250'000;
// The same for the values and keys in them, counted as the commas and colons
// between them; a real reply holds a tenth of this.
inline constexpr qsizetype elementLimit = 2'000'000;

// What text may still hold of both before it is refused; one allowance
// serves a whole stream of pages.
struct Allowance {
    qsizetype containers = containerLimit;
    qsizetype elements = elementLimit;
};

// The text of one JSON object or array, checked throughout.
class Document
{
public:
    // Reads the object or array that starts at `from`; anything else there,
    // or more than `allowance` holds, is a format error. Nothing is read
    // past its closing bracket.
    Document(const QByteArray &text, qsizetype from, Allowance &allowance);

    // Just past the closing bracket.
    [[nodiscard]] qsizetype end() const { return m_end; }
    [[nodiscard]] Value root() const & { return {m_nodes.data(), m_text.constData()}; }
    // A value must not outlive its document.
    Value root() const && = delete;

private:
    QByteArray m_text;
    std::vector<Node> m_nodes;
    qsizetype m_end = 0;
};

// The keys of one JSON object, read with the rules above.
class Object
{
public:
    // Anything but an object is a type mismatch.
    explicit Object(const Value &value);

    template<typename T>
    [[nodiscard]] T required(QLatin1StringView key) const
    {
        const std::optional<Value> value = m_object.member(key);
        if (!value || value->isNull())
            throw DecodingError(DecodingError::Kind::Missing);
        return Decoder<T>::from(*value);
    }

    template<typename T>
    [[nodiscard]] std::optional<T> optional(QLatin1StringView key) const
    {
        const std::optional<Value> value = m_object.member(key);
        if (!value || value->isNull())
            return std::nullopt;
        return Decoder<T>::from(*value);
    }

private:
    Value m_object;
};

// Records decode themselves through `static T fromJson(const Json::Object &)`.
template<typename T>
struct Decoder {
    static T from(const Value &value) { return T::fromJson(Object(value)); }
};

template<>
struct Decoder<QString> {
    static QString from(const Value &value);
};

template<>
struct Decoder<bool> {
    static bool from(const Value &value);
};

// Any JSON number.
template<>
struct Decoder<double> {
    static double from(const Value &value);
};

// A whole number within 64 bits; 3.0 and 3e2 are whole, 3.5 is not.
template<>
struct Decoder<qint64> {
    static qint64 from(const Value &value);
};

template<typename T>
struct Decoder<QList<T>> {
    static QList<T> from(const Value &value)
    {
        if (!value.isArray())
            throw DecodingError(DecodingError::Kind::Corrupted);
        QList<T> result;
        result.reserve(value.size());
        for (const Value element : value.elements()) {
            if (element.isNull())
                throw DecodingError(DecodingError::Kind::Missing);
            result.append(Decoder<T>::from(element));
        }
        return result;
    }
};

// Parses one whole JSON document (an object or an array). Broken or empty
// input is a format error.
[[nodiscard]] Document parse(const QByteArray &bytes);

// Parses JSON objects or arrays written back to back, white space allowed
// between them, as `gh api --paginate` prints its pages, and hands each to
// `take` as soon as it is read, with whether it is the only one, so that one
// parsed value is held at a time. No value at all, anything else between or
// after them, or more than the limits above allow over all of them, is a
// format error; it wins over a DecodingError that `take` threw for an earlier
// value, as it would if everything were parsed first.
void parseSequence(const QByteArray &bytes, const std::function<void(const Value &value, bool only)> &take);

template<typename T>
[[nodiscard]] T decode(const QByteArray &bytes)
{
    const Document document = parse(bytes);
    return Decoder<T>::from(document.root());
}

} // namespace Json
