// Draws the mascot's sheets and tap sound into the given folder; the build runs it so that
// the program finds them in share/stashwick beside its bin folder.
#include "TibbitArt.h"
#include "menubar/TibbitSheet.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace stashwick;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (TibbitClip clip : tibbit::kAllClips) {
        const QString path = folder.filePath(tibbit::sheetFileName(clip));
        if (!tibbit::renderSheet(clip).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    QFile sound(folder.filePath(tibbit::kTapSoundFileName));
    if (!sound.open(QIODevice::WriteOnly) || sound.write(tibbit::tapSoundWav()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sound.fileName()));
        return 1;
    }
    return 0;
}
