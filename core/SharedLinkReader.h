// Finds the link to save in what another program shared: web addresses first, then
// address data, then texts, then text data, then the share's message text.
#pragma once

#include "core/SharedContent.h"
#include "core/SourceLink.h"

#include <optional>

namespace stashwick {

class SharedLinkReader {
public:
    // Data representations larger than this are skipped unread by the parser.
    static constexpr qsizetype kMaxDataBytes = 65536;

    // The first usable link, trying the attachments' web addresses, their address data,
    // their texts, their plain-text data and finally the items' message texts; absent when
    // nothing holds one. Never throws: every failed parse is dropped.
    static std::optional<SourceLink> source(const QList<SharedItem> &items);

    // The first link in the attachment's data of the wanted type (uniform_type::kUrl or
    // uniform_type::kPlainText). Data of file addresses is never read; data larger than
    // kMaxDataBytes is skipped; text is read as UTF-8, else as UTF-16.
    static std::optional<SourceLink> dataSource(const SharedAttachment &attachment, const QString &wantedType);
};

} // namespace stashwick
