#include "library/FileSharing.h"

#include "platform/Workspace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace stashwick {

FileSharing FileSharing::desktop(Workspace &workspace)
{
    FileSharing sharing;
    sharing.copyFiles = [](const QStringList &paths) {
        QList<QUrl> urls;
        QByteArray gnomeList("copy");
        for (const QString &path : paths) {
            urls << QUrl::fromLocalFile(path);
            gnomeList += '\n' + QUrl::fromLocalFile(path).toEncoded();
        }
        auto *data = new QMimeData;
        data->setUrls(urls);
        // What GNOME's and KDE's file managers read when pasting copied files.
        data->setData(QStringLiteral("x-special/gnome-copied-files"), gnomeList);
        QGuiApplication::clipboard()->setMimeData(data);
    };
    sharing.openFiles = [&workspace](const QStringList &paths) {
        for (const QString &path : paths)
            workspace.openUrl(QUrl::fromLocalFile(path));
    };
    return sharing;
}

} // namespace stashwick
