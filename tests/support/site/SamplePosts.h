// One sample post of each kind a save starts from, and what the loopback site serves for it:
// its page from the fixtures, its media made at test time, its covers.
#pragma once

#include "core/SavedItem.h"
#include "tests/support/site/LoopbackSite.h"

#include <QList>
#include <QString>
#include <functional>
#include <ostream>

namespace stashwick::test {

struct SamplePost {
    const char *name;
    QString link;
    // The kind of item its save gives.
    MediaKind kind;
    std::function<void(LoopbackSite &)> serve;
};

// Test parameters and failures name the post.
inline void PrintTo(const SamplePost &post, std::ostream *out)
{
    *out << post.name;
}

namespace SamplePosts {

// A short-form video page with its video and cover.
SamplePost shortFormVideo();
// A short-form photo post of three photos with an MP3 soundtrack.
SamplePost photoPostWithSoundtrack();
// A short-form sound page whose sound is `mp3File` (by default one second with a cover).
SamplePost soundPage(const QString &mp3File = {});
// An Instagram reel read from its captioned embed page.
SamplePost instagramReel();
// A Threads post with a video.
SamplePost threadsPost();

// Every sample post above, the sound page's sound as soundPage takes it: the whole-save suites
// serve and save them all, so a post added here is saved through the program.
QList<SamplePost> all(const QString &mp3File = {});

} // namespace SamplePosts

} // namespace stashwick::test
