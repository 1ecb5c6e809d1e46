/*
 * Enforces FieldRule::PlainFileName on one name or a list, throwing JsonDecodeError; other rules
 * pass.
 */
#include "core/LibraryRecords.h"

#include "web/JsonReader.h"

namespace stashwick {

void requireRule(FieldRule rule, const QString &name, QLatin1StringView key)
{
    if (rule == FieldRule::PlainFileName && !isPlainFileName(name))
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a plain file name").arg(key));
}

void requireRule(FieldRule rule, const QStringList &names, QLatin1StringView key)
{
    if (rule != FieldRule::PlainFileName)
        return;
    // An empty list passes; the first bad name ends the check, and the message gives the key, not
    // that name.
    for (const QString &name : names) {
        if (!isPlainFileName(name))
            throw JsonDecodeError(QStringLiteral("a name in \"%1\" is not a plain file name").arg(key));
    }
}

} // namespace stashwick
