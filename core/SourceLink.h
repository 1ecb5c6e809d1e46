// The parsed, canonical form of a link a user wants to save: a clean address, an identity
// that names what it points to however it was written (the key of de-duplication), and
// the creator's handle when the link names it.
#pragma once

#include "core/SourceLinkError.h"
#include "web/WebUrl.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

namespace stashwick {

class JsonReader;

class SourceLink {
public:
    // Throws SourceLinkError::unsupportedLink when the address is not a public web address.
    static SourceLink fromUrl(const WebUrl &url);
    // The best link in free text: the first short-form video link, else the first usable
    // one. Throws SourceLinkError::missingLink when the text holds no link and
    // SourceLinkError::unsupportedLink when none of its links is usable.
    static SourceLink fromText(const QString &text);
    // The link of a local file saved under the item identifier `id`.
    static SourceLink local(const QUuid &id);

    const WebUrl &url() const { return m_parts->url; }
    const QString &identity() const { return m_parts->identity; }
    const std::optional<QString> &creatorHint() const { return m_parts->creatorHint; }

    std::optional<QString> postId() const;
    std::optional<QString> storyId() const;

    // A copy that names the short-form video post `videoId`, for a link on the service's
    // hosts that did not show the post's number (a short link); otherwise this link.
    SourceLink identifying(const QString &videoId) const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError when "url" or "identity" is missing or the address is invalid.
    static SourceLink fromJson(const JsonReader &reader);
    // The link from the stored members' values, the address already parsed from "url".
    static SourceLink fromStored(WebUrl url, QString identity, std::optional<QString> creatorHint);

    // What a link stores, as the library file's description of a link (LibraryRecords.h) names it.
    struct Parts {
        WebUrl url;
        QString identity;
        std::optional<QString> creatorHint;
    };
    static SourceLink fromStored(Parts parts);
    const Parts &parts() const { return *m_parts; }

    friend bool operator==(const SourceLink &a, const SourceLink &b)
    {
        return a.m_parts == b.m_parts ||
               (a.url() == b.url() && a.identity() == b.identity() && a.creatorHint() == b.creatorHint());
    }

private:
    // No parts at all: only an item being read holds such a link, until its "source" is read.
    friend struct SavedItem;
    SourceLink() = default;

    SourceLink(WebUrl url, QString identity, std::optional<QString> creatorHint);
    static std::optional<SourceLink> fromSpecialLink(const WebUrl &normalized);
    static std::optional<SourceLink> fromShortFormLink(WebUrl canonical, const WebUrl &normalized);

    // Shared between copies, since a link never changes once made: every item of a library
    // holds one, and each copy of the library's list then copies a pointer.
    std::shared_ptr<const Parts> m_parts;
};

size_t qHash(const SourceLink &link, size_t seed = 0);

} // namespace stashwick
