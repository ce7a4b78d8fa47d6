#pragma once

#include "WatcherSettings.h"

#include <QSettings>
#include <QStringList>

#include <memory>

// The user's preferences store as this program uses it: its keys, their
// types, and the ways the INI file behind it bends them (a one-element list
// and a Boolean come back as texts). The store and the theme each open it.
class Preferences
{
public:
    // Opening rewrites a stored "yellow" colour theme as "pink", so that it
    // holds whichever part of the program opens the store first.
    explicit Preferences(std::shared_ptr<QSettings> store);

    // Defaults when absent or unreadable.
    [[nodiscard]] WatcherSettings settings() const;
    [[nodiscard]] bool sortOldestFirst() const;
    // As stored: not canonicalised, maybe repeated; empty when unreadable.
    [[nodiscard]] QStringList manualURLs() const;
    // The raw value, or a null string when absent or not a text.
    [[nodiscard]] QString colorTheme() const;

    // Each write reaches the disk at once. Settings that cannot be encoded
    // remove the key.
    void setSettings(const WatcherSettings &settings);
    void setSortOldestFirst(bool oldestFirst);
    void setManualURLs(const QStringList &urls);
    void setColorTheme(const QString &raw);

    // A write through this object has failed since it was opened. QSettings
    // keeps its first error for good, so it stays so until the next start.
    [[nodiscard]] bool unsaved() const { return m_unsaved; }

private:
    void write(const QString &key, const QVariant &value);

    std::shared_ptr<QSettings> m_store;
    bool m_unsaved = false;
};
