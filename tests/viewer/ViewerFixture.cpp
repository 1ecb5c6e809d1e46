/*
 * Builds, in a temporary folder, the library that viewer tests open, and hands the viewer what it
 * needs. Items made by the static builders exist in memory until seed() writes files for them and
 * saves them through a LibraryStore under libraryRoot(). open() then puts an AppModel over that
 * same folder and waits for the load, after which context() can dereference the model. route()
 * points the presentation at the items by their ids.
 */
#include "tests/viewer/ViewerFixture.h"

#include "core/LibraryStore.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

namespace stashwick::test {

namespace {

SavedItem item(MediaKind kind, const QString &creator, std::optional<QString> caption, QStringList photoNames = {},
               std::optional<QString> audioName = std::nullopt)
{
    const QUuid id = QUuid::createUuid();
    // The id's hash fills out the link, so a hash of 123456789 gives a post number of 7323456789.
    // The parsed link is dereferenced at once, so the creator has to leave a link that parses.
    const SourceLink source =
        kind == MediaKind::Audio
            ? SourceLink::local(id)
            : SourceLink::fromUrl(*WebUrl::parse(QStringLiteral("https://www.tiktok.com/@%1/video/73%2")
                                                     .arg(creator, QString::number(qHash(id) % 100000000))));
    // One clock serves the whole process: the first item is stamped 800000060, the next 800000120.
    // Times follow the order of building, not the order given to seed().
    static double clock = 800000000;
    clock += 60;
    return SavedItem({.id = id,
                      .source = source,
                      .kind = kind,
                      .creator = creator.isEmpty() ? std::nullopt : std::optional(creator),
                      .caption = std::move(caption),
                      .duration = kind == MediaKind::Photos ? 0.0 : 2.0,
                      .width = 64,
                      .height = 32,
                      .byteCount = 4096,
                      .photoNames = std::move(photoNames),
                      .audioName = std::move(audioName),
                      .createdAt = TimePoint{clock}});
}

void writeImage(const QString &path, const QColor &colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "JPG");
}

} // namespace

ViewerTest::ViewerTest() = default;

ViewerTest::~ViewerTest()
{
    // Members of derived fixtures, such as a page over the model, are gone by now; the preferences
    // and the temporary folder the model was given are still there.
    model.reset();
}

SavedItem ViewerTest::video(const QString &creator, std::optional<QString> caption)
{
    return item(MediaKind::Video, creator, std::move(caption));
}

SavedItem ViewerTest::sound(const QString &creator)
{
    return item(MediaKind::Audio, creator, std::nullopt);
}

SavedItem ViewerTest::photos(const QString &creator, const QStringList &slides, bool withSoundtrack)
{
    return item(MediaKind::Photos, creator, QStringLiteral("Photos by %1").arg(creator), slides,
                withSoundtrack ? std::optional(QStringLiteral("sound.m4a")) : std::nullopt);
}

void ViewerTest::seed(const QList<SavedItem> &items, const QString &videoFile)
{
    LibraryStore store(libraryRoot(), &TimePoint::now);
    const QString staging = store.stagingDirectory();
    for (const SavedItem &entry : items) {
        const QString staged = staging + u'/' + entry.fileName();
        if (entry.kind == MediaKind::Photos) {
            QDir().mkpath(staged);
            // Each JPEG slide moves the hue on by 70, so the slides can be told apart: 70, 140,
            // 210. The fifth reaches 350, and fromHsv() takes hues below 360.
            int hue = 0;
            for (const QString &name : entry.photoNames) {
                if (name.endsWith(QLatin1String(".jpg")))
                    writeImage(staged + u'/' + name, QColor::fromHsv(hue += 70, 160, 220));
                else if (!videoFile.isEmpty())
                    QFile::copy(videoFile, staged + u'/' + name);
                else
                    QFile(staged + u'/' + name).open(QIODevice::WriteOnly);
            }
            if (entry.audioName)
                QFile(staged + u'/' + *entry.audioName).open(QIODevice::WriteOnly);
        } else if (!videoFile.isEmpty()) {
            QFile::copy(videoFile, staged);
        } else {
            // The file is closed at the end of this block, so its bytes are written out before
            // save() gets the staged path.
            QFile file(staged);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(64, 'm'));
        }
        QImage poster(80, 80, QImage::Format_RGB32);
        poster.fill(QColor(90, 60, 160));
        QByteArray posterBytes;
        {
            QBuffer buffer(&posterBytes);
            buffer.open(QIODevice::WriteOnly);
            poster.save(&buffer, "JPG");
        }
        store.save(entry, staged, posterBytes, std::nullopt);
    }
}

void ViewerTest::open()
{
    model = std::make_unique<AppModel>(SavePipeline::Operations{}, preferences,
                                       AppModel::Places{libraryRoot(), dir.filePath("shared")});
    model->loadLibrary();
    // A failed ASSERT leaves open() but not the test that called it.
    ASSERT_TRUE(waitUntil([this] { return model->isLibraryLoaded(); }));
}

ViewerContext ViewerTest::context()
{
    return ViewerContext{*model,      *model,    presentation,      saveFolder, subtitles,
                         preferences, scheduler, players.factory(), handOff,    soundOutputNotice};
}

void ViewerTest::route(const QList<SavedItem> &items, qsizetype index, std::optional<QUuid> collectionID)
{
    ViewerRoute route;
    for (const SavedItem &entry : items)
        route.itemIDs << entry.id;
    route.index = index;
    route.collectionID = collectionID;
    presentation.setViewer(route);
}

} // namespace stashwick::test
