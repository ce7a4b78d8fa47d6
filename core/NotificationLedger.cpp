/*
 * Tells whether a pull request still deserves its alert and keeps the announced keys as JSON
 * between runs. shouldNotify changes nothing, so record has to follow an alert, or the same pull
 * request and commit would pass the test again.
 */
#include "NotificationLedger.h"

#include "Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

bool NotificationLedger::shouldNotify(const WatchedPR &pullRequest) const
{
    return pullRequest.state == PreviewState::ready && !pullRequest.headSHA.isEmpty() && pullRequest.previewURL
           && !delivered.contains(pullRequest.notificationKey());
}

void NotificationLedger::record(const WatchedPR &pullRequest)
{
    delivered.insert(pullRequest.notificationKey());
}

QByteArray NotificationLedger::toJson() const
{
    QStringList keys(delivered.begin(), delivered.end());
    std::sort(keys.begin(), keys.end());
    const QJsonObject object{{u"delivered"_s, QJsonArray::fromStringList(keys)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

NotificationLedger NotificationLedger::fromJson(const QByteArray &bytes)
{
    const Json::Document document = Json::parse(bytes);
    // The object reads from the document's nodes and text, so the document stays a named local
    // until the keys are copied out.
    const Json::Object object(document.root());
    const auto keys = object.required<QList<QString>>("delivered"_L1);
    return {.delivered = QSet<QString>(keys.begin(), keys.end())};
}
