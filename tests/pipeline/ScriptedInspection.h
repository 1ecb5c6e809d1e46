// Inspect services whose every answer a test states beforehand: each outside part either
// succeeds with a small made-up result or fails with a given error, and every call is
// written to an ordered log ("page http 15", "pause 700", "service", ...).
#pragma once

#include "net/LinkVideoError.h"
#include "pipeline/Inspection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>

namespace stashwick::test {

// One answer of an outside part: success, or the error to throw. With `cancels` the part
// first cancels the inspection's token, as a user pressing cancel during the call would.
struct Answer {
    std::optional<LinkVideoError> error;
    bool cancels = false;
};
inline const Answer kSucceeds{};
inline Answer fails(LinkVideoError error)
{
    return Answer{std::move(error)};
}
inline Answer cancelsThenFails(LinkVideoError error)
{
    return Answer{std::move(error), true};
}

struct InspectScript {
    // The resolver service's base address is set: its three routes exist.
    bool serviceSet = true;
    Answer story;
    ResolvedLinkStory::Kind storyKind = ResolvedLinkStory::Kind::Video;
    Answer audio;
    Answer capture;
    // The device route's page tries, in order; a try beyond the list fails the test.
    QList<Answer> pages;
    Answer photos = fails(LinkVideoError::unsupportedLink());
    Answer service;
    bool serviceAnswersPhotos = false;
    // The identifier every resolved post carries.
    std::optional<QString> sourceID;
    bool pauseCancels = false;
};

class ScriptedInspection {
public:
    explicit ScriptedInspection(InspectScript script) : m_script(std::move(script)) {}

    // Services that answer by the script and log into this object.
    SavePipeline::InspectServices services();

    QStringList log() const;

    // The page details every service fallback fetches beside the service.
    std::optional<LinkPostDetails> details;
    std::atomic<int> detailsCalls{0};

private:
    void record(const QString &entry);
    // Logs, then cancels and throws as the answer says.
    void play(const Answer &answer, const QString &entry, const CancellationToken &token);

    InspectScript m_script;
    int m_pageTries = 0;
    mutable std::mutex m_mutex;
    QStringList m_log;
};

// "https://media.example.net/" + name.
WebUrl mediaUrl(const QString &name);
ResolvedLinkVideo madeUpVideo(std::optional<QString> sourceID = std::nullopt);
ResolvedLinkPhotos madeUpPhotos(std::optional<QString> sourceID = std::nullopt);

// A web-view page fetcher stand-in; the scripted resolvers only look at its kind.
class StandInWebViewFetcher : public WebPageFetching {
public:
    explicit StandInWebViewFetcher(double timeoutSeconds) : timeout(timeoutSeconds) {}
    FetchedWebPage fetch(const WebUrl &url, const HeaderMap &headers, const CancellationToken &cancel) const override;
    double timeout;
};

} // namespace stashwick::test
