/*
 * Parses a date-time strictly from left to right. One Reader holds the position, and parse() hands
 * it on to the helpers for the fraction and the offset, so the calls must follow the order of the
 * text. The first part that does not fit ends the parse without a value.
 */
#include "GitHubDate.h"

namespace GitHubDate {

namespace {

// A cursor over the text that reads fixed-width digit fields and literals.
class Reader
{
public:
    explicit Reader(QStringView text)
        : m_text(text)
    {
    }

    std::optional<int> digits(qsizetype count)
    {
        // A failed read leaves the position where it was, so the caller can try something else
        // there.
        if (m_pos + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const QChar c = m_text[m_pos + i];
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        m_pos += count;
        return value;
    }

    bool literal(QChar expected)
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != expected)
            return false;
        ++m_pos;
        return true;
    }

    [[nodiscard]] bool atEnd() const { return m_pos == m_text.size(); }

private:
    // A view, not a copy: the text must outlive the reader.
    QStringView m_text;
    qsizetype m_pos = 0;
};

// Milliseconds from a fraction's digits: ".5" is 500, ".123456" is 123.
std::optional<int> fractionMilliseconds(Reader &reader)
{
    int millis = 0;
    int place = 100;
    bool any = false;
    // The loop stops at the first character that is not a digit and leaves it for offsetSeconds.
    // `place` runs 100, 10, 1, then 0, so ".1239" gives 100 + 20 + 3 + 0 = 123: further digits are
    // read but cut off, not rounded.
    while (const auto digit = reader.digits(1)) {
        any = true;
        millis += *digit * place;
        place /= 10;
    }
    return any ? std::optional(millis) : std::nullopt;
}

// Seconds east of UTC, from "Z" or "+hh:mm" / "-hh:mm".
std::optional<int> offsetSeconds(Reader &reader)
{
    if (reader.literal(u'Z'))
        return 0;
    int sign = 0;
    if (reader.literal(u'+'))
        sign = 1;
    else if (reader.literal(u'-'))
        sign = -1;
    else
        return std::nullopt;
    const auto hours = reader.digits(2);
    if (!hours || !reader.literal(u':'))
        return std::nullopt;
    const auto minutes = reader.digits(2);
    if (!minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    // "-02:30" gives -(7200 + 1800) = -9000.
    return sign * (*hours * 3600 + *minutes * 60);
}

} // namespace

std::optional<QDateTime> parse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    Reader reader(*text);
    const auto year = reader.digits(4);
    if (!year || !reader.literal(u'-'))
        return std::nullopt;
    const auto month = reader.digits(2);
    if (!month || !reader.literal(u'-'))
        return std::nullopt;
    const auto day = reader.digits(2);
    if (!day || !reader.literal(u'T'))
        return std::nullopt;
    const auto hour = reader.digits(2);
    if (!hour || !reader.literal(u':'))
        return std::nullopt;
    const auto minute = reader.digits(2);
    if (!minute || !reader.literal(u':'))
        return std::nullopt;
    const auto second = reader.digits(2);
    if (!second)
        return std::nullopt;
    int millis = 0;
    if (reader.literal(u'.')) {
        const auto fraction = fractionMilliseconds(reader);
        if (!fraction)
            return std::nullopt;
        millis = *fraction;
    }
    const auto offset = offsetSeconds(reader);
    // Text left over after the offset makes the whole value invalid.
    if (!offset || !reader.atEnd())
        return std::nullopt;

    // The reader checks only for digits, so a date such as 2024-02-30 or an hour of 24 is refused
    // here.
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // 12:34:56+02:00 becomes 10:34:56 UTC.
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset).toUTC();
}

} // namespace GitHubDate
