// Times the page resolvers on pages held in memory: passes over every fixture page through
// the dispatcher, then 5 MB pages (fixture content behind random noise, hostile markup that
// invites backtracking, and every hostile page shape through each resolver on its own,
// through the dispatcher and through the whole inspect stage up to the media request) that
// must resolve or fail quickly instead of stalling a save. Each way of reading reports its
// slowest shape; the commentary holds every shape's time. Last, the address code on its own:
// each kind of page-made address at the page's size, this time accepted, from the page's
// tag through resolving, the public-address check and the file name to the media request;
// and then through the running program: each kind handed to it as a person shares a link from
// another program (the share command), its page and media on a loopback site, timed as the
// program's processor time from the hand-off until the save has ended, beside the program's
// peak resident memory.
#include "bench/support/AppFolder.h"
#include "bench/support/EventWaits.h"
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "bench/support/RunningProgram.h"
#include "core/SourceLink.h"
#include "links/InstagramReelResolver.h"
#include "links/LinkVideoResolver.h"
#include "links/OpenGraphVideoResolver.h"
#include "links/PageScraping.h"
#include "net/BoundedFetch.h"
#include "net/HttpRequest.h"
#include "net/HttpTestRouting.h"
#include "net/LinkVideoError.h"
#include "pipeline/DownloadServices.h"
#include "pipeline/Inspection.h"
#include "pipeline/LinkPreviews.h"
#include "pipeline/LiveOperations.h"
#include "pipeline/WebViewModule.h"
#include "shell/Application.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/ResolverSamples.h"
#include "tests/support/TestCertificateAuthority.h"
#include "web/PublicWebUrl.h"

#include <httplib.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <vector>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

// The resolvers are read through their sample links, one for each registered resolver.
using Service = ResolverSample;

const QList<Service> &services()
{
    return resolverSamples();
}

const Service &serviceFor(const QString &fixture)
{
    for (const Service &service : services())
        if (fixture.startsWith(QString::fromLatin1(service.fixturePrefix)))
            return service;
    return services().last();
}

// The service's own resolver: the first in the dispatcher's registry that takes its link.
const HostVideoResolving &resolverOf(const Service &service)
{
    const HostVideoResolving *resolver = registeredResolver(service);
    if (!resolver)
        std::abort();
    return *resolver;
}

// How a page is read: by one resolver on its own, as Instagram's details, through the
// dispatcher, or through the inspect stage as a save runs it, up to its media request.
enum class Reading { Resolver, Details, Dispatcher, Inspect };

// What a save does with the media address it was handed before it asks for the media: the
// public-address check, then the request with the resolver's headers.
QString mediaRequest(const ResolvedLinkVideo &video)
{
    if (!PublicWebUrl::allows(video.mediaURL))
        return QStringLiteral("refused: ") + video.mediaURL.toString().left(40);
    HttpRequest request(video.mediaURL);
    for (auto field = video.httpHeaders.cbegin(); field != video.httpHeaders.cend(); ++field)
        request.headers.append({field.key(), field.value()});
    return request.url.host().value_or(QString());
}

// A page served as the page of a service, ready to be read again and again one way.
class Case {
public:
    // `resolver`: the one resolver a Reading::Resolver case reads with.
    Case(const Service &service, const QString &html, Reading reading = Reading::Dispatcher,
         const HostVideoResolving *resolver = nullptr)
        : m_service(service), m_html(html), m_link(*WebUrl::parse(service.link)), m_bytes(html.toUtf8().size()),
          m_reading(reading), m_resolver(resolver)
    {
        for (const QString &address : service.pageAddresses)
            m_fetcher.serve(address, html);
    }

    qsizetype bytes() const { return m_bytes; }

    // The media host the page resolved to, or the error; for a details case, what the
    // details hold.
    QString resolve() const
    {
        try {
            switch (m_reading) {
            case Reading::Details: return details();
            case Reading::Inspect: return inspect();
            case Reading::Resolver: return mediaHost(m_resolver->resolve(m_link, m_fetcher, {}));
            case Reading::Dispatcher: return mediaHost(LinkVideoResolver::resolve(m_link, m_fetcher, {}));
            }
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

private:
    static QString mediaHost(const ResolvedLinkVideo &video) { return video.mediaURL.host().value_or(QString()); }

    // What the Instagram details of the page hold: a creator, or nothing.
    QString details() const
    {
        const auto found = InstagramReelResolver().details(m_link, m_fetcher, {});
        return found ? found->creator.value_or(QStringLiteral("details without creator")) : QStringLiteral("none");
    }

    // The inspect stage with every page fetch answered by this page and no pause before a
    // second try, then the media request of the video it prepared.
    QString inspect() const
    {
        SavePipeline::InspectServices services;
        services.pageFetcher = [this](double) {
            auto fetcher = std::make_unique<FakePageFetcher>();
            for (const QString &address : m_service.pageAddresses)
                fetcher->serve(address, m_html);
            return std::unique_ptr<WebPageFetching>(std::move(fetcher));
        };
        services.webViewFetcher = services.pageFetcher;
        services.pause = [](std::chrono::milliseconds, const CancellationToken &) {};
        const SavePipeline::Prepared prepared = SavePipeline::inspect(SourceLink::fromUrl(m_link), services, {});
        return prepared.video() ? mediaRequest(*prepared.video()) : QStringLiteral("no video");
    }

    const Service &m_service;
    QString m_html;
    WebUrl m_link;
    qsizetype m_bytes;
    Reading m_reading;
    const HostVideoResolving *m_resolver;
    FakePageFetcher m_fetcher;
};

using Cases = std::vector<std::unique_ptr<Case>>;

double millisecondsOf(const std::function<void()> &action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Resolves every case once.
void resolveAll(const Cases &cases)
{
    for (const auto &page : cases)
        page->resolve();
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

// One way a page is read, with the link of `service`.
struct ReadingPath {
    std::string name;
    const Service *service;
    Reading reading;
    const HostVideoResolving *resolver;
};

std::vector<ReadingPath> readingPaths()
{
    std::vector<ReadingPath> paths;
    for (const Service &service : services())
        paths.push_back({std::string(service.name) + " resolver", &service, Reading::Resolver, &resolverOf(service)});
    paths.push_back({"Instagram details", &services()[1], Reading::Details, nullptr});
    for (const Service &service : services())
        paths.push_back({std::string("dispatcher, ") + service.name + " link", &service, Reading::Dispatcher, nullptr});
    for (const Service &service : services())
        paths.push_back(
            {std::string("inspect to media request, ") + service.name + " link", &service, Reading::Inspect, nullptr});
    return paths;
}

// The median of every shape read every way: a shape's row, a way's column.
void printShapeTable(const std::vector<ReadingPath> &readings, const std::vector<Summary> &summaries)
{
    std::printf("hostile shapes, median ms, columns in this order:\n");
    for (std::size_t column = 0; column < readings.size(); ++column)
        std::printf("  %zu: %s\n", column + 1, readings[column].name.c_str());
    for (std::size_t shape = 0; shape < HostilePages::kShapes.size(); ++shape) {
        std::printf("  %-36s", HostilePages::name(HostilePages::kShapes[shape]));
        for (std::size_t column = 0; column < readings.size(); ++column)
            std::printf(" %7.1f", summaries[shape * readings.size() + column].median);
        std::printf("\n");
    }
}

// One row a way of reading: its slowest shape by median.
void reportWorstShapes(const Report &report, const std::string &big, const std::vector<ReadingPath> &readings,
                       const std::vector<Summary> &summaries)
{
    const std::size_t shapes = HostilePages::kShapes.size();
    for (std::size_t column = 0; column < readings.size(); ++column) {
        std::size_t worst = 0;
        for (std::size_t shape = 1; shape < shapes; ++shape)
            if (summaries[shape * readings.size() + column].median > summaries[worst * readings.size() + column].median)
                worst = shape;
        report.row({big + " hostile pages, worst of " + std::to_string(shapes) + " shapes: " + readings[column].name +
                        " (" + HostilePages::name(HostilePages::kShapes[worst]) + ")",
                    summaries[worst * readings.size() + column],
                    "ms",
                    {},
                    {},
                    "under 500 ms"});
    }
}

// What a save does with one page-made address before it asks for the media: the address
// made absolute, the file name from its decoded path, the public-address check and its text
// once more for the request. The open-graph resolver takes it from a tag and resolves it on
// the page (dot segments removed, text percent-encoded); the data-block readers parse it as
// written, absolute.
enum class Route { ResolvedOnThePage, ParsedAsWritten };

QString readAddress(const QString &relative, Route route)
{
    static const WebUrl page = *WebUrl::parse(QStringLiteral("https://www.example.org/watch/1"));
    std::optional<WebUrl> media;
    try {
        media = route == Route::ResolvedOnThePage ? OpenGraphVideoResolver::cleanedMediaURL(relative, page)
                                                  : httpsUrl(QStringLiteral("https://v.example") + relative);
    } catch (const LinkVideoError &error) {
        return QString::fromUtf8(error.what());
    }
    if (!media)
        return QStringLiteral("refused");
    const QString name = safeVideoFilename(fileStem(*media));
    const bool allowed = PublicWebUrl::allows(*media);
    return QStringLiteral("%1 characters, %2, %3")
        .arg(media->toString().size())
        .arg(name.left(20), allowed ? QStringLiteral("allowed") : QStringLiteral("refused"));
}

// Each kind of page-made address at the page's size: through the address code alone, on
// each route, and through the inspect stage to the media request on a page naming only it.
void reportAddresses(const Report &report, const std::string &big, qsizetype characters)
{
    std::vector<QString> addresses;
    std::vector<std::unique_ptr<Case>> pages;
    for (const HostilePages::Shape shape : HostilePages::kAddressShapes) {
        addresses.push_back(HostilePages::acceptedAddress(shape, characters));
        pages.push_back(std::make_unique<Case>(services().last(),
                                               QStringLiteral(R"(<meta property="og:video" content=")") +
                                                   addresses.back() + u'"' + u'>',
                                               Reading::Inspect));
    }
    const std::vector<std::string> ways = {"address code, resolved on the page", "address code, parsed as written",
                                           "inspect to media request"};
    std::printf("%s page-made addresses, accepted, and what each reads as\n", big.c_str());
    std::vector<Contestant> contestants; // [kind * ways.size() + way]
    for (std::size_t index = 0; index < addresses.size(); ++index) {
        const std::string name = HostilePages::name(HostilePages::kAddressShapes[index]);
        const QString &address = addresses[index];
        std::printf("  %-32s -> on the page %s; as written %s; inspect %s\n", name.c_str(),
                    qPrintable(readAddress(address, Route::ResolvedOnThePage)),
                    qPrintable(readAddress(address, Route::ParsedAsWritten)), qPrintable(pages[index]->resolve()));
        for (const Route route : {Route::ResolvedOnThePage, Route::ParsedAsWritten})
            contestants.push_back({name + ", " + ways[contestants.size() % ways.size()],
                                   [&address, route] { return millisecondsOf([&] { readAddress(address, route); }); }});
        contestants.push_back(
            {name + ", " + ways.back(), [&page = pages[index]] { return millisecondsOf([&] { page->resolve(); }); }});
    }
    const auto summaries = runInterleaved(contestants);
    for (std::size_t way = 0; way < ways.size(); ++way) {
        std::size_t worst = way;
        for (std::size_t index = way; index < summaries.size(); index += ways.size()) {
            std::printf("  %-64s %7.1f ms\n", contestants[index].name.c_str(), summaries[index].median);
            if (summaries[index].median > summaries[worst].median)
                worst = index;
        }
        report.row({big + " page-made address, worst of " + std::to_string(addresses.size()) +
                        " kinds: " + contestants[worst].name,
                    summaries[worst],
                    "ms",
                    {},
                    {},
                    "under 500 ms"});
    }
}

// ---- through the running program ----

const QString kSite = QStringLiteral("https://www.example.org");
constexpr int kGuardMs = 600'000;

double processCpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1000 + double(time.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Child: the program as main() puts it together, over the folders the environment names and
// with the test routing to the loopback site. Once its library has loaded and it has rested,
// the share command hands it `link`, as a person sharing from another program does; the
// program's processor time from then until the save has ended is its figure.
int measureSharedSave(int port, const QString &authorityFile, const QString &link)
{
    auto routing = std::make_shared<HttpTestRouting>();
    routing->routes = {{QString(), 443, port}};
    routing->certificateAuthorityFile = authorityFile;
    HttpTestRouting::install(routing);
    const SavePipeline::WebViewParts webViews =
        SavePipeline::webViewModuleParts(QStringLiteral(STASHWICK_WEBVIEW_MODULE));
    const SavePipeline::Operations::Inspect inspect =
        SavePipeline::liveInspect(std::nullopt, webViews.webViewFetcher, webViews.soundCapture);
    const auto application = bench::startRunningProgram(SavePipeline::liveOperations(
        inspect, SavePipeline::liveDownloadServices(inspect, SavePipeline::liveServer(std::nullopt),
                                                    SavePipeline::downloadCover)));
    if (!application)
        return 1;
    AppModel &model = application->services().model();
    const double before = processCpuMilliseconds();
    QProcess share;
    share.start(QStringLiteral(STASHWICK_SHARE_PROGRAM), {link});
    const bool ended = bench::waitFor(
        [&] {
            const SaveState &state = model.saveState();
            return state.is<SaveState::Saved>() || state.is<SaveState::Failed>();
        },
        kGuardMs);
    const double cpu = processCpuMilliseconds() - before;
    share.waitForFinished();
    if (!ended)
        return 1;
    const auto *failed = model.saveState().get<SaveState::Failed>();
    std::printf("cpu-ms %.1f\n", cpu);
    std::fprintf(stderr, "  %s: %s\n", qPrintable(link.left(60)), failed ? qPrintable(failed->message) : "saved");
    return 0;
}

// "key value" lines of a child's output.
std::map<std::string, double> figuresOf(const std::string &output)
{
    std::map<std::string, double> figures;
    std::istringstream lines(output);
    std::string key;
    double value = 0;
    while (lines >> key >> value)
        figures[key] = value;
    return figures;
}

// Each kind of page-made address, relative to the page and absolute, as the only video a
// page names, handed to a running program; beside them a page naming a short address, the
// plain save every other is set against. The site serves pages only: every media request
// ends in a refusal, so each save ends the same way, having asked for its media.
void reportSharedSaves(const Report &report, const std::string &big, qsizetype characters)
{
    test::LoopbackHttpsServer site;
    std::vector<std::pair<std::string, QString>> pages; // name, page
    const auto page = [](const QString &address) {
        return QStringLiteral(R"(<html><head><meta property="og:video" content=")") + address +
               QStringLiteral(R"("></head><body></body></html>)");
    };
    pages.emplace_back("plain short address", page(QStringLiteral("/clips/v.mp4")));
    // As long as a page the program reads may hold it: pages stop at 5,000,000 bytes.
    const qsizetype bytes = std::min<qsizetype>(characters, BoundedFetch::pageLimit) - 1024;
    for (const HostilePages::Shape shape : HostilePages::kAddressShapes) {
        const QString sized = HostilePages::acceptedAddress(shape, bytes);
        const QString address =
            HostilePages::acceptedAddress(shape, bytes * sized.size() / std::max<qsizetype>(1, sized.toUtf8().size()));
        const std::string name = HostilePages::name(shape);
        pages.emplace_back(name + ", relative", page(address));
        pages.emplace_back(name + ", absolute", page(kSite + address));
    }
    auto served = std::make_shared<std::map<std::string, std::string>>();
    for (std::size_t index = 0; index < pages.size(); ++index)
        (*served)["/watch/" + std::to_string(index)] = pages[index].second.toStdString();
    site.routes().Get("/watch/.*", [served](const httplib::Request &request, httplib::Response &response) {
        const auto found = served->find(request.path);
        if (found == served->end()) {
            response.status = 404;
            return;
        }
        response.set_content(found->second, "text/html; charset=utf-8");
    });
    site.start();
    const QString authority = test::testCertificates().authorityFile;

    std::printf("%s page-made addresses handed to a running program, and how each save ended\n", big.c_str());
    std::vector<MultiFigureContestant> contestants;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const std::string link = (kSite + QStringLiteral("/watch/")).toStdString() + std::to_string(index);
        contestants.push_back({pages[index].first, [link, port = site.port(), authority] {
                                   // A home of its own for each run: a fresh program, no history.
                                   QTemporaryDir home;
                                   bench::useFreshHome(home.path());
                                   const bench::ProcessResult result =
                                       bench::runWithOwnPeak({bench::thisProgram(), "--shared-save",
                                                              std::to_string(port), authority.toStdString(), link});
                                   return std::vector<double>{figuresOf(result.output).at("cpu-ms"),
                                                              bench::mebibytes(result.maxResidentBytes)};
                               }});
    }
    const auto summaries = runInterleaved(contestants, {.warmups = 0, .samples = 3});
    std::size_t worst = 1;
    std::size_t largest = 1;
    for (std::size_t index = 0; index < summaries.size(); ++index) {
        const Summary &cpu = summaries[index][0];
        const Summary &peak = summaries[index][1];
        std::printf("  %-56s %7.1f ms of processor time, peak %6.1f MiB\n", contestants[index].name.c_str(), cpu.median,
                    peak.median);
        if (index > 0 && cpu.median > summaries[worst][0].median)
            worst = index;
        if (index > 0 && peak.median > summaries[largest][1].median)
            largest = index;
    }
    report.row({"plain save handed to a running program, hand-off to end, processor time", summaries[0][0], "ms"});
    report.row({big + " page-made address handed to a running program, worst of " +
                    std::to_string(summaries.size() - 1) + ": " + contestants[worst].name,
                summaries[worst][0], "ms", summaries[0][0], "plain save", "under 500 ms"});
    report.row({"plain save handed to a running program, peak memory", summaries[0][1], "MiB"});
    report.row(
        {big + " page-made address handed to a running program, largest peak memory: " + contestants[largest].name,
         summaries[largest][1], "MiB", summaries[0][1], "plain save"});
}

} // namespace

// The one argument, when given, is the size of the large pages in bytes (5,000,000 by
// default): smaller pages measure code whose time grows faster than its page. A second one,
// "program", measures only the saves through the running program.
int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--shared-save") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return argc > 4 ? measureSharedSave(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]),
                                            QString::fromLocal8Bit(argv[4]))
                        : 2;
    }
    constexpr int kPasses = 100; // passes over the fixture pages in one sample
    const qsizetype kBigPage = argc > 1 ? std::atoll(argv[1]) : 5'000'000;
    const std::string big = argc > 1 ? std::string(argv[1]) + " B" : std::string("5 MB");
    const QDir pages(QStringLiteral(STASHWICK_FIXTURES_DIR "/pages"));
    const QStringList fixtures = pages.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    const Report report("resolvers");
    if (argc > 2 && QByteArray(argv[2]) == "program") {
        reportSharedSaves(report, big, kBigPage);
        return 0;
    }

    std::printf("fixture pages and what each resolves to\n");
    Cases fixtureCases;
    for (const QString &name : fixtures) {
        fixtureCases.push_back(std::make_unique<Case>(serviceFor(name), fixtureText(QStringLiteral("pages/") + name)));
        std::printf("  %-42s %9lld B -> %s\n", qPrintable(name), static_cast<long long>(fixtureCases.back()->bytes()),
                    qPrintable(fixtureCases.back()->resolve()));
    }
    const auto fixturePass =
        runInterleaved(std::vector<Contestant>{{"fixtures", [&] {
                                                    return millisecondsOf([&] {
                                                               for (int pass = 0; pass < kPasses; ++pass)
                                                                   resolveAll(fixtureCases);
                                                           }) /
                                                           kPasses;
                                                }}});
    report.row({"every fixture page once (" + std::to_string(fixtureCases.size()) + " pages)", fixturePass[0], "ms"});

    // 5 MB pages must resolve or fail quickly, through every service, instead of stalling a save.
    std::vector<std::pair<std::string, Cases>> bigPages;
    const QString padding = noise(kBigPage);
    for (const char *name :
         {"tiktok-video.html", "instagram-embed-context.html", "threads-post.html", "og-video.html"}) {
        const QString fixture = QString::fromLatin1(name);
        Cases cases;
        cases.push_back(std::make_unique<Case>(serviceFor(fixture), padding + fixtureText("pages/" + fixture)));
        bigPages.emplace_back(big + " noise + " + name, std::move(cases));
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
        Cases cases;
        for (const Service &service : services())
            cases.push_back(std::make_unique<Case>(service, html));
        bigPages.emplace_back(big + " " + name.toStdString() + ", a link of each service", std::move(cases));
    }
    // A reel whose caption, which the details and the saved item read, runs the page's length
    // in escapes, line breaks and non-ASCII text: read as details, and through inspect.
    {
        const QString caption = repeated(QStringLiteral(R"(Fog \u2601\n\"old\" harbour \u00e9\\ )"), kBigPage);
        const QString html = fixtureText("pages/instagram-reel-page-sjs.html")
                                 .replace(QStringLiteral(R"(Fog rolling in \u2601 over the \"old\" harbour)"), caption);
        Cases cases;
        cases.push_back(std::make_unique<Case>(services()[1], html, Reading::Details));
        cases.push_back(std::make_unique<Case>(services()[1], html, Reading::Inspect));
        bigPages.emplace_back(big + " caption in a reel page, as details and through inspect", std::move(cases));
    }

    // Each hostile shape read every way a page is read: through each resolver on its own,
    // as the Instagram details, and through the dispatcher with each service's link, where a
    // resolver that declines hands the link on to the open-graph one.
    const std::vector<ReadingPath> readings = readingPaths();
    std::vector<std::unique_ptr<Case>> shapeCases; // [shape * readings.size() + reading]
    for (const HostilePages::Shape shape : HostilePages::kShapes) {
        const QString html = HostilePages::page(shape, kBigPage);
        for (const ReadingPath &reading : readings)
            shapeCases.push_back(std::make_unique<Case>(*reading.service, html, reading.reading, reading.resolver));
    }

    std::printf("5 MB pages and what each resolves to\n");
    std::vector<Contestant> contestants;
    for (const auto &[name, cases] : bigPages) {
        for (const auto &page : cases)
            std::printf("  %-52s -> %s\n", name.c_str(), qPrintable(page->resolve()));
        // Per link: a hostile page goes through each service's resolver in turn.
        contestants.push_back(
            {name, [&cases = cases] { return millisecondsOf([&] { resolveAll(cases); }) / double(cases.size()); }});
    }
    for (std::size_t index = 0; index < shapeCases.size(); ++index) {
        const std::string name = std::string(HostilePages::name(HostilePages::kShapes[index / readings.size()])) +
                                 ", " + readings[index % readings.size()].name;
        std::printf("  %-60s -> %s\n", name.c_str(), qPrintable(shapeCases[index]->resolve()));
        contestants.push_back({name, [&page = shapeCases[index]] { return millisecondsOf([&] { page->resolve(); }); }});
    }
    const auto summaries = runInterleaved(contestants);
    for (std::size_t index = 0; index < bigPages.size(); ++index)
        report.row({contestants[index].name + ", per link", summaries[index], "ms", {}, {}, "under 500 ms"});
    const std::vector<Summary> shapeSummaries(summaries.begin() + std::ptrdiff_t(bigPages.size()), summaries.end());
    printShapeTable(readings, shapeSummaries);
    reportWorstShapes(report, big, readings, shapeSummaries);
    reportAddresses(report, big, kBigPage);
    reportSharedSaves(report, big, kBigPage);
    return 0;
}
