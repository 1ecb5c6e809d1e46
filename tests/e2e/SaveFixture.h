// Whole saves through the live pipeline: every host name routed to one loopback HTTPS server
// that serves the pages, media and covers each test names, with the resolver service's
// stand-in on the same server, and a library folder whose files each test reads back.
#pragma once

#include "core/HistoryStore.h"
#include "core/LibraryStore.h"
#include "links/LinkVideoError.h"
#include "pipeline/SavePipeline.h"
#include "tests/support/FakeResolverService.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <variant>

namespace stashwick::test {

// One answer of the loopback server for a path, whatever the host.
struct Served {
    int status = 200;
    QByteArray body;
    QString contentType = QStringLiteral("text/html; charset=utf-8");
    // Announce this length instead of the body's (and send only the body).
    std::optional<std::int64_t> announcedLength;
};

QByteArray fixturePage(const QString &name);
QByteArray fileBytes(const QString &path);
// A one-colour JPEG picture.
QByteArray jpeg(int width, int height);

class SaveTest : public ::testing::Test {
public:
    SaveTest();

    void serve(const QString &path, Served reply);
    void serveMedia(const QString &path, const QString &file, const QString &type = QStringLiteral("video/mp4"));

    // A save of the link as the application runs it: inspect, download into the staging
    // folder, commit and record the outcome in the history. The error of a failed attempt.
    using Outcome = std::variant<SavedItem, LinkVideoError>;
    Outcome save(const QString &link, SavePipeline::Format format = SavePipeline::Format::Video);
    SavedItem saved(const QString &link, SavePipeline::Format format = SavePipeline::Format::Video);
    LinkVideoError failure(const QString &link, SavePipeline::Format format = SavePipeline::Format::Video);

    // The item is in the library file read afresh, its media and poster are in the media
    // folder, and the newest history entry read afresh records it as saved.
    void expectInLibrary(const SavedItem &item) const;
    // The newest history entry records a failed attempt at the link, and nothing was saved
    // or left staged.
    void expectFailureRecorded(const QString &link) const;
    QStringList stagingEntries() const;

    TempDir root;
    LoopbackHttpsServer server;
    FakeResolverService service{server};
    // What the download stages see as the staging volume's free bytes.
    std::optional<std::int64_t> freeBytes = std::int64_t(1) << 40;

private:
    std::optional<ScopedHttpRouting> m_routing;
    LibraryStore m_store;
    HistoryStore m_history;
    mutable std::mutex m_mutex;
    QHash<QString, Served> m_served;
};

} // namespace stashwick::test
