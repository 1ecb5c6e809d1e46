#include "core/LibraryFileReader.h"

#include "core/JsonText.h"
#include "core/LibraryRecords.h"
#include "core/ParallelBlocks.h"
#include "core/RecordJson.h"
#include "core/SimdjsonStages.h"
#include "core/TooDeepMembers.h"
#include "platform/PageAdvice.h"

#include <QSet>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <exception>
#include <span>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace stashwick {
namespace {

namespace dom = simdjson::dom;

// Far deeper than any library file; deeper ones are left to the reference reader, which
// drops the members of a newer version that nest too deep even for it.
constexpr std::size_t kMaxDepth = 64;

// The fast reader cannot be sure to read the file as the reference does.
struct LeftToReference {};

// Text values that repeat from item to item (address schemes and hosts, creators) share
// one QString instead of each item holding a copy. Bounded, so that a library of unique
// values costs no more than a small table.
class SharedTexts {
public:
    QString shared(const QString &text)
    {
        if (text.size() > kMaxSharedLength)
            return text;
        const auto found = m_texts.constFind(text);
        if (found != m_texts.cend())
            return *found;
        if (m_texts.size() < kMaxShared)
            m_texts.insert(text);
        return text;
    }

private:
    static constexpr qsizetype kMaxSharedLength = 100;
    static constexpr qsizetype kMaxShared = 4096;
    QSet<QString> m_texts;
};

double numberValue(dom::element value, QLatin1StringView key)
{
    switch (value.type()) {
    case dom::element_type::INT64: return double(std::int64_t(value));
    case dom::element_type::UINT64: return double(std::uint64_t(value));
    case dom::element_type::DOUBLE: return double(value);
    default: throw JsonDecodeError(QStringLiteral("\"%1\" is not a number").arg(key));
    }
}

std::int64_t integerValue(dom::element value, QLatin1StringView key)
{
    const double number = numberValue(value, key);
    if (number != std::floor(number) || std::fabs(number) > kLargestExactInteger)
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a whole number").arg(key));
    return std::int64_t(number);
}

// Text kept for as long as the library is open. QString::fromUtf8 makes room for one UTF-16
// unit per byte, so text beyond ASCII (two to four bytes a character) would hold twice or
// three times the room it fills; ASCII text fills its room exactly.
QString keptText(std::string_view text)
{
    QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (string.capacity() > string.size())
        string.squeeze();
    return string;
}

QString stringValue(dom::element value, QLatin1StringView key, SharedTexts *shared = nullptr)
{
    if (!value.is_string())
        throw JsonDecodeError(QStringLiteral("\"%1\" is not text").arg(key));
    const QString string = keptText(std::string_view(value));
    return shared ? shared->shared(string) : string;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

QUuid uuidValue(dom::element value)
{
    if (!value.is_string())
        throw JsonDecodeError(QStringLiteral("not a UUID"));
    const std::string_view text(value);
    // ASCII text reads the same through QUuid's Latin-1 parser as through its UTF-16 one,
    // without a QString in between; any other text keeps the reference's own rule.
    if (!isAscii(text))
        return JsonReader::uuidElement(QJsonValue(stringValue(value, {})));
    const QUuid id = QUuid::fromString(QLatin1StringView(text.data(), qsizetype(text.size())));
    if (id.isNull() || text.starts_with('{'))
        throw JsonDecodeError(QStringLiteral("not a UUID"));
    return id;
}

// A number QJsonDocument reads as a double: one it can hold as a whole number it keeps as one.
void appendParsedDouble(QByteArray &out, double value)
{
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value == std::floor(value) && value >= -kTwoTo63 && value < kTwoTo63)
        appendJsonInteger(out, std::int64_t(value));
    else
        appendJsonNumber(out, value);
}

void appendValueText(QByteArray &out, dom::element value);

// Members in the order QJsonObject keeps them (by key, the last of repeated keys counting),
// sorted once rather than inserted one at a time, which would cost time in the square of
// their number.
void appendObjectText(QByteArray &out, dom::object object)
{
    std::vector<std::pair<QString, dom::element>> members;
    members.reserve(object.size());
    for (const dom::key_value_pair member : object)
        members.emplace_back(QString::fromUtf8(member.key.data(), qsizetype(member.key.size())), member.value);
    const auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
    if (!std::is_sorted(members.begin(), members.end(), byKey))
        std::stable_sort(members.begin(), members.end(), byKey);
    out += '{';
    bool first = true;
    for (auto member = members.begin(); member != members.end(); ++member) {
        if (std::next(member) != members.end() && std::next(member)->first == member->first)
            continue;
        if (!std::exchange(first, false))
            out += ',';
        appendJsonString(out, member->first);
        out += ':';
        appendValueText(out, member->second);
    }
    out += '}';
}

// The value's text as QJsonDocument writes what it reads: appendJsonValue of the value it
// reads, written straight from simdjson's reading.
void appendValueText(QByteArray &out, dom::element value)
{
    switch (value.type()) {
    case dom::element_type::INT64: appendJsonInteger(out, std::int64_t(value)); return;
    case dom::element_type::UINT64: appendParsedDouble(out, double(std::uint64_t(value))); return;
    case dom::element_type::DOUBLE: appendParsedDouble(out, double(value)); return;
    case dom::element_type::STRING: appendJsonString(out, stringValue(value, {})); return;
    case dom::element_type::BOOL: out += bool(value) ? "true" : "false"; return;
    case dom::element_type::NULL_VALUE: out += "null"; return;
    case dom::element_type::ARRAY: {
        out += '[';
        bool first = true;
        for (const dom::element element : dom::array(value)) {
            if (!std::exchange(first, false))
                out += ',';
            appendValueText(out, element);
        }
        out += ']';
        return;
    }
    case dom::element_type::OBJECT: appendObjectText(out, dom::object(value)); return;
    }
    Q_UNREACHABLE();
}

// An object's members gathered in one pass, read as QJsonObject reads them: null reads as
// absent and of repeated keys the last one counts. The members wanted are the fields of
// `Record`'s description, each found by its index there.
template <typename Record> class DomMembers {
public:
    explicit DomMembers(dom::element element)
    {
        if (!element.is_object())
            throw JsonDecodeError(QStringLiteral("expected a JSON object"));
        QList<JsonMemberTexts::Member> others;
        for (const dom::key_value_pair member : dom::object(element)) {
            std::size_t i = 0;
            while (i < N && member.key != kKeys[i])
                ++i;
            if (i < N) {
                m_values[i] = member.value;
            } else {
                QByteArray text;
                appendValueText(text, member.value);
                others.append({keptText(member.key), std::move(text)});
            }
        }
        m_others = JsonMemberTexts::fromMembers(std::move(others));
    }

    // The members not asked for.
    const JsonMemberTexts &others() const { return m_others; }

    std::optional<dom::element> find(std::size_t field) const
    {
        // Through the pointer: GCC merges this function across records, and would then
        // take the array of one record's size for another's.
        const std::optional<dom::element> &found = m_values.data()[field];
        if (found && found->is_null())
            return std::nullopt;
        return found;
    }

    dom::element required(std::size_t field) const
    {
        const auto value = find(field);
        if (!value)
            throw JsonDecodeError(QStringLiteral("missing \"%1\"").arg(QLatin1StringView(kKeys[field])));
        return *value;
    }

private:
    static constexpr std::size_t N = kFieldCount<Record>;
    static constexpr const std::array<std::string_view, N> &kKeys = kFieldKeys<Record>;

    std::array<std::optional<dom::element>, N> m_values;
    JsonMemberTexts m_others;
};

dom::array arrayValue(dom::element value, QLatin1StringView key)
{
    if (!value.is_array())
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a list").arg(key));
    return dom::array(value);
}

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
    default: return;
    }
}

// The records read from simdjson's reading by their descriptions, as the reference reader
// reads them from QJsonObjects.
class DomRecords {
public:
    // The text of fields whose rule is SharedText goes through `shared`, when given; a
    // library's items are read with `cancellation`.
    explicit DomRecords(SharedTexts *shared, const CancellationToken *cancellation = nullptr)
        : m_shared(shared), m_cancellation(cancellation)
    {
    }

    template <typename Record> Record record(dom::element element)
    {
        const DomMembers<Record> members(element);
        Record record = RecordAccess::blank<Record>();
        fields(members, record, record.*RecordSchema<Record>::newer);
        return record;
    }

    // The members not in the description go to `newer`.
    template <typename Record> void fields(const DomMembers<Record> &members, Record &record, JsonMemberTexts &newer)
    {
        forEachField<Record>([&](const auto &field, auto index) {
            const QLatin1StringView key(field.key.data(), qsizetype(field.key.size()));
            auto &value = record.*field.member;
            using Value = std::remove_reference_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, SourceLink>) {
                const DomMembers<SourceLink::Parts> link(members.required(index));
                SourceLink::Parts parts;
                fields(link, parts, record.*field.newer);
                value = SourceLink::fromStored(std::move(parts));
            } else if constexpr (records::kIsOptional<Value>) {
                if (const std::optional<dom::element> found = members.find(index)) {
                    read(*found, key, field.rule, value.emplace());
                    requireRule(field.rule, *value, key);
                }
            } else {
                read(members.required(index), key, field.rule, value);
                requireRule(field.rule, value, key);
            }
        });
        newer = members.others();
    }

private:
    void read(dom::element element, QLatin1StringView key, FieldRule rule, QString &value)
    {
        value = stringValue(element, key, rule == FieldRule::SharedText ? m_shared : nullptr);
    }

    void read(dom::element element, QLatin1StringView key, FieldRule, double &value)
    {
        value = numberValue(element, key);
    }

    void read(dom::element element, QLatin1StringView key, FieldRule, std::int64_t &value)
    {
        value = integerValue(element, key);
    }

    void read(dom::element element, QLatin1StringView, FieldRule, QUuid &value) { value = uuidValue(element); }

    void read(dom::element element, QLatin1StringView key, FieldRule, TimePoint &value)
    {
        value = TimePoint{numberValue(element, key)};
    }

    void read(dom::element element, QLatin1StringView key, FieldRule, WebUrl &value)
    {
        auto url = WebUrl::parse(stringValue(element, key));
        if (!url)
            throw JsonDecodeError(QStringLiteral("\"%1\" is not a valid address").arg(key));
        if (m_shared) {
            url->setScheme(m_shared->shared(url->scheme()));
            if (url->host())
                url->setHost(m_shared->shared(*url->host()));
        }
        value = std::move(*url);
    }

    void read(dom::element element, QLatin1StringView key, FieldRule, MediaKind &value)
    {
        if (!element.is_string())
            throw JsonDecodeError(QStringLiteral("\"%1\" is not text").arg(key));
        const std::string_view text(element);
        for (const MediaKind kind : {MediaKind::Video, MediaKind::Photos, MediaKind::Audio}) {
            if (storedText(kind) == QLatin1StringView(text.data(), qsizetype(text.size()))) {
                value = kind;
                return;
            }
        }
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a known media kind").arg(key));
    }

    void read(dom::element element, QLatin1StringView key, FieldRule, QStringList &value)
    {
        const dom::array names = arrayValue(element, key);
        value.reserve(qsizetype(names.size()));
        for (const dom::element name : names) {
            if (!name.is_string())
                throw JsonDecodeError(QStringLiteral("a list element is not text"));
            value.append(stringValue(name, {}));
        }
    }

    void read(dom::element element, QLatin1StringView key, FieldRule, QSet<QUuid> &value)
    {
        for (const dom::element id : arrayValue(element, key))
            value.insert(uuidValue(id));
    }

    void read(dom::element element, QLatin1StringView key, FieldRule, QList<SavedItem> &value);

    template <typename Record> void read(dom::element element, QLatin1StringView key, FieldRule, QList<Record> &value)
    {
        for (const dom::element record : arrayValue(element, key))
            value.append(this->record<Record>(record));
    }

    SharedTexts *m_shared;
    const CancellationToken *m_cancellation;
};

SavedItem savedItem(dom::element value, SharedTexts &shared)
{
    return DomRecords(&shared).record<SavedItem>(value);
}

// Items are built in chunks on several threads, each item straight into its place in the
// one list the snapshot keeps.
constexpr std::size_t kItemsPerChunk = 8192;
constexpr std::size_t kMaxBuilders = 4;

// What fills the list's places until the builders write the items: no text of its own, so
// that copying it costs nothing.
SavedItem placeholderItem()
{
    return SavedItem({.id = {},
                      .source = SourceLink::fromStored(WebUrl(), {}, std::nullopt),
                      .kind = MediaKind::Video,
                      .creator = std::nullopt,
                      .caption = std::nullopt,
                      .duration = 0,
                      .width = 0,
                      .height = 0,
                      .byteCount = 0,
                      .createdAt = TimePoint{}});
}

// Runs `work(begin, end)` over the items' indexes, one chunk per builder: a chunk's items
// share its parser and its texts, and lie in one stretch of the file whose pages it can
// hand back as it goes. The first failure in file order is the one raised.
template <typename Work> void inChunks(std::size_t count, Work work)
{
    const std::size_t chunks = std::clamp<std::size_t>((count + kItemsPerChunk - 1) / kItemsPerChunk, 1, kMaxBuilders);
    inParallelBlocks(count, std::max<std::size_t>(1, (count + chunks - 1) / chunks), kMaxBuilders, work);
}

// A load is stopped between items: often enough to end within moments, seldom enough to cost nothing.
void throwIfCancelledAt(std::size_t item, const CancellationToken &cancellation)
{
    if (item % 1024 == 0)
        cancellation.throwIfCancelled();
}

// `makeReader()` is called on each builder's thread and gives what reads item i there, as
// `read(i, shared)`.
template <typename MakeReader>
QList<SavedItem> buildItems(std::size_t count, MakeReader makeReader, const CancellationToken &cancellation)
{
    // New items go first: room left before the items lets the first saves put theirs there
    // rather than move the whole list to a larger place. Places taken off the front of a
    // list stay its room there.
    const std::size_t room = count / 64 + 64;
    QList<SavedItem> items;
    items.reserve(qsizetype(room + count));
    adviseHugePages(items.constData(), (room + count) * sizeof(SavedItem));
    items.resize(qsizetype(room + count), placeholderItem());
    SavedItem *const places = items.data() + room;
    inChunks(count, [&](std::size_t begin, std::size_t end) {
        SharedTexts shared;
        auto read = makeReader();
        for (std::size_t i = begin; i < end; ++i) {
            throwIfCancelledAt(i, cancellation);
            places[i] = read(i, shared);
        }
    });
    items.remove(0, qsizetype(room));
    Q_ASSERT(items.constData() == places);
    return items;
}

QList<SavedItem> savedItems(dom::array array, const CancellationToken &cancellation)
{
    std::vector<dom::element> elements;
    elements.reserve(array.size());
    for (const dom::element element : array)
        elements.push_back(element);
    return buildItems(
        elements.size(),
        [&] { return [&](std::size_t i, SharedTexts &shared) { return savedItem(elements[i], shared); }; },
        cancellation);
}

void DomRecords::read(dom::element element, QLatin1StringView key, FieldRule, QList<SavedItem> &value)
{
    value = savedItems(arrayValue(element, key), *m_cancellation);
}

// The top level's rules over simdjson's reading. The parsed text is not needed once the
// version is known: `release` is called then.
template <typename Release>
LibrarySnapshot decodeLibrary(dom::element root, Release release, const CancellationToken &cancellation)
{
    const DomMembers<LibrarySnapshot> members(root);
    // A newer format may not decode as this one does: its version decides first.
    constexpr std::size_t kVersion = fieldIndex<LibrarySnapshot>("version");
    if (integerValue(members.required(kVersion), QLatin1StringView("version")) != LibrarySnapshot::kCurrentVersion)
        throw LibraryError(LibraryError::Case::UnsupportedVersion);
    release();
    LibrarySnapshot snapshot;
    DomRecords(nullptr, &cancellation).fields(members, snapshot, snapshot.newerMembers);
    return snapshot;
}

// simdjson reads up to SIMDJSON_PADDING bytes past the end of what it parses.
QByteArray padded(QByteArray contents)
{
    if (contents.capacity() - contents.size() >= qsizetype(simdjson::SIMDJSON_PADDING))
        return contents;
    QByteArray copy;
    copy.reserve(contents.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    copy.append(contents);
    return copy;
}

std::string_view textOf(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// Where the items lie in a library file's text, found from simdjson's first stage alone:
// the list's bounds and each item's text. Only the common shape is taken: a top-level
// object whose keys hold no escapes (so that no other key can read as "items") and whose
// "items" is a list of objects. It is checked only as far as finding the items takes:
// every piece is parsed in full afterwards.
struct ItemsLayout {
    std::size_t listBegin = 0; // the list's '['
    std::size_t listEnd = 0;   // past its ']'
    std::vector<std::string_view> items;
};

class LayoutScan {
public:
    LayoutScan(std::string_view text, std::span<const std::uint32_t> structurals)
        : m_text(text), m_structurals(structurals.data()), m_count(structurals.size())
    {
    }

    std::optional<ItemsLayout> scan()
    {
        if (!is(0, '{') || is(1, '}'))
            return std::nullopt;
        std::optional<ItemsLayout> layout;
        std::size_t at = 1;
        for (;;) {
            const std::optional<std::string_view> key = plainKey(at);
            if (!key)
                return std::nullopt;
            if (*key == "items") {
                layout.emplace(); // of repeated keys the last counts, as in the parse of the rest
                at = itemList(at + 2, *layout);
            } else {
                at = pastValue(at + 2);
            }
            if (is(at, '}'))
                break;
            if (!is(at, ','))
                return std::nullopt;
            ++at;
        }
        return layout;
    }

private:
    static constexpr std::size_t kNowhere = std::size_t(-1);

    bool is(std::size_t at, char c) const { return at < m_count && m_text[m_structurals[at]] == c; }

    // The key starting at structural `at`, when it is followed by its ':' and has no escapes.
    std::optional<std::string_view> plainKey(std::size_t at) const
    {
        if (!is(at, '"') || !is(at + 1, ':'))
            return std::nullopt;
        std::string_view key = m_text.substr(m_structurals[at] + 1, m_structurals[at + 1] - m_structurals[at] - 1);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t' || key.back() == '\n' || key.back() == '\r'))
            key.remove_suffix(1);
        if (!key.ends_with('"') || key.find('\\') != std::string_view::npos)
            return std::nullopt;
        key.remove_suffix(1);
        return key;
    }

    // The structural past the value starting at `at`; kNowhere when it does not close.
    std::size_t pastValue(std::size_t at) const
    {
        if (at >= m_count)
            return kNowhere;
        const char first = m_text[m_structurals[at]];
        if (first != '{' && first != '[')
            return first == '}' || first == ']' || first == ',' || first == ':' ? kNowhere : at + 1;
        std::size_t depth = 0;
        for (; at < m_count; ++at) {
            const char c = m_text[m_structurals[at]];
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return at + 1;
            }
        }
        return kNowhere;
    }

    // Reads the list of objects starting at structural `at`; returns the structural past it.
    std::size_t itemList(std::size_t at, ItemsLayout &layout) const
    {
        if (!is(at, '['))
            return kNowhere;
        layout.listBegin = m_structurals[at];
        ++at;
        if (!is(at, ']')) {
            for (;;) {
                if (!is(at, '{'))
                    return kNowhere;
                const std::size_t past = pastValue(at);
                if (past == kNowhere)
                    return kNowhere;
                const std::size_t begin = m_structurals[at];
                layout.items.push_back(m_text.substr(begin, m_structurals[past - 1] + 1 - begin));
                at = past;
                if (is(at, ']'))
                    break;
                if (!is(at, ','))
                    return kNowhere;
                ++at;
            }
        }
        layout.listEnd = m_structurals[at] + 1;
        return at + 1;
    }

    std::string_view m_text;
    const std::uint32_t *m_structurals;
    std::size_t m_count;
};

// Any reason the file is not read item by item: the whole parse then decides.
struct NotItemByItem {};

// Hands back the pages of the file's text that a builder has read for good, so that the
// whole text and the items are not held at once when the last items are built. A chunk's
// items lie in one stretch of the text: the first call marks where it starts.
class ReadStretch {
public:
    // Nothing before `next` will be read again.
    void readBefore(const char *next)
    {
        const std::uintptr_t end = roundedDown(next, m_page);
        if (!m_released) {
            m_released = roundedUp(next, m_page);
        } else if (end >= m_released + kStep) {
            releaseWholePages(reinterpret_cast<const void *>(m_released), end - m_released);
            m_released = end;
        }
    }

private:
    static constexpr std::uintptr_t kStep = std::uintptr_t(1) << 20; // one call a megabyte

    const std::uintptr_t m_page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    std::uintptr_t m_released = 0;
};

// The item as the reference reads it in the file. Read alone it nests two levels less than
// there, which changes nothing: simdjson has parsed it within a depth far below the
// reference's limit.
SavedItem referenceItem(std::string_view text)
{
    try {
        return SavedItem::fromJson(JsonReader::document(QByteArray(text.data(), qsizetype(text.size()))));
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &error) {
        // Whatever the reference refuses in an item makes the file unreadable to it.
        throw JsonDecodeError(QString::fromUtf8(error.what()));
    }
}

// Parses items' texts one at a time, each as a document of its own, in one builder's
// parser; with `handBack`, in order, handing back each text once the next is asked for. A
// text simdjson cannot show as the reference reads it is left to the reference alone: one
// such item does not cost the whole file's reading.
class ItemParser {
public:
    ItemParser(const std::vector<std::string_view> &texts, bool handBack) : m_texts(texts), m_handBack(handBack)
    {
        // An item lies two levels down in the file. The document is allocated too, or the
        // parse would allocate it anew for each item larger than any before.
        if (allocateWithDocument(m_parser, kItemCapacity, kMaxDepth - 2) != simdjson::SUCCESS)
            throw NotItemByItem{};
    }

    // The element lives until the next call; none when the reference is to read the item.
    std::optional<dom::element> operator()(std::size_t index)
    {
        const std::string_view text = m_texts[index];
        if (m_handBack)
            m_read.readBefore(text.data());
        dom::element item;
        // The text lies inside the file's, which is padded past its end: it needs no copy.
        if (m_parser.parse(text.data(), text.size(), false).get(item) != simdjson::SUCCESS)
            throw NotItemByItem{};
        try {
            requireSameReading(item);
        } catch (const LeftToReference &) {
            return std::nullopt;
        }
        return item;
    }

    SavedItem operator()(std::size_t index, SharedTexts &shared)
    {
        if (const std::optional<dom::element> item = (*this)(index))
            return savedItem(*item, shared);
        return referenceItem(m_texts[index]);
    }

private:
    static constexpr std::size_t kItemCapacity = 4096; // grows for a larger item

    const std::vector<std::string_view> &m_texts;
    const bool m_handBack;
    ReadStretch m_read;
    dom::parser m_parser;
};

std::optional<ItemsLayout> itemsLayout(const QByteArray &source)
{
    StructuralIndexes structurals;
    if (!structurals.find(textOf(source)))
        return std::nullopt;
    return LayoutScan(textOf(source), structurals.indexes()).scan();
}

// The file's snapshot with its items left out: the rest of the text, with an empty list in
// their place, parsed as a small document.
LibrarySnapshot snapshotWithoutItems(const QByteArray &source, const ItemsLayout &layout)
{
    QByteArray rest;
    rest.reserve(qsizetype(layout.listBegin) + (source.size() - qsizetype(layout.listEnd)) + 2 +
                 qsizetype(simdjson::SIMDJSON_PADDING));
    rest.append(source.constData(), qsizetype(layout.listBegin))
        .append("[]")
        .append(source.constData() + layout.listEnd, source.size() - qsizetype(layout.listEnd));
    dom::parser parser;
    dom::element root;
    if (parser.allocate(std::size_t(rest.size()), kMaxDepth) != simdjson::SUCCESS ||
        parser.parse(rest.constData(), std::size_t(rest.size()), false).get(root) != simdjson::SUCCESS)
        throw NotItemByItem{};
    requireSameReading(root);
    return decodeLibrary(
        root, [] {}, CancellationToken());
}

// The file read item by item: each item's text parsed on its own by the builders, and the
// rest of the file as a small document. Parsing the whole file at once would hold a tape
// and a text buffer about as large as the file, on top of it and the items. Null when
// the whole parse is to decide: another shape, a newer version, text that does not parse
// or that the reference reads differently, anywhere.
std::optional<LibrarySnapshot> readItemByItem(const QByteArray &source, QList<ItemTextSpan> *itemSpans,
                                              const CancellationToken &cancellation)
{
    const std::optional<ItemsLayout> layout = itemsLayout(source);
    if (!layout)
        return std::nullopt;
    std::optional<LibrarySnapshot> snapshot;
    try {
        snapshot = snapshotWithoutItems(source, *layout);
        inChunks(layout->items.size(), [&](std::size_t begin, std::size_t end) {
            ItemParser parse(layout->items, false);
            for (std::size_t i = begin; i < end; ++i) {
                throwIfCancelledAt(i, cancellation);
                parse(i);
            }
        });
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
    // Every item parses as the whole parse reads it, so that parse could only find what
    // building them finds: an item that does not decode makes the file corrupt. The text is
    // not needed again, and goes as it is read when no one else holds it.
    const bool handBack = source.isDetached();
    snapshot->items = buildItems(
        layout->items.size(), [&] { return ItemParser(layout->items, handBack); }, cancellation);
    if (itemSpans) {
        itemSpans->reserve(qsizetype(layout->items.size()));
        for (const std::string_view text : layout->items)
            itemSpans->append(ItemTextSpan{qint64(text.data() - source.constData()), qint64(text.size())});
    }
    return snapshot;
}

} // namespace

LibrarySnapshot readLibraryFile(QByteArray contents, QList<ItemTextSpan> *itemSpans,
                                const CancellationToken &cancellation)
{
    QByteArray source = padded(std::move(contents));
    std::optional<LibrarySnapshot> snapshot;
    if (itemSpans)
        itemSpans->clear();
    try {
        if (std::optional<LibrarySnapshot> read = readItemByItem(source, itemSpans, cancellation))
            return std::move(*read);
        dom::parser parser;
        dom::element root;
        if (parseWithLargePages(parser, textOf(source), kMaxDepth, root) == simdjson::SUCCESS) {
            requireSameReading(root);
            // The parse holds every value it read, so the text can go before the items take
            // their room (when the caller handed it over).
            snapshot = decodeLibrary(
                root, [&] { source = QByteArray(); }, cancellation);
        }
    } catch (const LeftToReference &) {
    } catch (const JsonDecodeError &) {
        throw LibraryError(LibraryError::Case::CorruptLibrary);
    }
    return snapshot ? std::move(*snapshot) : readLibraryFileWithQt(source);
}

namespace {

LibrarySnapshot readWithQt(const QByteArray &contents)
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

} // namespace

LibrarySnapshot readLibraryFileWithQt(const QByteArray &contents)
{
    try {
        return readWithQt(contents);
    } catch (const LibraryError &error) {
        // Members a newer version nested deeper than QJsonDocument reads would leave the
        // user's own items unreadable: they go, and the rest is read.
        const std::optional<QByteArray> cut =
            error.is(LibraryError::Case::CorruptLibrary) ? withoutTooDeepMembers(contents) : std::nullopt;
        if (!cut)
            throw;
        return readWithQt(*cut);
    }
}

} // namespace stashwick
