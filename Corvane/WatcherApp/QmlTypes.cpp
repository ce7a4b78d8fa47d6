#include "QmlTypes.h"

#include "FixedValues.h"
#include "SymbolImages.h"

#include <QFontDatabase>
#include <QJSEngine>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

// Generated with the module: registers the types the views name.
void qml_register_types_Tovrin();

namespace WatcherApp {

namespace {

// Read when an engine first asks for a singleton, so a later call of
// registerTypes (a test's fresh store) serves the next engine.
QPointer<RemoteStoreReplica> sharedStore;
QPointer<PullRequestModel> sharedPullRequests;
QPointer<Theme> sharedTheme;

template<typename T>
T *keptByCaller(T *object)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

} // namespace

void registerTypes(RemoteStoreReplica *store, PullRequestModel *pullRequests, Theme *theme)
{
    sharedStore = store;
    sharedPullRequests = pullRequests;
    sharedTheme = theme;
}

RemoteStoreReplica *StoreSingleton::create(QQmlEngine *, QJSEngine *)
{
    return keptByCaller(sharedStore.data());
}

PullRequestModel *PullRequestsSingleton::create(QQmlEngine *, QJSEngine *)
{
    return keptByCaller(sharedPullRequests.data());
}

Theme *ThemeSingleton::create(QQmlEngine *, QJSEngine *)
{
    return keptByCaller(sharedTheme.data());
}

void prepare(QQmlEngine &engine)
{
    // The module's types are registered as it is imported, by code in this
    // static library that nothing else names: naming it here keeps it in.
    volatile auto keepTypes = &qml_register_types_Tovrin;
    Q_UNUSED(keepTypes);
    // Qt 6.4 does not look in the resources' module folder by itself.
    engine.addImportPath(u"qrc:/qt/qml"_s);
    engine.addImageProvider(QLatin1StringView(SymbolImages::providerName), new SymbolImages);
}

QUrl windowUrl()
{
    return QUrl(u"qrc:/qt/qml/Tovrin/WatcherWindow.qml"_s);
}

QString Format::roundedFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &candidate : {u"SF Pro Rounded"_s, u"Nunito"_s, u"Varela Round"_s, u"M PLUS Rounded 1c"_s,
                                         u"Quicksand"_s, u"Comfortaa"_s}) {
            if (installed.contains(candidate))
                return candidate;
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QString Format::monospacedFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString Format::gitHubWebHost()
{
    return FixedValues::gitHubWebHost;
}

QString Format::shortDate(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid())
        return {};
    const QLocale locale;
    const QDate day = date.toLocalTime().date();
    // The short format is the one place every locale states its order of
    // day, month and year; the abbreviated month then follows that order.
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype dayAt = pattern.indexOf(u'd');
    const qsizetype monthAt = pattern.indexOf(u'M');
    const qsizetype yearAt = pattern.indexOf(u'y');
    const bool dayFirst = dayAt >= 0 && monthAt >= 0 && dayAt < monthAt;
    const QString monthDay = dayFirst ? u"d MMM"_s : u"MMM d"_s;
    if (day.year() == now.toLocalTime().date().year())
        return locale.toString(day, monthDay);
    if (yearAt >= 0 && yearAt < std::min(dayAt, monthAt))
        return locale.toString(day, u"yyyy "_s + monthDay);
    return locale.toString(day, dayFirst ? u"d MMM yyyy"_s : u"MMM d, yyyy"_s);
}

QString Format::shortDate(const QDateTime &date)
{
    return shortDate(date, QDateTime::currentDateTime());
}

QString Format::fullDateTime(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QLocale::LongFormat) + u" "_s
           + locale.toString(local.time(), QLocale::ShortFormat);
}

QString Format::shortTime(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    // Some locales' short form keeps the seconds (C: "HH:mm:ss"); a time of
    // day to the minute is what the footer means.
    static const QRegularExpression seconds(u"[^hHmaApP]*s+"_s);
    QString pattern = QLocale().timeFormat(QLocale::ShortFormat);
    pattern.remove(seconds);
    return QLocale().toString(date.toLocalTime().time(), pattern);
}

void TabOrder::placeAfter(QQuickItem *item, QQuickItem *previous)
{
    if (item && previous && item != previous && item->parentItem() == previous->parentItem())
        item->stackAfter(previous);
}

} // namespace WatcherApp
