#pragma once

#include <QString>

// The desktop entry that starts Tovrin when the user logs in (the XDG
// autostart folder's format): it runs `program --background`, which watches
// from the tray without opening the window.
namespace AutostartEntry {

// The entry's text for the program at `program`, an absolute path. The path
// is quoted as the desktop entry format asks, so that no character in it
// can add an argument, expand a field code or end the line.
QString text(const QString &program, const QString &iconName);

// `argument` as one argument of an Exec line.
QString quotedArgument(const QString &argument);

// Whether an entry with `text` starts its program at login: desktops keep
// it but turn it off with "Hidden=true" (the format's own key) or
// "X-GNOME-Autostart-enabled=false", as their session settings do.
bool isEnabled(QStringView text);

} // namespace AutostartEntry
