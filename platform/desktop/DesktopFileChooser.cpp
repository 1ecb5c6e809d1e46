#include "platform/desktop/DesktopFileChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QMimeDatabase>

namespace stashwick {

QStringList DesktopFileChooser::mediaPatterns()
{
    QStringList patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(QLatin1String("video/")) || type.name().startsWith(QLatin1String("audio/")))
            patterns << type.globPatterns();
    }
    patterns.removeDuplicates();
    patterns.sort();
    return patterns;
}

std::optional<QString> DesktopFileChooser::chooseMediaFile()
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QFileDialog::tr("Videos and sounds (%1)").arg(mediaPatterns().join(u' ')));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace stashwick
