/*
 * Lays out on disk what a benchmarked start finds: an application folder with a generated library
 * and preferences, and a private set of home folders named by environment variables. The two entry
 * points share no state; the home variables reach this process and those it starts afterwards, so
 * set them before anything reads them.
 */
#include "bench/support/AppFolder.h"

#include "core/AtomicFile.h"
#include "core/LibrarySnapshot.h"
#include "model/AppModel.h"
#include "platform/PreferencesStore.h"
#include "tests/support/TestItems.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace stashwick::bench {
namespace {

SavedItem libraryItem(int index)
{
    // The index makes the post number, and with it the address, identity and caption, distinct for
    // each item.
    const QString post = QString::number(7300000000000000000LL + index);
    const SourceLink source = SourceLink::fromJson(JsonReader(
        QJsonObject{{"url", "https://www.example.com/@maker/video/" + post}, {"identity", "video:" + post}}));
    // Values cycle with the index: item 507 is a video (507 % 7 is 3) by "Maker 7" lasting 42.25,
    // while item 7 is audio.
    return test::savedItem({.source = source,
                            .kind = index % 7 == 0 ? MediaKind::Audio : MediaKind::Video,
                            .creator = "Maker " + QString::number(index % 500),
                            .caption = "A caption of a typical length\nand a second line " + post,
                            .duration = 15.25 + index % 60,
                            .width = 1080,
                            .height = 1920,
                            .byteCount = 4000000 + index,
                            .createdAt = TimePoint{780000000.0 + index}});
}

} // namespace

void prepareAppFolder(const QString &appFolder, int items)
{
    QDir().mkpath(appFolder);
    // With zero items no library.json is written, and one already in the folder stays as it was.
    if (items > 0) {
        LibrarySnapshot library;
        for (int index = 0; index < items; ++index)
            library.items << libraryItem(index);
        writeFileAtomically(appFolder + "/library.json", library.toJson());
    }
    // Written for an empty library too, so the terms count as accepted either way.
    PreferencesStore(appFolder + "/preferences.json").setNumber(AppModel::kTermsAcceptedKey, 780000000.0);
}

void useFreshHome(const QString &home)
{
    for (const char *folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        const QString path = home + u'/' + QLatin1String(folder);
        // The folder is made before its variable points to it, and the permissions set below need
        // it to exist.
        QDir().mkpath(path);
        qputenv(folder, path.toLocal8Bit());
    }
    // The instance socket is only looked for in a runtime folder of the user's alone.
    QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace stashwick::bench
