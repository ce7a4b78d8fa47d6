#pragma once

#include <QString>

// Ends what a launcher shows while launch `token` starts (on X11, a busy
// cursor or a spinning task bar entry), for a launch this window answered
// without being shown anew. A window shown for the first time ends its own
// launch's feedback; Wayland desktops end it as the window is activated.
void endLaunchFeedback(const QString &token);
