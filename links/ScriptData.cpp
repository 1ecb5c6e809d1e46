/*
 * Finds one object inside the JSON script blocks of a page. The blocks are cut out of the HTML as
 * views, and each is encoded to UTF-8 and parsed by simdjson in turn. A depth-first search then
 * tries the path at every eligible value. The first hit is written out as JSON and read again by
 * Qt, so the result does not depend on the parser or its buffers.
 */
#include "links/ScriptData.h"

#include <QJsonDocument>
#include <QList>
#include <QStringEncoder>
#include <simdjson.h>

#include <string_view>
#include <vector>

namespace stashwick::ScriptData {
namespace {

namespace dom = simdjson::dom;

// A path taken apart once: each piece an array index or a member name.
struct Step {
    std::string name;
    // Set when the piece reads as a number; objectAt then uses only the index, so a path cannot
    // reach a member named "0".
    std::optional<std::size_t> index;
};

std::vector<Step> stepsOf(QStringView path)
{
    std::vector<Step> steps;
    for (QStringView piece : path.split(u'.')) {
        bool isIndex = false;
        // Digits too large for 64 bits fail the conversion and are treated as a member name.
        const qulonglong index = piece.toULongLong(&isIndex);
        steps.push_back({piece.toUtf8().toStdString(), isIndex ? std::optional<std::size_t>(index) : std::nullopt});
    }
    return steps;
}

std::optional<dom::object> objectAt(dom::element value, const std::vector<Step> &steps)
{
    // Each step overwrites value with the child it reached, so the next step starts there.
    for (const Step &step : steps) {
        if (step.index) {
            dom::array array;
            // An array's elements are read in order to reach an index: the path's indexes
            // are ours and small, never the page's.
            if (value.get_array().get(array) != simdjson::SUCCESS ||
                array.at(*step.index).get(value) != simdjson::SUCCESS)
                return std::nullopt;
        } else {
            dom::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS ||
                object.at_key(step.name).get(value) != simdjson::SUCCESS)
                return std::nullopt;
        }
    }
    // A path that ends at text, a number or an array counts as not found, and the search goes on.
    dom::object found;
    if (value.get_object().get(found) != simdjson::SUCCESS)
        return std::nullopt;
    return found;
}

bool isMarked(dom::element value, std::string_view marker)
{
    dom::array array;
    std::string_view first;
    // The empty check must come first, since an empty array has no first element to read.
    return value.get_array().get(array) == simdjson::SUCCESS && array.begin() != array.end() &&
           (*array.begin()).get_string().get(first) == simdjson::SUCCESS && first == marker;
}

// One walk: `enclosed` carries down whether a marked array lies above. The parser refuses
// documents nested more than 1024 levels deep, which bounds the recursion.
class Search {
public:
    Search(QStringView path, QStringView marker) : m_steps(stepsOf(path)), m_marker(marker.toUtf8().toStdString()) {}

    std::optional<dom::object> in(dom::element value, bool enclosed) const
    {
        // Once true, this holds for everything below; an empty marker makes it true from the root.
        // With marker "x" and path "1.user", [["x", {"user": {"id": 7}}]] fails at the outer
        // array, whose first element is no text, and gives {"id": 7} at the inner one.
        enclosed = enclosed || m_marker.empty() || isMarked(value, m_marker);
        if (enclosed)
            if (auto found = objectAt(value, m_steps))
                return found;
        if (dom::array array; value.get_array().get(array) == simdjson::SUCCESS) {
            for (dom::element element : array)
                if (auto found = in(element, enclosed))
                    return found;
        } else if (dom::object object; value.get_object().get(object) == simdjson::SUCCESS) {
            for (dom::key_value_pair member : object)
                if (auto found = in(member.value, enclosed))
                    return found;
        }
        return std::nullopt;
    }

private:
    std::vector<Step> m_steps;
    std::string m_marker;
};

// The text of every data block, in page order.
QList<QStringView> blocks(const QString &html)
{
    // The views point into html, which must stay alive and unchanged while they are used.
    QList<QStringView> found;
    qsizetype from = 0;
    while ((from = html.indexOf(QStringLiteral("<script"), from, Qt::CaseInsensitive)) >= 0) {
        const qsizetype tagEnd = html.indexOf(u'>', from);
        // An unfinished tag or block ends the scan, but the blocks already found still count.
        if (tagEnd < 0)
            break;
        const qsizetype close = html.indexOf(QStringLiteral("</script"), tagEnd, Qt::CaseInsensitive);
        if (close < 0)
            break;
        // The type is looked for as plain text anywhere in the opening tag, so quoting and
        // attribute order do not matter.
        if (QStringView(html).mid(from, tagEnd - from).contains(u"application/json", Qt::CaseInsensitive))
            found << QStringView(html).mid(tagEnd + 1, close - tagEnd - 1);
        // Going on from the closing tag keeps a "<script" inside the block's text from being taken
        // for a new block.
        from = close;
    }
    return found;
}

} // namespace

std::optional<QJsonObject> firstObjectAt(const QString &html, QStringView path, QStringView marker)
{
    const Search search(path, marker);
    // The parser and buffer are reused for each block. A new parse invalidates the elements of the
    // last one, so a hit must be copied out before the loop goes on.
    dom::parser parser;
    QByteArray utf8;
    for (QStringView block : blocks(html)) {
        // Encoded straight into a buffer with the padding the parser reads past the end.
        QStringEncoder encoder(QStringEncoder::Utf8);
        utf8.resize(encoder.requiredSpace(block.size()) + qsizetype(simdjson::SIMDJSON_PADDING));
        const std::size_t length = std::size_t(encoder.appendToBuffer(utf8.data(), block) - utf8.data());
        dom::element root;
        // False stops simdjson from making its own padded copy, so the buffer must keep the
        // padding beyond length.
        if (parser.parse(utf8.constData(), length, false).get(root) != simdjson::SUCCESS)
            continue;
        if (const auto found = search.in(root, false)) {
            const QJsonDocument record = QJsonDocument::fromJson(QByteArray::fromStdString(simdjson::minify(*found)));
            // A record that Qt cannot read ends the search with nothing; later blocks are not
            // tried.
            return record.isObject() ? std::optional(record.object()) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace stashwick::ScriptData
