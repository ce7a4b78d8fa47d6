#include "AutostartEntry.h"

using namespace Qt::Literals::StringLiterals;

namespace AutostartEntry {

namespace {

// The escapes of a desktop entry string: a backslash, and what would end
// the line or be trimmed from its start.
QString escapedString(const QString &value)
{
    QString escaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            escaped += u"\\\\"_s;
        else if (c == u'\n')
            escaped += u"\\n"_s;
        else if (c == u'\r')
            escaped += u"\\r"_s;
        else if (c == u'\t')
            escaped += u"\\t"_s;
        else if (c == u' ' && i == 0)
            escaped += u"\\s"_s;
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString quotedArgument(const QString &argument)
{
    // Inside double quotes the format reserves ", `, $ and \, each escaped
    // with a backslash; "%" starts a field code and is written "%%". The
    // value as a whole is then a desktop entry string, with escapes of its
    // own: every backslash is doubled once more.
    QString quoted = u"\""_s;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += c;
    }
    return escapedString(quoted + u'"');
}

QString text(const QString &program, const QString &iconName)
{
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tovrin\n"
           "Comment=Watch your open pull requests for preview deployments\n"
           "Exec="_s
           + quotedArgument(program)
           + u" --background\n"_s
           // Once the program is uninstalled, the desktop skips the entry
           // rather than failing to start it at every login.
           + u"TryExec="_s + escapedString(program) + u"\n"_s + u"Icon="_s + iconName
           + u"\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n"_s;
}

bool isEnabled(QStringView text)
{
    bool inMainGroup = false;
    for (QStringView line : text.tokenize(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals < 0)
            continue;
        // Spaces around the sign are no part of the key or the value.
        const QStringView key = line.first(equals).trimmed();
        const QStringView value = line.sliced(equals + 1).trimmed();
        if ((key == u"Hidden" && value == u"true") || (key == u"X-GNOME-Autostart-enabled" && value == u"false"))
            return false;
    }
    return true;
}

} // namespace AutostartEntry
