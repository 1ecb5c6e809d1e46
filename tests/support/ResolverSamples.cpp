/*
 * Holds the table of sample links that the resolver tests and benchmark go through. Entries are
 * filled by position, so their values must follow the field order of ResolverSample, and an entry
 * that leaves out the last value gets genuineFirst = false, as Instagram and Threads do.
 */
#include "tests/support/ResolverSamples.h"

namespace stashwick {

const QList<ResolverSample> &resolverSamples()
{
    // Built on the first call and kept until the program ends, so references and pointers to
    // samples stay valid, such as those used as test parameters. The Instagram entry lists two
    // page addresses, its embed page and the reel itself.
    static const QList<ResolverSample> samples = {
        {"short-form",
         "tiktok-",
         QStringLiteral("https://www.tiktok.com/@harbour.walks/video/7301234567890123456"),
         {QStringLiteral("https://www.tiktok.com/@harbour.walks/video/7301234567890123456")},
         "tiktok-video.html",
         QStringLiteral("https://v16-webapp-prime.tiktok.example/video/tos/clip.mp4?a=1988&br=1840"),
         true},
        {"Instagram",
         "instagram-",
         QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/"),
         {QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/embed/captioned/"),
          QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/")},
         "instagram-reel-page-sjs.html",
         QStringLiteral("https://scontent-fra5-1.cdninstagram.com/o1/v/t16/f2/m86/"
                        "AQMfog.mp4?efg=eyJ2ZW5j&_nc_ht=scontent&_nc_oc=Q6c%3D&oh=00_AfA")},
        {"Threads",
         "threads-",
         QStringLiteral("https://www.threads.net/@walks/post/C9xYz"),
         {QStringLiteral("https://www.threads.net/@walks/post/C9xYz")},
         "threads-post.html",
         QStringLiteral("https://scontent.cdninstagram.com/o1/v/t2/f2/m69/clip.mp4?efg=eyJ9&_nc_ht=scontent&oh=00_AY")},
        {"open-graph",
         "",
         QStringLiteral("https://www.example.org/watch/1"),
         {QStringLiteral("https://www.example.org/watch/1")},
         "og-video.html",
         QStringLiteral("https://media.example.org/clips/sunrise.mp4?token=abc&expires=99"),
         true},
    };
    return samples;
}

} // namespace stashwick
