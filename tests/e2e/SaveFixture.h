// Whole saves through the application model and the live pipeline against the loopback
// site, which serves the pages, media and covers each test names, with a library folder and
// a save folder whose files each test reads back.
#pragma once

#include "core/SavedItem.h"
#include "model/AppModel.h"
#include "model/SaveFolder.h"
#include "platform/PreferencesStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"
#include "tests/support/site/LoopbackSite.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace stashwick::test {

class SaveTest : public ::testing::Test {
public:
    SaveTest();
    ~SaveTest() override;

    void serve(const QString &path, Served reply) { site.serve(path, std::move(reply)); }
    void serveMedia(const QString &path, const QString &file, const QString &type = QStringLiteral("video/mp4"))
    {
        site.serveMedia(path, file, type);
    }
    // How many requests for the path reached the server.
    int requestsFor(const QString &path) const { return site.requestsFor(path); }

    // A save as the user makes it: the link typed into the save sheet, then saved in the
    // format. The saved item, or the sentence the attempt failed with (or the link entry
    // refused the text with).
    using Outcome = std::variant<SavedItem, QString>;
    Outcome save(const QString &link, SavePipeline::Format format = SavePipeline::Format::Video);
    SavedItem saved(const QString &link, SavePipeline::Format format = SavePipeline::Format::Video);
    QString failure(const QString &link, SavePipeline::Format format = SavePipeline::Format::Video);

    // The item is in the library file read afresh, its media and poster are in the media
    // folder, the newest history entry on disk records it as saved, and its copy is in the
    // save folder with the media's bytes.
    void expectInLibrary(const SavedItem &item);
    // The newest history entry on disk records a failed attempt at the link with the
    // sentence, and nothing was saved, copied or left staged.
    void expectFailureRecorded(const QString &link, const QString &sentence);
    QString libraryRoot() const { return root.filePath(QStringLiteral("library")); }
    QString saveFolder() const { return root.filePath(QStringLiteral("Downloads")); }
    QStringList stagingEntries() const;
    QList<HistoryEntry> storedHistory() const;

    TempDir root;
    LoopbackSite site;
    LoopbackHttpsServer &server = site.server;
    FakeResolverService &service = site.service;
    // What the download stages see as the staging volume's free bytes.
    std::atomic<std::int64_t> freeBytes{std::int64_t(1) << 40};

private:
    // Runs the event loop until the condition holds; fails the test when it never does.
    static void waitUntil(const std::function<bool()> &condition, const char *what);

    PreferencesStore m_preferences;
    SaveFolder m_saveFolder;
    std::unique_ptr<AppModel> m_model;
};

} // namespace stashwick::test
