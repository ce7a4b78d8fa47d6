/*
 * Carries out what the program asks of a Linux desktop: opening links, settings and terminals,
 * filling the clipboard, and starting at login. Programs are picked from lists of candidates by
 * what is installed. Starting at login has no flag of its own: the entry file in the autostart
 * folder is the state, read anew at each question.
 */
#include "SystemDesktop.h"

#include "AutostartEntry.h"
#include "FixedValues.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

// More than any login entry holds.
constexpr qint64 entrySizeLimit = qint64{64} * 1024;

// Starts the first program of `choices` found on the search path, detached.
void startFirstAvailable(const QList<QStringList> &choices)
{
    // The order is the preference; the first one installed wins, and with none installed nothing
    // happens.
    for (const QStringList &command : choices) {
        const QString program = QStandardPaths::findExecutable(command.front());
        if (!program.isEmpty()) {
            QProcess::startDetached(program, command.mid(1));
            return;
        }
    }
}

} // namespace

void SystemDesktop::bringToFront()
{
    // Calling an empty std::function would throw, and it is empty until the window exists.
    if (m_bringToFront)
        m_bringToFront();
}

bool SystemDesktop::openLink(const QUrl &link)
{
    return QDesktopServices::openUrl(link);
}

void SystemDesktop::openNotificationSettings()
{
    startFirstAvailable({
        {u"gnome-control-center"_s, u"notifications"_s},
        {u"systemsettings"_s, u"kcm_notifications"_s},
    });
}

void SystemDesktop::openTerminal()
{
    startFirstAvailable({
        {u"x-terminal-emulator"_s},
        {u"gnome-terminal"_s},
        {u"konsole"_s},
        {u"xfce4-terminal"_s},
        {u"xterm"_s},
    });
}

void SystemDesktop::copyText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

QString SystemDesktop::autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/"_s
           + FixedValues::applicationId + u".desktop"_s;
}

QString SystemDesktop::launcherPath()
{
    const QDir here(QCoreApplication::applicationDirPath());
    QString beside = here.filePath(u"tovrin"_s);
    // The launcher beside this program is preferred; only without it is the installed location
    // used.
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(here.filePath(FixedValues::launcherFromTray));
}

bool SystemDesktop::startsAtLogin() const
{
    // Turned off in the desktop's own settings, the entry stays but starts nothing.
    QFile entry(autostartEntryPath());
    // No entry, or one that cannot be read, counts as off.
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    return AutostartEntry::isEnabled(QString::fromUtf8(entry.read(entrySizeLimit)));
}

bool SystemDesktop::setStartsAtLogin(bool on)
{
    const QString path = autostartEntryPath();
    // An entry that is already gone counts as success.
    if (!on)
        return !QFile::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // Written to a temporary file and renamed by commit(), so a failed write leaves an earlier
    // entry whole.
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    entry.write(AutostartEntry::text(launcherPath(), FixedValues::applicationId).toUtf8());
    // Also returns false when the write above failed, which is why its result is not looked at
    // there.
    return entry.commit();
}
