// How each record of the library file is stored, described once: every reader and writer of
// the file (the reference reader, the fast reader, the JSON object and the text writers)
// follows these lists, so that a new member of a record is one line here beside the
// record's own member. A member's JSON form follows from its type (std::optional: may be
// absent or null); a rule adds what the type does not say. The members a newer version
// stored, unknown here, are kept as text in the record's `newer` members and written back.
#pragma once

#include "core/JsonText.h"
#include "core/LibrarySnapshot.h"
#include "core/SavedItem.h"
#include "core/SourceLink.h"

#include <QLatin1StringView>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

namespace stashwick {

enum class FieldRule {
    None,
    SharedText,    // repeats from item to item: a reader may keep one copy for all
    PlainFileName, // the name, or each name of the list, is a plain file name
};

template <typename Record, typename Value> struct Field {
    std::string_view key; // from a string literal, so that its data ends in a zero
    Value Record::*member;
    FieldRule rule = FieldRule::None;
    // For a member stored as an object of its own: where the members of that object that this
    // version does not know are kept.
    JsonMemberTexts Record::*newer = nullptr;
};

template <typename Record, typename Value>
constexpr Field<Record, Value> field(std::string_view key, Value Record::*member, FieldRule rule = FieldRule::None)
{
    return {key, member, rule};
}

template <typename Record, typename Value>
constexpr Field<Record, Value> objectField(std::string_view key, Value Record::*member, JsonMemberTexts Record::*newer)
{
    return {key, member, FieldRule::None, newer};
}

// The description of one record type: `fields` in the order they are read, and for a record
// stored on its own (not as a member of another) `newer`, the member keeping what a newer
// version stored with it.
template <typename Record> struct RecordSchema;

template <> struct RecordSchema<SourceLink::Parts> {
    using Parts = SourceLink::Parts;
    static constexpr auto fields = std::tuple{
        field("url", &Parts::url),
        field("identity", &Parts::identity),
        field("creatorHint", &Parts::creatorHint, FieldRule::SharedText),
    };
};

template <> struct RecordSchema<SavedItem> {
    static constexpr auto fields = std::tuple{
        field("id", &SavedItem::id),
        objectField("source", &SavedItem::source, &SavedItem::newerSourceMembers),
        field("kind", &SavedItem::kind),
        field("creator", &SavedItem::creator, FieldRule::SharedText),
        field("caption", &SavedItem::caption),
        field("duration", &SavedItem::duration),
        field("width", &SavedItem::width),
        field("height", &SavedItem::height),
        field("byteCount", &SavedItem::byteCount),
        field("photoNames", &SavedItem::photoNames, FieldRule::PlainFileName),
        field("audioName", &SavedItem::audioName, FieldRule::PlainFileName),
        field("createdAt", &SavedItem::createdAt),
        field("likes", &SavedItem::likes),
        field("comments", &SavedItem::comments),
        field("views", &SavedItem::views),
        field("customTitle", &SavedItem::customTitle),
    };
    static constexpr auto newer = &SavedItem::newerMembers;
};

template <> struct RecordSchema<ItemCollection> {
    static constexpr auto fields = std::tuple{
        field("id", &ItemCollection::id),
        field("name", &ItemCollection::name),
        field("itemIDs", &ItemCollection::itemIDs),
        field("createdAt", &ItemCollection::createdAt),
    };
    static constexpr auto newer = &ItemCollection::newerMembers;
};

// The version is read first on its own: a newer format may not decode as this one does.
template <> struct RecordSchema<LibrarySnapshot> {
    static constexpr auto fields = std::tuple{
        field("version", &LibrarySnapshot::version),
        field("items", &LibrarySnapshot::items),
        field("collections", &LibrarySnapshot::collections),
        field("favoritesID", &LibrarySnapshot::favoritesID),
    };
    static constexpr auto newer = &LibrarySnapshot::newerMembers;
};

// A record with nothing read yet, for a reader to fill in.
struct RecordAccess {
    template <typename Record> static Record blank() { return Record(); }
};

template <typename Record>
constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(RecordSchema<Record>::fields)>;

// The record's keys in the order of its fields.
template <typename Record>
constexpr std::array<std::string_view, kFieldCount<Record>> kFieldKeys =
    std::apply([](const auto &...field) { return std::array{field.key...}; }, RecordSchema<Record>::fields);

template <typename Record>
constexpr std::array<QLatin1StringView, kFieldCount<Record>> kFieldKeyViews = std::apply(
    [](const auto &...field) { return std::array{QLatin1StringView(field.key.data(), field.key.size())...}; },
    RecordSchema<Record>::fields);

// The index of the field stored under `key`; a key no field has fails to compile where the
// index is needed as a constant.
template <typename Record> constexpr std::size_t fieldIndex(std::string_view key)
{
    for (std::size_t i = 0; i < kFieldCount<Record>; ++i) {
        if (kFieldKeys<Record>[i] == key)
            return i;
    }
    throw std::invalid_argument("no field has this key");
}

// `visit(field, index)` for each field in the order of the list.
template <typename Record, typename Visit> void forEachField(Visit &&visit)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (visit(std::get<I>(RecordSchema<Record>::fields), std::integral_constant<std::size_t, I>()), ...);
    }
    (std::make_index_sequence<kFieldCount<Record>>());
}

// The fields' indexes in ascending key order, the order QJsonObject keeps its members in.
template <typename Record> constexpr std::array<std::size_t, kFieldCount<Record>> keyOrder()
{
    std::array<std::size_t, kFieldCount<Record>> order{};
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(),
              [](std::size_t a, std::size_t b) { return kFieldKeys<Record>[a] < kFieldKeys<Record>[b]; });
    return order;
}

// `visit(field)` for each field in ascending key order.
template <typename Record, typename Visit> void forEachFieldByKey(Visit &&visit)
{
    static constexpr auto order = keyOrder<Record>();
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (visit(std::get<order[I]>(RecordSchema<Record>::fields)), ...);
    }
    (std::make_index_sequence<kFieldCount<Record>>());
}

// The rules beyond a member's type, as every reader applies them to what it read; throws
// JsonDecodeError naming `key` when one is broken.
template <typename Value> void requireRule(FieldRule, const Value &, QLatin1StringView) {}
void requireRule(FieldRule rule, const QString &name, QLatin1StringView key);
void requireRule(FieldRule rule, const QStringList &names, QLatin1StringView key);

} // namespace stashwick
