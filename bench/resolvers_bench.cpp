// Times the page resolvers on pages held in memory: every fixture page 1,000 times through
// the dispatcher, then 5 MB pages (fixture content behind random noise, and hostile markup
// that invites backtracking) that must resolve or fail quickly instead of stalling a save.
#include "links/LinkVideoResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"

#include <QDir>
#include <QRandomGenerator>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace stashwick;

namespace {

struct Service {
    const char *prefix;        // fixture names that start with it
    QString link;              // the link resolved
    QStringList pageAddresses; // where the fetcher serves the page
};

const QList<Service> &services()
{
    static const QList<Service> list = {
        {"tiktok-",
         QStringLiteral("https://www.tiktok.com/@harbour.walks/video/7301234567890123456"),
         {QStringLiteral("https://www.tiktok.com/@harbour.walks/video/7301234567890123456")}},
        {"instagram-",
         QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/"),
         {QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/embed/captioned/"),
          QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/")}},
        {"threads-",
         QStringLiteral("https://www.threads.net/@walks/post/C9xYz"),
         {QStringLiteral("https://www.threads.net/@walks/post/C9xYz")}},
        {"", QStringLiteral("https://www.example.org/watch/1"), {QStringLiteral("https://www.example.org/watch/1")}},
    };
    return list;
}

const Service &serviceFor(const QString &fixture)
{
    for (const Service &service : services())
        if (fixture.startsWith(QString::fromLatin1(service.prefix)))
            return service;
    return services().last();
}

// Resolves `html` as the page of `service` `runs` times; returns seconds per run.
double timeResolve(const Service &service, const QString &html, int runs, QString *outcome)
{
    FakePageFetcher fetcher;
    for (const QString &address : service.pageAddresses)
        fetcher.serve(address, html);
    const WebUrl link = *WebUrl::parse(service.link);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        try {
            *outcome = LinkVideoResolver::resolve(link, fetcher, {}).mediaURL.host().value_or(QString());
        } catch (const LinkVideoError &error) {
            *outcome = QString::fromUtf8(error.what());
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

void report(const QString &name, qsizetype bytes, int runs, double seconds, const QString &outcome)
{
    std::printf("%-42s %9lld B %6d runs %11.1f us/page %9.1f MB/s  -> %s\n", qPrintable(name),
                static_cast<long long>(bytes), runs, seconds * 1e6, bytes / seconds / 1e6, qPrintable(outcome));
}

QString noise(qsizetype size)
{
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789<>\"'=/[]{}:,.\n\\&;");
    QString text;
    text.reserve(size);
    auto *random = QRandomGenerator::global();
    while (text.size() < size)
        text += alphabet[random->bounded(alphabet.size())];
    return text;
}

QString repeated(const QString &piece, qsizetype size)
{
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

} // namespace

int main()
{
    constexpr int kRuns = 1000;
    constexpr qsizetype kBigPage = 5'000'000;
    const QDir pages(QStringLiteral(STASHWICK_FIXTURES_DIR "/pages"));
    const QStringList fixtures = pages.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);

    std::printf("fixture pages, %d runs each\n", kRuns);
    QMap<QString, QString> sample; // one well-formed page per service for the big pages
    for (const QString &name : fixtures) {
        const QString html = fixtureText(QStringLiteral("pages/") + name);
        QString outcome;
        const double seconds = timeResolve(serviceFor(name), html, kRuns, &outcome);
        report(name, html.toUtf8().size(), kRuns, seconds, outcome);
    }
    for (const char *name : {"tiktok-video.html", "instagram-embed-context.html", "threads-post.html", "og-video.html"})
        sample.insert(QString::fromLatin1(name), fixtureText(QStringLiteral("pages/") + QString::fromLatin1(name)));

    std::printf("\n5 MB pages, 3 runs each\n");
    const QString padding = noise(kBigPage);
    for (auto it = sample.cbegin(); it != sample.cend(); ++it) {
        const QString html = padding + it.value();
        QString outcome;
        const double seconds = timeResolve(serviceFor(it.key()), html, 3, &outcome);
        report(QStringLiteral("noise + ") + it.key(), html.toUtf8().size(), 3, seconds, outcome);
    }
    const QList<QPair<QString, QString>> hostile = {
        {QStringLiteral("unclosed <meta property=og:video"),
         repeated(QStringLiteral("<meta property=\"og:video\" x "), kBigPage)},
        {QStringLiteral("unclosed <video src"), repeated(QStringLiteral("<video a src=\"x "), kBigPage)},
        {QStringLiteral("unterminated contextJSON"),
         QStringLiteral("\"contextJSON\":\"") + repeated(QStringLiteral("\\\\a"), kBigPage)},
        {QStringLiteral("deep video_versions"),
         QStringLiteral("\"video_versions\":") + repeated(QStringLiteral("["), kBigPage)},
        {QStringLiteral("rehydration marker, no script end"),
         QStringLiteral("<script id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\">") +
             repeated(QStringLiteral("{\"a\":"), kBigPage)},
    };
    for (const auto &[name, html] : hostile) {
        for (const Service &service : services()) {
            QString outcome;
            const double seconds = timeResolve(service, html, 1, &outcome);
            report(name + QStringLiteral(" @") + WebUrl::parse(service.link)->host().value_or(QString()),
                   html.toUtf8().size(), 1, seconds, outcome);
        }
    }
    return 0;
}
