#include "core/LibraryFileReader.h"

#include <simdjson.h>

#include <cfloat>
#include <cmath>
#include <string_view>

namespace stashwick {
namespace {

namespace dom = simdjson::dom;

constexpr double kLargestExactInteger = 9007199254740992.0;
// Far deeper than any library file; deeper ones are left to the reference reader, whose
// own limit then decides.
constexpr std::size_t kMaxDepth = 64;

// The fast reader cannot be sure to read the file as the reference does.
struct LeftToReference {};

// Looks up object members as QJsonObject does: null reads as absent and of repeated keys
// the last one counts.
class DomObject {
public:
    explicit DomObject(dom::element element)
    {
        if (!element.is_object())
            throw JsonDecodeError(QStringLiteral("expected a JSON object"));
        m_object = dom::object(element);
    }

    std::optional<dom::element> find(std::string_view key) const
    {
        std::optional<dom::element> found;
        for (const dom::key_value_pair member : m_object) {
            if (member.key == key)
                found = member.value;
        }
        if (found && found->is_null())
            return std::nullopt;
        return found;
    }

    dom::element required(std::string_view key) const
    {
        const auto value = find(key);
        if (!value)
            throw JsonDecodeError(QStringLiteral("missing \"%1\"").arg(QLatin1StringView(key)));
        return *value;
    }

    QString string(std::string_view key) const { return stringValue(required(key), key); }

    std::optional<QString> optionalString(std::string_view key) const
    {
        const auto value = find(key);
        return value ? std::optional(stringValue(*value, key)) : std::nullopt;
    }

    double number(std::string_view key) const { return numberValue(required(key), key); }

    std::int64_t integer(std::string_view key) const { return integerValue(required(key), key); }

    std::optional<std::int64_t> optionalInteger(std::string_view key) const
    {
        const auto value = find(key);
        return value ? std::optional(integerValue(*value, key)) : std::nullopt;
    }

    QUuid uuid(std::string_view key) const { return uuidValue(required(key)); }

    dom::array array(std::string_view key) const
    {
        const dom::element value = required(key);
        if (!value.is_array())
            throw JsonDecodeError(QStringLiteral("\"%1\" is not a list").arg(QLatin1StringView(key)));
        return dom::array(value);
    }

    static std::int64_t integerValue(dom::element value, std::string_view key)
    {
        const double number = numberValue(value, key);
        if (number != std::floor(number) || std::fabs(number) > kLargestExactInteger)
            throw JsonDecodeError(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1StringView(key)));
        return std::int64_t(number);
    }

    static QString stringValue(dom::element value, std::string_view key)
    {
        if (!value.is_string())
            throw JsonDecodeError(QStringLiteral("\"%1\" is not text").arg(QLatin1StringView(key)));
        const std::string_view text(value);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

    static QUuid uuidValue(dom::element value)
    {
        // The reference's own rule, applied to the same text.
        if (!value.is_string())
            throw JsonDecodeError(QStringLiteral("not a UUID"));
        return JsonReader::uuidElement(QJsonValue(stringValue(value, {})));
    }

private:
    static double numberValue(dom::element value, std::string_view key)
    {
        switch (value.type()) {
        case dom::element_type::INT64:
            return double(std::int64_t(value));
        case dom::element_type::UINT64:
            return double(std::uint64_t(value));
        case dom::element_type::DOUBLE:
            return double(value);
        default:
            throw JsonDecodeError(QStringLiteral("\"%1\" is not a number").arg(QLatin1StringView(key)));
        }
    }

    dom::object m_object;
};

bool startsWithByteOrderMark(std::string_view text)
{
    return text.starts_with("\xEF\xBB\xBF");
}

// Where the reference reads differently from what simdjson shows, the file is left to it:
// - a zero or subnormal number written as a fraction or with an exponent (it refuses one
//   too small to hold, and simdjson does not say how a number was written);
// - text or a key that starts with a byte order mark (it drops the mark, but only from
//   text without escapes, and simdjson does not say which had escapes).
void requireSameReading(dom::element element)
{
    switch (element.type()) {
    case dom::element_type::DOUBLE:
        if (std::fabs(double(element)) < DBL_MIN)
            throw LeftToReference{};
        return;
    case dom::element_type::STRING:
        if (startsWithByteOrderMark(std::string_view(element)))
            throw LeftToReference{};
        return;
    case dom::element_type::ARRAY:
        for (const dom::element child : dom::array(element))
            requireSameReading(child);
        return;
    case dom::element_type::OBJECT:
        for (const dom::key_value_pair member : dom::object(element)) {
            if (startsWithByteOrderMark(member.key))
                throw LeftToReference{};
            requireSameReading(member.value);
        }
        return;
    default:
        return;
    }
}

SourceLink sourceLink(dom::element value)
{
    const DomObject source(value);
    return SourceLink::fromStored(source.string("url"), source.string("identity"), source.optionalString("creatorHint"));
}

// SavedItem::fromJson over simdjson's reading.
SavedItem savedItem(const DomObject &reader)
{
    const auto kind = mediaKindFromStoredText(reader.string("kind"));
    if (!kind)
        throw JsonDecodeError(QStringLiteral("\"kind\" is not a known media kind"));
    QStringList photoNames;
    for (const dom::element value : reader.array("photoNames")) {
        if (!value.is_string())
            throw JsonDecodeError(QStringLiteral("a list element is not text"));
        photoNames.append(DomObject::stringValue(value, {}));
        if (!isPlainFileName(photoNames.last()))
            throw JsonDecodeError(QStringLiteral("a photo name is not a plain file name"));
    }
    const auto audioName = reader.optionalString("audioName");
    if (audioName && !isPlainFileName(*audioName))
        throw JsonDecodeError(QStringLiteral("\"audioName\" is not a plain file name"));

    SavedItem item(reader.uuid("id"), sourceLink(reader.required("source")), *kind, std::nullopt, std::nullopt,
                   reader.number("duration"), reader.integer("width"), reader.integer("height"),
                   reader.integer("byteCount"), std::move(photoNames), TimePoint{reader.number("createdAt")},
                   audioName);
    item.creator = reader.optionalString("creator");
    item.caption = reader.optionalString("caption");
    item.likes = reader.optionalInteger("likes");
    item.comments = reader.optionalInteger("comments");
    item.views = reader.optionalInteger("views");
    item.customTitle = reader.optionalString("customTitle");
    return item;
}

ItemCollection itemCollection(const DomObject &reader)
{
    ItemCollection collection{reader.uuid("id"), reader.string("name"), {}, TimePoint{reader.number("createdAt")}};
    for (const dom::element member : reader.array("itemIDs"))
        collection.itemIDs.insert(DomObject::uuidValue(member));
    return collection;
}

// SavedItem and ItemCollection's fromJson and the top level's rules over simdjson's reading.
LibrarySnapshot decodeLibrary(dom::element root)
{
    const DomObject reader(root);
    // A newer format may not decode as this one does: its version decides first.
    if (reader.integer("version") != LibrarySnapshot::kCurrentVersion)
        throw LibraryError(LibraryError::Case::UnsupportedVersion);
    LibrarySnapshot snapshot;
    const dom::array items = reader.array("items");
    snapshot.items.reserve(qsizetype(items.size()));
    for (const dom::element item : items)
        snapshot.items.append(savedItem(DomObject(item)));
    for (const dom::element collection : reader.array("collections"))
        snapshot.collections.append(itemCollection(DomObject(collection)));
    if (reader.find("favoritesID"))
        snapshot.favoritesID = reader.uuid("favoritesID");
    return snapshot;
}

// simdjson reads up to SIMDJSON_PADDING bytes past the end of what it parses.
QByteArray padded(const QByteArray &contents)
{
    if (contents.capacity() - contents.size() >= qsizetype(simdjson::SIMDJSON_PADDING))
        return contents;
    QByteArray copy;
    copy.reserve(contents.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    copy.append(contents);
    return copy;
}

} // namespace

LibrarySnapshot readLibraryFile(const QByteArray &contents)
{
    std::optional<LibrarySnapshot> snapshot;
    try {
        const QByteArray source = padded(contents);
        dom::parser parser;
        dom::element root;
        if (parser.allocate(std::size_t(source.size()), kMaxDepth) == simdjson::SUCCESS &&
            parser.parse(source.constData(), std::size_t(source.size()), false).get(root) == simdjson::SUCCESS) {
            requireSameReading(root);
            snapshot = decodeLibrary(root);
        }
    } catch (const LeftToReference &) {
    } catch (const JsonDecodeError &) {
        throw LibraryError(LibraryError::Case::CorruptLibrary);
    }
    return snapshot ? std::move(*snapshot) : readLibraryFileWithQt(contents);
}

LibrarySnapshot readLibraryFileWithQt(const QByteArray &contents)
{
    try {
        const JsonReader reader = JsonReader::document(contents);
        // A newer format may not decode as this one does: its version decides first.
        if (reader.integer("version") != LibrarySnapshot::kCurrentVersion)
            throw LibraryError(LibraryError::Case::UnsupportedVersion);
        return LibrarySnapshot::fromJson(reader);
    } catch (const LibraryError &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &) {
        throw LibraryError(LibraryError::Case::CorruptLibrary);
    }
}

} // namespace stashwick
