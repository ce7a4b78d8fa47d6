#pragma once

#include "Desktop.h"

#include <functional>

// The real desktop: QDesktopServices, the clipboard, and detached launches
// of whatever settings and terminal applications are installed.
class SystemDesktop : public Desktop
{
public:
    // Called to bring the window forward; the application sets it once its
    // window exists.
    void setBringToFront(std::function<void()> bringToFront) { m_bringToFront = std::move(bringToFront); }

    void bringToFront() override;
    bool openLink(const QUrl &link) override;
    void openNotificationSettings() override;
    void openTerminal() override;
    void copyText(const QString &text) override;
    // An entry in the desktop's autostart folder (XDG) that runs this
    // program with --background.
    [[nodiscard]] bool startsAtLogin() const override;
    bool setStartsAtLogin(bool on) override;
    [[nodiscard]] static QString autostartEntryPath();
    // What the login entry runs: the program users start, the launcher
    // beside this program in a build, or where it is installed.
    [[nodiscard]] static QString launcherPath();

private:
    std::function<void()> m_bringToFront;
};
