#include "links/PageValue.h"

#include <QStringEncoder>
#include <cmath>
#include <vector>

namespace stashwick {
namespace {

namespace dom = simdjson::dom;

// A path taken apart once: each piece an array index or a member name.
struct Step {
    std::string_view name;
    std::optional<std::size_t> index;
};

std::vector<Step> stepsOf(std::string_view path)
{
    std::vector<Step> steps;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(path.find('.', start), path.size());
        const std::string_view piece = path.substr(start, end - start);
        std::size_t index = 0;
        bool isIndex = !piece.empty();
        for (const char c : piece) {
            isIndex = isIndex && c >= '0' && c <= '9';
            index = index * 10 + std::size_t(c - '0');
        }
        steps.push_back({piece, isIndex ? std::optional(index) : std::nullopt});
        if (end == path.size())
            return steps;
        start = end + 1;
    }
}

// The member named `key`, the later one where an object names it twice.
std::optional<dom::element> memberOf(dom::element value, std::string_view key)
{
    dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    std::optional<dom::element> found;
    for (const dom::key_value_pair member : object)
        if (member.key == key)
            found = member.value;
    return found;
}

std::optional<dom::element> elementOf(dom::element value, std::size_t index)
{
    dom::array array;
    dom::element element;
    // An array's elements are read in order to reach an index: the paths' indexes are ours
    // and small, never the page's.
    if (value.get_array().get(array) != simdjson::SUCCESS || array.at(index).get(element) != simdjson::SUCCESS)
        return std::nullopt;
    return element;
}

std::optional<dom::element> valueAt(dom::element value, const std::vector<Step> &steps)
{
    std::optional<dom::element> found = value;
    for (const Step &step : steps) {
        found = step.index ? elementOf(*found, *step.index) : memberOf(*found, step.name);
        if (!found)
            return std::nullopt;
    }
    return found;
}

bool isMarked(dom::element value, std::string_view marker)
{
    dom::array array;
    std::string_view first;
    return value.get_array().get(array) == simdjson::SUCCESS && array.begin() != array.end() &&
           (*array.begin()).get_string().get(first) == simdjson::SUCCESS && first == marker;
}

// One walk: `enclosed` carries down whether a marked array lies above. The parser refuses
// documents nested more than 1024 levels deep, which bounds the recursion.
class Search {
public:
    Search(std::string_view path, std::string_view marker) : m_steps(stepsOf(path)), m_marker(marker) {}

    std::optional<dom::element> in(dom::element value, bool enclosed) const
    {
        enclosed = enclosed || m_marker.empty() || isMarked(value, m_marker);
        if (enclosed && startsPath(value))
            if (const auto found = valueAt(value, m_steps); found && found->is_object())
                return found;
        if (dom::array array; value.get_array().get(array) == simdjson::SUCCESS) {
            for (const dom::element element : array)
                if (auto found = in(element, enclosed))
                    return found;
        } else if (dom::object object; value.get_object().get(object) == simdjson::SUCCESS) {
            for (const dom::key_value_pair member : object)
                if (auto found = in(member.value, enclosed))
                    return found;
        }
        return std::nullopt;
    }

private:
    // Whether the path's first step can be taken from `value`: a page of nested arrays holds
    // millions of values, and only the path's kind of container is worth the walk down it.
    bool startsPath(dom::element value) const { return m_steps.front().index ? value.is_array() : value.is_object(); }

    std::vector<Step> m_steps;
    std::string_view m_marker;
};

// Parses `json` with `parser`, which then holds the document. The text is encoded straight
// into a buffer of the thread's (kept for the reason freeParser gives), with the padding the
// parser reads past the end.
std::optional<dom::element> parsed(dom::parser &parser, QStringView json)
{
    thread_local QByteArray utf8;
    QStringEncoder encoder(QStringEncoder::Utf8);
    utf8.resize(encoder.requiredSpace(json.size()) + qsizetype(simdjson::SIMDJSON_PADDING));
    const std::size_t length = std::size_t(encoder.appendToBuffer(utf8.data(), json) - utf8.data());
    dom::element root;
    if (parser.parse(utf8.constData(), length, false).get(root) != simdjson::SUCCESS)
        return std::nullopt;
    return root;
}

// A parser that no value holds, from the few this thread keeps. The parser's buffers grow to
// the largest document it has read; reading into buffers already touched spares the
// operating system a page fault for every few kilobytes of document, which costs more than
// the parsing itself. The buffers go with the thread: a worker of Qt's pool ends after half
// a minute without work.
std::shared_ptr<dom::parser> freeParser()
{
    constexpr std::size_t kKept = 2;
    thread_local std::vector<std::shared_ptr<dom::parser>> kept;
    for (const auto &parser : kept)
        if (parser.use_count() == 1)
            return parser;
    auto parser = std::make_shared<dom::parser>();
    if (kept.size() < kKept)
        kept.push_back(parser);
    return parser;
}

} // namespace

std::optional<PageValue> PageValue::parse(QStringView json)
{
    auto document = freeParser();
    const auto root = parsed(*document, json);
    if (!root)
        return std::nullopt;
    return PageValue(std::move(document), *root);
}

std::optional<PageValue> PageValue::firstObjectAt(const QList<QStringView> &documents, std::string_view path,
                                                  std::string_view marker)
{
    const Search search(path, marker);
    // One parser for every document until one holds the object, which then keeps it.
    auto document = freeParser();
    for (const QStringView json : documents) {
        const auto root = parsed(*document, json);
        if (!root)
            continue;
        if (const auto found = search.in(*root, false))
            return PageValue(std::move(document), *found);
    }
    return std::nullopt;
}

bool PageValue::has(std::string_view key) const
{
    return memberOf(m_element, key).has_value();
}

std::optional<PageValue> PageValue::member(std::string_view key) const
{
    const auto found = memberOf(m_element, key);
    return found ? std::optional(PageValue(m_document, *found)) : std::nullopt;
}

std::optional<PageValue> PageValue::object(std::string_view key) const
{
    auto found = member(key);
    return found && found->isObject() ? found : std::nullopt;
}

std::optional<QString> PageValue::string(std::string_view key) const
{
    const auto found = member(key);
    return found ? found->asString() : std::nullopt;
}

std::optional<std::int64_t> PageValue::integer(std::string_view key) const
{
    const auto found = member(key);
    return found ? found->asInteger() : std::nullopt;
}

std::optional<double> PageValue::number(std::string_view key) const
{
    const auto found = member(key);
    return found ? found->asNumber() : std::nullopt;
}

std::optional<QList<PageValue>> PageValue::objects(std::string_view key) const
{
    const auto found = memberOf(m_element, key);
    dom::array array;
    if (!found || found->get_array().get(array) != simdjson::SUCCESS)
        return std::nullopt;
    QList<PageValue> result;
    for (const dom::element element : array) {
        if (!element.is_object())
            return std::nullopt;
        result << PageValue(m_document, element);
    }
    return result;
}

std::optional<QStringList> PageValue::strings(std::string_view key) const
{
    const auto found = memberOf(m_element, key);
    dom::array array;
    if (!found || found->get_array().get(array) != simdjson::SUCCESS)
        return std::nullopt;
    QStringList result;
    for (const dom::element element : array) {
        std::string_view text;
        if (element.get_string().get(text) != simdjson::SUCCESS)
            return std::nullopt;
        result << QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return result;
}

std::optional<PageValue> PageValue::at(std::string_view path) const
{
    const auto found = valueAt(m_element, stepsOf(path));
    return found ? std::optional(PageValue(m_document, *found)) : std::nullopt;
}

bool PageValue::isObject() const
{
    return m_element.is_object();
}

std::optional<QString> PageValue::asString() const
{
    std::string_view text;
    if (m_element.get_string().get(text) != simdjson::SUCCESS)
        return std::nullopt;
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::optional<std::int64_t> PageValue::asInteger() const
{
    std::int64_t whole = 0;
    if (m_element.get_int64().get(whole) == simdjson::SUCCESS)
        return whole;
    // A number written with a fraction or an exponent still counts when its value is whole
    // and fits, as the same number written without them would.
    double value = 0;
    if (!m_element.is_double() || m_element.get_double().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    if (value != std::trunc(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<double> PageValue::asNumber() const
{
    double value = 0;
    if (m_element.get_double().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace stashwick
