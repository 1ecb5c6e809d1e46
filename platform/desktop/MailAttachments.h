// Files handed to a mail program through xdg-email, which writes their paths into a command
// the mail program parses: a quote, a comma or a backslash in a path (a name from a library
// file that another version or a person wrote) cuts the path or adds fields to the mail.
// xdg-email follows symbolic links first, in the folders too, so what counts is the path of
// the file the links lead to. A file whose path holds any such character goes as a second
// name or copy of it under a plain name, in a private folder of its own.
#pragma once

#include <QString>
#include <QStringList>

namespace stashwick {

class MailAttachments {
public:
    // `stagingFolder` holds the plain-named links; it is made private to the user when missing.
    explicit MailAttachments(QString stagingFolder);

    // Whether xdg-email passes `path` through to every mail program as it is: letters,
    // digits, spaces, ".", "_", "-" and "/" only.
    static bool isPlain(const QString &path);
    // The file name with every other character replaced, never hidden.
    static QString plainName(const QString &name);

    struct Prepared {
        QStringList paths;
        QString problem; // for the user, when none could be prepared
    };
    // The paths to hand on, in order: each file whose path, links followed, is plain at
    // that path, each other one as a second name or copy of its regular file. Folders
    // staged more than a day ago are removed first: the mail program reads an attachment
    // when it sends, perhaps long after.
    Prepared prepare(const QStringList &paths) const;

private:
    QString stage(const QStringList &paths, const QStringList &resolved, QStringList &prepared) const;
    void removeOldStagings() const;

    QString m_stagingFolder;
};

} // namespace stashwick
