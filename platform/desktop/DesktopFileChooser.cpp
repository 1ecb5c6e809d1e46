/*
 * Asks for one media file in a modal dialog and returns its path, or none when the user cancels.
 * The name filter is rebuilt from the MIME database at each call, and the dialog opens in a folder
 * known to exist where the videos folder is used.
 */
#include "platform/desktop/DesktopFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace stashwick {

QStringList DesktopFileChooser::mediaPatterns()
{
    QStringList patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(QLatin1String("video/")) || type.name().startsWith(QLatin1String("audio/")))
            patterns << type.globPatterns();
    }
    // Several types can share a pattern, so repeats go; sorting makes the list independent of the
    // database's order.
    patterns.removeDuplicates();
    patterns.sort();
    return patterns;
}

QString DesktopFileChooser::startFolder()
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The location may be named without existing on disk.
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return videos;
    return QDir::homePath();
}

std::optional<QString> DesktopFileChooser::chooseMediaFile()
{
    // Without a folder the dialog opens wherever the program was started from.
    QFileDialog dialog(QApplication::activeWindow(), QString(), startFolder());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QFileDialog::tr("Videos and sounds (%1)").arg(mediaPatterns().join(u' ')));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace stashwick
