/*
 * Stores the settings as JSON and builds the search text from the scope. Writing and reading use
 * the same four keys, all of them required on reading, and the interval's range is not checked in
 * either direction.
 */
#include "WatcherSettings.h"

#include "Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

QString WatcherSettings::query() const
{
    // The fixed part ends in a space so that the scope starts a term of its own; it is appended as
    // it stands.
    return u"is:pr is:open label:\"preview changes\" "_s + scope;
}

WatcherSettings WatcherSettings::fromJson(const Json::Object &object)
{
    return {
        .scope = object.required<QString>("scope"_L1),
        .botLogin = object.required<QString>("botLogin"_L1),
        .completionCheck = object.required<QString>("completionCheck"_L1),
        .interval = object.required<double>("interval"_L1),
    };
}

WatcherSettings WatcherSettings::fromJson(const QByteArray &bytes)
{
    return Json::decode<WatcherSettings>(bytes);
}

std::optional<QByteArray> WatcherSettings::toJson() const
{
    // JSON has no form for NaN or infinity, and Qt would write null, which is no number to read
    // back.
    if (!std::isfinite(interval))
        return std::nullopt;
    const QJsonObject object{
        {u"scope"_s, scope},
        {u"botLogin"_s, botLogin},
        {u"completionCheck"_s, completionCheck},
        {u"interval"_s, interval},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
