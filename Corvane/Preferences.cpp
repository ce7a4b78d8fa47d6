/*
 * Reads and writes four preferences through one shared QSettings, turning whatever type the file
 * hands back into the one callers expect, or a default when it does not fit. Nothing is cached
 * here: each getter asks the store again. The setters all end in write(), which stores or removes
 * the key, syncs and remembers a failure.
 */
#include "Preferences.h"

#include "DecodingError.h"

using namespace Qt::Literals::StringLiterals;

namespace {

namespace Key {
const QString settings = u"settings"_s;
const QString sortOldestFirst = u"sort-oldest-first"_s;
const QString manualURLs = u"manual-pr-urls"_s;
const QString colorTheme = u"color-theme"_s;
} // namespace Key

QStringList stringListFrom(const QVariant &value)
{
    // An INI file hands a one-element list back as a plain string.
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList strings;
        for (const QVariant &element : value.toList()) {
            // One element that is not a text discards the whole list, so no caller gets part of
            // one.
            if (element.typeId() != QMetaType::QString)
                return {};
            strings.append(element.toString());
        }
        return strings;
    }
    return {};
}

bool boolFrom(const QVariant &value)
{
    // An INI file hands Booleans back as the texts "true" and "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // An absent key or another text, such as "1", counts as false.
    return value.typeId() == QMetaType::QString && value.toString() == "true"_L1;
}

} // namespace

Preferences::Preferences(std::shared_ptr<QSettings> store)
    : m_store(std::move(store))
{
    // This may write, so unsaved() can already be true once construction ends.
    if (colorTheme() == "yellow"_L1)
        setColorTheme(u"pink"_s);
}

WatcherSettings Preferences::settings() const
{
    const QVariant stored = m_store->value(Key::settings);
    if (stored.typeId() != QMetaType::QByteArray)
        return {};
    try {
        return WatcherSettings::fromJson(stored.toByteArray());
    } catch (const DecodingError &) {
        return {};
    }
}

bool Preferences::sortOldestFirst() const
{
    return boolFrom(m_store->value(Key::sortOldestFirst));
}

QStringList Preferences::manualURLs() const
{
    return stringListFrom(m_store->value(Key::manualURLs));
}

QString Preferences::colorTheme() const
{
    const QVariant stored = m_store->value(Key::colorTheme);
    return stored.typeId() == QMetaType::QString ? stored.toString() : QString();
}

void Preferences::setSettings(const WatcherSettings &settings)
{
    const auto json = settings.toJson();
    // An invalid value makes write() remove the key, so the previous settings do not linger.
    write(Key::settings, json ? QVariant(*json) : QVariant());
}

void Preferences::setSortOldestFirst(bool oldestFirst)
{
    write(Key::sortOldestFirst, oldestFirst);
}

void Preferences::setManualURLs(const QStringList &urls)
{
    write(Key::manualURLs, urls);
}

void Preferences::setColorTheme(const QString &raw)
{
    write(Key::colorTheme, raw);
}

void Preferences::write(const QString &key, const QVariant &value)
{
    if (value.isValid())
        m_store->setValue(key, value);
    else
        m_store->remove(key);
    // setValue() and remove() change only memory; the error shows in status() after this sync.
    m_store->sync();
    // Only a failed write counts: a file that read badly is still replaced
    // whole.
    if (m_store->status() == QSettings::AccessError)
        m_unsaved = true;
}
