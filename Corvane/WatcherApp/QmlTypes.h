#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

class PullRequestModel;
class QQmlEngine;
class Theme;

namespace WatcherApp {

// Makes the store, its list, the theme and the helpers below known to the
// views (import Tovrin: the singletons Store, PullRequests, Theme and
// Format, and NudgeDeck). `store` is the tray program's store as the window
// sees it, or the store itself; the views read its fields and call its
// operations by name. Call before the window is loaded; the objects must
// outlive every engine that loads the views.
void registerTypes(QObject *store, PullRequestModel *pullRequests, Theme *theme);

// Lets `engine` find the views' module, which lives in the resources.
void prepare(QQmlEngine &engine);

// The main window "watcher".
QUrl windowUrl();

// What the views cannot say in QML alone: locale-aware dates and the fonts
// the design names.
class Format : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString roundedFamily READ roundedFamily CONSTANT)
    Q_PROPERTY(QString monospacedFamily READ monospacedFamily CONSTANT)
    Q_PROPERTY(QString gitHubWebHost READ gitHubWebHost CONSTANT)

public:
    using QObject::QObject;

    // A rounded family when one is installed, else the system font's.
    [[nodiscard]] static QString roundedFamily();
    [[nodiscard]] static QString monospacedFamily();
    [[nodiscard]] static QString gitHubWebHost();

    // "May 1" (month and day in the locale's order) in the current year,
    // with the year otherwise; `now` is the reference for "current".
    [[nodiscard]] static QString shortDate(const QDateTime &date, const QDateTime &now);
    Q_INVOKABLE static QString shortDate(const QDateTime &date);
    // The complete date and the time, for a tooltip.
    Q_INVOKABLE static QString fullDateTime(const QDateTime &date);
    // The time of day only, in the locale's short form.
    Q_INVOKABLE static QString shortTime(const QDateTime &date);
};

} // namespace WatcherApp
