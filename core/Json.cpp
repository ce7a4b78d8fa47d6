#include "Json.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Json {

namespace {

[[noreturn]] void mismatch()
{
    throw DecodingError(DecodingError::Kind::Corrupted);
}

constexpr int nestingLimit = 1024;

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, or -1.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The first byte in [from, end) that is a quote, a backslash or not ASCII,
// or `end`. Strings are most of a reply, and within them nothing else needs
// a closer look, so this looks at eight bytes at a time.
const char *nextQuoteBackslashOrNonAscii(const char *from, const char *end)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t lowBits = 0x7F7F7F7F7F7F7F7F;
    // The high bit of each byte that is zero, and of no other.
    const auto zeroBytes = [](std::uint64_t word) { return ~(((word & lowBits) + lowBits) | word | lowBits); };
    const char *p = from;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t found =
            zeroBytes(word ^ (ones * '"')) | zeroBytes(word ^ (ones * '\\')) | (word & ~lowBits);
        if (found != 0) {
            const int bit =
                std::endian::native == std::endian::little ? std::countr_zero(found) : std::countl_zero(found);
            return p + bit / 8;
        }
    }
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

// The length of the UTF-8 sequence at `p`, a byte of 0x80 or more, and its
// code point; none when it is not well-formed (overlong, a surrogate, past
// U+10FFFF, cut short). Noncharacters are well-formed.
struct CodePoint {
    char32_t value;
    int length;
};
std::optional<CodePoint> utf8Sequence(const char *p, const char *end)
{
    const auto lead = static_cast<unsigned char>(*p);
    // C0 and C1 could only start overlong forms, F5 and above code points
    // past U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4)
        return std::nullopt;
    const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    constexpr std::array<char32_t, 3> smallest{0x80, 0x800, 0x10000};
    const char32_t minimum = smallest[std::size_t(length - 2)];
    char32_t value = lead & (0x7F >> length);
    if (end - p < length)
        return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(p[i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        value = value << 6 | (next & 0x3F);
    }
    if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return std::nullopt;
    return CodePoint{value, length};
}

// A number's value, and the same as a whole number when it is one within
// 64 bits. Written as an integer (no exponent, a fraction of zeros only), it
// is read as one when it fits; otherwise as a double by QByteArray, which
// refuses what a double cannot hold, too large or too small. Either way a
// whole value is kept as a whole number, so -0.0 reads as 0.
struct Number {
    double value;
    std::optional<qint64> whole;
};

std::optional<qint64> wholeValue(double d)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!(d >= -limit && d < limit))
        return std::nullopt;
    const auto whole = static_cast<qint64>(d);
    if (static_cast<double>(whole) != d)
        return std::nullopt;
    return whole;
}

std::optional<Number> readNumber(QByteArrayView token)
{
    const bool negative = token.startsWith('-');
    const QByteArrayView digits = negative ? token.sliced(1) : token;
    const qsizetype integerDigits = std::find_if_not(digits.begin(), digits.end(), isDigit) - digits.begin();
    // Up to 18 digits always fit; most numbers in a reply are ids and counts.
    if (integerDigits == digits.size() && integerDigits > 0 && integerDigits <= 18) {
        qint64 magnitude = 0;
        for (const char digit : digits)
            magnitude = magnitude * 10 + (digit - '0');
        const qint64 whole = negative ? -magnitude : magnitude;
        return Number{static_cast<double>(whole), whole};
    }
    const QByteArrayView rest = digits.sliced(integerDigits);
    const bool writtenAsInteger = !rest.contains('e') && !rest.contains('E')
                                  && std::all_of(rest.begin(), rest.end(), [](char c) { return c == '.' || c == '0'; });
    // The same conversions as QJsonDocument, so that exactly the same texts
    // are numbers and read the same.
    const QByteArray text = QByteArray::fromRawData(token.data(), token.size());
    bool ok = false;
    if (writtenAsInteger) {
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return Number{static_cast<double>(whole), whole};
    }
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    const std::optional<qint64> whole = wholeValue(value);
    return Number{whole ? static_cast<double>(*whole) : value, whole};
}

// Reads one object or array into nodes, following QJsonDocument's grammar
// step by step, so that the same texts pass and fail.
class Reader
{
public:
    Reader(const QByteArray &text, std::vector<Node> &nodes, Allowance &allowance)
        : m_begin(text.constData())
        , m_p(text.constData())
        , m_end(text.constData() + text.size())
        , m_nodes(nodes)
        , m_allowance(allowance)
    {
    }

    // Reads the container at `from`; returns where it ends.
    qsizetype container(qsizetype from)
    {
        m_p = m_begin + from;
        const char opening = m_p < m_end ? *m_p++ : '\0';
        if (opening == '{')
            object();
        else if (opening == '[')
            array();
        else
            mismatch();
        return m_p - m_begin;
    }

private:
    // Skips white space; whether anything follows it.
    bool skipWhiteSpace()
    {
        while (m_p < m_end && isWhiteSpace(*m_p))
            ++m_p;
        return m_p < m_end;
    }

    // The next byte after white space, taken; '\0' at the end. Every comma
    // and colon between values is taken here.
    char nextByte()
    {
        if (!skipWhiteSpace())
            return '\0';
        const char byte = *m_p++;
        if ((byte == ',' || byte == ':') && --m_allowance.elements < 0)
            mismatch();
        return byte;
    }

    qsizetype startNode(Type type)
    {
        Node node;
        node.type = type;
        m_nodes.push_back(node);
        return static_cast<qsizetype>(m_nodes.size()) - 1;
    }

    void enterContainer()
    {
        if (++m_depth > nestingLimit || --m_allowance.containers < 0)
            mismatch();
    }

    void finishContainer(qsizetype index, qsizetype children)
    {
        m_nodes[std::size_t(index)].extent = {static_cast<qsizetype>(m_nodes.size()) - index - 1, children};
        --m_depth;
    }

    void object()
    {
        enterContainer();
        const qsizetype index = startNode(Type::Object);
        qsizetype members = 0;
        char token = nextByte();
        while (token == '"') {
            string();
            if (nextByte() != ':' || !skipWhiteSpace())
                mismatch();
            value();
            ++members;
            token = nextByte();
            if (token != ',')
                break;
            token = nextByte();
            if (token == '}')
                mismatch();
        }
        if (token != '}')
            mismatch();
        finishContainer(index, members);
    }

    void array()
    {
        enterContainer();
        const qsizetype index = startNode(Type::Array);
        qsizetype elements = 0;
        if (!skipWhiteSpace())
            mismatch();
        if (*m_p == ']') {
            ++m_p;
        } else {
            char token = ',';
            while (token == ',') {
                if (!skipWhiteSpace())
                    mismatch();
                value();
                ++elements;
                token = nextByte();
            }
            if (token != ']')
                mismatch();
        }
        finishContainer(index, elements);
    }

    // At a byte that is not white space.
    void value()
    {
        switch (*m_p++) {
        case 'n':
            literal("ull", Type::Null, false);
            break;
        case 't':
            literal("rue", Type::Boolean, true);
            break;
        case 'f':
            literal("alse", Type::Boolean, false);
            break;
        case '"':
            string();
            break;
        case '[':
            array();
            break;
        case '{':
            object();
            break;
        case ',':
        case ']':
        case '}':
            mismatch();
        default:
            --m_p;
            number();
        }
    }

    // The rest of a literal; something must follow it.
    void literal(std::string_view rest, Type type, bool truth)
    {
        if (m_end - m_p <= static_cast<qsizetype>(rest.size()) || std::string_view(m_p, rest.size()) != rest)
            mismatch();
        m_p += rest.size();
        m_nodes[std::size_t(startNode(type))].truth = truth;
    }

    // Just past the opening quote. Something must follow the closing one.
    void string()
    {
        const char *start = m_p;
        bool escaped = false;
        while (true) {
            m_p = nextQuoteBackslashOrNonAscii(m_p, m_end);
            if (m_p == m_end)
                mismatch();
            if (*m_p == '"')
                break;
            if (*m_p == '\\') {
                escaped = true;
                escape();
            } else {
                const auto sequence = utf8Sequence(m_p, m_end);
                if (!sequence)
                    mismatch();
                m_p += sequence->length;
            }
        }
        Node &node = m_nodes[std::size_t(startNode(Type::String))];
        node.escaped = escaped;
        node.text = {start - m_begin, m_p - start};
        if (++m_p == m_end)
            mismatch();
    }

    // At a backslash. "\u" takes four hexadecimal digits; any other byte
    // after a backslash stands for itself.
    void escape()
    {
        if (m_end - m_p < 2)
            mismatch();
        const char escaped = m_p[1];
        m_p += 2;
        if (escaped != 'u')
            return;
        if (m_end - m_p < 4 || !std::all_of(m_p, m_p + 4, [](char c) { return hexValue(c) >= 0; }))
            mismatch();
        m_p += 4;
    }

    // -, then 0 or digits, then . and digits, then e or E, a sign and
    // digits, each part optional: what is taken is then converted, and
    // must be a number. Something must follow it.
    void number()
    {
        const char *start = m_p;
        const auto skipDigits = [this] {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p < m_end && *m_p == '0')
            ++m_p;
        else
            skipDigits();
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            skipDigits();
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '-' || *m_p == '+'))
                ++m_p;
            skipDigits();
        }
        if (m_p == m_end || !readNumber(QByteArrayView(start, m_p - start)))
            mismatch();
        m_nodes[std::size_t(startNode(Type::Number))].text = {start - m_begin, m_p - start};
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    std::vector<Node> &m_nodes;
    Allowance &m_allowance;
    int m_depth = 0;
};

const Node *pastNode(const Node *node)
{
    const bool container = node->type == Type::Array || node->type == Type::Object;
    return node + 1 + (container ? node->extent.nodes : 0);
}

// A string's text with its escapes decoded, as QJsonDocument decodes them.
QString unescaped(const char *p, const char *end)
{
    QString result(end - p, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(result.data());
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            const auto escaped = static_cast<unsigned char>(p[1]);
            p += 2;
            switch (escaped) {
            case 'b':
                *out++ = u'\b';
                break;
            case 'f':
                *out++ = u'\f';
                break;
            case 'n':
                *out++ = u'\n';
                break;
            case 'r':
                *out++ = u'\r';
                break;
            case 't':
                *out++ = u'\t';
                break;
            case 'u':
                *out++ = static_cast<char16_t>(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4
                                               | hexValue(p[3]));
                p += 4;
                break;
            default:
                *out++ = escaped;
            }
        } else if (c < 0x80) {
            *out++ = c;
            ++p;
        } else {
            const CodePoint sequence = *utf8Sequence(p, end);
            if (QChar::requiresSurrogates(sequence.value)) {
                *out++ = QChar::highSurrogate(sequence.value);
                *out++ = QChar::lowSurrogate(sequence.value);
            } else {
                *out++ = static_cast<char16_t>(sequence.value);
            }
            p += sequence.length;
        }
    }
    result.truncate(out - reinterpret_cast<const char16_t *>(result.constData()));
    return result;
}

// Where the white space at `from` ends in a document's text.
qsizetype pastWhiteSpace(const QByteArray &bytes, qsizetype from)
{
    while (from < bytes.size() && isWhiteSpace(bytes[from]))
        ++from;
    return from;
}

bool isAscii(QLatin1StringView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

Value Elements::Iterator::operator*() const
{
    return {m_node, m_text};
}

Elements::Iterator &Elements::Iterator::operator++()
{
    m_node = pastNode(m_node);
    return *this;
}

Elements::Elements(const Node *array, const char *text)
    : m_begin(array->type == Type::Array ? array + 1 : pastNode(array), text)
    , m_end(pastNode(array), text)
{
}

bool Value::toBool() const
{
    return type() == Type::Boolean && m_node->truth;
}

QString Value::toString() const
{
    if (type() != Type::String)
        return {};
    const char *start = m_text + m_node->text.start;
    if (!m_node->escaped)
        return QString::fromUtf8(start, m_node->text.size);
    return unescaped(start, start + m_node->text.size);
}

double Value::toDouble() const
{
    if (type() != Type::Number)
        return 0;
    return readNumber(QByteArrayView(m_text + m_node->text.start, m_node->text.size))->value;
}

std::optional<qint64> Value::toWhole() const
{
    if (type() != Type::Number)
        return std::nullopt;
    return readNumber(QByteArrayView(m_text + m_node->text.start, m_node->text.size))->whole;
}

Elements Value::elements() const
{
    return {m_node, m_text};
}

QList<std::pair<QString, Value>> Value::members() const
{
    QList<std::pair<QString, Value>> members;
    if (!isObject())
        return members;
    const qsizetype count = size();
    members.reserve(count);
    const Node *name = m_node + 1;
    for (qsizetype i = 0; i < count; ++i) {
        members.append({Value(name, m_text).toString(), Value(name + 1, m_text)});
        name = pastNode(name + 1);
    }
    return members;
}

std::optional<Value> Value::member(QLatin1StringView key) const
{
    Q_ASSERT(isAscii(key));
    std::optional<Value> found;
    if (!isObject())
        return found;
    const qsizetype count = size();
    const Node *name = m_node + 1;
    for (qsizetype i = 0; i < count; ++i) {
        const Node *value = name + 1;
        // A name without escapes is its own UTF-8 text, which matches an
        // ASCII key byte for byte.
        const bool matches =
            name->escaped ? Value(name, m_text).toString() == key
                          : name->text.size == key.size()
                                && std::memcmp(m_text + name->text.start, key.data(), std::size_t(key.size())) == 0;
        if (matches)
            found = Value(value, m_text);
        name = pastNode(value);
    }
    return found;
}

Document::Document(const QByteArray &text, qsizetype from, Allowance &allowance)
    : m_text(text)
{
    m_end = Reader(m_text, m_nodes, allowance).container(from);
}

Object::Object(const Value &value)
    : m_object(value)
{
    if (!value.isObject())
        mismatch();
}

QString Decoder<QString>::from(const Value &value)
{
    if (value.type() != Type::String)
        mismatch();
    return value.toString();
}

bool Decoder<bool>::from(const Value &value)
{
    if (value.type() != Type::Boolean)
        mismatch();
    return value.toBool();
}

double Decoder<double>::from(const Value &value)
{
    if (value.type() != Type::Number)
        mismatch();
    return value.toDouble();
}

qint64 Decoder<qint64>::from(const Value &value)
{
    if (value.type() != Type::Number)
        mismatch();
    const std::optional<qint64> whole = value.toWhole();
    if (!whole)
        mismatch();
    return *whole;
}

Document parse(const QByteArray &bytes)
{
    const qsizetype start = pastWhiteSpace(bytes, bytes.startsWith("\xEF\xBB\xBF") && bytes.size() > 3 ? 3 : 0);
    Allowance allowance;
    Document document(bytes, start, allowance);
    if (pastWhiteSpace(bytes, document.end()) != bytes.size())
        mismatch();
    return document;
}

void parseSequence(const QByteArray &bytes, const std::function<void(const Value &value, bool only)> &take)
{
    const qsizetype size = bytes.size();
    bool any = false;
    std::optional<DecodingError> refused;
    Allowance allowance;
    qsizetype i = pastWhiteSpace(bytes, 0);
    while (i < size) {
        const Document document(bytes, i, allowance);
        i = pastWhiteSpace(bytes, document.end());
        const bool only = !any && i == size;
        any = true;
        if (refused)
            continue;
        try {
            take(document.root(), only);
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
