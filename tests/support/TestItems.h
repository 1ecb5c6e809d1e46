// Saved items for tests, built by name: what a test leaves out has a plain value, and the item
// has an id and a link of its own (its local link) unless the test names them.
#pragma once

#include "core/SavedItem.h"

#include <QStringList>
#include <QUuid>
#include <optional>

namespace stashwick::test {

struct TestItem {
    std::optional<QUuid> id = std::nullopt;
    std::optional<SourceLink> source = std::nullopt;
    MediaKind kind = MediaKind::Video;
    std::optional<QString> creator = std::nullopt;
    std::optional<QString> caption = std::nullopt;
    double duration = 1;
    std::int64_t width = 1;
    std::int64_t height = 1;
    std::int64_t byteCount = 100;
    QStringList photoNames = {};
    std::optional<QString> audioName = std::nullopt;
    TimePoint createdAt = TimePoint{1000};
};

SavedItem savedItem(const TestItem &fields);

} // namespace stashwick::test
