/*
 * Turns opening at login on and off by writing or removing one desktop file in the autostart
 * folder. The object holds only the two paths, so isEnabled() answers from the disk each time. The
 * entry's text is built from the inside out: each argument is quoted, the quoted arguments are
 * joined into the Exec line, and that line is set into the entry.
 */
#include "platform/desktop/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace stashwick {

namespace {

const QString kFileName = QStringLiteral("stashwick.desktop");

// The escapes of a desktop entry's string value, applied after the Exec quoting.
QString escapeStringValue(const QString &text)
{
    QString escaped;
    for (const QChar character : text) {
        switch (character.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += character;
        }
    }
    return escaped;
}

} // namespace

AutostartEntry::AutostartEntry(QString programPath, QString folder)
    : m_programPath(std::move(programPath)), m_folder(std::move(folder))
{
}

QString AutostartEntry::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

QString AutostartEntry::filePath() const
{
    return QDir(m_folder).filePath(kFileName);
}

bool AutostartEntry::isEnabled() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A desktop may keep a switched-off entry in place, marked hidden.
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The whole line must match, so a commented "#Hidden=true" does not switch the entry off.
    return !lines.contains(QByteArrayLiteral("Hidden=true"));
}

bool AutostartEntry::enable() const
{
    if (!QDir().mkpath(m_folder))
        return false;
    // The text goes to a temporary file that commit() renames into place, so a failed write leaves
    // an earlier entry whole. commit() also returns false after a failed write, which is why
    // write() is not checked itself.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(contents(m_programPath).toUtf8());
    return file.commit();
}

bool AutostartEntry::disable() const
{
    // An entry that is already absent counts as disabled successfully.
    return !QFile::exists(filePath()) || QFile::remove(filePath());
}

QString AutostartEntry::contents(const QString &programPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Stashwick\n"
                          "Comment=Keeps the media behind links to public posts\n"
                          "Icon=stashwick\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execLine({programPath, kLoginLaunchArgument}));
}

QString AutostartEntry::execArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar character : argument) {
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
            quoted += u'\\';
        quoted += character;
    }
    quoted += u'"';
    // The quoting comes first, so its backslashes are escaped again: one backslash in the argument
    // ends as four, and a$b becomes "a\\$b" with its quotes.
    return escapeStringValue(quoted).replace(u'%', QLatin1String("%%"));
}

QString AutostartEntry::execLine(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted << execArgument(argument);
    return quoted.join(u' ');
}

} // namespace stashwick
