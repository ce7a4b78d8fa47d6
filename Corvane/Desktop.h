#pragma once

#include <QString>
#include <QUrl>

// What the store asks of the desktop beyond notifications: links, the
// clipboard and a few applications. Kept behind an interface so the store
// holds no window-system code and tests can watch what it asks for.
class Desktop
{
public:
    virtual ~Desktop() = default;

    // Brings the program's window in front of other applications.
    virtual void bringToFront() = 0;
    // Opens an address in the default browser; false when nothing opened it.
    virtual bool openLink(const QUrl &link) = 0;
    // The desktop's notification settings, when it has them.
    virtual void openNotificationSettings() = 0;
    // A terminal, for the user to paste the sign-in command into.
    virtual void openTerminal() = 0;
    // Replaces the clipboard's content with plain text.
    virtual void copyText(const QString &text) = 0;
    // Whether the program starts, in the tray, when the user logs in.
    [[nodiscard]] virtual bool startsAtLogin() const = 0;
    // Makes it so, or not; false when the desktop refused.
    virtual bool setStartsAtLogin(bool on) = 0;
};
