#pragma once

#include "PullRequestModel.h"
#include "Theme.h"
#include "rep_WindowLink_replica.h"

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QUrl>

namespace WatcherApp {

// The objects the views' singletons are (import Tovrin: Store,
// PullRequests and Theme): the tray program's store as the window sees it,
// the window's list of its pull requests, and the theme. Call before the
// window is loaded; the objects must outlive every engine that loads the
// views.
void registerTypes(RemoteStoreReplica *store, PullRequestModel *pullRequests, Theme *theme);

// Lets `engine` find the views' module, which lives in the resources.
void prepare(QQmlEngine &engine);

// The main window "watcher".
QUrl windowUrl();

// What the views cannot say in QML alone: locale-aware dates and the fonts
// the design names.
class Format : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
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

// Tab moves through an item's children in their order, and a list view adds
// each card it builds as the last of them, wherever the card is shown.
class TabOrder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Puts `item` just after `previous`, one of its siblings, in that order.
    Q_INVOKABLE static void placeAfter(QQuickItem *item, QQuickItem *previous);
};

// The types the views name that live outside this module, as the QML
// tools and the engine see them.
struct StoreSingleton {
    Q_GADGET
    QML_FOREIGN(RemoteStoreReplica)
    QML_NAMED_ELEMENT(Store)
    QML_SINGLETON

public:
    static RemoteStoreReplica *create(QQmlEngine *, QJSEngine *);
};

struct PullRequestsSingleton {
    Q_GADGET
    QML_FOREIGN(PullRequestModel)
    QML_NAMED_ELEMENT(PullRequests)
    QML_SINGLETON

public:
    static PullRequestModel *create(QQmlEngine *, QJSEngine *);
};

struct ThemeSingleton {
    Q_GADGET
    QML_FOREIGN(Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

public:
    static Theme *create(QQmlEngine *, QJSEngine *);
};

struct NudgeDeckType {
    Q_GADGET
    QML_FOREIGN(NudgeDeck)
    QML_NAMED_ELEMENT(NudgeDeck)
};

} // namespace WatcherApp
