#include "AutostartEntry.h"

using namespace Qt::Literals::StringLiterals;

namespace AutostartEntry {

QString quotedArgument(const QString &argument)
{
    // Inside double quotes the format reserves ", `, $ and \, each escaped
    // with a backslash; "%" starts a field code and is written "%%". The
    // value as a whole is then a desktop entry string, whose own escape is a
    // backslash too, so every backslash is doubled once more. A line break
    // would end the entry's line: it is written as the string escape \n.
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += u"\\\\"_s + c;
        else if (c == u'\\')
            quoted += u"\\\\\\\\"_s;
        else if (c == u'%')
            quoted += u"%%"_s;
        else if (c == u'\n')
            quoted += u"\\n"_s;
        else if (c == u'\r')
            quoted += u"\\r"_s;
        else
            quoted += c;
    }
    return u"\""_s + quoted + u"\""_s;
}

QString text(const QString &program, const QString &iconName)
{
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tovrin\n"
           "Comment=Watch your open pull requests for preview deployments\n"
           "Exec="_s
           + quotedArgument(program) + u" --background\n"_s + u"Icon="_s + iconName
           + u"\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n"_s;
}

} // namespace AutostartEntry
