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

const QString kJsonScript = QStringLiteral(R"(<script type="application/json" data-sjs>)");
const QString kScriptClosing = QStringLiteral("</script>");
const QString kPageClosing = QStringLiteral("</body></html>");

// `piece`, its "%1" numbered from 0, appended until `page` holds `end` characters.
void appendNumbered(QString &page, const QString &piece, qsizetype end)
{
    for (qsizetype number = 0; page.size() < end; ++number)
        page += piece.arg(number);
}

// Ordinary markup with nothing in it that any resolver looks for.
QString plainMarkup(qsizetype characters)
{
    return repeatedUpTo(QStringLiteral("<div class=\"row\"><p>Tide tables and harbour notes.</p></div>\n"), characters);
}

// A prefetched-stream entry as a post page writes it, up to where its data object starts.
const QString kStreamEntryOpening =
    QStringLiteral(R"(["RelayPrefetchedStreamCache","next",[],["adp_x",{"__bbox":{"complete":true,"result":{"data":)");
const QString kStreamEntryClosing = QStringLiteral("}}}]]");
// The media list a post page's record sits in, here with no record.
const QString kEmptyMediaList = QStringLiteral(R"({"xdt_api__v1__media__shortcode__web_info":{"items":[]}})");

QString wideScriptObject(qsizetype characters, const QString &member, bool markedLast)
{
    QString page = kPageOpening + kJsonScript + QStringLiteral(R"({"require":[)");
    page.reserve(characters + 512);
    if (!markedLast)
        page += kStreamEntryOpening;
    page += kEmptyMediaList.chopped(1) + u',';
    appendNumbered(page, member, characters - 512);
    page += QStringLiteral(R"("end":0})");
    page += markedLast ? u',' + kStreamEntryOpening + kEmptyMediaList + kStreamEntryClosing : kStreamEntryClosing;
    return page + QStringLiteral("]}") + kScriptClosing + kPageClosing;
}

// The rehydration document down to a short-form video's bitrate list, which `bitrates`
// fills, with no playable address before it.
const QString kRehydrationVideoOpening = QStringLiteral(
    R"(<script id="__UNIVERSAL_DATA_FOR_REHYDRATION__" type="application/json">{"__DEFAULT_SCOPE__":)"
    R"({"webapp.video-detail":{"statusCode":0,"itemInfo":{"itemStruct":{"id":"7","video":{"playAddr":"",)"
    R"("bitrateInfo":)");
const QString kRehydrationVideoClosing = QStringLiteral("}}}}}}") + kScriptClosing;

// Balanced arrays `depth` deep, one after another in the bitrate list.
QString arraysAfterRehydration(qsizetype characters, int depth, qsizetype plainPrefix)
{
    const QString group = QStringLiteral("[").repeated(depth) + u'0' + QStringLiteral("]").repeated(depth) + u',';
    QString page = kPageOpening + plainMarkup(plainPrefix) + kRehydrationVideoOpening + u'[';
    page.reserve(characters + group.size());
    while (page.size() + group.size() + 64 < characters)
        page += group;
    return page + QStringLiteral("0]") + kRehydrationVideoClosing + kPageClosing;
}

// A thread's data block of `edges` edges whose thread items are `item`s, numbered. The
// first item of each edge has a post that is no record, so the page has no root post; the
// others are posts whose versions name only plain "http" addresses.
QString threadItems(qsizetype characters, const QString &item, int edges)
{
    QString page = kPageOpening + kJsonScript +
                   QStringLiteral(R"({"require":[["ScheduledServerJS","handle",null,[{"__bbox":{"result":{"data":)"
                                  R"({"data":{"edges":[)");
    page.reserve(characters + 1024);
    const qsizetype blockEnd = characters - 256 - edges * 64;
    const qsizetype perEdge = (blockEnd - page.size()) / edges;
    qsizetype number = 0;
    for (int edge = 0; edge < edges; ++edge) {
        page += QStringLiteral(R"({"node":{"thread_items":[{"post":null},)");
        for (const qsizetype edgeEnd = std::min(blockEnd, page.size() + perEdge); page.size() < edgeEnd;)
            page += item.arg(number++);
        page += QStringLiteral(R"({"post":null}]}},)");
    }
    page += QStringLiteral(R"({"node":null}]}}}}}]]]})");
    return page + kScriptClosing + kPageClosing;
}

const QString kContextOpening = QStringLiteral(
    R"(<script type="text/javascript">new EmbedSimple({"contextJSON":"{\"context\":{\"gql_data\":{\"shortcode_media\":)");

// A context string whose every quote an escape takes, with an escape left open at its end:
// the string, and its script, never close.
QString unclosedContextEscapes(qsizetype characters)
{
    const QString run = QStringLiteral(R"({\"video_url\":\"a\\\"b\\u00e9\"[\\)");
    QString page = kPageOpening + kContextOpening;
    page += repeatedUpTo(run, characters - page.size() - 64);
    return page + QStringLiteral("\\") + kScriptClosing + kPageClosing;
}

// Behind half a page of plain markup, a context string of sound escapes that closes at the
// page's end on a document that its last item leaves open.
QString contextClosingAtTheEnd(qsizetype characters)
{
    QString page = kPageOpening + plainMarkup(characters / 2) + kContextOpening + QStringLiteral(R"({\"items\":[)");
    page += repeatedUpTo(QStringLiteral(R"({\"a\":\"\\u00e9\\\\\"},)"), characters - page.size() - 64);
    return page + QStringLiteral(R"("})") + kScriptClosing + kPageClosing;
}

// A bitrate list of `entry`s in the rehydration document, then a data block whose versions
// list is as long, numbered.
QString wideBitrateList(qsizetype characters, const QString &entry)
{
    QString page = kPageOpening + kRehydrationVideoOpening + u'[';
    page.reserve(characters + 1024);
    appendNumbered(page, entry, characters / 2);
    page += QStringLiteral(R"({"PlayAddr":{"UrlList":[]}}])") + kRehydrationVideoClosing + kJsonScript +
            QStringLiteral(R"({"video_versions":[)");
    appendNumbered(page, QStringLiteral(R"({"type":101,"url":"http:\/\/v.example\/%1.mp4","width":720},)"),
                   characters - 128);
    return page + QStringLiteral(R"({"type":0}]})") + kScriptClosing + kPageClosing;
}

// Data blocks that open `opening` over and over, each block `perBlock` characters long.
QString openArrays(qsizetype characters, const QString &opening, qsizetype perBlock)
{
    QString page = kPageOpening;
    page.reserve(characters + perBlock);
    const QString block =
        kJsonScript + QStringLiteral(R"({"video_versions":)") + repeatedUpTo(opening, perBlock) + kScriptClosing;
    while (page.size() + block.size() < characters)
        page += block;
    if (page.size() == kPageOpening.size())
        page += block;
    return page + kPageClosing;
}

// Levels of `levelOpening`, closed in turn by `levelClosing`, each level holding its share
// of the filler before the next level opens, or the whole filler after the last level.
QString deepLevels(qsizetype characters, const QString &levelOpening, const QString &levelClosing, int levels,
                   bool fillerLast)
{
    QString page = kPageOpening + kJsonScript + QStringLiteral(R"({"require":[)");
    page.reserve(characters + 256);
    const qsizetype fillerSize = characters - page.size() - levels * (levelOpening.size() + levelClosing.size()) - 64;
    // A level's list starts with a number, so that its first element is never a record.
    const QString levelFiller =
        QStringLiteral("0,") + (fillerLast ? QString() : repeatedUpTo(kFiller, fillerSize / levels));
    for (int level = 0; level < levels; ++level)
        page += levelOpening + levelFiller;
    page += u'0';
    for (int level = 0; level < levels; ++level)
        page += levelClosing;
    if (fillerLast)
        page += u',' + repeatedUpTo(kFiller, fillerSize) + u'0';
    return page + QStringLiteral("]}") + kScriptClosing + kPageClosing;
}

// Six levels a step: under the 1024 a JSON parser takes.
constexpr int kMarkedLevels = 160;
const QString kMarkedLevelOpening = QStringLiteral(
    R"(["RelayPrefetchedStreamCache",{"result":{"data":{"xdt_api__v1__media__shortcode__web_info":{"items":[)");
const QString kMarkedLevelClosing = QStringLiteral("]}}}}]");
// Seven levels a step.
constexpr int kEdgeLevels = 140;
const QString kEdgeLevelOpening = QStringLiteral(R"({"edges":[{"node":{"thread_items":[{"post":[)");
const QString kEdgeLevelClosing = QStringLiteral("]}]}}]}");

const QString kLongMember = QStringLiteral(
    R"("m%1":{"items":[null,{"pk":"%1"}],"user":{"username":null,"full_name":"Harbour walks and tide tables )"
    R"(written out at length, so that each member carries a few hundred characters of text"},"caption":null,)"
    R"("image_versions2":{"candidates":[]},"video_versions":null,"carousel_media":[null,null,null]},)");
const QString kShortThreadItem =
    QStringLiteral(R"({"post":{"pk":"%1","video_versions":[{"type":101,"url":"http:\/\/v.example\/%1.mp4"}]}},)");
const QString kLongThreadItem = QStringLiteral(
    R"({"post":{"pk":"%1","code":"C%1","caption":{"text":"Fog over the harbour again, written out at length )"
    R"(so that each item carries a few hundred characters"},"image_versions2":{"candidates":[{"url":)"
    R"("http:\/\/p.example\/%1.jpg","width":720}]},"video_versions":[{"type":101,"url":"http:\/\/v.example\/%1.mp4"},)"
    R"({"type":102,"url":"blob:%1"}],"carousel_media":null,"original_width":720},"line_type":"line"},)");
const QString kBitrate =
    QStringLiteral(R"({"Bitrate":%1,"PlayAddr":{"DataSize":1,"UrlList":["http://v.example/%1.mp4"]}},)");
const QString kLongBitrate =
    QStringLiteral(R"({"Bitrate":%1,"QualityType":2,"PlayAddr":{"DataSize":1,"Width":720,"Height":1280,"UrlList":[)"
                   R"("http://v.example/%1.mp4","blob:%1","/v/%1.mp4","ftp://v.example/%1","http://w.example/%1.mp4",)"
                   R"("data:video/mp4,%1","http://x.example/%1.mp4","v.example/%1.mp4"]}},)");

// What an address is made of: how it starts relative to the page, the piece repeated over
// its share of the page, and its end, whose space no address may hold.
struct AddressParts {
    QString start;
    QString piece;
    QString end;
};

const AddressParts &addressParts(Shape shape)
{
    static const AddressParts segments{{}, QStringLiteral("/.."), QStringLiteral("/v.mp4#a b")};
    static const AddressParts nonAscii{QStringLiteral("/"), QStringLiteral("\u00e9\u5199\U0001F30A|"),
                                       QStringLiteral(".mp4#a b")};
    static const AddressParts escapes{QStringLiteral("/"), QStringLiteral("%41%zz%2F%"), QStringLiteral(".mp4#a b")};
    static const AddressParts query{QStringLiteral("/v.mp4?"), QStringLiteral("a=%C3%A9&b=|^\u00e9&"),
                                    QStringLiteral("#a b")};
    static const AddressParts fragment{QStringLiteral("/v.mp4#"), QStringLiteral("f|^/?#\u00e9"), QStringLiteral(" b")};
    static const AddressParts escapedSegments{{}, QStringLiteral("/%2e%2e"), QStringLiteral("/v.mp4#a b")};
    static const AddressParts mixedEscapedSegments{
        {}, QStringLiteral("/.%2E/%2E./%2e%2E/%2e"), QStringLiteral("/v.mp4#a b")};
    static const AddressParts marks{QStringLiteral("/"), QStringLiteral("a|"), QStringLiteral(".mp4#a b")};
    switch (shape) {
    case Shape::AddressOfEscapedDotSegments: return escapedSegments;
    case Shape::AddressOfMixedCaseEscapedDots: return mixedEscapedSegments;
    case Shape::AddressOfMarks: return marks;
    case Shape::AddressOfNonAsciiText: return nonAscii;
    case Shape::AddressOfEscapes: return escapes;
    case Shape::AddressWithLongQuery: return query;
    case Shape::AddressWithLongFragment: return fragment;
    default: return segments;
    }
}

// `parts` as an address of about `characters` characters: relative to the page, or absolute
// and with every "/" escaped as a data block's string writes it.
QString address(const AddressParts &parts, qsizetype characters, bool inDataBlock)
{
    QString text = (inDataBlock ? QStringLiteral("https://v.example") : QString()) + parts.start +
                   repeatedUpTo(parts.piece, characters) + parts.end;
    return inDataBlock ? text.replace(u'/', QStringLiteral("\\/")) : text;
}

// The page's addresses: in the open-graph video tag and a video element, relative, and in a
// short-form video's address list, a bare versions list and an embed's video string,
// absolute. No data block holds a post of its own, so that a genuine page after this one is
// still the one read.
QString addresses(Shape shape, qsizetype characters)
{
    const AddressParts &parts = addressParts(shape);
    const qsizetype each = characters / 5;
    QString page = kPageOpening;
    page.reserve(characters + 1024);
    page += QStringLiteral(R"(<meta property="og:video" content=")") + address(parts, each, false) + u'"' + u'>';
    page += QStringLiteral(R"(<video src=")") + address(parts, each, false) + u'"' + u'>' + QStringLiteral("</video>");
    page += kRehydrationVideoOpening + QStringLiteral(R"([{"Bitrate":1,"PlayAddr":{"DataSize":1,"UrlList":[")") +
            address(parts, each, true) + QStringLiteral(R"("]}}])") + kRehydrationVideoClosing;
    page += QStringLiteral(R"(<script type="text/javascript">var versions = {"video_versions":[{"type":101,"url":")") +
            address(parts, each, true) + QStringLiteral(R"("}]};)") + kScriptClosing;
    page += QStringLiteral(R"(<script type="text/javascript">var media = {"video_url":")") +
            address(parts, each, true) + QStringLiteral(R"("};)") + kScriptClosing;
    return page + kPageClosing;
}

} // namespace

const char *name(Shape shape)
{
    switch (shape) {
    case Shape::DeepNesting: return "deep nesting";
    case Shape::WideBlock: return "one wide data block";
    case Shape::ManyMarkers: return "many markers";
    case Shape::UnclosedStrings: return "unclosed strings";
    case Shape::WideScriptObject: return "wide script object";
    case Shape::WideScriptObjectLongMembers: return "wide script object, long members";
    case Shape::WideScriptObjectMarkedLast: return "wide script object, marker last";
    case Shape::ShallowArraysAfterRehydration: return "shallow arrays after rehydration";
    case Shape::DeepArraysAfterRehydration: return "deep arrays after rehydration";
    case Shape::TooDeepArraysAfterPlainMarkup: return "too deep arrays after plain markup";
    case Shape::WideThreadItems: return "wide thread items";
    case Shape::ManyEdgesOfLongThreadItems: return "many edges of long thread items";
    case Shape::UnclosedContextEscapes: return "unclosed context escapes";
    case Shape::ContextClosingAtTheEnd: return "context closing at the end";
    case Shape::WideBitrateList: return "wide bitrate list";
    case Shape::WideBitrateListLongEntries: return "wide bitrate list, long entries";
    case Shape::DeepOpenArrays: return "deep open arrays";
    case Shape::DeepOpenMarkedArrays: return "deep open marked arrays";
    case Shape::ManyBlocksOfDeepOpenArrays: return "many blocks of deep open arrays";
    case Shape::DeepMarkerObjects: return "deep marker objects";
    case Shape::DeepMarkerObjectsFilledLast: return "deep marker objects, filler last";
    case Shape::DeepThreadEdges: return "deep thread edges";
    case Shape::AddressOfManySegments: return "address of many segments";
    case Shape::AddressOfNonAsciiText: return "address of non-ASCII text";
    case Shape::AddressOfEscapes: return "address of escapes";
    case Shape::AddressWithLongQuery: return "address with a long query";
    case Shape::AddressWithLongFragment: return "address with a long fragment";
    case Shape::AddressOfEscapedDotSegments: return "address of escaped dot segments";
    case Shape::AddressOfMixedCaseEscapedDots: return "address of escaped dots, mixed case";
    case Shape::AddressOfMarks: return "address of marks";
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
    case Shape::WideScriptObject:
        return wideScriptObject(characters, QStringLiteral(R"("m%1":{"items":[null],"video_versions":null},)"), false);
    case Shape::WideScriptObjectLongMembers: return wideScriptObject(characters, kLongMember, false);
    case Shape::WideScriptObjectMarkedLast:
        return wideScriptObject(characters, QStringLiteral(R"("m%1":{"items":[null],"video_versions":null},)"), true);
    case Shape::ShallowArraysAfterRehydration: return arraysAfterRehydration(characters, 8, 0);
    case Shape::DeepArraysAfterRehydration: return arraysAfterRehydration(characters, 1000, 0);
    case Shape::TooDeepArraysAfterPlainMarkup: return arraysAfterRehydration(characters, 3000, characters / 2);
    case Shape::WideThreadItems: return threadItems(characters, kShortThreadItem, 1);
    case Shape::ManyEdgesOfLongThreadItems: return threadItems(characters, kLongThreadItem, 200);
    case Shape::UnclosedContextEscapes: return unclosedContextEscapes(characters);
    case Shape::ContextClosingAtTheEnd: return contextClosingAtTheEnd(characters);
    case Shape::WideBitrateList: return wideBitrateList(characters, kBitrate);
    case Shape::WideBitrateListLongEntries: return wideBitrateList(characters, kLongBitrate);
    case Shape::DeepOpenArrays: return openArrays(characters, QStringLiteral("["), characters);
    case Shape::DeepOpenMarkedArrays:
        return openArrays(characters, QStringLiteral(R"(["RelayPrefetchedStreamCache","next",[)"), characters);
    case Shape::ManyBlocksOfDeepOpenArrays: return openArrays(characters, QStringLiteral("[{\"a\":"), 4000);
    case Shape::DeepMarkerObjects:
        return deepLevels(characters, kMarkedLevelOpening, kMarkedLevelClosing, kMarkedLevels, false);
    case Shape::DeepMarkerObjectsFilledLast:
        return deepLevels(characters, kMarkedLevelOpening, kMarkedLevelClosing, kMarkedLevels, true);
    case Shape::DeepThreadEdges:
        return deepLevels(characters, kEdgeLevelOpening, kEdgeLevelClosing, kEdgeLevels, false);
    case Shape::AddressOfManySegments:
    case Shape::AddressOfNonAsciiText:
    case Shape::AddressOfEscapes:
    case Shape::AddressWithLongQuery:
    case Shape::AddressWithLongFragment:
    case Shape::AddressOfEscapedDotSegments:
    case Shape::AddressOfMixedCaseEscapedDots:
    case Shape::AddressOfMarks: return addresses(shape, characters);
    }
    return {};
}

QString acceptedAddress(Shape shape, qsizetype characters)
{
    const AddressParts &parts = addressParts(shape);
    QString end = parts.end;
    end.truncate(end.lastIndexOf(u' '));
    return parts.start + repeatedUpTo(parts.piece, characters) + end;
}

} // namespace stashwick::HostilePages
