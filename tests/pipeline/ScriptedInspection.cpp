/*
 * Builds the callbacks an inspection calls for its outside parts and answers them from the test's
 * script. The resolving callbacks go through play(), which logs the call before the scripted
 * answer cancels the token or throws, so failed calls show in the log too. Only when play()
 * returns does a callback build its made-up result. The callbacks hold this object's address, so
 * it must outlive the services it hands out.
 */
#include "tests/pipeline/ScriptedInspection.h"

#include "net/HttpPageFetcher.h"
#include "web/InstagramStoryLink.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace stashwick::test {

namespace {

// "http 15" or "webview 20": which kind of fetcher a resolver was given, and its time limit.
QString describe(const WebPageFetching &fetcher)
{
    if (const auto *http = dynamic_cast<const HttpPageFetcher *>(&fetcher))
        return QStringLiteral("http ") + QString::number(http->timeoutSeconds());
    // QString::number writes a double without trailing zeros, so a limit of 20.0 reads "webview
    // 20" in the log.
    if (const auto *webView = dynamic_cast<const StandInWebViewFetcher *>(&fetcher))
        return QStringLiteral("webview ") + QString::number(webView->timeout);
    return QStringLiteral("unknown fetcher");
}

} // namespace

WebUrl mediaUrl(const QString &name)
{
    // The parse result is dereferenced unchecked, so `name` must leave the address parseable.
    return *WebUrl::parse(QStringLiteral("https://media.example.net/") + name);
}

ResolvedLinkVideo madeUpVideo(std::optional<QString> sourceID)
{
    return ResolvedLinkVideo{.mediaURL = mediaUrl(QStringLiteral("video.mp4")),
                             .suggestedFilename = QStringLiteral("video.mp4"),
                             .contentType = QStringLiteral("public.mpeg-4"),
                             .sourceID = std::move(sourceID)};
}

ResolvedLinkPhotos madeUpPhotos(std::optional<QString> sourceID)
{
    return ResolvedLinkPhotos({mediaUrl(QStringLiteral("1.jpg")), mediaUrl(QStringLiteral("2.jpg"))}, {},
                              std::move(sourceID), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              {});
}

FetchedWebPage StandInWebViewFetcher::fetch(const WebUrl &url, const HeaderMap &, const CancellationToken &) const
{
    // ADD_FAILURE marks the test as failed but does not leave the function; the throw ends the
    // call without a page to return.
    ADD_FAILURE() << "the scripted resolvers fetch nothing, yet " << url.toString().toStdString() << " was fetched";
    throw LinkVideoError::network();
}

void ScriptedInspection::record(const QString &entry)
{
    // Entries are added and copied out under one mutex, so a test may read the log while callbacks
    // on other threads still write to it.
    std::lock_guard lock(m_mutex);
    m_log.append(entry);
}

QStringList ScriptedInspection::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void ScriptedInspection::play(const Answer &answer, const QString &entry, const CancellationToken &token)
{
    // The order matters: the call is logged whatever follows, and the token is already cancelled
    // when the error reaches the caller. An answer that cancels without an error returns normally,
    // and the callback still gives its result.
    record(entry);
    if (answer.cancels)
        token.cancel();
    if (answer.error)
        throw *answer.error;
}

SavePipeline::InspectServices ScriptedInspection::services()
{
    SavePipeline::InspectServices services;
    // Without the service these three callbacks stay as InspectServices makes them by default,
    // while those below are set either way.
    if (m_script.serviceSet) {
        services.story = [this](const WebUrl &url, const CancellationToken &cancel) {
            play(m_script.story, QStringLiteral("story"), cancel);
            // The link is taken from the address only after play() returns, so a scripted failure
            // works with any address, but a success needs one that is a story link.
            return ResolvedLinkStory{*InstagramStoryLink::from(url), m_script.storyKind,
                                     mediaUrl(QStringLiteral("story")), QStringLiteral("story.mp4")};
        };
        services.audio = [this](const WebUrl &url, const CancellationToken &cancel) {
            play(m_script.audio, QStringLiteral("audio"), cancel);
            return ResolvedLinkAudio{mediaUrl(QStringLiteral("audio.m4a")), {}, QStringLiteral("audio"), url};
        };
        // The return type is spelled out because the two branches return different types, which a
        // lambda cannot deduce.
        services.service = [this](const WebUrl &, const CancellationToken &cancel) -> ResolvedLinkPost {
            play(m_script.service, QStringLiteral("service"), cancel);
            if (m_script.serviceAnswersPhotos)
                return madeUpPhotos(m_script.sourceID);
            return madeUpVideo(m_script.sourceID);
        };
    }
    services.soundCapture = [this](const ShortFormSoundLink &sound, const CancellationToken &cancel) {
        play(m_script.capture, QStringLiteral("capture ") + sound.id(), cancel);
        return ResolvedLinkAudio{mediaUrl(QStringLiteral("sound.mp3")), {}, sound.id(), sound.url()};
    };
    services.webViewFetcher = [](double timeoutSeconds) {
        return std::make_unique<StandInWebViewFetcher>(timeoutSeconds);
    };
    services.resolve = [this](const WebUrl &, const WebPageFetching &fetcher, const CancellationToken &cancel) {
        const QString entry = QStringLiteral("page ") + describe(fetcher);
        // Checked before the list is indexed: the recorded failure alone would let the call go on
        // past the end.
        if (m_pageTries >= m_script.pages.size()) {
            ADD_FAILURE() << "a page try the script does not expect: " << entry.toStdString();
            throw std::logic_error("unexpected page try");
        }
        // The position moves on before play() can throw, so a failed try uses up its answer: with
        // a failure then a success in `pages`, the second try gets the video.
        play(m_script.pages[m_pageTries++], entry, cancel);
        return madeUpVideo(m_script.sourceID);
    };
    services.resolvePhotos = [this](const WebUrl &, const WebPageFetching &fetcher, const CancellationToken &cancel) {
        play(m_script.photos, QStringLiteral("photos ") + describe(fetcher), cancel);
        return madeUpPhotos(m_script.sourceID);
    };
    // Calls are counted and kept out of the log, so the log's order does not depend on when the
    // details are fetched.
    services.details = [this](const WebUrl &, const WebPageFetching &, const CancellationToken &) {
        ++detailsCalls;
        return details;
    };
    // Nothing sleeps here: the length is only logged, 700 ms as "pause 700". A token cancelled by
    // the script, or earlier by another answer, ends the pause with the cancellation error.
    services.pause = [this](std::chrono::milliseconds duration, const CancellationToken &cancel) {
        record(QStringLiteral("pause ") + QString::number(duration.count()));
        if (m_script.pauseCancels)
            cancel.cancel();
        cancel.throwIfCancelled();
    };
    return services;
}

} // namespace stashwick::test
