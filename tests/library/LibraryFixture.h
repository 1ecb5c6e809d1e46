// A library window's world over a seeded library in a temporary folder: the real model,
// save folder and navigation state, a clipboard and file sharing that record what they get,
// and a pipeline whose inspections are only logged.
#pragma once

#include "library/LibraryWindow.h"
#include "model/AppModel.h"
#include "model/SaveFolder.h"
#include "tests/library/LibrarySeed.h"
#include "tests/library/ModelFaults.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeFileHandOff.h"
#include "tests/support/TempDir.h"
#include "views/Presentation.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace stashwick::test {

class LibraryWindowTest : public ::testing::Test {
protected:
    LibraryWindowTest();
    ~LibraryWindowTest() override;

    QString root() const { return dir.filePath("library"); }
    // Writes the library and history, builds the model and waits until it has loaded them.
    void load(const LibrarySnapshot &library, const QList<HistoryEntry> &history = {}, bool agreed = true);
    // As load(), without waiting for the model to load them.
    void startLoading(const LibrarySnapshot &library, const QList<HistoryEntry> &history = {}, bool agreed = true);
    // The window over the loaded model, shown at 1100 x 720.
    LibraryWindow &window(LibraryWindow::Parts parts = {});
    // Lets the model's edits and the posters' decoding finish.
    void settle();
    QStringList inspectedLinks() const;

    // The sample library: five items of every kind, a collection of two and an empty one.
    struct Sample {
        SavedItem sunset, cafe, carousel, sound, imported;
        ItemCollection trips, empty;
        LibrarySnapshot library;
        QList<HistoryEntry> history;
    };
    static Sample sample();

    TempDir dir;
    PreferencesStore preferences{dir.filePath("preferences.json")};
    FakeClipboard clipboard;
    FakeFileHandOff handOff;
    QStringList revealed;
    QList<QStringList> openedFiles;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SaveFolder> saveFolder;
    Presentation presentation;
    std::unique_ptr<LibraryWindow> shown;
    // Qt's model tester on the window's item grid.
    ModelFaults gridModelFaults;

private:
    mutable std::mutex m_mutex;
    QStringList m_inspected;
};

} // namespace stashwick::test
