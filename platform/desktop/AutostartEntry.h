// Opening the application at login: an XDG autostart entry (~/.config/autostart) that
// starts the program with an argument marking the launch as a login launch.
#pragma once

#include <QString>
#include <QStringList>

namespace stashwick {

class AutostartEntry {
public:
    static inline const QString kLoginLaunchArgument = QStringLiteral("--login-launch");

    // `folder` is the autostart folder, by default the one in the user's configuration folder.
    AutostartEntry(QString programPath, QString folder = defaultFolder());

    static QString defaultFolder();
    QString filePath() const;

    // The entry exists and is not marked hidden.
    bool isEnabled() const;
    // Both return whether they succeeded; the caller reads isEnabled() again either way.
    bool enable() const;
    bool disable() const;

    // The entry's text for the program.
    static QString contents(const QString &programPath);
    // One argument of an Exec line, quoted by the desktop-entry rules: inside double quotes,
    // with `"`, `` ` ``, `$` and `\` escaped, then the value's own escapes applied ("\\" for a
    // backslash, "\n" and friends for control characters) and "%" doubled.
    static QString execArgument(const QString &argument);
    static QString execLine(const QStringList &arguments);

private:
    const QString m_programPath;
    const QString m_folder;
};

} // namespace stashwick
