// The members that a newer version nested deeper than a library file reader takes, cut from
// the file's text so that the rest of it, the user's own items among it, still reads.
#pragma once

#include <QByteArray>

#include <optional>

namespace stashwick {

// Far deeper than anything this version writes, and within what QJsonDocument reads (1,024).
inline constexpr int kMaxKeptNesting = 1000;

// The library file's text without every member that reaches deeper than kMaxKeptNesting
// levels and is unknown to the record holding it (the top level, an item, an item's source
// link, a collection): each such member is cut from its record, with its comma. None when
// nothing is cut, also when what nests too deep is not such a member (a known member of
// another shape, which makes the file unreadable anyway) or the text is no JSON.
std::optional<QByteArray> withoutTooDeepMembers(const QByteArray &text);

} // namespace stashwick
