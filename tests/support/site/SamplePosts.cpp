/*
 * Describes sample posts as a link, the kind of item its save should give, and a function that
 * fills a LoopbackSite with the replies for it. Building a post serves nothing: the test calls its
 * serve function on a site, then saves the link. The site looks at paths and ignores hosts, so
 * pages, media and covers of one post share a single table, and a path not listed gets a 404.
 */
#include "tests/support/site/SamplePosts.h"

#include "tests/support/MediaFixtures.h"

namespace stashwick::test::SamplePosts {

namespace {

// Passed with every picture, because a reply is labelled as HTML by default.
const QString kJpeg = QStringLiteral("image/jpeg");

} // namespace

SamplePost shortFormVideo()
{
    return {"ShortFormVideo", QStringLiteral("https://www.tiktok.com/@harbour.walks/video/7301234567890123456"),
            MediaKind::Video, [](LoopbackSite &site) {
                // The path has to stay equal to the one in the link above. Pages need no type,
                // HTML being the default.
                site.serve(QStringLiteral("/@harbour.walks/video/7301234567890123456"),
                           {200, fixturePage("tiktok-video.html")});
                site.serveMedia(QStringLiteral("/video/tos/clip.mp4"), MediaFixtures::videoWithSound());
                site.serve(QStringLiteral("/obj/cover.jpeg"), {200, jpeg(64, 32), kJpeg});
            }};
}

SamplePost photoPostWithSoundtrack()
{
    return {"PhotoPost", QStringLiteral("https://www.tiktok.com/@harbour.walks/photo/7302222222222222222"),
            MediaKind::Photos, [](LoopbackSite &site) {
                site.serve(QStringLiteral("/@harbour.walks/photo/7302222222222222222"),
                           {200, fixturePage("tiktok-photo.html")});
                // All three photos have the same bytes and differ only by path.
                for (const char *photo : {"/photo/1.jpeg", "/photo/2.jpeg", "/photo/3.jpeg"})
                    site.serve(QString::fromUtf8(photo), {200, jpeg(90, 60), kJpeg});
                // The type is given because serveMedia assumes MP4 video.
                site.serveMedia(QStringLiteral("/music/pier.mp3"), MediaFixtures::taggedMp3(),
                                QStringLiteral("audio/mpeg"));
            }};
}

SamplePost soundPage(const QString &mp3File)
{
    // No page is served: the sound's details come from the capture fixture, which leaves only the
    // sound and its cover to fetch. The file name is captured by value, as the function runs after
    // soundPage has returned.
    return {"SoundPage", QStringLiteral("https://www.tiktok.com/music/harbour-bells-7012345678901234567"),
            MediaKind::Audio, [mp3File](LoopbackSite &site) {
                // The default MP3 is requested only when the post is served, and only if no file
                // was named.
                site.serveMedia(QStringLiteral("/obj/bells.mp3"),
                                mp3File.isEmpty() ? MediaFixtures::mp3WithCover() : mp3File,
                                QStringLiteral("audio/mpeg"));
                site.serve(QStringLiteral("/cover-medium.jpeg"), {200, jpeg(50, 50), kJpeg});
            }};
}

SamplePost instagramReel()
{
    return {"InstagramReel", QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/"), MediaKind::Video,
            [](LoopbackSite &site) {
                // This is the embed page's path, not the link's own, which would get a 404.
                site.serve(QStringLiteral("/reel/DAbc12xyz/embed/captioned/"),
                           {200, fixturePage("instagram-embed-meta.html")});
                // Every clip path gives the same video, so the saved bytes do not show which one
                // was fetched; requestsFor does.
                for (const char *clip : {"/v/t50/meta.mp4", "/v/t50/plain.mp4", "/o1/v/t16/f2/m86/clip.mp4"})
                    site.serveMedia(QString::fromUtf8(clip), MediaFixtures::videoWithSound());
                for (const char *cover : {"/v/t51/cover.jpg", "/v/t51/embed.jpg"})
                    site.serve(QString::fromUtf8(cover), {200, jpeg(40, 40), kJpeg});
            }};
}

SamplePost threadsPost()
{
    return {"ThreadsPost", QStringLiteral("https://www.threads.net/@walks/post/C9xYz"), MediaKind::Video,
            [](LoopbackSite &site) {
                // Unlike the reel, this post is read from the link's own path.
                site.serve(QStringLiteral("/@walks/post/C9xYz"), {200, fixturePage("threads-post.html")});
                site.serveMedia(QStringLiteral("/o1/v/t2/f2/m69/clip.mp4"), MediaFixtures::videoWithSound());
                site.serve(QStringLiteral("/v/t51/poster.jpg"), {200, jpeg(40, 40), kJpeg});
            }};
}

QList<SamplePost> all(const QString &mp3File)
{
    // Only the sound page uses mp3File. A new post has to be listed here to reach the suites that
    // go through them all.
    return {shortFormVideo(), photoPostWithSoundtrack(), soundPage(mp3File), instagramReel(), threadsPost()};
}

} // namespace stashwick::test::SamplePosts
