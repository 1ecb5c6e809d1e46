// A library seeded with items of every kind in a temporary folder, the real model over it,
// and the viewer's shared objects with fake players, a fake subtitle store and a fake clock.
#pragma once

#include "model/AppModel.h"
#include "model/SaveFolder.h"
#include "tests/support/FakeFileHandOff.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/FakePlayer.h"
#include "tests/viewer/FakeSubtitles.h"
#include "viewer/ViewerContext.h"
#include "views/Presentation.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

namespace stashwick::test {

class ViewerTest : public ::testing::Test {
public:
    // Items for seed(); their media files are written by seed().
    static SavedItem video(const QString &creator, std::optional<QString> caption = std::nullopt);
    static SavedItem sound(const QString &creator);
    // A photo post of these slide names (".mp4" ones are video slides), with a soundtrack or not.
    static SavedItem photos(const QString &creator, const QStringList &slides, bool withSoundtrack);

protected:
    ViewerTest();
    ~ViewerTest() override;

    // Puts the items into the library folder (the last one given ends up first) before open().
    void seed(const QList<SavedItem> &items, const QString &videoFile = {});
    // Makes the model and opens the library.
    void open();
    ViewerContext context();
    // Shows the items in the viewer's route, the one at `index` first.
    void route(const QList<SavedItem> &items, qsizetype index, std::optional<QUuid> collectionID = std::nullopt);

    QString libraryRoot() const { return dir.filePath("library"); }

    TempDir dir;
    PreferencesStore preferences{dir.filePath("preferences.json")};
    Presentation presentation;
    QStringList revealed;
    const bool downloadsMade = QDir().mkpath(dir.filePath("Downloads")); // before the save folder looks
    SaveFolder saveFolder{preferences, [this](const QString &path) { revealed << path; }, dir.filePath("Downloads")};
    FakeSubtitles subtitles;
    FakeScheduler scheduler;
    FakeFileHandOff handOff;
    FakePlayers players;
    // Each test is a run of its own.
    SoundOutputNotice soundOutputNotice;
    std::unique_ptr<AppModel> model;
};

} // namespace stashwick::test
