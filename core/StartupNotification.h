#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

// The X11 desktops' startup notification: a launcher that starts a program
// shows that it is starting (a busy cursor, a spinning task bar entry) until
// the program says the start has ended, naming the launch by the id the
// launcher gave it in DESKTOP_STARTUP_ID.
namespace StartupNotification {

// The message that ends the start of launch `id`, without its closing NUL;
// none for an id no launcher gives (empty, or with a control character).
// An id with a space, a quote or a backslash is quoted, as the format asks.
std::optional<QByteArray> removeMessage(QStringView id);

} // namespace StartupNotification
