/*
 * Checks the id's UTF-8 bytes in one pass, which also notes whether quotes are needed, and escapes
 * them in a second pass only if so.
 */
#include "StartupNotification.h"

namespace StartupNotification {

std::optional<QByteArray> removeMessage(QStringView id)
{
    if (id.isEmpty())
        return std::nullopt;
    const QByteArray value = id.toUtf8();
    bool needsQuotes = false;
    for (const char c : value) {
        // Without the cast, bytes of non-ASCII letters would be negative where char is signed and
        // count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
        needsQuotes = needsQuotes || c == ' ' || c == '"' || c == '\\';
    }
    if (!needsQuotes)
        return "remove: ID=" + value;
    QByteArray quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "remove: ID=" + quoted + '"';
}

} // namespace StartupNotification
