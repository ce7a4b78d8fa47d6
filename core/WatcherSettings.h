#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Json {
class Object;
}

// The user's four settings. The library imposes no range and no trimming:
// the settings sheet and the store decide what they accept.
struct WatcherSettings {
    QString scope = QStringLiteral("author:@me");
    QString botLogin = QStringLiteral("quenlar-deploy-preview");
    QString completionCheck = QStringLiteral("Mark Preview Deployments Success");
    double interval = 120; // seconds between two automatic refreshes

    // The search query: the fixed condition followed by the scope, verbatim.
    [[nodiscard]] QString query() const;

    friend bool operator==(const WatcherSettings &, const WatcherSettings &) = default;

    // All four keys are required; a missing, null or mistyped one fails the
    // whole object (no per-field defaults).
    static WatcherSettings fromJson(const Json::Object &object);
    static WatcherSettings fromJson(const QByteArray &bytes);
    // None when the interval is not a finite number: JSON cannot hold it.
    [[nodiscard]] std::optional<QByteArray> toJson() const;
};
