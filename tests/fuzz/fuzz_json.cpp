// The strict reader's own parse, held against QJsonDocument's on any text:
// one reads a document exactly when the other does, and the two read the
// same values, a record's lookups included. A stream of pages is read as
// QJsonDocument would read each page found by matching its brackets, and
// refused as a whole exactly when that would be.
#include "FuzzCheck.h"

#include "DecodingError.h"
#include "Json.h"
#include "support/QtJsonForm.h"

#include <algorithm>
#include <optional>

namespace {

// Every member a record could ask for, by an ASCII name, at any depth, reads
// as QJsonObject::value reads it.
void checkLookups(const Json::Value &value, const QJsonValue &expected)
{
    if (value.isArray()) {
        const QJsonArray array = expected.toArray();
        qsizetype i = 0;
        for (const Json::Value element : value.elements())
            checkLookups(element, array.at(i++));
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = expected.toObject();
    for (const auto &member : value.members()) {
        const QString &name = member.first;
        if (!std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; }))
            continue;
        const QByteArray ascii = name.toLatin1();
        const std::optional<Json::Value> found = value.member(QLatin1StringView(ascii));
        const QJsonValue expectedMember = object.value(QLatin1StringView(ascii));
        FUZZ_CHECK(found.has_value() == !expectedMember.isUndefined());
        if (found) {
            FUZZ_CHECK(qtJsonForm(*found) == qtAsRead(expectedMember));
            checkLookups(*found, expectedMember);
        }
    }
}

void checkDocument(const QByteArray &bytes)
{
    const std::optional<QJsonValue> expected = qtJsonRead(bytes);
    try {
        const Json::Document document = Json::parse(bytes);
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(qtJsonForm(document.root()) == qtAsRead(*expected));
        checkLookups(document.root(), *expected);
    } catch (const DecodingError &error) {
        FUZZ_CHECK(!expected.has_value());
        FUZZ_CHECK(error.kind() == DecodingError::Kind::Corrupted);
    }
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The pages of a stream as QJsonDocument reads them: each found by matching
// brackets outside strings, then parsed on its own. None when the stream is
// refused.
std::optional<QList<QJsonValue>> qtPages(const QByteArray &bytes)
{
    QList<QJsonValue> pages;
    qsizetype i = 0;
    while (true) {
        while (i < bytes.size() && isWhiteSpace(bytes[i]))
            ++i;
        if (i == bytes.size())
            break;
        if (bytes[i] != '{' && bytes[i] != '[')
            return std::nullopt;
        const qsizetype start = i;
        int depth = 0;
        bool inString = false;
        for (; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                break;
            }
        }
        if (i >= bytes.size())
            return std::nullopt;
        ++i;
        const std::optional<QJsonValue> page = qtJsonRead(bytes.sliced(start, i - start));
        if (!page)
            return std::nullopt;
        pages.append(qtAsRead(*page));
    }
    if (pages.isEmpty())
        return std::nullopt;
    return pages;
}

void checkSequence(const QByteArray &bytes)
{
    const std::optional<QList<QJsonValue>> expected = qtPages(bytes);
    QList<QJsonValue> pages;
    QList<bool> only;
    try {
        Json::parseSequence(bytes, [&](const Json::Value &value, bool alone) {
            pages.append(qtJsonForm(value));
            only.append(alone);
        });
        FUZZ_CHECK(expected.has_value());
        FUZZ_CHECK(pages == *expected);
        FUZZ_CHECK(only == QList<bool>(pages.size(), pages.size() == 1));
    } catch (const DecodingError &error) {
        FUZZ_CHECK(!expected.has_value());
        FUZZ_CHECK(error.kind() == DecodingError::Kind::Corrupted);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    checkDocument(bytes);
    checkSequence(bytes);
    return 0;
}
