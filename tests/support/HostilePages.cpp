#include "tests/support/HostilePages.h"

#include <QStringList>

namespace stashwick::HostilePages {
namespace {

// One data block that the Instagram and Threads readers take as script data and the
// short-form reader as its rehydration document.
const QString kBlockOpening = QStringLiteral(
    R"(<script id="__UNIVERSAL_DATA_FOR_REHYDRATION__" type="application/json" data-sjs>{"__DEFAULT_SCOPE__":{},)");
const QString kBlockClosing = QStringLiteral("}</script>");
const QString kPageOpening = QStringLiteral("<!DOCTYPE html><html><head><title>x</title></head><body>");

// A small piece of data-block content with a node of each kind.
const QString kFiller = QStringLiteral(R"({"a":[1,"b",null],"video_versions":null,"edges":[]},)");

// Below the 1024 levels a JSON parser takes, with room for the block's own object and a
// filler's nesting.
constexpr int kDeepLevels = 1000;

QString repeatedUpTo(const QString &piece, qsizetype characters)
{
    return piece.repeated(std::max<qsizetype>(0, characters / piece.size()));
}

// Level after level of marked arrays, the filler spread evenly over them.
QString deepNesting(qsizetype characters)
{
    const QString levelOpening = QStringLiteral(R"(["RelayPrefetchedStreamCache","next",[)");
    const qsizetype perLevel =
        (characters - kPageOpening.size() - kBlockOpening.size()) / kDeepLevels - levelOpening.size() - 4;
    const QString filler = repeatedUpTo(kFiller, perLevel) + QStringLiteral("0],");
    QString page = kPageOpening + kBlockOpening + QStringLiteral(R"("require":)");
    page.reserve(characters + 64);
    for (int level = 0; level < kDeepLevels; ++level)
        page += levelOpening + filler;
    page += QStringLiteral("0") + QStringLiteral("]").repeated(kDeepLevels) + kBlockClosing;
    return page + QStringLiteral("</body></html>");
}

QString wideBlock(qsizetype characters)
{
    QString page = kPageOpening + kBlockOpening;
    page.reserve(characters + 64);
    const qsizetype end = characters - 64;
    for (qsizetype member = 0; page.size() < end; ++member)
        page += QStringLiteral(R"("m%1":["RelayPrefetchedStreamCache",{"video_versions":null},[%1]],)").arg(member);
    page += QStringLiteral(R"("end":0)") + kBlockClosing;
    return page + QStringLiteral("</body></html>");
}

// Every start of something a resolver reads, none of them finished. Addresses are blob
// addresses, which no resolver takes, and every script element closes, so that a page
// appended after this one keeps its own scripts.
const QStringList &markers()
{
    static const QStringList list = {
        QStringLiteral(R"(<script type="application/json">["RelayPrefetchedStreamCache",)"
                       R"(["RelayPrefetchedStreamCache",[{"result":{"data":{}}}]]]</script>)"),
        QStringLiteral(R"(<meta property="og:video:secure_url" x )"),
        QStringLiteral(R"(<meta content="blob:a" name="og:video" )"),
        QStringLiteral(R"(<video a src="blob:x )"),
        QStringLiteral(R"(<source src="blob:a.mp4 )"),
        QStringLiteral(R"(<img class="EmbeddedMediaImage" )"),
        QStringLiteral(R"("video_url":")"),
        QStringLiteral(R"("contextJSON":"\)"),
        QStringLiteral(R"("video_versions":[)"),
        QStringLiteral(R"("url":"[)"),
        QStringLiteral(R"("LSD",[],{"token":")"),
        QStringLiteral(R"(<script id="__UNIVERSAL_DATA_FOR_REHYDRATION__">{"a":</script>)"),
        QStringLiteral(R"(mediaPresentationDuration="PT1.)"),
    };
    return list;
}

QString manyMarkers(qsizetype characters)
{
    const QString round = markers().join(QString());
    return kPageOpening + repeatedUpTo(round, characters - kPageOpening.size());
}

// String openers, each followed by a long run that holds no quote and no ">", so that the
// string and its tag run on to the next opener. A run starts as a blob address would, so
// that no resolver takes it for a video; a script element still closes after its run.
QString unclosedStrings(qsizetype characters)
{
    const QList<QPair<QString, QString>> openers = {
        {QStringLiteral(R"(<meta property="og:video" content=")"), {}},
        {QStringLiteral(R"(<video src=")"), {}},
        {QStringLiteral(R"(<img class="EmbeddedMediaImage" src=")"), {}},
        {QStringLiteral(R"("video_url":")"), {}},
        {QStringLiteral(R"("contextJSON":")"), {}},
        {QStringLiteral(R"(<script type="application/json">{"require":[")"), QStringLiteral("</script>")},
        {QStringLiteral(R"("video_versions":[{"url":")"), {}},
        {QStringLiteral(R"("LSD",[],{"token":")"), {}},
        {QStringLiteral(R"(<meta name='og:video' content=')"), {}},
    };
    constexpr qsizetype kRun = 4000;
    const QString run = repeatedUpTo(QStringLiteral(R"(blob:x.example\/a b\u0026c [{:,}] \\ <p )"), kRun);
    QString page = kPageOpening;
    page.reserve(characters + kRun);
    for (qsizetype index = 0; page.size() + 2 * kRun < characters; ++index) {
        const auto &[opener, closer] = openers[index % openers.size()];
        page += opener + run + closer;
    }
    return page;
}

} // namespace

const char *name(Shape shape)
{
    switch (shape) {
    case Shape::DeepNesting: return "deep nesting";
    case Shape::WideBlock: return "one wide data block";
    case Shape::ManyMarkers: return "many markers";
    case Shape::UnclosedStrings: return "unclosed strings";
    }
    return "";
}

QString page(Shape shape, qsizetype characters)
{
    switch (shape) {
    case Shape::DeepNesting: return deepNesting(characters);
    case Shape::WideBlock: return wideBlock(characters);
    case Shape::ManyMarkers: return manyMarkers(characters);
    case Shape::UnclosedStrings: return unclosedStrings(characters);
    }
    return {};
}

} // namespace stashwick::HostilePages
