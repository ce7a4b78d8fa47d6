/*
 * Orders, keys, shortens and stores watched pull requests. toJson and fromJson mirror each other
 * key by key, with dates as seconds from a fixed reference and the state as its raw text, so a
 * change to one needs the same change in the other. Reading throws on an unknown state or an
 * unusable date, so no half-read record comes out. Both display orders compare millisecond keys,
 * with an extreme value for a missing creation time.
 */
#include "WatchedPR.h"

#include "Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The reference date of the JSON form's numeric dates.
const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

double secondsSinceReference(const QDateTime &date)
{
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    constexpr double limit = 1e15; // far beyond any real date, well inside qint64 milliseconds
    // Tested before the conversion, because NaN, infinity and huge values have no usable integer
    // form. At the limit, 1e15 seconds make 1e18 milliseconds, below the 9.2e18 a qint64 can hold.
    if (!std::isfinite(seconds) || std::abs(seconds) > limit)
        throw DecodingError(DecodingError::Kind::Corrupted);
    // Fractions such as 0.001 have no exact binary form, so the product can land just under a
    // whole millisecond; truncating would then lose one on a round trip.
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

std::optional<QDateTime> optionalDate(const Json::Object &object, QLatin1StringView key)
{
    // A missing date is fine, but one that is present and out of range throws and does not pass as
    // missing.
    if (const auto seconds = object.optional<double>(key))
        return dateFromSeconds(*seconds);
    return std::nullopt;
}

PreviewState stateFrom(const QString &raw)
{
    if (const auto state = PreviewState::fromRawValue(raw))
        return *state;
    throw DecodingError(DecodingError::Kind::Corrupted);
}

qint64 sortKey(const std::optional<QDateTime> &date, qint64 whenAbsent)
{
    return date ? date->toMSecsSinceEpoch() : whenAbsent;
}

} // namespace

QString WatchedPR::capped(const QString &text)
{
    if (text.size() <= textLimit)
        return text;
    qsizetype kept = textLimit - 1; // room for the ellipsis
    // kept is 255 here. If unit 254 is the first half of a surrogate pair, the cut would drop the
    // second half, so the first goes too: 254 units and the ellipsis make 255.
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.first(kept) + u'…';
}

QString WatchedPR::notificationKey() const
{
    // The state is no part of the key, so a preview that turns ready, fails and turns ready again
    // on one commit keeps the same key.
    return url + u'|' + headSHA;
}

bool WatchedPR::newestFirst(const WatchedPR &a, const WatchedPR &b)
{
    // The lowest key puts a missing date last in descending order; oldestFirst sorts upwards and
    // needs the highest for the same place.
    constexpr qint64 distantPast = std::numeric_limits<qint64>::min();
    const qint64 dateA = sortKey(a.createdAt, distantPast);
    const qint64 dateB = sortKey(b.createdAt, distantPast);
    // Without this tie-break, records of the same millisecond would compare as equal, and a sort
    // could leave them in either order.
    if (dateA == dateB)
        return a.url < b.url;
    return dateA > dateB;
}

bool WatchedPR::oldestFirst(const WatchedPR &a, const WatchedPR &b)
{
    constexpr qint64 distantFuture = std::numeric_limits<qint64>::max();
    const qint64 dateA = sortKey(a.createdAt, distantFuture);
    const qint64 dateB = sortKey(b.createdAt, distantFuture);
    if (dateA == dateB)
        return a.url < b.url;
    return dateA < dateB;
}

QByteArray WatchedPR::toJson() const
{
    QJsonObject object{
        {u"title"_s, title},
        {u"url"_s, url},
        {u"number"_s, number},
        {u"repository"_s, repository},
        {u"headSHA"_s, headSHA},
        {u"state"_s, state.rawValue()},
        {u"explanation"_s, explanation},
        {u"actionTitle"_s, actionTitle},
        {u"actionURL"_s, actionURL},
        {u"checkedAt"_s, secondsSinceReference(checkedAt)},
    };
    if (previewURL)
        object.insert(u"previewURL"_s, *previewURL);
    if (createdAt)
        object.insert(u"createdAt"_s, secondsSinceReference(*createdAt));
    if (updatedAt)
        object.insert(u"updatedAt"_s, secondsSinceReference(*updatedAt));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

WatchedPR WatchedPR::fromJson(const Json::Object &object)
{
    return {
        .title = object.required<QString>("title"_L1),
        .url = object.required<QString>("url"_L1),
        .number = object.required<qint64>("number"_L1),
        .repository = object.required<QString>("repository"_L1),
        .headSHA = object.required<QString>("headSHA"_L1),
        .state = stateFrom(object.required<QString>("state"_L1)),
        .explanation = object.required<QString>("explanation"_L1),
        .actionTitle = object.required<QString>("actionTitle"_L1),
        .actionURL = object.required<QString>("actionURL"_L1),
        .previewURL = object.optional<QString>("previewURL"_L1),
        .checkedAt = dateFromSeconds(object.required<double>("checkedAt"_L1)),
        .createdAt = optionalDate(object, "createdAt"_L1),
        .updatedAt = optionalDate(object, "updatedAt"_L1),
    };
}

WatchedPR WatchedPR::fromJson(const QByteArray &bytes)
{
    return Json::decode<WatchedPR>(bytes);
}
